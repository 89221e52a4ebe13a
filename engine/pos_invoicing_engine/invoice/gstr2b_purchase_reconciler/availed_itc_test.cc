// What the books availed of a booking's tax bounds the credit a reconciliation gives: by
// head (itc_by_head.h), in the summary's totals and results (reconciler.h), and through the
// merge of a booking's rows (booking_merge.h). The last test checks the bound as a property
// over random registers and statements.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

PurchaseRegisterEntry booked(std::string number, TaxHeads tax,
                             std::optional<TaxHeads> availed = std::nullopt,
                             DocumentType type = DocumentType::Invoice) {
  PurchaseRegisterEntry p;
  p.supplier_gstin = "29DDDDD3333D1Z6";
  p.invoice_number = std::move(number);
  p.taxable_value = 1000.0;
  p.igst = tax.igst;
  p.cgst = tax.cgst;
  p.sgst = tax.sgst;
  p.cess = tax.cess;
  p.document_type = type;
  p.itc_availed = availed;
  return p;
}

Gstr2bEntry reported(const PurchaseRegisterEntry& p) {
  Gstr2bEntry g;
  g.supplier_gstin = p.supplier_gstin;
  g.invoice_number = p.invoice_number;
  g.taxable_value = p.taxable_value;
  g.igst = p.igst;
  g.cgst = p.cgst;
  g.sgst = p.sgst;
  g.cess = p.cess;
  g.document_type = p.document_type;
  return g;
}

TEST(AvailedItcByHead, HoldsEachHeadBetweenZeroAndWhatWasAvailed) {
  struct Case {
    const char* what;
    TaxHeads tax;
    std::optional<TaxHeads> availed;
    TaxHeads expected;
    Money not_availed;
  };
  const Case cases[] = {
      {"the register does not say: all of it",
       {18.0, 0.0, 0.0, 1.0},
       std::nullopt,
       {18.0, 0.0, 0.0, 1.0},
       0.0},
      {"ineligible: nothing", {0.0, 9.0, 9.0, 0.5}, TaxHeads{}, {}, 18.5},
      {"availed in full",
       {0.0, 9.0, 9.0, 0.0},
       TaxHeads{0.0, 9.0, 9.0, 0.0},
       {0.0, 9.0, 9.0, 0.0},
       0.0},
      {"availed in part, head by head",
       {0.0, 9.0, 9.0, 2.0},
       TaxHeads{0.0, 4.5, 9.0, 0.0},
       {0.0, 4.5, 9.0, 0.0},
       6.5},
      {"more availed than the head carries: the head",
       {18.0, 0.0, 0.0, 0.0},
       TaxHeads{20.0, 5.0, 0.0, 0.0},
       {18.0, 0.0, 0.0, 0.0},
       0.0},
      {"availed under another head: not this one",
       {0.0, 9.0, 9.0, 0.0},
       TaxHeads{18.0, 0.0, 0.0, 0.0},
       {},
       18.0},
      {"a negative availed amount avails nothing",
       {18.0, 0.0, 0.0, 0.0},
       TaxHeads{-18.0, 0.0, 0.0, 0.0},
       {},
       18.0},
      {"a negative tax, availed in part",
       {-18.0, 0.0, 0.0, 0.0},
       TaxHeads{-6.0, 0.0, 0.0, 0.0},
       {-6.0, 0.0, 0.0, 0.0},
       -12.0},
      {"to the paisa",
       {0.1, 0.2, 0.0, 0.0},
       TaxHeads{0.104, 0.1, 0.0, 0.0},
       {0.1, 0.1, 0.0, 0.0},
       0.1},
  };
  for (const Case& c : cases) {
    const PurchaseRegisterEntry p = booked("M-1", c.tax, c.availed);
    EXPECT_EQ(availed_itc_by_head(p), c.expected) << c.what;
    EXPECT_EQ(itc_not_availed_of(p), c.not_availed) << c.what;
  }
}

