// The input tax credit (ITC) of a reconciliation by head of tax: what GSTR-3B takes as the
// credit of the month when it comes from the purchase reconciliation.
//
// The reconciler decides which bookings give credit (`itc_of`); the summary carries that
// credit as one total. A return sets credit off head by head, so it needs the same credit
// split by head, from the register's own figures. It is a pure function of the summary and
// the bookings it was made from; it prints nothing and fails on no input.
//
// The credit of a booking is what the books availed of it, never more: a register may say,
// head by head, what was availed (`PurchaseRegisterEntry::itc_availed`), and an entry it
// marks ineligible avails nothing. So the claimable credit of each head is the booking's tax
// of that head held to what the books availed, and the rest is "ITC not availed in the
// books", a total of its own.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_ITC_BY_HEAD_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_ITC_BY_HEAD_H_

#include <span>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/tax_heads.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// What the books availed of `booking`'s tax, by head, positive like the tax (a credit note's
// too): its tax of each head held between zero and the availed amount of that head, so
// never more than either (an availed amount of the other sign than the tax avails nothing).
// The whole tax when the register does not say what was availed. Each head is rounded to
// the paisa.
TaxHeads availed_itc_by_head(const PurchaseRegisterEntry& booking);

// The tax of `booking` that the books did not avail, positive like the tax: the sum over
// the heads of the tax less what availed_itc_by_head gives, added in whole paise. 0.0 when
// the register does not say what was availed.
Money itc_not_availed_of(const PurchaseRegisterEntry& booking);

// The claimable ITC of `summary` by head: what the books availed (availed_itc_by_head) of
// every booking whose result is claimable (ItcStanding::Claimable), a credit note's
// counting negative. So no head is ever more than the books availed of it. Each head of a
// booking is rounded to the paisa and the paise are added, saturating at the 64-bit bounds,
// as the returns add their amounts, so that the four heads are exact to the paisa however
// many bookings there are.
// REQUIRES: `summary` reconciles `bookings`: `summary.results[i]` reports on `bookings[i]`
// for every i below their count (as the summary orders its results). Fatal otherwise.
TaxHeads claimable_itc_by_head(std::span<const PurchaseRegisterEntry> bookings,
                               const ReconciliationSummary& summary);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_ITC_BY_HEAD_H_
