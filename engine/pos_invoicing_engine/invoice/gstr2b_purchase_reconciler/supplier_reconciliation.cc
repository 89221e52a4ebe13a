#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_reconciliation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <numeric>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// The reconciler's keyed hash, so that no supplier data can flood the map's buckets.
struct KeyedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return detail::process_key_hash(text); }
};

// A supplier's running ITC sums, exact to the paisa of each result (its totals are the sums
// of the lines a report prints), written into its record once every result is in.
struct SupplierTotals {
  MoneyTotal claimable_itc;
  MoneyTotal at_risk_itc;
  MoneyTotal itc_not_available;
};

void add_result(SupplierReconciliation& supplier, SupplierTotals& totals,
                const ReconciliationResult& r) {
  if (std::holds_alternative<ExactMatch>(r.match_status)) ++supplier.exact_match_count;
  if (std::holds_alternative<ValueMismatch>(r.match_status)) ++supplier.value_mismatch_count;
  if (std::holds_alternative<MissingInGstr2b>(r.match_status)) ++supplier.missing_in_gstr2b_count;
  if (std::holds_alternative<MissingInPurchaseBooks>(r.match_status)) {
    ++supplier.missing_in_purchase_books_count;
  }
  if (!r.suggested_match.empty()) ++supplier.suggestion_count;
  if (r.rejected_in_ims) ++supplier.rejected_in_ims_count;
  const ResultItc itc = itc_of(r);
  switch (itc.standing) {
    case ItcStanding::Claimable:
      totals.claimable_itc.add(itc.amount);
      break;
    case ItcStanding::AtRisk:
      totals.at_risk_itc.add(itc.amount);
      break;
    case ItcStanding::NotAvailable:
      totals.itc_not_available.add(itc.amount);
      break;
    case ItcStanding::None:
      break;
  }
}

}  // namespace

std::vector<SupplierReconciliation> summarise_by_supplier(const ReconciliationSummary& summary,
                                                          std::span<const Gstr2bEntry> gstr2b) {
  std::vector<SupplierReconciliation> suppliers;
  std::vector<std::string> keys;       // normalised GSTINs, by supplier
  std::vector<SupplierTotals> totals;  // by supplier
  std::unordered_map<std::string, std::size_t, KeyedHash, std::equal_to<>> by_key;
  // Results of one supplier often follow one another: the GSTIN as written is normalised
  // again only when it changes.
  std::string_view previous_gstin;
  std::size_t previous = 0;
  std::string key;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const ReconciliationResult& r = summary.results[i];
    std::size_t supplier = previous;
    if (suppliers.empty() || r.supplier_gstin != previous_gstin) {
      key.clear();
      append_normalized_key_part(r.supplier_gstin, key);
      const auto [it, added] = by_key.try_emplace(key, suppliers.size());
      if (added) {
        suppliers.push_back(SupplierReconciliation{r.supplier_gstin});
        totals.emplace_back();
        keys.push_back(key);
      }
      supplier = it->second;
      previous_gstin = r.supplier_gstin;
      previous = supplier;
    }
    add_result(suppliers[supplier], totals[supplier], r);
    if (suppliers[supplier].supplier_name.empty() && i < summary.sources.size() &&
        summary.sources[i].line < gstr2b.size()) {
      suppliers[supplier].supplier_name = gstr2b[summary.sources[i].line].supplier_name;
    }
  }
  for (std::size_t i = 0; i < suppliers.size(); ++i) {
    suppliers[i].claimable_itc = totals[i].claimable_itc.value();
    suppliers[i].at_risk_itc = totals[i].at_risk_itc.value();
    suppliers[i].itc_not_available = totals[i].itc_not_available.value();
  }

  std::vector<std::size_t> order(suppliers.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Money risk_a = suppliers[a].at_risk_itc;
    const Money risk_b = suppliers[b].at_risk_itc;
    if (std::isnan(risk_a) != std::isnan(risk_b)) return std::isnan(risk_b);
    if (!std::isnan(risk_a) && risk_a != risk_b) return risk_a > risk_b;
    return keys[a] < keys[b];
  });
  std::vector<SupplierReconciliation> sorted;
  sorted.reserve(suppliers.size());
  for (const std::size_t i : order) sorted.push_back(std::move(suppliers[i]));
  return sorted;
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
