// Reading a GSTR-2B download with `read_gstr2b`: the generator's statement written as the
// portal's JSON in process (amounts on the invoice, and in items as before October 2024),
// at 100k and 1M lines; and, when KT_GSTR2B_JSON names a file (such as the generator's
// gstr2b_1000000.json), that file, mapped and read as the program reads it.
//
// Each iteration reads the whole text and releases the statement outside the timing.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "bench/reconcile_bench_data.h"
#include "formats/files.h"
#include "formats/gstr2b_json.h"

namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// `text` as a JSON string: the generator's numbers and GSTINs carry the odd characters of
// real registers.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// The statement in the shape of the portal's download, one supplier object per run of lines
// with the same GSTIN, zero tax heads left out, as gstr2b_json.py writes it.
std::string download_of(const std::vector<reconciler::Gstr2bEntry>& lines, bool items) {
  std::string text =
      R"({"chksum":"0","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026","version":"1.0",)"
      R"("itcsumm":{},"docdata":{"b2b":[)";
  auto out = std::back_inserter(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const reconciler::Gstr2bEntry& e = lines[i];
    const bool first_of_supplier = i == 0 || lines[i - 1].supplier_gstin != e.supplier_gstin;
    if (first_of_supplier) {
      if (i > 0) text += "]},";
      fmt::format_to(out, R"({{"ctin":{},"trdnm":"SUPPLIER","supprd":"102026","inv":[)",
                     json_string(e.supplier_gstin));
    } else {
      text += ',';
    }
    // The generator's dates are ISO; the portal writes DD-MM-YYYY.
    const std::string& d = e.invoice_date;
    fmt::format_to(out,
                   R"({{"inum":{},"dt":"{}-{}-{}","val":{:.2f},"typ":"R","pos":"07","rev":"N",)"
                   R"("itcavl":"Y","rsn":"","diffprcnt":1,)",
                   json_string(e.invoice_number), d.substr(8, 2), d.substr(5, 2), d.substr(0, 4),
                   e.taxable_value + e.igst + e.cgst + e.sgst);
    if (items) text += R"("items":[{"num":1801,"rt":18,)";
    fmt::format_to(out, R"("txval":{:.2f})", e.taxable_value);
    if (e.igst != 0) fmt::format_to(out, R"(,"igst":{:.2f})", e.igst);
    if (e.cgst != 0) fmt::format_to(out, R"(,"cgst":{:.2f})", e.cgst);
    if (e.sgst != 0) fmt::format_to(out, R"(,"sgst":{:.2f})", e.sgst);
    text += R"(,"cess":0})";
    if (items) text += "]}";
  }
  if (!lines.empty()) text += "]}";
  text += "]}}}";
  return text;
}

// Reads `text` with `read` (read_gstr2b by default) once per iteration.
void read_repeatedly(benchmark::State& state, std::string_view text,
                     const std::function<std::optional<taxmirlon::formats::Gstr2bStatement>(
                         taxmirlon::formats::Problems&)>& read = nullptr) {
  std::size_t entries = 0;
  for (auto _ : state) {
    taxmirlon::formats::Problems problems;
    std::optional<taxmirlon::formats::Gstr2bStatement> statement =
        read ? read(problems) : taxmirlon::formats::read_gstr2b(text, "bench.json", problems);
    if (!statement) {
      const std::string message = "the download has problems: " + problems.kept().front().message;
      state.SkipWithError(message.c_str());
      break;
    }
    entries = statement->entries.size();
    benchmark::DoNotOptimize(statement->entries.data());
    state.PauseTiming();  // releasing the statement is the caller's business
    statement.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}

void BM_ReadGstr2bJson(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const bool items = state.range(1) != 0;
  const std::string text = download_of(taxmirlon::bench::generate_reconcile_data(n).gstr2b, items);
  read_repeatedly(state, text);
}
BENCHMARK(BM_ReadGstr2bJson)
    ->ArgNames({"lines", "items"})
    ->Args({100'000, 0})
    ->Args({100'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same download read in parts, the tail parts (`tail` percent of what the head part has
// left when the helper comes, here nearly all the text, and then of what it has left before
// the part read last) on a second thread that starts with the read; 0 reads it whole through
// the same class.
void BM_ReadGstr2bJsonInParts(benchmark::State& state) {
  const double share = static_cast<double>(state.range(0)) / 100.0;
  const std::string text =
      download_of(taxmirlon::bench::generate_reconcile_data(1'000'000).gstr2b, false);
  read_repeatedly(state, text, [&](taxmirlon::formats::Problems& problems) {
    taxmirlon::formats::Gstr2bSplitRead split(text, "bench.json", share);
    std::thread helper([&split] { split.help(); });
    auto statement = split.read(problems);
    helper.join();
    if (share > 0 && split.parts() < 2) state.SkipWithError("not read in parts");
    return statement;
  });
}
BENCHMARK(BM_ReadGstr2bJsonInParts)
    ->ArgNames({"tail"})
    ->Arg(0)
    ->Arg(25)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadGstr2bJsonFile(benchmark::State& state) {
  const char* path = std::getenv("KT_GSTR2B_JSON");
  if (path == nullptr) {
    state.SkipWithError("set KT_GSTR2B_JSON to a GSTR-2B download");
    for (auto _ : state) {
    }
    return;
  }
  auto input = taxmirlon::formats::InputFile::read(path);
  if (const auto* reason = std::get_if<std::string>(&input)) {
    state.SkipWithError(reason->c_str());
    for (auto _ : state) {
    }
    return;
  }
  read_repeatedly(state, std::get<taxmirlon::formats::InputFile>(input).text());
}
BENCHMARK(BM_ReadGstr2bJsonFile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
