// The reconciliation by supplier: the list an accountant works through after a month's
// reconciliation, one line per supplier with what is claimable and what is at risk, the
// suppliers with the most credit at risk first.
//
// `summarise_by_supplier` reads a summary that `reconcile_2b` returned and returns new
// records that own their strings. It prints nothing and keeps nothing between calls; its
// time is linear in the results (and n log n in the suppliers).
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_RECONCILIATION_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_RECONCILIATION_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// One supplier: the results whose supplier GSTINs normalise alike (key_normalization.h).
struct SupplierReconciliation {
  std::string supplier_gstin;  // as written in the supplier's first result
  // The first non-empty trade name among the GSTR-2B lines of the supplier's results;
  // empty when the summary records no sources or no such line names one.
  std::string supplier_name{};
  std::uint64_t exact_match_count = 0;
  std::uint64_t value_mismatch_count = 0;
  std::uint64_t missing_in_gstr2b_count = 0;
  std::uint64_t missing_in_purchase_books_count = 0;
  // The supplier's share of the summary's ITC totals (`itc_of` of each result), summed in
  // the order of the results as MoneyTotals.
  Money claimable_itc = 0.0;
  Money at_risk_itc = 0.0;
  Money itc_not_available = 0.0;
  std::uint64_t suggestion_count = 0;  // results with a suggested match (MatchRules)
  // Of `missing_in_gstr2b_count`, the entries whose documents the recipient rejected in IMS.
  std::uint64_t rejected_in_ims_count = 0;

  friend bool operator==(const SupplierReconciliation&, const SupplierReconciliation&) = default;
};

// One record per supplier, by descending `at_risk_itc` (a NaN total last), then by ascending
// normalised GSTIN (byte order). `gstr2b` is the list the summary was reconciled from; the
// trade names come from it through the summary's sources.
std::vector<SupplierReconciliation> summarise_by_supplier(const ReconciliationSummary& summary,
                                                          std::span<const Gstr2bEntry> gstr2b = {});

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_RECONCILIATION_H_