TEST(AvailedItc, NoMoreIsClaimableThanTheBooksAvailed) {
  const std::vector<PurchaseRegisterEntry> books = {
      booked("A-1", {0.0, 900.0, 900.0, 0.0}, TaxHeads{0.0, 900.0, 300.0, 0.0}),    // in part
      booked("A-2", {1800.0, 0.0, 0.0, 0.0}, TaxHeads{}),                           // ineligible
      booked("A-3", {1800.0, 0.0, 0.0, 0.0}),                                       // not said
      booked("A-4", {180.0, 0.0, 0.0, 0.0}, TaxHeads{}, DocumentType::CreditNote),  // ineligible
      booked("A-5", {500.0, 0.0, 0.0, 0.0}, TaxHeads{200.0, 0.0, 0.0, 0.0}),  // not in GSTR-2B
  };
  std::vector<Gstr2bEntry> statement;
  for (std::size_t i = 0; i < 4; ++i) statement.push_back(reported(books[i]));
  const ReconciliationSummary s = reconcile_2b(statement, books);
  EXPECT_EQ(s.exact_match_count, 4u);
  EXPECT_EQ(s.missing_in_gstr2b_count, 1u);
  // 1200 of A-1 and all of A-3; the ineligible credit note takes nothing back.
  EXPECT_EQ(s.claimable_itc, 3000.0);
  EXPECT_EQ(s.at_risk_itc, 200.0);
  EXPECT_EQ(s.itc_not_availed, 600.0 + 1800.0 - 180.0 + 300.0);
  EXPECT_EQ(s.itc_not_availed_count, 4u);
  EXPECT_EQ(s.results[0].itc_not_availed, 600.0);
  EXPECT_EQ(s.results[2].itc_not_availed, 0.0);
  EXPECT_EQ(s.results[3].itc_not_availed, 180.0);  // positive, like the result's tax
  EXPECT_EQ(itc_of(s.results[0]), (ResultItc{ItcStanding::Claimable, 1200.0, 600.0}));
  EXPECT_EQ(itc_of(s.results[3]), (ResultItc{ItcStanding::Claimable, 0.0, -180.0}));
  EXPECT_EQ(itc_of(s.results[4]), (ResultItc{ItcStanding::AtRisk, 200.0, 300.0}));
  EXPECT_EQ(claimable_itc_by_head(books, s), (TaxHeads{1800.0, 900.0, 300.0, 0.0}));
}

TEST(AvailedItc, ALineThatGivesNoCreditKeepsTheWholeTaxThere) {
  const std::vector<PurchaseRegisterEntry> books = {
      booked("A-1", {1800.0, 0.0, 0.0, 0.0}, TaxHeads{600.0, 0.0, 0.0, 0.0})};
  std::vector<Gstr2bEntry> statement = {reported(books[0])};
  statement[0].itc_available = false;
  const ReconciliationSummary s = reconcile_2b(statement, books);
  EXPECT_EQ(s.itc_not_available, 1800.0);
  EXPECT_EQ(s.itc_not_availed, 0.0);
  EXPECT_EQ(s.itc_not_availed_count, 0u);
  EXPECT_EQ(itc_of(s.results[0]), (ResultItc{ItcStanding::NotAvailable, 1800.0, 0.0}));
}

TEST(AvailedItc, RowsOfABookingAddWhatTheyAvailedEachHeldToItsOwnTax) {
  std::vector<PurchaseRegisterEntry> rows = {
      booked("M-1", {1800.0, 0.0, 0.0, 0.0}, TaxHeads{2000.0, 0.0, 0.0, 0.0}),  // over: 1800
      booked("M-1", {1200.0, 0.0, 0.0, 0.0}, TaxHeads{}),                       // ineligible
      booked("M-1", {500.0, 0.0, 0.0, 0.0}),                                    // not said: all
  };
  const MergedRegister merged = merge_bookings(rows, false);
  ASSERT_EQ(merged.entries.size(), 1u);
  EXPECT_EQ(merged.entries[0].igst, 3500.0);
  EXPECT_EQ(merged.entries[0].itc_availed, (TaxHeads{2300.0, 0.0, 0.0, 0.0}));
  // Rows that do not say merge into a booking that does not say.
  rows = {booked("M-2", {100.0, 0.0, 0.0, 0.0}), booked("M-2", {50.0, 0.0, 0.0, 0.0})};
  EXPECT_EQ(merge_bookings(rows, false).entries[0].itc_availed, std::nullopt);
}

