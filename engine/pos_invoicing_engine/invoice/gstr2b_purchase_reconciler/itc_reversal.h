// The ITC to reverse: the documents a GSTR-2B lists for a reversal of credit already taken
// (for example because the supplier has not filed the return that pays its tax), totalled
// by supplier and for the month. They are never matched against the register: the statement
// says what to reverse whatever the books hold.
//
// `summarise_itc_reversal` reads the documents, which the caller keeps, and returns records
// that own their strings. It prints nothing and keeps nothing between calls; its time is
// linear in the documents (and n log n in the suppliers).
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_ITC_REVERSAL_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_ITC_REVERSAL_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// One supplier's documents to reverse: those whose GSTINs normalise alike
// (key_normalization.h).
struct SupplierItcReversal {
  std::string supplier_gstin;  // as written on the supplier's first document
  std::string supplier_name;   // the first non-empty trade name of its documents
  std::uint64_t document_count = 0;
  // The tax of its documents (tax_total), a credit note's negative, since reversing it gives
  // credit back; summed as a MoneyTotal in the order of the documents.
  Money itc = 0.0;

  friend bool operator==(const SupplierItcReversal&, const SupplierItcReversal&) = default;
};

struct ItcReversal {
  std::uint64_t document_count = 0;
  Money itc = 0.0;  // of every document, as each supplier's is
  // By descending `itc` (a NaN last), then by ascending normalised GSTIN (byte order).
  std::vector<SupplierItcReversal> suppliers;

  friend bool operator==(const ItcReversal&, const ItcReversal&) = default;
};

ItcReversal summarise_itc_reversal(std::span<const Gstr2bEntry> documents);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_ITC_REVERSAL_H_
