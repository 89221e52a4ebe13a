// The documents rejected in the Invoice Management System: the register entries they meet
// are missing with that reason, counted apart, whichever rules and passes run.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_reconciliation.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

constexpr std::string_view kSupplier = "27AAACX1234A1ZX";
constexpr std::span<const Gstr2bEntry> kNone{};

Gstr2bEntry document(std::string number, Money igst, DocumentType type = DocumentType::Invoice,
                     Gstr2bSection section = Gstr2bSection::B2b) {
  Gstr2bEntry g;
  g.supplier_gstin = kSupplier;
  g.invoice_number = std::move(number);
  g.invoice_date = "2026-10-05";
  g.taxable_value = igst * 10;
  g.igst = igst;
  g.document_type = type;
  g.section = section;
  return g;
}

PurchaseRegisterEntry booking(std::string number, Money igst,
                              DocumentType type = DocumentType::Invoice,
                              std::string date = "2026-10-05") {
  PurchaseRegisterEntry p;
  p.supplier_gstin = kSupplier;
  p.invoice_number = std::move(number);
  p.invoice_date = std::move(date);
  p.taxable_value = igst * 10;
  p.igst = igst;
  p.document_type = type;
  return p;
}

struct RejectedCase {
  const char* name;
  MatchRules rules;
  NumberMatching numbers;
  bool by_year;
};

// The same month under every way of running: the results are alike but for the notes the
// explanations add to what was not rejected.
TEST(RejectedInImsTest, EntriesMeetingARejectedDocumentSaySo) {
  const RejectedCase cases[] = {
      {"the basic rules", {}, NumberMatching::Exact, false},
      {"loose numbers", {}, NumberMatching::Loose, false},
      {"every rule", full_match_rules(), NumberMatching::Loose, true},
  };
  const std::vector<Gstr2bEntry> statement = {document("A-1", 18), document("BOTH", 9)};
  const std::vector<Gstr2bEntry> rejected = {
      document("R-1", 36),
      document("r-2 ", 5, DocumentType::CreditNote, Gstr2bSection::Cdnr),
      document("BOTH", 9),
      // An ISD document never meets the register, rejected or not.
      document("ISD-1", 7, DocumentType::Invoice, Gstr2bSection::Isd),
  };
  const std::vector<PurchaseRegisterEntry> books = {
      booking("A-1", 18),
      booking("R-1", 36),
      booking("R-2", 5, DocumentType::CreditNote),
      // Same number, another type: not the rejected note.
      booking("R-2", 5),
      booking("BOTH", 9),
      booking("ISD-1", 7),
  };
  for (const RejectedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReconcileOptions options;
    options.rules = c.rules;
    options.numbers = c.numbers;
    options.rejected_in_ims = rejected;
    const ReconciliationSummary summary =
        reconcile_2b(IndexedGstr2b(statement, c.by_year), books, options);
    ASSERT_EQ(summary.results.size(), 6U);
    const bool rejected_of[] = {false, true, true, false, false, false};
    for (std::size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(summary.results[i].rejected_in_ims, rejected_of[i]);
      if (rejected_of[i]) {
        EXPECT_TRUE(std::holds_alternative<MissingInGstr2b>(summary.results[i].match_status));
        EXPECT_EQ(summary.results[i].notes, "rejected in IMS");
      } else {
        EXPECT_NE(summary.results[i].notes, "rejected in IMS");
      }
    }
    EXPECT_TRUE(std::holds_alternative<ExactMatch>(summary.results[4].match_status));
    EXPECT_EQ(summary.rejected_in_ims_count, 2U);
    EXPECT_DOUBLE_EQ(summary.rejected_in_ims_itc, 36.0 - 5.0);
    EXPECT_EQ(summary.missing_in_gstr2b_count, 4U);
    // Rejected documents give no result of their own and no credit.
    EXPECT_EQ(summary.missing_in_purchase_books_count, 0U);
    EXPECT_DOUBLE_EQ(summary.claimable_itc, 18.0 + 9.0);
    EXPECT_EQ(summary.isd_count, 0U);
    const auto suppliers = summarise_by_supplier(summary, statement);
    ASSERT_EQ(suppliers.size(), 1U);
    EXPECT_EQ(suppliers[0].rejected_in_ims_count, 2U);
  }
}

// With the year in the key, a rejected document of another financial year is not the
// booked one.
TEST(RejectedInImsTest, TheYearInTheKeyKeepsYearsApart) {
  const std::vector<Gstr2bEntry> rejected = {document("R-1", 36)};
  const std::vector<PurchaseRegisterEntry> books = {
      booking("R-1", 36, DocumentType::Invoice, "2025-10-05")};
  ReconcileOptions options;
  options.rejected_in_ims = rejected;
  EXPECT_TRUE(reconcile_2b(IndexedGstr2b(kNone, false), books, options).results[0].rejected_in_ims);
  EXPECT_FALSE(reconcile_2b(IndexedGstr2b(kNone, true), books, options).results[0].rejected_in_ims);
}

// Handed out in batches, the results and counts are the same.
TEST(RejectedInImsTest, ResultsToASinkCarryTheMark) {
  const std::vector<Gstr2bEntry> rejected = {document("R-1", 36)};
  const std::vector<PurchaseRegisterEntry> books = {booking("X", 1), booking("R-1", 36)};
  ReconcileOptions options;
  options.rejected_in_ims = rejected;
  std::vector<ReconciliationResult> handed;
  options.batch_size = 1;
  options.result_sink = [&handed](ResultBatch& batch) {
    for (ReconciliationResult& r : batch.results) handed.push_back(std::move(r));
  };
  const ReconciliationSummary summary = reconcile_2b(IndexedGstr2b(kNone), books, options);
  ASSERT_EQ(handed.size(), 2U);
  EXPECT_FALSE(handed[0].rejected_in_ims);
  EXPECT_TRUE(handed[1].rejected_in_ims);
  EXPECT_EQ(summary.rejected_in_ims_count, 1U);
  EXPECT_DOUBLE_EQ(summary.rejected_in_ims_itc, 36.0);
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
