// `reconcile_2b` over the generator's data at 10k, 100k and 1M register entries (about as
// many GSTR-2B lines), on the key and with loose numbers, and `merge_bookings` over such a
// register. Each iteration builds and releases its own summary, so the time includes the
// memory the results take, as it does for a caller.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "bench/reconcile_bench_data.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using taxmirlon::bench::ExpectedSummary;
using taxmirlon::bench::ReconcileBenchData;

void BM_Reconcile2b(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ExpectedSummary expected;
  const ReconcileBenchData data = taxmirlon::bench::generate_reconcile_data(n, &expected);
  for (auto _ : state) {
    reconciler::ReconciliationSummary summary =
        reconciler::reconcile_2b(data.gstr2b, data.purchase_register);
    benchmark::DoNotOptimize(summary.results.data());
    state.PauseTiming();  // releasing the summary is the caller's business
    const bool as_expected =
        summary.exact_match_count == expected.exact_match &&
        summary.value_mismatch_count == expected.value_mismatch &&
        summary.missing_in_gstr2b_count == expected.missing_in_gstr2b &&
        summary.missing_in_purchase_books_count == expected.missing_in_purchase_books &&
        pos_invoicing_engine::to_paise_saturating(summary.claimable_itc) ==
            expected.claimable_paise &&
        pos_invoicing_engine::to_paise_saturating(summary.at_risk_itc) == expected.at_risk_paise;
    if (!as_expected) state.SkipWithError("the summary differs from the generator's");
    summary = {};
    state.ResumeTiming();
  }
  state.counters["register_entries"] = static_cast<double>(data.purchase_register.size());
  state.counters["gstr2b_lines"] = static_cast<double>(data.gstr2b.size());
  state.counters["s_per_entry"] = benchmark::Counter(
      static_cast<double>(data.purchase_register.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Reconcile2b)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same data with a tenth of the register booked under the bare digits of the number
// ("000123" for "INV/2026-27/000123"), reconciled with loose numbers and a tolerance of one
// rupee: the key leaves about 100,000 entries per million to the second pass, which pairs
// them.
void BM_Reconcile2bLooseNumbers(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ReconcileBenchData data = taxmirlon::bench::generate_reconcile_data(n);
  for (std::size_t i = 0; i < data.purchase_register.size(); i += 10) {
    std::string& number = data.purchase_register[i].invoice_number;
    number = number.substr(number.find_last_of('/') + 1);
  }
  reconciler::ReconcileOptions options;
  options.tolerance = 1.0;
  options.numbers = reconciler::NumberMatching::Loose;
  std::uint64_t loose_matches = 0;
  for (auto _ : state) {
    reconciler::ReconciliationSummary summary = reconciler::reconcile_2b(
        reconciler::IndexedGstr2b(data.gstr2b), data.purchase_register, options);
    benchmark::DoNotOptimize(summary.results.data());
    state.PauseTiming();
    loose_matches = summary.loose_match_count;
    summary = {};
    state.ResumeTiming();
  }
  state.counters["loose_matches"] = static_cast<double>(loose_matches);
  state.counters["register_entries"] = static_cast<double>(data.purchase_register.size());
}
BENCHMARK(BM_Reconcile2bLooseNumbers)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The loose case above with every rule of MatchRules on and the financial year in the key
// (reconcile --match-rules full), at 500k and 1M so that the two show the growth: the index
// is part of each iteration here, as it is of the loose case.
void BM_Reconcile2bFullRules(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  ReconcileBenchData data = taxmirlon::bench::generate_reconcile_data(n);
  for (std::size_t i = 0; i < data.purchase_register.size(); i += 10) {
    std::string& number = data.purchase_register[i].invoice_number;
    number = number.substr(number.find_last_of('/') + 1);
  }
  reconciler::ReconcileOptions options;
  options.tolerance = 1.0;
  options.numbers = reconciler::NumberMatching::Loose;
  options.rules = reconciler::full_match_rules();
  std::uint64_t differing = 0;
  for (auto _ : state) {
    reconciler::ReconciliationSummary summary = reconciler::reconcile_2b(
        reconciler::IndexedGstr2b(data.gstr2b, true), data.purchase_register, options);
    benchmark::DoNotOptimize(summary.results.data());
    state.PauseTiming();
    differing = 0;
    for (const auto& r : summary.results) differing += r.differences != 0 ? 1 : 0;
    summary = {};
    state.ResumeTiming();
  }
  state.counters["differing"] = static_cast<double>(differing);
  state.counters["register_entries"] = static_cast<double>(data.purchase_register.size());
}
BENCHMARK(BM_Reconcile2bFullRules)
    ->Arg(500'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// merge_bookings over the generator's register with every tenth booking exported as two rows
// (two tax rates): about 1.1 million rows per million bookings, a tenth of a million merged.
void BM_MergeBookings(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const ReconcileBenchData data = taxmirlon::bench::generate_reconcile_data(n);
  std::vector<reconciler::PurchaseRegisterEntry> rows;
  rows.reserve(data.purchase_register.size() + data.purchase_register.size() / 10 + 1);
  for (std::size_t i = 0; i < data.purchase_register.size(); ++i) {
    rows.push_back(data.purchase_register[i]);
    if (i % 10 != 0) continue;
    reconciler::PurchaseRegisterEntry second = rows.back();
    second.taxable_value = 100.0;
    second.igst = 5.0;
    rows.push_back(std::move(second));
  }
  std::uint64_t merged_rows = 0;
  for (auto _ : state) {
    state.PauseTiming();  // the copy stands for the rows a reader hands over
    std::vector<reconciler::PurchaseRegisterEntry> input = rows;
    state.ResumeTiming();
    reconciler::MergedRegister merged = reconciler::merge_bookings(std::move(input), true);
    benchmark::DoNotOptimize(merged.entries.data());
    merged_rows = merged.merged_rows;
    state.PauseTiming();
    merged = {};
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(rows.size());
  state.counters["merged_rows"] = static_cast<double>(merged_rows);
}
BENCHMARK(BM_MergeBookings)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
