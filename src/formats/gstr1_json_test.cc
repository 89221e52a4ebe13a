#include "formats/gstr1_json.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <vector>

namespace taxmirlon::formats {
namespace {

namespace returns = pos_invoicing_engine::returns;
using returns::DocumentType;
using returns::SalesLine;
using returns::SupplyKind;

constexpr std::string_view kSupplier = "07AAAAA0000A1Z5";  // Delhi

std::string written(const returns::Gstr1File& file) {
  std::ostringstream out;
  write_gstr1_json(out, file);
  return out.str();
}

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

SalesLine line(std::string gstin, std::string pos, std::string number, DocumentType type,
               double rate, double taxable, SupplyKind kind = SupplyKind::Taxable) {
  SalesLine l;
  l.customer_gstin = std::move(gstin);
  l.place_of_supply = std::move(pos);
  l.invoice_number = std::move(number);
  l.invoice_date = "2026-10-05";
  l.document_type = type;
  l.hsn = "8471";
  l.uqc = "NOS";
  l.quantity = 1;
  l.rate = rate;
  l.taxable_value = taxable;
  l.supply_kind = kind;
  if (kind == SupplyKind::Taxable) {
    const double tax = std::round(taxable * rate) / 100.0;
    if (l.place_of_supply == "07") {
      l.cgst = tax / 2;
      l.sgst = tax / 2;
    } else {
      l.igst = tax;
    }
  } else if (kind != SupplyKind::ZeroRated) {
    l.rate = 0;
  }
  return l;
}

TEST(Gstr1JsonTest, WritesOnlyTheSectionsWithDocuments) {
  const std::vector<SalesLine> lines = {
      line("29AAGCB1286Q1Z0", "29", "INV-1", DocumentType::Invoice, 18, 1000),
  };
  const auto file = returns::build_gstr1(kSupplier, "102026", lines);
  EXPECT_EQ(
      written(file),
      R"({"gstin":"07AAAAA0000A1Z5","fp":"102026","version":"GST3.1.6","hash":"hash",)"
      R"("b2b":[{"ctin":"29AAGCB1286Q1Z0","inv":[{"inum":"INV-1","idt":"05-10-2026",)"
      R"("val":1180.00,"pos":"29","rchrg":"N","inv_typ":"R","itms":[{"num":1,"itm_det":)"
      R"({"rt":18.00,"txval":1000.00,"iamt":180.00,"camt":0.00,"samt":0.00,"csamt":0.00}}]}]}],)"
      R"("hsn":{"hsn_b2b":[{"num":1,"hsn_sc":"8471","uqc":"NOS","qty":1.00,"rt":18.00,)"
      R"("txval":1000.00,"iamt":180.00,"camt":0.00,"samt":0.00,"csamt":0.00}]},)"
      R"("doc_issue":{"doc_det":[{"doc_num":1,"doc_typ":"Invoices for outward supply",)"
      R"("docs":[{"num":1,"from":"INV-1","to":"INV-1","totnum":1,"cancel":0,"net_issue":1}]}]}})"
      "\n");
}

// The shapes the offline tool reads: b2cl and cdnur items without CGST and SGST, exports
// with flat items and their shipping bill when known, HSN rows with a description when the
// register gives one, and one HSN table before May 2025.
TEST(Gstr1JsonTest, SectionsInTheOfflineToolsShapes) {
  std::vector<SalesLine> lines = {
      line("", "29", "L-1", DocumentType::Invoice, 18, 300000),
      line("", "29", "N-1", DocumentType::CreditNote, 18, 200000),
      line("", "96", "E-1", DocumentType::Invoice, 0, 5000, SupplyKind::ZeroRated),
  };
  lines[0].description = "Servers";
  auto file = returns::build_gstr1(kSupplier, "042025", lines);
  ASSERT_TRUE(file.problems.empty());
  ASSERT_EQ(file.exp.size(), 1u);
  file.exp[0].inv[0].sbpcode = "INMAA1";
  file.exp[0].inv[0].sbnum = "1234567";
  file.exp[0].inv[0].sbdt = "07-10-2026";
  EXPECT_EQ(written(file),
            R"({"gstin":"07AAAAA0000A1Z5","fp":"042025","version":"GST3.1.6","hash":"hash",)"
            R"("b2cl":[{"pos":"29","inv":[{"inum":"L-1","idt":"05-10-2026","val":354000.00,)"
            R"("itms":[{"num":1,"itm_det":{"rt":18.00,"txval":300000.00,"iamt":54000.00,)"
            R"("csamt":0.00}}]}]}],)"
            R"("cdnur":[{"typ":"B2CL","ntty":"C","nt_num":"N-1","nt_dt":"05-10-2026",)"
            R"("val":236000.00,"pos":"29","itms":[{"num":1,"itm_det":{"rt":18.00,)"
            R"("txval":200000.00,"iamt":36000.00,"csamt":0.00}}]}],)"
            R"("exp":[{"exp_typ":"WOPAY","inv":[{"inum":"E-1","idt":"05-10-2026","val":5000.00,)"
            R"("sbpcode":"INMAA1","sbnum":"1234567","sbdt":"07-10-2026",)"
            R"("itms":[{"txval":5000.00,"rt":0.00,"iamt":0.00,"csamt":0.00}]}]}],)"
            R"("hsn":{"data":[{"num":1,"hsn_sc":"8471","uqc":"NOS","qty":1.00,)"
            R"("rt":0.00,"txval":5000.00,"iamt":0.00,"camt":0.00,"samt":0.00,"csamt":0.00},)"
            R"({"num":2,"hsn_sc":"8471","desc":"Servers","uqc":"NOS","qty":0.00,"rt":18.00,)"
            R"("txval":100000.00,"iamt":18000.00,"camt":0.00,"samt":0.00,"csamt":0.00}]},)"
            R"("doc_issue":{"doc_det":[{"doc_num":1,"doc_typ":"Invoices for outward supply",)"
            R"("docs":[{"num":1,"from":"E-1","to":"E-1","totnum":1,"cancel":0,"net_issue":1},)"
            R"({"num":2,"from":"L-1","to":"L-1","totnum":1,"cancel":0,"net_issue":1}]},)"
            R"({"doc_num":5,"doc_typ":"Credit Note","docs":[{"num":1,"from":"N-1","to":"N-1",)"
            R"("totnum":1,"cancel":0,"net_issue":1}]}]}})"
            "\n");
  Problems problems;
  const auto read = read_gstr1_sums(written(file), "g.json", problems);
  ASSERT_TRUE(read) << messages(problems);
  EXPECT_EQ(*read, gstr1_sums(file));
}

// Random registers of every kind of document: the written file reads back to the sums of
// the record it was written from, and those equal the register's own sums.
TEST(Gstr1JsonTest, WrittenFileAddsUpToTheRegister) {
  std::mt19937 random(20261005);
  const char* customers[] = {"", "", "29AAGCB1286Q1Z0", "27AAPFU0939F1ZV", "07AAACR5055K1Z9"};
  const char* places[] = {"07", "29", "27", "33"};
  const DocumentType types[] = {DocumentType::Invoice, DocumentType::Invoice,
                                DocumentType::CreditNote, DocumentType::DebitNote};
  const double rates[] = {0.25, 3, 5, 12, 18, 28};
  const SupplyKind kinds[] = {SupplyKind::Taxable,  SupplyKind::Taxable, SupplyKind::Taxable,
                              SupplyKind::NilRated, SupplyKind::Exempt,  SupplyKind::NonGst};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<SalesLine> lines;
    const std::size_t count = random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
      // A few numbers, so that several lines make one document; each number keeps its
      // customer and place so that the register has no problems.
      const std::size_t n = random() % 6;
      lines.push_back(line(customers[n % 5], places[n % 4], "D-" + std::to_string(n),
                           types[random() % 4], rates[random() % 6],
                           static_cast<double>(random() % 30000000) / 100.0, kinds[random() % 6]));
    }
    const auto file = returns::build_gstr1(kSupplier, "102026", lines);
    ASSERT_TRUE(file.problems.empty());
    Problems problems;
    const auto read = read_gstr1_sums(written(file), "g.json", problems);
    ASSERT_TRUE(read) << messages(problems);
    const Gstr1Sums sums = gstr1_sums(file);
    EXPECT_EQ(*read, sums);

