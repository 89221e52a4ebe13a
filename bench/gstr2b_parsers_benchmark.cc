// The GSTR-2B download read by read_gstr2b and by the candidate readers of other JSON parsers
// (gstr2b_candidates.h), over one file: KT_GSTR2B_JSON, or gstr2b_1000000.json in the
// directory KT_BENCH_DATA names (the generator's month). Run them alternating, e.g.
//   taskset -c 0,1 engine_benchmarks --benchmark_filter=Gstr2bParsers
//       --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//
// The file is read into memory once, with the padding simdjson needs, and every reader gets
// the same bytes. The first read of each case is checked against read_gstr2b's statement (a
// fingerprint of every field of every entry and of the sums); a case that differs fails.
// Counters: the entries read, and peak_MB, how far the resident size rose above where it was
// when the case began (the file aside; clean when the case runs alone in its process).
// Bytes per second are of CPU time, the machine's other work aside.
#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bench/gstr2b_candidates.h"
#include "formats/gstr2b_json.h"

namespace {

using taxmirlon::formats::Gstr2bStatement;

// The file, followed by kCandidatePadding NUL bytes.
struct Download {
  std::unique_ptr<char[]> bytes;
  std::string_view text;
  std::string error;  // why there is no text
};

const Download& download() {
  static const Download loaded = [] {
    Download d;
    std::string path;
    if (const char* file = std::getenv("KT_GSTR2B_JSON")) {
      path = file;
    } else if (const char* dir = std::getenv("KT_BENCH_DATA")) {
      path = std::string(dir) + "/gstr2b_1000000.json";
    } else {
      d.error = "set KT_BENCH_DATA to the generator's month, or KT_GSTR2B_JSON to a download";
      return d;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
      d.error = path + ": cannot be read";
      return d;
    }
    const auto size = static_cast<std::size_t>(in.tellg());
    d.bytes.reset(new char[size + taxmirlon::bench::kCandidatePadding]);
    std::memset(d.bytes.get() + size, 0, taxmirlon::bench::kCandidatePadding);
    in.seekg(0);
    in.read(d.bytes.get(), static_cast<std::streamsize>(size));
    d.text = std::string_view(d.bytes.get(), size);
    return d;
  }();
  return loaded;
}

// FNV-1a over every field of every entry, the sums read and the sums declared.
class Fingerprint {
 public:
  std::uint64_t of(const Gstr2bStatement& s) {
    add(s.gstin);
    add(s.period);
    add(s.has_summary);
    for (const auto& e : s.entries) {
      add(e.supplier_gstin);
      add(e.supplier_name);
      add(e.invoice_number);
      add(e.invoice_date);
      add(e.original_number);
      for (const double amount : {e.taxable_value, e.igst, e.cgst, e.sgst, e.cess}) {
        add(std::bit_cast<std::uint64_t>(amount));
      }
      add(e.itc_available);
      add(static_cast<std::uint64_t>(e.document_type));
      add(static_cast<std::uint64_t>(e.section));
    }
    for (const auto& sums : s.read) {
      add(sums.documents);
      for (const std::int64_t p : sums.paise) add(static_cast<std::uint64_t>(p));
    }
    for (const auto& declared : s.declared) {
      for (const auto& p : declared.paise) add(p ? static_cast<std::uint64_t>(*p) : 0x5A5A);
    }
    add(s.warnings.size());
    return hash_;
  }

 private:
  void add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3ULL;
    }
  }
  void add(std::string_view text) {
    add(text.size());
    for (const char c : text) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ULL;
  }
  std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

enum class Reader { Today, Simdjson, SimdjsonLax, RapidJsonSax, RapidJsonSaxInsitu };

std::optional<Gstr2bStatement> read_with(Reader reader, std::string_view text) {
  std::uint64_t problems = 0;
  switch (reader) {
    case Reader::Today: {
      taxmirlon::formats::Problems found;
      return taxmirlon::formats::read_gstr2b(text, "bench.json", found);
    }
    case Reader::Simdjson:
      return taxmirlon::bench::read_gstr2b_simdjson(text, problems);
    case Reader::SimdjsonLax:
      return taxmirlon::bench::read_gstr2b_simdjson_lax(text, problems);
    case Reader::RapidJsonSax:
      return taxmirlon::bench::read_gstr2b_rapidjson_sax(text, problems);
    case Reader::RapidJsonSaxInsitu:
      return taxmirlon::bench::read_gstr2b_rapidjson_insitu(text, problems);
  }
  return std::nullopt;
}

// read_gstr2b's fingerprint of the file, made once.
std::optional<std::uint64_t> reference_fingerprint() {
  static const std::optional<std::uint64_t> reference = []() -> std::optional<std::uint64_t> {
    const auto statement = read_with(Reader::Today, download().text);
    if (!statement) return std::nullopt;
    return Fingerprint().of(*statement);
  }();
  return reference;
}

// A line of /proc/self/status in bytes, e.g. "VmHWM:".
double status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::strtod(line.c_str() + field.size(), nullptr) * 1024;
  }
  return 0;
}

void BM_Gstr2bParsers(benchmark::State& state, Reader reader) {
  const Download& d = download();
  if (d.text.empty()) {
    state.SkipWithError(d.error.empty() ? "the file is empty" : d.error.c_str());
    for (auto _ : state) {
    }
    return;
  }
  const std::optional<std::uint64_t> reference = reference_fingerprint();
  if (!reference) {
    state.SkipWithError("read_gstr2b finds problems in the file");
    for (auto _ : state) {
    }
    return;
  }
  // The peak resident size starts again from here (Linux: "5" to clear_refs).
  std::ofstream("/proc/self/clear_refs") << "5";
  const double resident = status_bytes("VmRSS:");
  bool checked = false;
  std::size_t entries = 0;
  for (auto _ : state) {
    std::optional<Gstr2bStatement> statement = read_with(reader, d.text);
    state.PauseTiming();
    if (!statement) {
      state.SkipWithError("the reader finds problems in the file");
      break;
    }
    if (!checked && Fingerprint().of(*statement) != *reference) {
      state.SkipWithError("the statement differs from read_gstr2b's");
      break;
    }
    checked = true;
    entries = statement->entries.size();
    statement.reset();  // releasing the statement is the caller's business
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(d.text.size()));
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["peak_MB"] = (status_bytes("VmHWM:") - resident) / 1e6;
}

BENCHMARK_CAPTURE(BM_Gstr2bParsers, today, Reader::Today)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Gstr2bParsers, simdjson_ondemand, Reader::Simdjson)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Gstr2bParsers, simdjson_ondemand_unchecked, Reader::SimdjsonLax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Gstr2bParsers, rapidjson_sax_stock, Reader::RapidJsonSax)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_Gstr2bParsers, rapidjson_sax_stock_insitu, Reader::RapidJsonSaxInsitu)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
