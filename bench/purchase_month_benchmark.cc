// The month loader (formats::load_purchase_month) over the generated month given as four
// downloads of about 250,000 invoices each and its register: with one worker, which reads the
// files one after another, and with a worker per core this process may run on. Run on two
// cores, alternating:
//   KT_BENCH_DATA=/tmp/kt-month taskset -c 0,1 build/bench/bench/engine_benchmarks
//       --benchmark_filter=LoadPurchaseMonth --benchmark_repetitions=6
//       --benchmark_enable_random_interleaving=true
// bench/reconcile_month.sh makes the files in KT_BENCH_DATA: gstr2b_1000000_{1..4}of4.json
// (the lines of gstr2b_1000000.csv in four runs, each written by gstr2b_json.py) and
// purchase_register_1000000.csv. Without them the cases are skipped with a message.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "formats/purchase_month.h"

namespace {

void BM_LoadPurchaseMonthFourDownloads(benchmark::State& state) {
  const char* data = std::getenv("KT_BENCH_DATA");
  taxmirlon::formats::PurchaseMonthFiles files;
  for (int k = 1; k <= 4; ++k) {
    files.gstr2b.push_back(std::string(data != nullptr ? data : "") + "/gstr2b_1000000_" +
                           std::to_string(k) + "of4.json");
  }
  files.purchase_register =
      std::string(data != nullptr ? data : "") + "/purchase_register_1000000.csv";
  struct stat info {};
  if (data == nullptr || ::stat(files.gstr2b.back().c_str(), &info) != 0) {
    state.SkipWithError("set KT_BENCH_DATA to the files bench/reconcile_month.sh makes");
    return;
  }
  const auto workers = static_cast<std::size_t>(state.range(0));
  std::size_t lines = 0;
  for (auto _ : state) {
    auto month = std::make_unique<taxmirlon::formats::PurchaseMonth>(
        taxmirlon::formats::load_purchase_month(files, {.workers = workers}));
    if (!month->ok()) {
      state.SkipWithError("the files have problems");
      return;
    }
    lines = month->lines.size();
    state.PauseTiming();  // freeing the month is not reading it
    month.reset();
    state.ResumeTiming();
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["workers"] =
      static_cast<double>(workers != 0 ? workers : taxmirlon::formats::available_cores());
}
// 1: one thread, the files one after another; 0: a worker per core.
BENCHMARK(BM_LoadPurchaseMonthFourDownloads)
    ->ArgNames({"workers"})
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
