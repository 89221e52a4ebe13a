#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"

#include <gtest/gtest.h>

#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

PurchaseRegisterEntry booked(Money igst, Money cgst, Money sgst, Money cess,
                             DocumentType type = DocumentType::Invoice) {
  PurchaseRegisterEntry p;
  p.igst = igst;
  p.cgst = cgst;
  p.sgst = sgst;
  p.cess = cess;
  p.document_type = type;
  return p;
}

ReconciliationResult result(MatchStatus status, DocumentType type = DocumentType::Invoice,
                            bool itc_available = true) {
  ReconciliationResult r{};
  r.match_status = status;
  r.document_type = type;
  r.itc_available = itc_available;
  return r;
}

TEST(ClaimableItcByHead, CountsTheClaimableBookingsOnlyACreditNoteNegative) {
  const std::vector<PurchaseRegisterEntry> bookings = {
      booked(18.0, 0.0, 0.0, 1.0),                            // claimable
      booked(0.0, 9.0, 9.0, 0.0),                             // claimable
      booked(100.0, 100.0, 100.0, 100.0),                     // a value mismatch: at risk
      booked(200.0, 0.0, 0.0, 0.0),                           // missing in GSTR-2B: at risk
      booked(300.0, 0.0, 0.0, 0.0),                           // its line gives no credit
      booked(3.6, 0.5, 0.5, 0.25, DocumentType::CreditNote),  // claimable, takes back
  };
  ReconciliationSummary summary;
  summary.results = {
      result(ExactMatch{}),
      result(ExactMatch{}),
      result(ValueMismatch{100, 18}),
      result(MissingInGstr2b{}),
      result(ExactMatch{}, DocumentType::Invoice, false),
      result(ExactMatch{}, DocumentType::CreditNote),
      result(MissingInPurchaseBooks{}),  // a GSTR-2B line alone: nothing was booked
  };
  EXPECT_EQ(claimable_itc_by_head(bookings, summary), (TaxHeads{14.4, 8.5, 8.5, 0.75}));
}

TEST(ClaimableItcByHead, AddsEachBookingRoundedToThePaisa) {
  // Three heads of 0.004 each round to no paisa; 0.005 rounds to one, away from zero.
  const std::vector<PurchaseRegisterEntry> bookings = {
      booked(0.004, 0.005, 0.1, 0.0), booked(0.004, 0.005, 0.2, 0.0),
      booked(0.004, 0.005, 0.0, 0.0, DocumentType::CreditNote)};
  ReconciliationSummary summary;
  summary.results = {result(ExactMatch{}), result(ExactMatch{}),
                     result(ExactMatch{}, DocumentType::CreditNote)};
  // 0.1 + 0.2 in paise is exactly 0.3, not 0.30000000000000004.
  EXPECT_EQ(claimable_itc_by_head(bookings, summary), (TaxHeads{0.0, 0.01, 0.3, 0.0}));
}

TEST(ClaimableItcByHead, NothingClaimableIsZero) {
  EXPECT_EQ(claimable_itc_by_head({}, ReconciliationSummary{}), TaxHeads{});
}

TEST(ClaimableItcByHeadDeathTest, ASummaryOfOtherBookingsIsFatal) {
  const std::vector<PurchaseRegisterEntry> bookings = {booked(1.0, 0.0, 0.0, 0.0)};
  EXPECT_DEATH(claimable_itc_by_head(bookings, ReconciliationSummary{}),
               "claimable_itc_by_head: 0 results for 1 bookings");
}

TEST(ClaimableItcByStatementHead, TakesTheHeadsOfThePairedLine) {
  // Within a tolerance of 1 rupee the heads agree; GSTR-3B takes the statement's.
  const std::vector<PurchaseRegisterEntry> bookings = {booked(0.0, 90.40, 90.40, 0.0),
                                                       booked(18.0, 0.0, 0.0, 0.0)};
  Gstr2bEntry line;
  line.cgst = 90.0;
  line.sgst = 90.0;
  ReconciliationSummary summary;
  summary.results = {result(ExactMatch{}), result(ExactMatch{})};
  // The second has no recorded line: the booking's heads.
  summary.sources = {ResultSources{0, 0}, ResultSources{ResultSources::kNone, 1}};
  const std::vector<Gstr2bEntry> lines = {line};
  EXPECT_EQ(claimable_itc_by_statement_head(bookings, lines, summary),
            (TaxHeads{18.0, 90.0, 90.0, 0.0}));
  EXPECT_EQ(claimable_itc_by_head(bookings, summary), (TaxHeads{18.0, 90.4, 90.4, 0.0}));
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
