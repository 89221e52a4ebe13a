#include "formats/purchase_register.h"

#include <gtest/gtest.h>

#include <sstream>

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::DocumentType;

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

TEST(PurchaseRegisterTest, ReadsTheOwnLayoutWithBomCrlfAndIndianGrouping) {
  const std::string_view text =
      "\xEF\xBB\xBFsupplier_gstin,invoice_number,invoice_date,voucher_number,taxable_value,"
      "igst,cgst,sgst,cess,document_type\r\n"
      "27BBBBB1111B1Z2,INV-101,05/10/2026,V-1,\"1,18,000.00\",\"\xE2\x82\xB9 21,240.00\",,,,\r\n"
      "\r\n"
      "07CCCCC2222C1Z4, CN-7 ,2026-10-12,V-2,Rs. 500,,45,45,1.5,Credit Note\r\n";
  Problems problems;
  const PurchaseRegister reg = read_purchase_register(text, "p.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(reg.entries.size(), 2u);
  EXPECT_TRUE(reg.has_vouchers);
  EXPECT_EQ(reg.blank_rows, 1u);
  const auto& a = reg.entries[0];
  EXPECT_EQ(a.supplier_gstin, "27BBBBB1111B1Z2");
  EXPECT_EQ(a.invoice_date, "2026-10-05");
  EXPECT_EQ(a.taxable_value, 118000.0);
  EXPECT_EQ(a.igst, 21240.0);
  EXPECT_EQ(a.cgst, 0.0);
  EXPECT_EQ(a.document_type, DocumentType::Invoice);
  const auto& b = reg.entries[1];
  EXPECT_EQ(b.invoice_number, " CN-7 ") << "kept as written; the match key trims it";
  EXPECT_EQ(b.taxable_value, 500.0);
  EXPECT_EQ(b.cess, 1.5);
  EXPECT_EQ(b.document_type, DocumentType::CreditNote);
}

TEST(PurchaseRegisterTest, ReadsTheGstr2OfflineLayout) {
  const std::string_view text =
      "GSTIN of Supplier,Invoice Number,Invoice date,Invoice Value,Place Of Supply,Reverse "
      "Charge,Invoice Type,Rate,Taxable Value,Integrated Tax Paid,Central Tax Paid,State/UT Tax "
      "Paid,Cess Paid,Eligibility For ITC\n"
      "27BBBBB1111B1Z2,INV-1,05-Oct-2026,1180,27-Maharashtra,N,Regular,18,1000,180,,,,Inputs\n"
      "27BBBBB1111B1Z2,INV-1,05-Oct-2026,1180,27-Maharashtra,N,Regular,5,100,5,,,,Inputs\n";
  Problems problems;
  const PurchaseRegister reg = read_purchase_register(text, "g.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(reg.entries.size(), 2u) << "one row per rate; merged later";
  EXPECT_FALSE(reg.has_vouchers);
  EXPECT_EQ(reg.entries[1].igst, 5.0);
}

TEST(PurchaseRegisterTest, ReadsWhatTheBooksAvailedInEitherLayout) {
  using pos_invoicing_engine::TaxHeads;
  const std::string_view gstr2 =
      "GSTIN of Supplier,Invoice Number,Invoice date,Taxable Value,Integrated Tax Paid,Central "
      "Tax Paid,State/UT Tax Paid,Cess Paid,Eligibility For ITC,Availed ITC Integrated "
      "Tax,Availed ITC Central Tax,Availed ITC State/UT Tax,Availed ITC Cess\n"
      "27BBBBB1111B1Z2,INV-1,05-Oct-2026,1000,180,,,,Inputs,180,,,\n"
      "27BBBBB1111B1Z2,INV-2,05-Oct-2026,1000,,90,90,10,capital GOODS,,45,90,\n"
      "27BBBBB1111B1Z2,INV-3,05-Oct-2026,1000,180,,,,Ineligible,180,,,\n"
      "27BBBBB1111B1Z2,INV-4,05-Oct-2026,1000,180,,,,,,,,\n";
  Problems problems;
  PurchaseRegister reg = read_purchase_register(gstr2, "g.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_TRUE(reg.has_availed_itc);
  ASSERT_EQ(reg.entries.size(), 4u);
  EXPECT_EQ(reg.entries[0].itc_availed, (TaxHeads{180.0, 0.0, 0.0, 0.0}));
  EXPECT_EQ(reg.entries[1].itc_availed, (TaxHeads{0.0, 45.0, 90.0, 0.0}));
  EXPECT_EQ(reg.entries[2].itc_availed, TaxHeads{}) << "ineligible avails nothing";
  EXPECT_EQ(reg.entries[3].itc_availed, TaxHeads{}) << "blank availed cells avail nothing";

  // The own columns; an eligibility column alone says only what is ineligible.
  const std::string_view own =
      "supplier_gstin,invoice_number,invoice_date,taxable_value,igst,cgst,sgst,itc_eligibility\n"
      "27BBBBB1111B1Z2,INV-1,2026-10-05,1000,180,,,input_services\n"
      "27BBBBB1111B1Z2,INV-2,2026-10-05,1000,180,,,Ineligible\n"
      "27BBBBB1111B1Z2,INV-3,2026-10-05,1000,180,,,\n";
  reg = read_purchase_register(own, "o.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_TRUE(reg.has_availed_itc);
  ASSERT_EQ(reg.entries.size(), 3u);
  EXPECT_EQ(reg.entries[0].itc_availed, std::nullopt);
  EXPECT_EQ(reg.entries[1].itc_availed, TaxHeads{});
  EXPECT_EQ(reg.entries[2].itc_availed, std::nullopt);

  // Without such columns nothing is said.
  reg = read_purchase_register(
      "supplier_gstin,invoice_number,invoice_date,taxable_value,igst,cgst,sgst\n"
      "27BBBBB1111B1Z2,INV-1,2026-10-05,1000,180,,\n",
      "p.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_FALSE(reg.has_availed_itc);
  EXPECT_EQ(reg.entries.at(0).itc_availed, std::nullopt);
}

TEST(PurchaseRegisterTest, ABadEligibilityOrAvailedAmountIsAProblemWithItsLine) {
  const std::string_view text =
      "supplier_gstin,invoice_number,invoice_date,taxable_value,igst,cgst,sgst,itc_eligibility,"
      "itc_availed_igst\n"
      "27BBBBB1111B1Z2,INV-1,2026-10-05,1000,180,,,Maybe,180\n"
      "27BBBBB1111B1Z2,INV-2,2026-10-05,1000,180,,,Inputs,1x\n";
  Problems problems;
  const PurchaseRegister reg = read_purchase_register(text, "p.csv", {}, problems);
  EXPECT_TRUE(reg.entries.empty());
  EXPECT_EQ(messages(problems),
            "p.csv:2: column 'itc_eligibility': 'Maybe' is not an ITC eligibility (Inputs, "
            "Capital goods, Input services, Ineligible)\n"
            "p.csv:3: column 'itc_availed_igst': '1x' is not an amount\n");
}

TEST(PurchaseRegisterTest, MappedColumnsAndSemicolons) {
  const std::string_view text =
      "Party;Bill;Dated;Value;I;C;S\n"
      "27BBBBB1111B1Z2;B-9;01.10.2026;100;18;0;0\n";
  const ColumnMapping mapping = {{"supplier_gstin", "Party"},
                                 {"invoice_number", "Bill"},
                                 {"invoice_date", "Dated"},
                                 {"taxable_value", "Value"},
                                 {"igst", "I"},
                                 {"cgst", "C"},
                                 {"sgst", "S"}};
  Problems problems;
  const PurchaseRegister reg = read_purchase_register(text, "m.csv", mapping, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(reg.entries.size(), 1u);
  EXPECT_EQ(reg.entries[0].invoice_number, "B-9");
}

TEST(PurchaseRegisterTest, ReportsEveryBadRowAndKeepsNone) {
  const std::string_view text =
      "supplier_gstin,invoice_number,invoice_date,taxable_value,igst,cgst,sgst,document_type\n"
      "27BBBBB1111B1Z2,INV-1,2026-10-05,100,18,,,invoice\n"
      "27BBBBB1111B1Z2,INV-2,31-04-2026,1OO,18,,,bill\n"
      ",,2026-10-05,100,18,,\n"
      ",,2026-10-05,100,18,,,,\n"
      "27BBBBB1111B1Z2,\"INV-3,2026-10-05,100,18,,,\n";
  Problems problems;
  const PurchaseRegister reg = read_purchase_register(text, "bad.csv", {}, problems);
  EXPECT_EQ(reg.entries.size(), 1u);
  EXPECT_EQ(messages(problems),
            "bad.csv:3: column 'invoice_date': '31-04-2026' is not a date\n"
            "bad.csv:3: column 'taxable_value': '1OO' is not an amount\n"
            "bad.csv:3: column 'document_type': 'bill' is not a document type (invoice, "
            "credit_note, debit_note)\n"
            "bad.csv:4: 7 fields where the header has 8\n"
            "bad.csv:5: column 'supplier_gstin': '' is blank: a supplier GSTIN is needed\n"
            "bad.csv:5: column 'invoice_number': '' is blank: an invoice number is needed\n"
            "bad.csv:6: field 2: a quoted field is not closed\n");
}

TEST(PurchaseRegisterTest, IllFormedUtf8IsReportedWhereItIs) {
  const std::string_view text =
      "supplier_gstin,invoice_number,invoice_date,taxable_value,igst,cgst,sgst\n"
      "27BBBBB1111B1Z2,INV-\xE9,2026-10-05,100,18,,\n";
  Problems problems;
  read_purchase_register(text, "latin1.csv", {}, problems);
  EXPECT_EQ(messages(problems),
            "latin1.csv:2: column 21: ill-formed UTF-8 '\\xE9' (save the file as UTF-8)\n");
}

}  // namespace
}  // namespace taxmirlon::formats
