// The whole `reconcile` process over a generated month of files, as a user runs it:
//
//   kalmorith-taxmirlon reconcile --gstr2b DIR/gstr2b_N.json --register
//       DIR/purchase_register_N.csv --format csv --output OUT.csv
//
// Each iteration starts the program (KT_PROGRAM, by default the release build) and waits
// for it; the counters give its peak resident memory and that peak over the size of the two
// input files together. KT_BENCH_DATA names the directory that bench/reconcile_month.sh
// fills (gen_data.py and gstr2b_json.py); without it, or without its files, the case is
// skipped with a message.
//
// The MatchRules pair, run in one process of the benchmark so that the machine is the same
// for both: the exact run of the files, and the run with `--tolerance 1 --match-numbers loose
// --match-rules full` (every comparison, the PAN pass, suggestions and reasons), which should
// take at most 1.3 times the exact run.
//
// Two cases: runs back to back, and runs that each follow a few seconds of idle, untimed.
// They differ on a virtual machine whose balloon driver reports free memory to the host:
// about two seconds after memory is freed the guest hands it back, and touching it again
// makes the host supply and zero it, which costs several times what touching memory freed
// a moment ago costs. A run after idle meets only such memory, as a user's run commonly does.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/program_run.h"

namespace {

using taxmirlon::bench::environment_or;

double file_size(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : -1.0;
}

void reconcile_month(benchmark::State& state, std::chrono::seconds idle,
                     const std::vector<std::string>& options = {}) {
  const std::string program = taxmirlon::bench::program_under_test();
  const std::string data = environment_or("KT_BENCH_DATA", "");
  const std::string n = std::to_string(state.range(0));
  const std::string gstr2b = data + "/gstr2b_" + n + ".json";
  const std::string register_file = data + "/purchase_register_" + n + ".csv";
  const std::string output = data + "/out_" + n + ".csv";
  const double inputs = file_size(gstr2b) + file_size(register_file);
  if (data.empty() || inputs < 0 || file_size(program) < 0) {
    state.SkipWithError("set KT_BENCH_DATA (bench/reconcile_month.sh) and build the release");
    return;
  }
  std::vector<std::string> words = {program,      "reconcile",   "--gstr2b", gstr2b,
                                    "--register", register_file, "--format", "csv",
                                    "--output",   output};
  words.insert(words.end(), options.begin(), options.end());
  const taxmirlon::bench::ProgramCommand command(std::move(words));

  long peak_kib = 0;
  for (auto _ : state) {
    if (idle.count() > 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(idle);
      state.ResumeTiming();
    }
    if (const char* failure = command.run(peak_kib)) {
      state.SkipWithError(failure);
      return;
    }
  }
  const double peak = static_cast<double>(peak_kib) * 1024.0;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["inputs_MB"] = inputs / 1e6;
  state.counters["peak_over_inputs"] = peak / inputs;
}

void BM_ReconcileMonthFromFiles(benchmark::State& state) {
  reconcile_month(state, std::chrono::seconds(0));
}

void BM_ReconcileMonthFromFilesAfterIdle(benchmark::State& state) {
  reconcile_month(state, std::chrono::seconds(5));
}

void BM_ReconcileMonthExact(benchmark::State& state) {
  reconcile_month(state, std::chrono::seconds(0));
}

void BM_ReconcileMonthFullRules(benchmark::State& state) {
  reconcile_month(state, std::chrono::seconds(0),
                  {"--tolerance", "1", "--match-numbers", "loose", "--match-rules", "full"});
}

BENCHMARK(BM_ReconcileMonthExact)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ReconcileMonthFullRules)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_ReconcileMonthFromFiles)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_ReconcileMonthFromFilesAfterIdle)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
