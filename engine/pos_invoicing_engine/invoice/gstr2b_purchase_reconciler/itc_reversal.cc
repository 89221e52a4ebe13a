#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_reversal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// The reconciler's keyed hash, so that no supplier data can flood the map's buckets.
struct KeyedHash {
  std::size_t operator()(const std::string& text) const { return detail::process_key_hash(text); }
};

Money itc_of(const Gstr2bEntry& document) {
  const Money tax = tax_total(document);
  return document.document_type == DocumentType::CreditNote ? -tax : tax;
}

}  // namespace

ItcReversal summarise_itc_reversal(std::span<const Gstr2bEntry> documents) {
  struct Running {
    SupplierItcReversal record;
    MoneyTotal itc;
    std::string key;
  };
  std::vector<Running> suppliers;
  std::unordered_map<std::string, std::size_t, KeyedHash> by_key;
  MoneyTotal total;
  for (const Gstr2bEntry& document : documents) {
    std::string key = normalize_key_part(document.supplier_gstin);
    const auto [it, added] = by_key.try_emplace(key, suppliers.size());
    if (added) {
      Running& running = suppliers.emplace_back();
      running.record.supplier_gstin = document.supplier_gstin;
      running.key = std::move(key);
    }
    Running& running = suppliers[it->second];
    if (running.record.supplier_name.empty()) running.record.supplier_name = document.supplier_name;
    ++running.record.document_count;
    running.itc.add(itc_of(document));
    total.add(itc_of(document));
  }
  for (Running& running : suppliers) running.record.itc = running.itc.value();
  std::sort(suppliers.begin(), suppliers.end(), [](const Running& a, const Running& b) {
    const bool a_nan = std::isnan(a.record.itc);
    const bool b_nan = std::isnan(b.record.itc);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.record.itc != b.record.itc) return a.record.itc > b.record.itc;
    return a.key < b.key;
  });
  ItcReversal reversal;
  reversal.document_count = documents.size();
  reversal.itc = total.value();
  reversal.suppliers.reserve(suppliers.size());
  for (Running& running : suppliers) reversal.suppliers.push_back(std::move(running.record));
  return reversal;
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