    returns::PaiseAmounts taxed;
    returns::PaiseAmounts all;
    std::int64_t untaxed = 0;
    for (const auto& l : lines) {
      const auto amounts = returns::signed_amounts(l.document_type, returns::paise_amounts(l));
      if (l.supply_kind == SupplyKind::Taxable || l.supply_kind == SupplyKind::ZeroRated) {
        taxed += amounts;
      } else {
        untaxed += amounts.taxable_value;
      }
      if (l.supply_kind != SupplyKind::NonGst) all += amounts;
    }
    EXPECT_EQ(sums.items, taxed);
    EXPECT_EQ(sums.nil_value, untaxed);
    EXPECT_EQ(sums.hsn, all);
    EXPECT_EQ(sums.issued, file.documents.size());
  }
}

TEST(Gstr1JsonTest, ReaderReportsWhatIsOutOfShape) {
  struct Case {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"{", "g.json: not JSON: Missing a name for object member. at byte 1\n"},
      {R"({"fp":"102026"})", "g.json: .gstin: is missing\n"},
      {R"({"gstin":"X","fp":"1","b2b":{}})", "g.json: .b2b: is not an array\n"},
      {R"({"gstin":"X","fp":"1","b2cs":[{"txval":"1"}]})",
       "g.json: b2cs[0].txval: is not a number\n"},
      {R"({"gstin":"X","fp":"1","b2cs":[{"txval":1234567890123456789012345678901234567890}]})",
       "g.json: b2cs[0].txval: '1.2345678901234568e+39' is too large an amount (paise are exact "
       "below 17592186044416)\n"},
      {R"({"gstin":"X","fp":"1","b2cs":[{"txval":1,"iamt":-17592186044416}]})",
       "g.json: b2cs[0].iamt: '-17592186044416' is too large an amount (paise are exact below "
       "17592186044416)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Problems problems;
    EXPECT_FALSE(read_gstr1_sums(c.text, "g.json", problems));
    EXPECT_EQ(messages(problems), c.message);
  }
}

}  // namespace
}  // namespace taxmirlon::formats
