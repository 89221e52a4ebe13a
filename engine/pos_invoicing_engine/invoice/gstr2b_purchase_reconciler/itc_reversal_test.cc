#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_reversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

Gstr2bEntry document(std::string gstin, std::string name, Money igst,
                     DocumentType type = DocumentType::Invoice) {
  Gstr2bEntry g;
  g.supplier_gstin = std::move(gstin);
  g.supplier_name = std::move(name);
  g.invoice_number = "V";
  g.igst = igst;
  g.cgst = 0.5;
  g.document_type = type;
  return g;
}

TEST(ItcReversalTest, TotalsBySupplierTheMostFirst) {
  const std::vector<Gstr2bEntry> documents = {
      document("29DDDDD3333D1Z6", "", 180),
      document("27AAAAA1111A1Z1", "ALPHA", 18),
      document(" 29ddddd3333d1z6", "DECCAN", 18),
      // A credit note gives back what its reversal would take.
      document("29DDDDD3333D1Z6", "OTHER", 9.5, DocumentType::CreditNote),
      document("07BBBBB2222B1Z3", "BETA", 18),
  };
  const ItcReversal reversal = summarise_itc_reversal(documents);
  EXPECT_EQ(reversal.document_count, 5U);
  EXPECT_DOUBLE_EQ(reversal.itc, 180.5 + 18.5 + 18.5 - 10 + 18.5);
  const std::vector<SupplierItcReversal> expected = {
      {"29DDDDD3333D1Z6", "DECCAN", 3, 189.0},
      {"07BBBBB2222B1Z3", "BETA", 1, 18.5},
      {"27AAAAA1111A1Z1", "ALPHA", 1, 18.5},
  };
  EXPECT_EQ(reversal.suppliers, expected);
  EXPECT_EQ(summarise_itc_reversal({}), ItcReversal{});
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