// The property: whatever the register availed and the statement reports, no head of the
// claimable ITC exceeds what the books availed of it, and no ITC is lost or made: the
// claimable, at-risk, not-available and not-availed totals together are the register's tax.
TEST(AvailedItc, ClaimableNeverExceedsWhatTheBooksAvailedByHead) {
  std::mt19937_64 random(20261018);
  const auto paise = [&](int most) {
    return static_cast<Money>(std::uniform_int_distribution<int>(0, most)(random)) / 100.0;
  };
  const auto heads = [&] {
    return TaxHeads{paise(200000), paise(90000), paise(90000), paise(500)};
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<PurchaseRegisterEntry> rows;
    std::vector<Gstr2bEntry> statement;
    const int count = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < count; ++i) {
      const int kind = std::uniform_int_distribution<int>(0, 3)(random);
      std::optional<TaxHeads> availed;
      if (kind == 1) availed = TaxHeads{};  // ineligible
      if (kind >= 2) availed = heads();     // any amounts, under or over the tax
      // Few numbers, so that rows merge into bookings and bookings repeat.
      const std::string number =
          "N-" + std::to_string(std::uniform_int_distribution<int>(0, 5)(random));
      rows.push_back(booked(number, heads(), availed));
      const int side = std::uniform_int_distribution<int>(0, 2)(random);
      if (side == 0) statement.push_back(reported(rows.back()));  // the row alone
      if (side == 1) {
        Gstr2bEntry other = reported(rows.back());
        other.itc_available = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        statement.push_back(other);
      }
    }
    const MergedRegister merged = merge_bookings(rows, false);
    const ReconciliationSummary s = reconcile_2b(statement, merged.entries);
    const TaxHeads claimable = claimable_itc_by_head(merged.entries, s);
    // What the books availed of every row, each head added in paise.
    std::array<std::int64_t, 4> availed{};
    std::int64_t tax = 0;
    for (const PurchaseRegisterEntry& row : rows) {
      const TaxHeads a = row.itc_availed.value_or(TaxHeads{row.igst, row.cgst, row.sgst, row.cess});
      const std::array<Money, 4> head = {a.igst, a.cgst, a.sgst, a.cess};
      for (std::size_t h = 0; h < 4; ++h) availed[h] += to_paise_saturating(head[h]);
      tax += to_paise_saturating(tax_total(row));
    }
    const std::array<Money, 4> claimed = {claimable.igst, claimable.cgst, claimable.sgst,
                                          claimable.cess};
    for (std::size_t h = 0; h < 4; ++h) {
      EXPECT_LE(to_paise_saturating(claimed[h]), availed[h]) << "round " << round << " head " << h;
    }
    EXPECT_LE(to_paise_saturating(s.claimable_itc),
              availed[0] + availed[1] + availed[2] + availed[3])
        << "round " << round;
    EXPECT_EQ(
        to_paise_saturating(s.claimable_itc),
        to_paise_saturating(claimable.igst + claimable.cgst + claimable.sgst + claimable.cess))
        << "round " << round;
    EXPECT_EQ(to_paise_saturating(s.claimable_itc) + to_paise_saturating(s.at_risk_itc) +
                  to_paise_saturating(s.itc_not_available) + to_paise_saturating(s.itc_not_availed),
              tax)
        << "round " << round;
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
