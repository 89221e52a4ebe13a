// GSTR-3B computation: the monthly summary return of outward supplies, the tax on them, the
// input tax credit and the net tax to pay.
//
// Two forms live here. The built-in `compute_gstr3b(gstin, period)` yields a fixed sample
// summary: the amounts are the same for every GSTIN and every period, and the arguments are
// only copied into the record. The other form works from the sales register and the
// taxpayer's eligible input tax credit (ITC): `outward_supplies` sums the register into the
// rows of tables 3.1 and 3.2, and `compute_gstr3b(gstin, period, outward, itc)` sets the
// credit off against the tax as the law orders it (`set_off`) and gives the cash to pay.
//
// Everything here is a pure function: it prints nothing, keeps no state and never fails.
// Amounts are rounded to the paisa and added in whole paise, as in the GSTR-1 file
// (sales_register.h), so that 3B and GSTR-1 agree to the paisa. Records own their texts
// and belong to the caller.
#ifndef POS_INVOICING_ENGINE_RETURNS_GSTR3B_H_
#define POS_INVOICING_ENGINE_RETURNS_GSTR3B_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/sales_register.h"
#include "pos_invoicing_engine/tax_heads.h"

namespace pos_invoicing_engine::returns {

// All amounts in rupees. The sample is consistent: output tax is 18 per cent of the
// taxable value, and the net payable is the output tax less the eligible credit. Every
// amount is exactly representable as a double.
struct Gstr3bReturn {
  std::string taxpayer_gstin;
  std::string return_period;
  Money outward_taxable_value = 0.0;  // value of outward taxable supplies
  Money output_tax = 0.0;             // tax on those supplies
  Money integrated_tax = 0.0;         // IGST on inter-state supplies
  Money central_tax = 0.0;            // CGST on intra-state supplies
  Money state_tax = 0.0;              // SGST/UTGST on intra-state supplies
  Money eligible_itc = 0.0;           // input tax credit available
  Money net_tax_payable = 0.0;        // output_tax - eligible_itc

  bool operator==(const Gstr3bReturn&) const = default;
};

// The GSTR-3B summary of `taxpayer_gstin` for `return_period`.
Gstr3bReturn compute_gstr3b(std::string_view taxpayer_gstin, std::string_view return_period);

// An amount for each of the four heads of tax (tax_heads.h).
using pos_invoicing_engine::TaxHeads;

// One row of table 3.2: inter-state taxable supplies to unregistered persons (consumers)
// to one place of supply.
struct InterStateConsumerSupplies {
  std::string place_of_supply{};
  Money taxable_value = 0.0;
  Money igst = 0.0;

  friend bool operator==(const InterStateConsumerSupplies&,
                         const InterStateConsumerSupplies&) = default;
};

// Tables 3.1 and 3.2 from the sales register: every line by its supply kind, invoices and
// debit notes added, credit notes subtracted (so any figure may be negative).
struct OutwardSupplies {
  // 3.1(a): outward taxable supplies other than zero-rated, nil-rated and exempt.
  Money taxable_value = 0.0;
  TaxHeads tax{};
  // 3.1(b): zero-rated supplies (exports, supplies to SEZ units) and the tax paid on them.
  Money zero_rated_value = 0.0;
  TaxHeads zero_rated_tax{};
  // 3.1(c): nil-rated and exempt supplies. Tax on such lines (a register problem) is
  // not counted anywhere.
  Money nil_rated_exempt_value = 0.0;
  // 3.1(e): non-GST supplies, likewise without tax.
  Money non_gst_value = 0.0;
  // 3.2: the part of 3.1(a) sold inter-state to consumers (lines without a customer GSTIN
  // whose place of supply is not the supplier's state), per place of supply in code order.
  std::vector<InterStateConsumerSupplies> inter_state_to_consumers{};

