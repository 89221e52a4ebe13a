// The supplier audit's profile filled from what a recipient holds: the statements it
// downloaded (GSTR-2B, GSTR-2A) and its own books. Each figure of `SupplierProfile` comes with
// the facts it was made from, so that a report can say why, and "not known" where the
// recipient's data cannot tell:
//
//  - registration (gstin_active, gstin_suspended): from a GSTR-2A's cancellation date and
//    status, when one lists the supplier; not known otherwise (the profile then says active
//    and not suspended, and no rule fires on it);
//  - consecutive_months_not_filed: from the GSTR-3B flags (cfs3b) of the GSTR-2A statements
//    held, counted back from the latest period held; without them, the calendar months
//    ending at the supplier's latest booked month (up to the latest period held) in which the
//    books have the supplier's documents and no statement has any of them;
//  - filing_consistency_score: the share of the last 12 periods held in which the supplier
//    filed its GSTR-1 by the 11th of the next month (supfildt). A period counts when a
//    statement gives a filing date for the supplier's documents of that period, or when the
//    books have the supplier's documents of it and no statement has any; not known when no
//    period counts (the profile then says 1.0);
//  - turnover_to_itc_ratio: the supplier's turnover is not in the recipient's data: always 0,
//    and never known.
//
// Pure functions over value types: they print nothing, keep nothing and accept any input
// (texts that are not dates or periods are passed over).
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_FACTS_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_FACTS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// What one statement held says of one supplier's filing: one record per supplier, statement
// period and GSTR-1 period met among its documents.
struct SupplierFiling {
  std::string supplier_gstin{};
  std::string return_period{};  // of the statement, MMYYYY
  bool from_gstr2a = false;     // a GSTR-2A; a GSTR-2B otherwise
  // The supplier's return period of the documents (supprd, flprdr1); empty when not given, and
  // then the statement's period stands for it.
  std::string gstr1_period{};
  std::string gstr1_filed_on{};        // ISO date (supfildt, fldtr1); empty when not given
  std::optional<bool> gstr3b_filed{};  // for the statement's period (cfs3b); nullopt: not said
  std::string cancelled_on{};          // ISO date of cancellation (dtcancel); empty when none
  std::optional<bool> suspended{};     // the registration's status, when the statement gives it
  std::string seen_on{};               // ISO date on which the statement was taken in

  friend bool operator==(const SupplierFiling&, const SupplierFiling&) = default;
};

// One register entry of a supplier, as the audit sees it.
struct SupplierBooking {
  std::string supplier_gstin;
  std::string booking_period;   // MMYYYY, from its date; empty when it has none
  Money itc = 0.0;              // its tax, a credit note's negative
  bool in_a_statement = false;  // some statement held has it

  friend bool operator==(const SupplierBooking&, const SupplierBooking&) = default;
};

// One of the periods the consistency score was made from.
struct PeriodFiling {
  std::string period;    // the supplier's return period, MMYYYY
  std::string filed_on;  // ISO; empty: in no statement although booked
  bool on_time = false;  // filed by the 11th of the month after `period`

  friend bool operator==(const PeriodFiling&, const PeriodFiling&) = default;
};

// The profile of one supplier and what each of its figures came from.
struct SupplierFacts {
  SupplierProfile profile;  // the GSTIN as the statements or the books first write it
  // Registration: known when a GSTR-2A lists the supplier; then the latest one's facts.
  bool registration_known = false;
  std::string registration_period;  // the period of that GSTR-2A
  std::string cancelled_on;         // ISO; empty when it gives none
  // consecutive_months_not_filed: from the GSTR-2A flags when any is held for the supplier,
  // else from the books; `months_not_filed` are those months, oldest first.
  bool months_from_gstr2a = false;
  std::vector<std::string> months_not_filed;
  // filing_consistency_score: known when `periods_counted` is not empty (oldest first).
  bool consistency_known = false;
  std::vector<PeriodFiling> periods_counted;
  Money itc = 0.0;  // the ITC booked of the supplier, credit notes negative

  friend bool operator==(const SupplierFacts&, const SupplierFacts&) = default;
};

// The facts of every supplier that the filings or the bookings name (GSTINs compared as the
// reconciler compares them), in the order first named, bookings first. `periods_held` are the
// statement periods held, in time order; `as_of` (ISO) is the date a cancellation is judged
// at.
std::vector<SupplierFacts> supplier_facts(std::span<const std::string> periods_held,
                                          std::span<const SupplierFiling> filings,
                                          std::span<const SupplierBooking> bookings,
                                          std::string_view as_of);

// The ISO date by which a GSTR-1 for `period` (MMYYYY) is due: the 11th of the next month;
// nothing when `period` is not one.
std::optional<std::string> gstr1_due_date(std::string_view period);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_FACTS_H_
