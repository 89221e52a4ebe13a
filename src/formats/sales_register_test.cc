#include "formats/sales_register.h"

#include <gtest/gtest.h>

#include <sstream>

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::returns::DocumentType;
using pos_invoicing_engine::returns::SupplyKind;

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

constexpr std::string_view kHeader =
    "customer_gstin,place_of_supply,invoice_number,invoice_date,document_type,hsn,uqc,quantity,"
    "rate,taxable_value,igst,cgst,sgst,cess,supply_kind\n";

TEST(SalesRegisterTest, ReadsEveryFieldWithBlankAmountsAsZero) {
  const std::string text = std::string(kHeader) +
                           "29AAGCB1286Q1Z0,29,INV-1,05/10/2026,,8471,NOS,2,18%,\"1,000.00\",,90,"
                           "90,,\n"
                           "\n"
                           ",07-Delhi,CN-1,2026-10-06,credit_note,1006,KGS,1.5,,50,,,,,Exempt\n";
  Problems problems;
  const SalesRegister reg = read_sales_register(text, "s.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(reg.lines.size(), 2u);
  EXPECT_EQ(reg.blank_rows, 1u);
  const auto& a = reg.lines[0];
  EXPECT_EQ(a.customer_gstin, "29AAGCB1286Q1Z0");
  EXPECT_EQ(a.invoice_date, "2026-10-05");
  EXPECT_EQ(a.document_type, DocumentType::Invoice);
  EXPECT_EQ(a.rate, 18.0);
  EXPECT_EQ(a.taxable_value, 1000.0);
  EXPECT_EQ(a.igst, 0.0);
  EXPECT_EQ(a.cgst, 90.0);
  EXPECT_EQ(a.quantity, 2.0);
  EXPECT_EQ(a.line_number, 2u);
  const auto& b = reg.lines[1];
  EXPECT_EQ(b.customer_gstin, "");
  EXPECT_EQ(b.place_of_supply, "07");
  EXPECT_EQ(b.document_type, DocumentType::CreditNote);
  EXPECT_EQ(b.rate, 0.0);
  EXPECT_EQ(b.supply_kind, SupplyKind::Exempt);
  EXPECT_EQ(b.line_number, 4u);
}

TEST(SalesRegisterTest, AbsentOptionalColumnsAndMappedHeaders) {
  const std::string_view text =
      "Buyer,POS,Bill No,Invoice Date,HSN,Rate,Taxable Value,IGST\n"
      ",27,B-1,05-Oct-2026,8471,12,100,12\n";
  Problems problems;
  const SalesRegister reg = read_sales_register(
      text, "s.csv", {{"customer_gstin", "Buyer"}, {"invoice_number", "Bill No"}}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(reg.lines.size(), 1u);
  EXPECT_EQ(reg.lines[0].invoice_number, "B-1");
  EXPECT_EQ(reg.lines[0].igst, 12.0);
  EXPECT_EQ(reg.lines[0].cess, 0.0);
  EXPECT_EQ(reg.lines[0].document_type, DocumentType::Invoice);
  EXPECT_EQ(reg.lines[0].supply_kind, SupplyKind::Taxable);
}

TEST(SalesRegisterTest, ReportsEveryBadValueWithLineAndColumn) {
  const std::string text = std::string(kHeader) +
                           "29AAGCB1286Q1Z2,29,INV-1,05/10/2026,,8471,NOS,2,18,100,,9,9,,\n"
                           ",40,,31-04-2026,refund,8471,NOS,x,abc,1O0,,,,,barter\n";
  Problems problems;
  const SalesRegister reg = read_sales_register(text, "s.csv", {}, problems);
  EXPECT_TRUE(reg.lines.empty());
  EXPECT_EQ(messages(problems),
            "s.csv:2: column 'customer_gstin': '29AAGCB1286Q1Z2' is not a GSTIN: its check "
            "character does not match\n"
            "s.csv:3: column 'place_of_supply': '40' is not a state code (01 to 38, 96 or 97)\n"
            "s.csv:3: column 'invoice_number': '' is blank: an invoice number is needed\n"
            "s.csv:3: column 'invoice_date': '31-04-2026' is not a date\n"
            "s.csv:3: column 'document_type': 'refund' is not a document type (invoice, "
            "credit_note, debit_note)\n"
            "s.csv:3: column 'quantity': 'x' is not an amount\n"
            "s.csv:3: column 'rate': 'abc' is not a rate (per cent, 0 to 100)\n"
            "s.csv:3: column 'taxable_value': '1O0' is not an amount\n"
            "s.csv:3: column 'supply_kind': 'barter' is not a kind of supply (taxable, "
            "zero_rated, nil_rated, exempt, non_gst)\n");
}

TEST(SalesRegisterTest, WhatTheReturnNeedsOfASupply) {
  using pos_invoicing_engine::returns::InvoiceType;
  const std::string text =
      "customer_gstin,place_of_supply,invoice_number,invoice_date,hsn,rate,taxable_value,igst,"
      "description,reverse_charge,invoice_type,shipping_bill_port,shipping_bill_number,"
      "shipping_bill_date,ecommerce_gstin\n"
      "29AAGCB1286Q1Z0,29,INV-1,05/10/2026,8471,18,100,18,Laptop,y,SEWP,,,,07AAACR5055K1Z9\n"
      ",96,EXP-1,06/10/2026,8471,0,100,,,,,INMAA1,123,07/10/2026,\n"
      "29AAGCB1286Q1Z0,29,INV-2,05/10/2026,8471,18,100,18,,N,Deemed Exp,,,,\n";
  Problems problems;
  const SalesRegister reg = read_sales_register(text, "s.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(reg.lines.size(), 3u);
  EXPECT_EQ(reg.lines[0].description, "Laptop");
  EXPECT_TRUE(reg.lines[0].reverse_charge);
  EXPECT_EQ(reg.lines[0].invoice_type, InvoiceType::SezWithPayment);
  EXPECT_EQ(reg.lines[0].ecommerce_gstin, "07AAACR5055K1Z9");
  EXPECT_FALSE(reg.lines[1].reverse_charge);
  EXPECT_EQ(reg.lines[1].invoice_type, InvoiceType::Unstated);
  EXPECT_EQ(reg.lines[1].shipping_bill_port, "INMAA1");
  EXPECT_EQ(reg.lines[1].shipping_bill_number, "123");
  EXPECT_EQ(reg.lines[1].shipping_bill_date, "2026-10-07");
  EXPECT_EQ(reg.lines[2].invoice_type, InvoiceType::DeemedExport);
}

TEST(SalesRegisterTest, BadSupplyDetailsAreProblemsWithTheirLines) {
  const std::string text =
      "customer_gstin,place_of_supply,invoice_number,invoice_date,hsn,rate,taxable_value,igst,"
      "reverse_charge,invoice_type,shipping_bill_date,ecommerce_gstin\n"
      "29AAGCB1286Q1Z0,29,INV-1,05/10/2026,8471,18,100,18,maybe,,,\n"
      ",29,INV-2,05/10/2026,8471,18,100,18,,SEWOP,,\n"
      "29AAGCB1286Q1Z0,29,INV-3,05/10/2026,8471,18,100,18,,Export,,\n"
      ",96,EXP-1,06/10/2026,8471,0,100,,,,31/09/2026,\n"
      ",29,INV-4,05/10/2026,8471,18,100,18,,,,07AAACR5055K1Z8\n";
  Problems problems;
  const SalesRegister reg = read_sales_register(text, "s.csv", {}, problems);
  EXPECT_TRUE(reg.lines.empty());
  EXPECT_EQ(messages(problems),
            "s.csv:2: column 'reverse_charge': 'maybe' is not Y or N\n"
            "s.csv:3: column 'invoice_type': 'SEWOP' needs the customer's GSTIN: it is for "
            "registered customers\n"
            "s.csv:4: column 'invoice_type': 'Export' is not an invoice type (Regular, SEZ "
            "supplies with payment, SEZ supplies without payment, Deemed Exp)\n"
            "s.csv:5: column 'shipping_bill_date': '31/09/2026' is not a date\n"
            "s.csv:6: column 'ecommerce_gstin': '07AAACR5055K1Z8' is not a GSTIN: its check "
            "character does not match\n");
}

TEST(SalesRegisterTest, MissingRequiredColumnIsReported) {
  Problems problems;
  const SalesRegister reg =
      read_sales_register("invoice_number,invoice_date\nA,2026-10-05\n", "s.csv", {}, problems);
  EXPECT_TRUE(reg.lines.empty());
  EXPECT_FALSE(problems.empty());
}

}  // namespace
}  // namespace taxmirlon::formats
