// Data for the reconciler's benchmarks: the deterministic register and GSTR-2B statement of
// the project's data generator (gen_data.py, which documents the recipe), made in process,
// and the generator's CSV files read back.
//
// Both give the same entries for the same N, so the Google Benchmark cases need no files
// and the `reconcile-bench` driver can be checked against the generator's expected_N.txt.
#ifndef TAXMIRLON_BENCH_RECONCILE_BENCH_DATA_H_
#define TAXMIRLON_BENCH_RECONCILE_BENCH_DATA_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace taxmirlon::bench {

struct ReconcileBenchData {
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> gstr2b;
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
      purchase_register;
};

// What the generator promises for its data, totals in whole paise.
struct ExpectedSummary {
  std::uint64_t exact_match = 0;
  std::uint64_t value_mismatch = 0;
  std::uint64_t missing_in_gstr2b = 0;
  std::uint64_t missing_in_purchase_books = 0;
  std::int64_t claimable_paise = 0;
  std::int64_t at_risk_paise = 0;
};

// The generator's data for a register of `n` entries, and what reconciling it must give.
ReconcileBenchData generate_reconcile_data(std::size_t n, ExpectedSummary* expected = nullptr);

// Reads the generator's two CSV files (header line first; no field holds a comma or a
// quote). Aborts through the fatal path when a file cannot be read.
std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
load_purchase_register_csv(const std::string& path);
std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> load_gstr2b_csv(
    const std::string& path);

}  // namespace taxmirlon::bench

#endif  // TAXMIRLON_BENCH_RECONCILE_BENCH_DATA_H_