  friend bool operator==(const OutwardSupplies&, const OutwardSupplies&) = default;
};

// Tables 3.1 and 3.2 of `supplier_gstin` from `lines`. Each line counts by its own supply
// kind, customer and place of supply.
OutwardSupplies outward_supplies(std::string_view supplier_gstin, std::span<const SalesLine> lines);

// The tax of `outward` that is paid through the electronic ledgers: 3.1(a) plus 3.1(b).
TaxHeads output_tax(const OutwardSupplies& outward);

// How one head's tax was paid, and what became of that head's credit.
struct HeadSetOff {
  Money output_tax = 0.0;  // the head's tax as given (a negative tax counts as none)
  // The part of this head's tax paid from the credit of each head: `igst` is what IGST
  // credit paid, and so on.
  TaxHeads paid_from_credit{};
  Money cash_payable = 0.0;      // what remains of the tax, never below zero
  Money credit_available = 0.0;  // this head's credit as given (a negative one counts as none)
  Money credit_used = 0.0;       // this head's credit used against any head
  Money credit_carried_forward = 0.0;  // this head's credit left for the next period

  friend bool operator==(const HeadSetOff&, const HeadSetOff&) = default;
};

struct SetOff {
  HeadSetOff igst{};
  HeadSetOff cgst{};
  HeadSetOff sgst{};
  HeadSetOff cess{};
  Money total_cash_payable = 0.0;  // the cash of the four heads

  friend bool operator==(const SetOff&, const SetOff&) = default;
};

// Sets `itc` off against `output_tax`, in whole paise, in the order of sections 49 and 49A
// and rule 88A of the CGST law:
//   1. IGST credit pays IGST;
//   2. what IGST credit is left pays CGST and SGST, and must be used up as far as those
//      taxes go before any CGST or SGST credit is touched. It is split between the two so
//      that the least cash remains once their own credits have been used: first to the
//      tax that a head's own credit cannot cover, in proportion to those shortfalls; any
//      more in proportion to the rest of each head's tax (the cash is the same for every
//      such split; the proportion is only the choice among equals);
//   3. CGST credit pays CGST, then IGST;
//   4. SGST credit pays SGST, then IGST;
//   5. cess credit pays cess.
// CGST credit never pays SGST nor the reverse, and cess credit pays nothing else. A
// negative tax or credit counts as zero. Credit left over is carried forward.
SetOff set_off(const TaxHeads& output_tax, const TaxHeads& itc);

// The Total row of the set-off table: each figure of the four heads added up.
struct SetOffTotals {
  Money output_tax = 0.0;
  Money credit_available = 0.0;
  Money credit_used = 0.0;
  Money cash_payable = 0.0;  // SetOff::total_cash_payable
  Money credit_carried_forward = 0.0;

  friend bool operator==(const SetOffTotals&, const SetOffTotals&) = default;
};

// The totals of `set_off` over its four heads. Each is the plain sum of the heads' figures,
// IGST, CGST, SGST and cess in that order, not a sum of their paise: the tax and the credit
// of a head are the figures as given, which may hold a fraction of a paisa, and the Total
// row adds what the rows above it hold. The cash is `total_cash_payable`, in whole paise.
SetOffTotals set_off_totals(const SetOff& set_off);

struct Gstr3bComputation {
  std::string taxpayer_gstin{};
  std::string return_period{};
  OutwardSupplies outward{};
  TaxHeads eligible_itc{};  // 4(A)(5) "All other ITC", as given
  SetOff tax_payment{};     // set_off(output_tax(outward), eligible_itc)

  friend bool operator==(const Gstr3bComputation&, const Gstr3bComputation&) = default;
};

// The GSTR-3B of `taxpayer_gstin` for `return_period` from `outward` and the eligible
// credit `itc` (all zero when none was given).
Gstr3bComputation compute_gstr3b(std::string_view taxpayer_gstin, std::string_view return_period,
                                 const OutwardSupplies& outward, const TaxHeads& itc);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_GSTR3B_H_
