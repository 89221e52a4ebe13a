// `reconcile_2b` over the generator's data at 10k, 100k and 1M register entries (about as
// many GSTR-2B lines). Each iteration builds and releases its own summary, so the time
// includes the memory the results take, as it does for a caller.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bench/reconcile_bench_data.h"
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

}  // namespace
