// Finding the header of a CSV file with very many columns, as a hostile or broken export can
// have: the purchase register's own columns among thousands of others, and then the same
// header refused, once for a column named twice and once for lacking the required fields.
// The work should grow with the number of columns, not with its square.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "formats/csv.h"
#include "formats/problems.h"
#include "formats/purchase_register.h"
#include "formats/table.h"

namespace {

namespace formats = taxmirlon::formats;

enum class Header { Good, Duplicate, Missing };

// One header line of `columns` columns: the register's fields (unless `Missing`), then
// "C1", "C2", ..., the last of them again for `Duplicate`.
std::string header_line(std::int64_t columns, Header kind) {
  std::string line;
  std::int64_t written = 0;
  if (kind != Header::Missing) {
    for (const formats::FieldSpec& field : formats::purchase_register_fields()) {
      line += written++ == 0 ? "" : ",";
      line += field.name;
    }
  }
  for (std::int64_t i = 1; written < columns; ++i) {
    line += written++ == 0 ? "" : ",";
    line += 'C';
    line += std::to_string(kind == Header::Duplicate && written == columns ? 1 : i);
  }
  return line + "\n";
}

void find_header_of(benchmark::State& state, Header kind) {
  const std::string text = header_line(state.range(0), kind);
  const bool expect_header = kind == Header::Good;
  for (auto _ : state) {
    formats::Problems problems;
    formats::CsvScanner scanner(text);
    const auto layout = formats::find_header(scanner, formats::purchase_register_fields(), {}, 0,
                                             "wide.csv", problems);
    benchmark::DoNotOptimize(layout);
    if (layout.has_value() != expect_header || problems.empty() == !expect_header) {
      state.SkipWithError("the header was not found or refused as expected");
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

void BM_HeaderFound(benchmark::State& state) { find_header_of(state, Header::Good); }
void BM_HeaderWithDuplicateColumn(benchmark::State& state) {
  find_header_of(state, Header::Duplicate);
}
void BM_HeaderMissingFields(benchmark::State& state) { find_header_of(state, Header::Missing); }

BENCHMARK(BM_HeaderFound)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderWithDuplicateColumn)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderMissingFields)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
