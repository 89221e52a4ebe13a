// The sales register file to the GSTR-1 file, end to end: 100,000 CSV lines read, grouped
// into the return and written as the offline tool's JSON (into memory, so that the disk is
// not measured). Each iteration builds and releases its own records, as `package` does.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "bench/sample_files.h"
#include "formats/gstr1_json.h"
#include "formats/problems.h"
#include "formats/sales_register.h"
#include "pos_invoicing_engine/returns/gstr1_file.h"

namespace {

namespace returns = pos_invoicing_engine::returns;

void BM_SalesFileToGstr1File(benchmark::State& state) {
  const std::string text = taxmirlon::bench::sales_register_csv(state.range(0));
  for (auto _ : state) {
    taxmirlon::formats::Problems problems;
    const auto reg = taxmirlon::formats::read_sales_register(text, "sales.csv", {}, problems);
    const auto file = returns::build_gstr1("07AAAAA0000A1Z5", "102026", reg.lines);
    std::ostringstream out;
    taxmirlon::formats::write_gstr1_json(out, file);
    benchmark::DoNotOptimize(out.str().size());
    if (!problems.empty()) state.SkipWithError("the generated register has problems");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SalesFileToGstr1File)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
