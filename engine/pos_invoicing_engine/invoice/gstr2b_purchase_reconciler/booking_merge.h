// Booking merge: the step before reconciliation that turns the rows of a purchase register
// into one entry per booking.
//
// Accounting packages export a multi-rate invoice as one row per tax rate, each row with the
// invoice's number and voucher and that rate's amounts, while GSTR-2B reports the invoice
// once with its totals. Reconciled row by row, every such invoice would be a value mismatch.
// So the rows of one booking are summed first: rows with the same match key (supplier GSTIN,
// invoice number, document type, normalised as the reconciler normalises them) and the same
// voucher number (trimmed, upper case; an empty voucher is a value like any other). A
// register without a voucher column tells bookings apart by the invoice date instead.
// Two bookings of one invoice, under different vouchers, stay two entries: a double booking
// must stay visible in the reconciliation.
//
// `merge_bookings` takes the rows by value (move them in to avoid a copy), prints nothing,
// keeps nothing between calls and accepts any rows. Its time is linear in the rows.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_BOOKING_MERGE_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_BOOKING_MERGE_H_

#include <cstdint>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

struct MergedRegister {
  // One entry per booking, at the position of its first row, with that row's texts and
  // document type; its taxable value and each tax head are the sums of its rows' figures,
  // added in row order. So is what the books availed (`itc_availed`), once any row says,
  // each row's held to its own tax first; a row that does not say avails its whole tax.
  std::vector<PurchaseRegisterEntry> entries;
  // Rows added into an earlier row of their booking: the rows given less the entries.
  std::uint64_t merged_rows = 0;

  friend bool operator==(const MergedRegister&, const MergedRegister&) = default;
};

// `has_vouchers`: whether the register has a voucher column. True: rows of one booking share
// key and voucher number. False: they share key and invoice date (vouchers are ignored).
MergedRegister merge_bookings(std::vector<PurchaseRegisterEntry> rows, bool has_vouchers);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_BOOKING_MERGE_H_
