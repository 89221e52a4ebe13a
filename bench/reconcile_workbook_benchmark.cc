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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// range(0): the month's invoices; range(1): 0 for CSV, 1 for the workbook.
void BM_ReconcileMonthReportForm(benchmark::State& state) {
  const std::string program =
      environment_or("KT_PROGRAM", "build/release/src/main/kalmorith-taxmirlon");
  const std::string data = environment_or("KT_BENCH_DATA", "");
  const std::string n = std::to_string(state.range(0));
  const std::string format = state.range(1) == 0 ? "csv" : "xlsx";
  const std::string gstr2b = data + "/gstr2b_" + n + ".json";
  const std::string register_file = data + "/purchase_register_" + n + ".csv";
  if (data.empty() || !exists(gstr2b) || !exists(register_file) || !exists(program)) {
    state.SkipWithError("set KT_BENCH_DATA (bench/reconcile_workbook.sh) and build the release");
    return;
  }
  std::vector<std::string> words = {
      program,       "reconcile", "--gstr2b", gstr2b,     "--register",
      register_file, "--format",  format,     "--output", data + "/out_" + n + "." + format};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  long peak_kib = 0;
  for (auto _ : state) {
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("could not start the program");
      return;
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      return;
    }
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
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
