#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_reconciliation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

Gstr2bEntry line(std::string gstin, std::string number, Money igst, bool itc_available = true) {
  Gstr2bEntry g;
  g.supplier_gstin = std::move(gstin);
  g.invoice_number = std::move(number);
  g.taxable_value = 100.0;
  g.igst = igst;
  g.itc_available = itc_available;
  return g;
}

PurchaseRegisterEntry booked(std::string gstin, std::string number, Money igst,
                             DocumentType type = DocumentType::Invoice) {
  PurchaseRegisterEntry p;
  p.supplier_gstin = std::move(gstin);
  p.invoice_number = std::move(number);
  p.taxable_value = 100.0;
  p.igst = igst;
  p.document_type = type;
  return p;
}

TEST(SupplierReconciliation, CountsAndItcPerSupplierMostAtRiskFirst) {
  Gstr2bEntry named = line("27BBBBB1111B1Z2", "B-2", 18.0);
  named.supplier_name = "Bharat Traders";
  const std::vector statement = {
      line("27BBBBB1111B1Z2", "B-1", 18.0), named,
      line("27BBBBB1111B1Z2", "B-3", 18.0), line("07CCCCC2222C1Z4", "C-1", 9.0, false),
      line("07CCCCC2222C1Z4", "C-2", 9.0),  line("33EEEEE5555E1Z8", "E-1", 1.0),
  };
  const std::vector books = {
      booked(" 27bbbbb1111b1z2", "B-1", 18.0),                          // exact, claimable 18
      booked("29DDDDD3333D1Z6", "D-1", 50.0),                           // missing, at risk 50
      booked("27BBBBB1111B1Z2", "B-2", 20.0),                           // mismatch, at risk 20
      booked("07CCCCC2222C1Z4", "C-1", 9.0),                            // exact, not available 9
      booked("07CCCCC2222C1Z4", "C-9", 9.0, DocumentType::CreditNote),  // missing, -9
      booked("29DDDDD3333D1Z6", "D-2", 30.0),                           // missing, at risk 30
  };
  ReconcileOptions options;
  options.record_sources = true;
  const ReconciliationSummary summary = reconcile_2b(IndexedGstr2b(statement), books, options);
  const std::vector<SupplierReconciliation> suppliers = summarise_by_supplier(summary, statement);
  ASSERT_EQ(suppliers.size(), 4u);
  // D at risk 80, B 20, E 0 and C -9: descending.
  EXPECT_EQ(suppliers[0],
            (SupplierReconciliation{"29DDDDD3333D1Z6", "", 0, 0, 2, 0, 0.0, 80.0, 0.0}));
  EXPECT_EQ(suppliers[1], (SupplierReconciliation{" 27bbbbb1111b1z2", "Bharat Traders", 1, 1, 0, 1,
                                                  18.0, 20.0, 0.0}));
  EXPECT_EQ(suppliers[2],
            (SupplierReconciliation{"33EEEEE5555E1Z8", "", 0, 0, 0, 1, 0.0, 0.0, 0.0}));
  EXPECT_EQ(suppliers[3],
            (SupplierReconciliation{"07CCCCC2222C1Z4", "", 1, 0, 1, 1, 0.0, -9.0, 9.0}));

  // The per-supplier figures add up to the summary's.
  std::uint64_t results = 0;
  for (const SupplierReconciliation& s : suppliers) {
    results += s.exact_match_count + s.value_mismatch_count + s.missing_in_gstr2b_count +
               s.missing_in_purchase_books_count;
  }
  EXPECT_EQ(results, summary.total_records);
}

TEST(SupplierReconciliation, TiesGoByGstinAndNanLast) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  const std::vector books = {booked("G3", "1", 5.0), booked("G1", "1", kNaN),
                             booked("g2", "1", 5.0), booked("G0", "1", -0.0),
                             booked("G4", "1", 0.0)};
  const std::vector<SupplierReconciliation> suppliers =
      summarise_by_supplier(reconcile_2b({}, books));
  std::vector<std::string> order;
  for (const SupplierReconciliation& s : suppliers) order.push_back(s.supplier_gstin);
  EXPECT_EQ(order, (std::vector<std::string>{"g2", "G3", "G0", "G4", "G1"}));
  EXPECT_TRUE(std::isnan(suppliers.back().at_risk_itc));
}

TEST(SupplierReconciliation, EmptySummary) {
  EXPECT_TRUE(summarise_by_supplier(ReconciliationSummary{}).empty());
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
