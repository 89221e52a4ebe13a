// The month's reconciliation written as a workbook beside the same written as CSV, as a user
// runs it:
//
//   kalmorith-taxmirlon reconcile --gstr2b DIR/gstr2b_N.json --register
//       DIR/purchase_register_N.csv --format csv|xlsx --output OUT
//
// Each iteration starts the program (KT_PROGRAM, by default the release build) and waits for
// it; the counters give its peak resident memory. KT_BENCH_DATA names the directory that
// bench/reconcile_workbook.sh fills (gen_data.py and gstr2b_json.py); without it the case is
// skipped with a message. The workbook takes about a minute for a million results, so each
// form runs once; bench/reconcile_workbook.sh runs both on two cores under /usr/bin/time -v.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/program_run.h"

namespace {

using taxmirlon::bench::environment_or;
using taxmirlon::bench::exists;

// range(0): the month's invoices; range(1): 0 for CSV, 1 for the workbook.
void BM_ReconcileMonthReportForm(benchmark::State& state) {
  const std::string program = taxmirlon::bench::program_under_test();
  const std::string data = environment_or("KT_BENCH_DATA", "");
  const std::string n = std::to_string(state.range(0));
  const std::string format = state.range(1) == 0 ? "csv" : "xlsx";
  const std::string gstr2b = data + "/gstr2b_" + n + ".json";
  const std::string register_file = data + "/purchase_register_" + n + ".csv";
  if (data.empty() || !exists(gstr2b) || !exists(register_file) || !exists(program)) {
    state.SkipWithError("set KT_BENCH_DATA (bench/reconcile_workbook.sh) and build the release");
    return;
  }
  const taxmirlon::bench::ProgramCommand command({program, "reconcile", "--gstr2b", gstr2b,
                                                  "--register", register_file, "--format", format,
                                                  "--output", data + "/out_" + n + "." + format});

  long peak_kib = 0;
  for (auto _ : state) {
    if (const char* failure = command.run(peak_kib)) {
      state.SkipWithError(failure);
      return;
    }
  }
  state.SetLabel(format);
  state.counters["peak_MB"] = static_cast<double>(peak_kib) * 1024.0 / 1e6;
}

BENCHMARK(BM_ReconcileMonthReportForm)
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
