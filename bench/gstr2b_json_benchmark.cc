// Reading a GSTR-2B download with `read_gstr2b`: the generator's statement written as the
// portal's JSON in process (amounts on the invoice, and in items as before October 2024),
// at 100k and 1M lines, and the same documents as a GSTR-2A with `read_gstr2a`; and, when
// KT_GSTR2B_JSON names a file (such as the generator's gstr2b_1000000.json), that file, mapped and
// read as the program reads it.
//
// Each iteration reads the whole text and releases the statement outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include "bench/reconcile_bench_data.h"
#include "bench/sample_files.h"
#include "formats/files.h"
#include "formats/gstr2a_json.h"
#include "formats/gstr2b_json.h"

namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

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
  const std::string text = taxmirlon::bench::gstr2b_download_of(
      taxmirlon::bench::generate_reconcile_data(n).gstr2b, items);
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

// The same documents as a GSTR-2A, read with `read_gstr2a` (a RapidJSON document, then a walk
// over it), beside the GSTR-2B of items above: what the document costs.
void BM_ReadGstr2aJson(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::string text =
      taxmirlon::bench::gstr2a_download_of(taxmirlon::bench::generate_reconcile_data(n).gstr2b);
  read_repeatedly(state, text, [&](taxmirlon::formats::Problems& problems) {
    return taxmirlon::formats::read_gstr2a(text, "bench.json", problems);
  });
}
BENCHMARK(BM_ReadGstr2aJson)
    ->ArgNames({"lines"})
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same download cut into `parts` parts, read by the calling thread and a second one that
// starts with the read and takes parts from the end; 1 reads it whole through the same class.
void BM_ReadGstr2bJsonInParts(benchmark::State& state) {
  const auto parts = static_cast<std::size_t>(state.range(0));
  const std::string text = taxmirlon::bench::gstr2b_download_of(
      taxmirlon::bench::generate_reconcile_data(1'000'000).gstr2b, false);
  read_repeatedly(state, text, [&](taxmirlon::formats::Problems& problems) {
    taxmirlon::formats::Gstr2bSplitRead split(text, "bench.json", parts);
    std::thread helper([&split] {
      while (split.help()) {
      }
    });
    auto statement = split.read(problems);
    helper.join();
    if (parts > 1 && split.parts() < 2) state.SkipWithError("not read in parts");
    return statement;
  });
}
BENCHMARK(BM_ReadGstr2bJsonInParts)
    ->ArgNames({"parts"})
    ->Arg(1)
    ->Arg(2)
    ->Arg(8)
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
