// The CSV writer on rows shaped like the reconcile report's: three identifiers, a trade
// name, two dates, a voucher, six amounts and two short texts of the program's own, for
// 100,000 rows into one text. The texts are those of a month without a hostile field, so
// that the case measures what every report pays for its fields' checks (quoting, and the
// first-byte look for a formula), not the rare guarded field.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "formats/writers.h"

namespace {

struct Row {
  std::string gstin;
  std::string name;
  std::string number;
  std::string date;
  std::string voucher;
  double taxable = 0.0;
  double tax = 0.0;
};

std::vector<Row> rows(std::size_t count) {
  std::vector<Row> made;
  made.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    made.push_back({"27BBBBB" + std::to_string(1000 + i % 9000) + "B1Z2",
                    i % 3 == 0 ? "BHARAT STEELS PVT LTD" : "DECCAN PARTS",
                    "INV/26-27/" + std::to_string(i), "2026-10-" + std::to_string(10 + i % 20),
                    "V-" + std::to_string(i), 1000.0 + static_cast<double>(i % 977) * 0.37,
                    180.0 + static_cast<double>(i % 101) * 0.01});
  }
  return made;
}

void BM_CsvWriterReconcileRows(benchmark::State& state) {
  const std::vector<Row> data = rows(static_cast<std::size_t>(state.range(0)));
  std::string text;
  for (auto _ : state) {
    text.clear();
    taxmirlon::formats::CsvWriter csv(text);
    for (const Row& row : data) {
      csv.plain("ExactMatch")
          .plain("Invoice")
          .text(row.gstin)
          .text(row.name)
          .text(row.number)
          .text(row.number)
          .field(row.date)
          .field(row.date)
          .text(row.voucher)
          .money(row.taxable)
          .money(row.taxable)
          .money(row.tax)
          .money(row.tax)
          .paise(0)
          .paise(-40)
          .plain("true")
          .field("");
      csv.end_row();
    }
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_CsvWriterReconcileRows)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
