// The purchase register read from a workbook beside the same register read from CSV: the
// workbook should take at most twice the CSV's time. The files come from the folder that
// KT_WORKBOOK_BENCH_DIR names (bench/workbook_register.sh makes them: the generator's
// register of N rows, and that register written as an .xlsx by openpyxl); without it the
// cases are skipped. Each file is read into memory first, so that the disk is not measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/problems.h"
#include "formats/purchase_register.h"

namespace {

std::string bench_file(const char* suffix) {
  const char* dir = std::getenv("KT_WORKBOOK_BENCH_DIR");
  if (dir == nullptr) return {};
  std::ifstream in(std::string(dir) + "/purchase_register_100000" + suffix, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void read_register(benchmark::State& state, const char* suffix) {
  const std::string text = bench_file(suffix);
  if (text.empty()) {
    state.SkipWithError("set KT_WORKBOOK_BENCH_DIR (bench/workbook_register.sh does)");
    return;
  }
  std::size_t entries = 0;
  for (auto _ : state) {
    taxmirlon::formats::Problems problems;
    const auto reg = taxmirlon::formats::read_purchase_register(text, "register", {}, problems);
    entries = reg.entries.size();
    benchmark::DoNotOptimize(entries);
    if (!problems.empty()) state.SkipWithError("the register has problems");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(entries));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}

void BM_RegisterFromCsv(benchmark::State& state) { read_register(state, ".csv"); }
void BM_RegisterFromWorkbook(benchmark::State& state) { read_register(state, ".xlsx"); }
BENCHMARK(BM_RegisterFromCsv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterFromWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
