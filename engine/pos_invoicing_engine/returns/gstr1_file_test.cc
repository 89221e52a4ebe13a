#include "pos_invoicing_engine/returns/gstr1_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pos_invoicing_engine/returns/gstr1_packaging.h"
#include "pos_invoicing_engine/returns/returns_test_printers.h"

namespace pos_invoicing_engine::returns {
namespace {

constexpr std::string_view kSupplier = "07AAAAA0000A1Z5";  // Delhi
constexpr std::string_view kDelhiCustomer = "07AABCU9603R1ZP";
constexpr std::string_view kKarnatakaCustomer = "29AAGCB7383J1Z4";
constexpr std::string_view kSezUnit = "29AABCT1332L1ZA";
constexpr std::string_view kPeriod = "102026";

// One register line; amounts in rupees.
SalesLine sale(std::string_view number, std::string_view customer, std::string_view place,
               double rate, Money taxable, Money igst, Money cgst, Money sgst,
               std::string_view hsn = "8471", double quantity = 1.0) {
  return SalesLine{.customer_gstin = std::string(customer),
                   .place_of_supply = std::string(place),
                   .invoice_number = std::string(number),
                   .invoice_date = "2026-10-05",
                   .hsn = std::string(hsn),
                   .uqc = "NOS",
                   .quantity = quantity,
                   .rate = rate,
                   .taxable_value = taxable,
                   .igst = igst,
                   .cgst = cgst,
                   .sgst = sgst};
}

SalesLine as(SalesLine line, DocumentType type) {
  line.document_type = type;
  return line;
}

SalesLine as(SalesLine line, SupplyKind kind) {
  line.supply_kind = kind;
  return line;
}

// Numbers the lines 2, 3, ... as a file with a header row would.
std::vector<SalesLine> numbered(std::vector<SalesLine> lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) lines[i].line_number = i + 2;
  return lines;
}

ItemDetail detail(double rt, Money txval, Money iamt, Money camt, Money samt, Money csamt = 0) {
  return {.rt = rt, .txval = txval, .iamt = iamt, .camt = camt, .samt = samt, .csamt = csamt};
}

std::vector<Gstr1Section> sections(const Gstr1File& file) {
  std::vector<Gstr1Section> result;
  for (const DocumentPlacement& document : file.documents) result.push_back(document.section);
  return result;
}

TEST(BuildGstr1, RegisteredCustomersWithSeveralRatesPerInvoice) {
  std::vector<SalesLine> lines = numbered({
      sale("INV-1", kDelhiCustomer, "07", 18, 1000, 0, 90, 90, "8471", 2),
      sale("INV-1", kDelhiCustomer, "07", 5, 200, 0, 5, 5, "4901", 10),
      sale("INV-2", kKarnatakaCustomer, "29", 12, 1000, 120, 0, 0, "8471", 3),
      sale("INV-1", kDelhiCustomer, "07", 18, 500, 0, 45, 45, "8471", 1),
      sale("INV-3", kDelhiCustomer, "07", 28, 100, 0, 14, 14, "2402", 1.5),
  });
  lines[4].uqc = "KGS";
  lines[4].cess = 12;
  lines[4].invoice_date = "2026-10-31";
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(file.gstin, kSupplier);
  EXPECT_EQ(file.fp, kPeriod);

  const std::vector<B2bCustomer> b2b = {
      {.ctin = std::string(kDelhiCustomer),
       .inv = {{.inum = "INV-1",
                .idt = "05-10-2026",
                .val = 1980,
                .pos = "07",
                .rchrg = "N",
                .inv_typ = "R",
                .itms = {{1, detail(5, 200, 0, 5, 5)}, {2, detail(18, 1500, 0, 135, 135)}}},
               {.inum = "INV-3",
                .idt = "31-10-2026",
                .val = 140,
                .pos = "07",
                .rchrg = "N",
                .inv_typ = "R",
                .itms = {{1, detail(28, 100, 0, 14, 14, 12)}}}}},
      {.ctin = std::string(kKarnatakaCustomer),
       .inv = {{.inum = "INV-2",
                .idt = "05-10-2026",
                .val = 1120,
                .pos = "29",
                .rchrg = "N",
                .inv_typ = "R",
                .itms = {{1, detail(12, 1000, 120, 0, 0)}}}}},
  };
  EXPECT_EQ(file.b2b, b2b);
  EXPECT_TRUE(file.b2cl.empty());
  EXPECT_TRUE(file.b2cs.empty());
  EXPECT_TRUE(file.cdnr.empty());
  EXPECT_TRUE(file.cdnur.empty());
  EXPECT_TRUE(file.exp.empty());
  EXPECT_TRUE(file.nil.empty());

  const std::vector<HsnRow> hsn_b2b = {
      {1, "2402", "KGS", 1.5, 28, 100, 0, 14, 14, 12},
      {2, "4901", "NOS", 10, 5, 200, 0, 5, 5, 0},
      {3, "8471", "NOS", 3, 12, 1000, 120, 0, 0, 0},
      {4, "8471", "NOS", 3, 18, 1500, 0, 135, 135, 0},
  };
  EXPECT_EQ(file.hsn.hsn_b2b, hsn_b2b);
  EXPECT_TRUE(file.hsn.hsn_b2c.empty());

  const std::vector<DocumentIssue> doc_issue = {
      {kDocIssueInvoices, "Invoices for outward supply", {{1, "INV-1", "INV-3", 3, 0, 3}}}};
  EXPECT_EQ(file.doc_issue, doc_issue);

  const std::vector<DocumentPlacement> documents = {
      {DocumentType::Invoice, "INV-1", Gstr1Section::B2b, 1980, 2},
      {DocumentType::Invoice, "INV-2", Gstr1Section::B2b, 1120, 4},
      {DocumentType::Invoice, "INV-3", Gstr1Section::B2b, 140, 6},
  };
  EXPECT_EQ(file.documents, documents);
}

// Consumer invoices: only an inter-state one worth more than Rs 1,00,000 stands alone.
TEST(BuildGstr1, ConsumerInvoicesAcrossTheB2clThreshold) {
  const std::vector<SalesLine> lines = numbered({
      sale("C-1", "", "29", 18, 84745.76, 15254.24, 0, 0),  // worth exactly 1,00,000.00
      sale("C-2", "", "29", 18, 84745.77, 15254.24, 0, 0),  // worth 1,00,000.01
      sale("C-3", "", "07", 18, 200000, 0, 18000, 18000),   // intra-state, any value
      sale("C-4", "", "27", 18, 100000, 18000, 0, 0),
      sale("C-4", "", "27", 5, 50000, 2500, 0, 0),
      sale("C-5", "", "29", 18, 1000, 180, 0, 0),
  });
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(sections(file),
            (std::vector<Gstr1Section>{Gstr1Section::B2cs, Gstr1Section::B2cl, Gstr1Section::B2cs,
                                       Gstr1Section::B2cl, Gstr1Section::B2cs}));
  const std::vector<B2clPlace> b2cl = {
      {.pos = "27",
       .inv = {{.inum = "C-4",
                .idt = "05-10-2026",
                .val = 170500,
                .itms = {{1, detail(5, 50000, 2500, 0, 0)},
                         {2, detail(18, 100000, 18000, 0, 0)}}}}},
      {.pos = "29",
       .inv = {{.inum = "C-2",
                .idt = "05-10-2026",
                .val = 100000.01,
                .itms = {{1, detail(18, 84745.77, 15254.24, 0, 0)}}}}},
  };
  EXPECT_EQ(file.b2cl, b2cl);
  const std::vector<B2csRow> b2cs = {
      {"INTRA", "07", "OE", 18, 200000, 0, 18000, 18000, 0},
      {"INTER", "29", "OE", 18, 85745.76, 15434.24, 0, 0, 0},
  };
  EXPECT_EQ(file.b2cs, b2cs);
  EXPECT_TRUE(file.hsn.hsn_b2b.empty());
  ASSERT_EQ(file.hsn.hsn_b2c.size(), 2u);
  EXPECT_EQ(file.hsn.hsn_b2c[1],
            (HsnRow{2, "8471", "NOS", 5, 18, 470491.53, 48688.48, 18000, 18000, 0}));

  // Before August 2024 the threshold was Rs 2,50,000: all of them go into b2cs.
  const Gstr1File earlier = build_gstr1(kSupplier, "072024", lines);
  EXPECT_TRUE(earlier.b2cl.empty());
  EXPECT_EQ(sections(earlier), std::vector<Gstr1Section>(5, Gstr1Section::B2cs));
}

TEST(B2clThreshold, ByPeriod) {
  struct Case {
    std::string_view period;
    Money threshold;
  } cases[] = {
      {"082024", 100000}, {"072024", 250000}, {"122023", 250000}, {"012025", 100000},
      {"102026", 100000}, {"132023", 100000}, {"002023", 100000}, {"10-2026", 100000},
      {"abc", 100000},    {"", 100000},
  };
  for (const auto& c : cases) EXPECT_EQ(b2cl_threshold(c.period), c.threshold) << c.period;
}

TEST(BuildGstr1, NotesGoToCdnrCdnurOrNetIntoB2cs) {
  const std::vector<SalesLine> lines = numbered({
      as(sale("CN-1", kKarnatakaCustomer, "29", 18, 100, 18, 0, 0), DocumentType::CreditNote),
      as(sale("DN-1", kDelhiCustomer, "07", 18, 50, 0, 4.5, 4.5), DocumentType::DebitNote),
      as(sale("CN-2", "", "29", 18, 150000, 27000, 0, 0), DocumentType::CreditNote),
      as(sale("CN-3", "", "07", 18, 100, 0, 9, 9), DocumentType::CreditNote),
      as(sale("CN-4", "", "29", 18, 1000, 180, 0, 0), DocumentType::CreditNote),
      sale("C-9", "", "29", 18, 5000, 900, 0, 0),
      as(sale("DN-2", "", "27", 18, 200000, 36000, 0, 0), DocumentType::DebitNote),
  });
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(sections(file),
            (std::vector<Gstr1Section>{Gstr1Section::Cdnr, Gstr1Section::Cdnr, Gstr1Section::Cdnur,
                                       Gstr1Section::B2cs, Gstr1Section::B2cs, Gstr1Section::B2cs,
                                       Gstr1Section::Cdnur}));
  const std::vector<CdnrCustomer> cdnr = {
      {.ctin = std::string(kDelhiCustomer),
       .nt = {{.ntty = "D",
               .nt_num = "DN-1",
               .nt_dt = "05-10-2026",
               .val = 59,
               .pos = "07",
               .rchrg = "N",
               .inv_typ = "R",
               .itms = {{1, detail(18, 50, 0, 4.5, 4.5)}}}}},
      {.ctin = std::string(kKarnatakaCustomer),
       .nt = {{.ntty = "C",
               .nt_num = "CN-1",
               .nt_dt = "05-10-2026",
               .val = 118,
               .pos = "29",
               .rchrg = "N",
               .inv_typ = "R",
               .itms = {{1, detail(18, 100, 18, 0, 0)}}}}},
  };
  EXPECT_EQ(file.cdnr, cdnr);
  const std::vector<CdnurNote> cdnur = {
      {.typ = "B2CL",
       .ntty = "C",
       .nt_num = "CN-2",
       .nt_dt = "05-10-2026",
       .val = 177000,
       .pos = "29",
       .itms = {{1, detail(18, 150000, 27000, 0, 0)}}},
      {.typ = "B2CL",
       .ntty = "D",
       .nt_num = "DN-2",
       .nt_dt = "05-10-2026",
       .val = 236000,
       .pos = "27",
       .itms = {{1, detail(18, 200000, 36000, 0, 0)}}},
  };
  EXPECT_EQ(file.cdnur, cdnur);
  const std::vector<B2csRow> b2cs = {
      {"INTRA", "07", "OE", 18, -100, 0, -9, -9, 0},
      {"INTER", "29", "OE", 18, 4000, 720, 0, 0, 0},
  };
  EXPECT_EQ(file.b2cs, b2cs);
  const std::vector<DocumentIssue> doc_issue = {
      {kDocIssueInvoices, "Invoices for outward supply", {{1, "C-9", "C-9", 1, 0, 1}}},
      {kDocIssueDebitNotes, "Debit Note", {{1, "DN-1", "DN-2", 2, 0, 2}}},
      {kDocIssueCreditNotes, "Credit Note", {{1, "CN-1", "CN-4", 4, 0, 4}}},
  };
  EXPECT_EQ(file.doc_issue, doc_issue);

  // Credit notes count negative in the package.
  const std::vector<ReturnEntry> entries = return_entries(file);
  const std::vector<ReturnEntry> expected_entries = {
      {"CN-1", -118},  {"DN-1", 59},  {"CN-2", -177000}, {"CN-3", -118},
      {"CN-4", -1180}, {"C-9", 5900}, {"DN-2", 236000},
  };
  EXPECT_EQ(entries, expected_entries);
  const Gstr1Return package = package_gstr1(kSupplier, kPeriod, entries);
  EXPECT_EQ(package.entry_count, 7u);
  EXPECT_EQ(package.total_value, 63543.0);
  EXPECT_EQ(gstr1_digest_text(kSupplier, kPeriod, package.entry_count, package.total_value),
            "07AAAAA0000A1Z5:102026:7:63543.00");
  EXPECT_EQ(package.chain_hash, "3e01dd127177bd98118efe1c4682efd060a891eeae423198ccc08da5b5a8fe3c");
}

TEST(BuildGstr1, NilRatedExemptNonGstAndZeroRated) {
  const std::vector<SalesLine> lines = numbered({
      as(sale("B-1", "", "07", 0, 500, 0, 0, 0, "0401"), SupplyKind::Exempt),
      as(sale("B-1", "", "07", 0, 300, 0, 0, 0, "1006"), SupplyKind::NilRated),
      sale("INV-7", kDelhiCustomer, "07", 18, 1000, 0, 90, 90),
      as(sale("INV-7", kDelhiCustomer, "07", 0, 200, 0, 0, 0, "0401"), SupplyKind::Exempt),
      as(sale("NG-1", kKarnatakaCustomer, "29", 0, 5000, 0, 0, 0, "2710"), SupplyKind::NonGst),
      as(sale("E-1", "", "96", 0, 10000, 0, 0, 0), SupplyKind::ZeroRated),
      as(sale("E-2", "", "96", 18, 10000, 1800, 0, 0), SupplyKind::ZeroRated),
      as(sale("S-1", kSezUnit, "29", 18, 2000, 360, 0, 0), SupplyKind::ZeroRated),
      as(as(sale("ECN-1", "", "96", 0, 1000, 0, 0, 0), SupplyKind::ZeroRated),
         DocumentType::CreditNote),
      as(sale("B-2", "", "29", 0, 700, 0, 0, 0, "1006"), SupplyKind::NilRated),
      as(as(sale("B-3", "", "07", 0, 100, 0, 0, 0, "1006"), SupplyKind::NilRated),
         DocumentType::CreditNote),
  });
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  EXPECT_TRUE(file.problems.empty());
  EXPECT_EQ(sections(file),
            (std::vector<Gstr1Section>{Gstr1Section::Nil, Gstr1Section::B2b, Gstr1Section::Nil,
                                       Gstr1Section::Exp, Gstr1Section::Exp, Gstr1Section::B2b,
                                       Gstr1Section::Cdnur, Gstr1Section::Nil, Gstr1Section::Nil}));
  const std::vector<NilRow> nil = {
      {"INTRB2B", 0, 0, 5000},
      {"INTRAB2B", 0, 200, 0},
      {"INTRB2C", 700, 0, 0},
      {"INTRAB2C", 200, 500, 0},
  };
  EXPECT_EQ(file.nil, nil);
  // The exempt line of INV-7 is in its value but not among its items.
  ASSERT_EQ(file.b2b.size(), 2u);
  EXPECT_EQ(file.b2b[0].inv[0].val, 1380);
  EXPECT_EQ(file.b2b[0].inv[0].itms, (std::vector<Item>{{1, detail(18, 1000, 0, 90, 90)}}));
  EXPECT_EQ(file.b2b[1].ctin, kSezUnit);
  EXPECT_EQ(file.b2b[1].inv[0].inv_typ, "SEWP");
  const std::vector<ExportGroup> exp = {
      {"WPAY", {{"E-2", "05-10-2026", 11800, {{1, detail(18, 10000, 1800, 0, 0)}}}}},
      {"WOPAY", {{"E-1", "05-10-2026", 10000, {{1, detail(0, 10000, 0, 0, 0)}}}}},
  };
  EXPECT_EQ(file.exp, exp);
  ASSERT_EQ(file.cdnur.size(), 1u);
  EXPECT_EQ(file.cdnur[0].typ, "EXPWOP");
  EXPECT_EQ(file.cdnur[0].ntty, "C");
  // Non-GST supplies have no HSN row; nil-rated and exempt ones do, at rate 0.
  std::set<std::string> hsn_codes;
  for (const auto& row : file.hsn.hsn_b2b) hsn_codes.insert(row.hsn_sc);
  for (const auto& row : file.hsn.hsn_b2c) hsn_codes.insert(row.hsn_sc);
  EXPECT_EQ(hsn_codes, (std::set<std::string>{"0401", "1006", "8471"}));
  ASSERT_FALSE(file.hsn.hsn_b2c.empty());
  EXPECT_EQ(file.hsn.hsn_b2c[1], (HsnRow{2, "1006", "NOS", 1, 0, 900, 0, 0, 0, 0}));
}

TEST(BuildGstr1, UnreadableDatesAreKeptAsWritten) {
  std::vector<SalesLine> lines = numbered({sale("INV-1", kDelhiCustomer, "07", 18, 1, 0, 0, 0)});
  lines[0].invoice_date = "5 Oct 2026";
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  ASSERT_EQ(file.problems.size(), 1u);
  EXPECT_EQ(file.problems[0].kind, SalesProblemKind::InvalidDate);
  EXPECT_EQ(file.b2b.at(0).inv.at(0).idt, "5 Oct 2026");
}

TEST(BuildGstr1, RatesGroupToTheHundredthOfAPerCent) {
  const std::vector<SalesLine> lines = numbered({
      sale("INV-1", kDelhiCustomer, "07", 18.0, 100, 0, 9, 9),
      sale("INV-1", kDelhiCustomer, "07", 18.000001, 100, 0, 9, 9),
      sale("INV-1", kDelhiCustomer, "07", 0.25, 100, 0, 0.13, 0.12),
      sale("INV-1", kDelhiCustomer, "07", 0.1, 100, 0, 0.05, 0.05),
  });
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  const std::vector<Item> items = {
      {1, detail(0.1, 100, 0, 0.05, 0.05)},
      {2, detail(0.25, 100, 0, 0.13, 0.12)},
      {3, detail(18, 200, 0, 18, 18)},
  };
  EXPECT_EQ(file.b2b.at(0).inv.at(0).itms, items);
}

TEST(BuildGstr1, DocumentSeries) {
  const std::vector<SalesLine> lines = numbered({
      sale("INV-10", "", "07", 0, 1, 0, 0, 0),
      sale("INV-9", "", "07", 0, 1, 0, 0, 0),
      sale("INV-009", "", "07", 0, 1, 0, 0, 0),
      sale("A/2026-27/7", "", "07", 0, 1, 0, 0, 0),
      sale("A/2026-27/12", "", "07", 0, 1, 0, 0, 0),
      sale("CASH", "", "07", 0, 1, 0, 0, 0),
      sale("99999999999999999999", "", "07", 0, 1, 0, 0, 0),
      sale("100000000000000000000", "", "07", 0, 1, 0, 0, 0),
  });
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  ASSERT_EQ(file.doc_issue.size(), 1u);
  const std::vector<DocumentRange> ranges = {
      {1, "99999999999999999999", "100000000000000000000", 2, 0, 2},
      {2, "A/2026-27/7", "A/2026-27/12", 2, 0, 2},
      {3, "CASH", "CASH", 1, 0, 1},
      {4, "INV-009", "INV-10", 3, 0, 3},
  };
  EXPECT_EQ(file.doc_issue[0].docs, ranges);
}

// Amounts and quantities beyond the 64-bit paise saturate instead of overflowing; NaN
// counts as nothing.
TEST(BuildGstr1, ExtremeAmountsSaturate) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<SalesLine> lines = numbered({
      as(sale("CN-1", "", "07", 18, -kInf, 0, kInf, 1e300, "8471", -kInf),
         DocumentType::CreditNote),
      as(sale("CN-1", "", "07", 18, -kInf, 0, std::nan(""), 1, "8471", -kInf),
         DocumentType::CreditNote),
  });
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  const Money most = rupees(std::numeric_limits<std::int64_t>::max());
  const Money least = rupees(std::numeric_limits<std::int64_t>::min());
  ASSERT_EQ(file.b2cs.size(), 1u);
  EXPECT_EQ(file.b2cs[0], (B2csRow{"INTRA", "07", "OE", 18, most, 0, least, least, 0}));
  ASSERT_EQ(file.hsn.hsn_b2c.size(), 1u);
  EXPECT_EQ(file.hsn.hsn_b2c[0].qty, most);
}

SalesLine dated(SalesLine line, std::string_view date) {
  line.invoice_date = std::string(date);
  return line;
}

SalesLine described(SalesLine line, std::string_view description) {
  line.description = std::string(description);
  return line;
}

// The HSN summary: a service has no unit or quantity; a row takes the first description its
// lines give; and before May 2025 the two tables are one.
TEST(BuildGstr1, HsnRowsOfServicesDescriptionsAndTheFormOfThePeriod) {
  const std::vector<SalesLine> lines = numbered({
      described(sale("INV-1", kDelhiCustomer, "07", 18, 1000, 0, 90, 90, "9983", 3), ""),
      described(sale("INV-2", "", "07", 18, 500, 0, 45, 45, "9983", 2), "Consulting"),
      described(sale("INV-2", "", "07", 18, 200, 0, 18, 18, "8471", 1), "Laptop"),
      described(sale("INV-3", kDelhiCustomer, "07", 18, 100, 0, 9, 9, "8471", 2), "Notebook"),
  });
  const Gstr1File now = build_gstr1(kSupplier, "052025", lines);
  EXPECT_EQ(now.hsn.hsn_b2b, (std::vector<HsnRow>{
                                 {1, "8471", "NOS", 2, 18, 100, 0, 9, 9, 0, "Notebook"},
                                 {2, "9983", "NA", 0, 18, 1000, 0, 90, 90, 0, ""},
                             }));
  EXPECT_EQ(now.hsn.hsn_b2c, (std::vector<HsnRow>{
                                 {1, "8471", "NOS", 1, 18, 200, 0, 18, 18, 0, "Laptop"},
                                 {2, "9983", "NA", 0, 18, 500, 0, 45, 45, 0, "Consulting"},
                             }));
  EXPECT_TRUE(now.hsn.data.empty());

  const Gstr1File before = build_gstr1(kSupplier, "042025", lines);
  EXPECT_TRUE(before.hsn.hsn_b2b.empty());
  EXPECT_TRUE(before.hsn.hsn_b2c.empty());
  EXPECT_EQ(before.hsn.data, (std::vector<HsnRow>{
                                 {1, "8471", "NOS", 3, 18, 300, 0, 27, 27, 0, "Notebook"},
                                 {2, "9983", "NA", 0, 18, 1500, 0, 135, 135, 0, "Consulting"},
                             }));
}

// What the register states of a document, from its first line: reverse charge, the invoice
// type, an export's shipping bill and the e-commerce operator.
TEST(BuildGstr1, WhatTheRegisterStatesOfADocument) {
  std::vector<SalesLine> lines = numbered({
      sale("INV-1", kKarnatakaCustomer, "29", 18, 1000, 180, 0, 0),
      sale("INV-2", kKarnatakaCustomer, "29", 18, 1000, 180, 0, 0),
      as(sale("E-1", "", "96", 0, 5000, 0, 0, 0), SupplyKind::ZeroRated),
      sale("C-1", "", "07", 18, 100, 0, 9, 9),
      sale("C-2", "", "07", 18, 200, 0, 18, 18),
  });
  lines[0].reverse_charge = true;
  lines[1].invoice_type = InvoiceType::DeemedExport;
  lines[1].ecommerce_gstin = std::string(kDelhiCustomer);
  lines[2].shipping_bill_port = "INMAA1";
  lines[2].shipping_bill_number = "77";
  lines[2].shipping_bill_date = "2026-10-09";
  lines[3].ecommerce_gstin = std::string(kDelhiCustomer);
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);
  ASSERT_TRUE(file.problems.empty());
  ASSERT_EQ(file.b2b.size(), 1u);
  ASSERT_EQ(file.b2b[0].inv.size(), 2u);
  EXPECT_EQ(file.b2b[0].inv[0].rchrg, "Y");
  EXPECT_EQ(file.b2b[0].inv[0].inv_typ, "R");
  EXPECT_EQ(file.b2b[0].inv[1].rchrg, "N");
  EXPECT_EQ(file.b2b[0].inv[1].inv_typ, "DE");
  EXPECT_EQ(file.b2b[0].inv[1].etin, kDelhiCustomer);
  ASSERT_EQ(file.exp.size(), 1u);
  EXPECT_EQ(file.exp[0].inv[0].sbpcode, "INMAA1");
  EXPECT_EQ(file.exp[0].inv[0].sbnum, "77");
  EXPECT_EQ(file.exp[0].inv[0].sbdt, "09-10-2026");
  // The operator's supplies make a b2cs row of their own.
  ASSERT_EQ(file.b2cs.size(), 2u);
  EXPECT_EQ(file.b2cs[0].typ, "OE");
  EXPECT_EQ(file.b2cs[0].txval, 200);
  EXPECT_EQ(file.b2cs[1].typ, "E");
  EXPECT_EQ(file.b2cs[1].etin, kDelhiCustomer);
  EXPECT_EQ(file.b2cs[1].txval, 100);
}

TEST(HsnSplitByCustomer, FromMay2025) {
  EXPECT_FALSE(hsn_split_by_customer("042025"));
  EXPECT_FALSE(hsn_split_by_customer("122024"));
  EXPECT_TRUE(hsn_split_by_customer("052025"));
  EXPECT_TRUE(hsn_split_by_customer("102026"));
  EXPECT_TRUE(hsn_split_by_customer("abc"));
}

TEST(CheckPeriodDates, LaterDocumentsAreProblemsEarlierOnesAreCounted) {
  const std::vector<SalesLine> lines = numbered({
      sale("INV-1", kDelhiCustomer, "07", 18, 100, 0, 9, 9),                          // within
      dated(sale("INV-2", kDelhiCustomer, "07", 18, 100, 0, 9, 9), "2026-09-30"),     // before
      dated(sale("INV-3", kDelhiCustomer, "07", 18, 100, 0, 9, 9), "2026-11-01"),     // after
      dated(sale("INV-3", kDelhiCustomer, "07", 5, 100, 0, 2.5, 2.5), "2026-11-01"),  // its line
      dated(sale("INV-4", kDelhiCustomer, "07", 18, 100, 0, 9, 9), "2025-03-31"),     // before
      dated(sale("INV-5", kDelhiCustomer, "07", 18, 100, 0, 9, 9), "2026-09-31"),     // no date
      dated(sale("INV-6", kDelhiCustomer, "07", 18, 100, 0, 9, 9), "2027-01-10"),     // after
  });
  const PeriodDates dates = check_period_dates(kSupplier, kPeriod, lines);
  EXPECT_EQ(dates.documents_before, 2u);
  EXPECT_EQ(dates.problems,
            (std::vector<SalesProblem>{
                {SalesProblemKind::DateAfterPeriod, 4, "invoice_date", "2026-11-01", 0, "102026"},
                {SalesProblemKind::DateAfterPeriod, 8, "invoice_date", "2027-01-10", 0, "102026"},
            }));
  EXPECT_EQ(check_period_dates(kSupplier, "10-2026", lines), PeriodDates{});
}

TEST(BuildGstr1, EmptyRegister) {
  const Gstr1File file = build_gstr1(kSupplier, kPeriod, {});
  Gstr1File expected;
  expected.gstin = kSupplier;
  expected.fp = kPeriod;
  EXPECT_EQ(file, expected);
  EXPECT_TRUE(return_entries(file).empty());
  EXPECT_EQ(package_gstr1(kSupplier, kPeriod, return_entries(file)),
            package_gstr1(kSupplier, kPeriod));
}

// ---------------------------------------------------------------------------------------
// Properties over random registers.

// The five amounts in paise, as the file gives them.
PaiseAmounts paise_of(const ItemDetail& d) {
  return {to_paise_saturating(d.txval), to_paise_saturating(d.iamt), to_paise_saturating(d.camt),
          to_paise_saturating(d.samt), to_paise_saturating(d.csamt)};
}

PaiseAmounts items_total(const std::vector<Item>& items) {
  PaiseAmounts total;
  for (const Item& item : items) total += paise_of(item.itm_det);
  return total;
}

class RandomRegister {
 public:
  explicit RandomRegister(std::uint64_t seed) : random_(seed) {}

  std::vector<SalesLine> make() {
    std::vector<SalesLine> lines;
    const std::size_t documents = below(60);
    for (std::size_t d = 0; d < documents; ++d) add_document(lines);
    // The register is in no particular order.
    std::shuffle(lines.begin(), lines.end(), random_);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].line_number = i + 2;
    return lines;
  }

 private:
  std::size_t below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }

  // An amount in rupees: mostly whole paise, sometimes a half paisa or a residue of binary
  // arithmetic, so that rounding each line first matters.
  Money amount(std::int64_t max_paise) {
    const auto paise = std::uniform_int_distribution<std::int64_t>(0, max_paise)(random_);
    Money value = static_cast<Money>(paise) / 100.0;
    if (chance(0.1)) value += 0.005;
    if (chance(0.1)) value += 1e-9;
    return value;
  }

  void add_document(std::vector<SalesLine>& lines) {
    static constexpr std::string_view kCustomers[] = {
        "", "", "", kDelhiCustomer, kKarnatakaCustomer, kSezUnit};
    static constexpr std::string_view kPlaces[] = {"07", "29", "27", "96"};
    static constexpr double kRates[] = {0, 0.25, 3, 5, 12, 18, 28};
    static constexpr std::string_view kPrefixes[] = {"INV-", "A/", "", "X"};
    const std::string_view customer = kCustomers[below(std::size(kCustomers))];
    const std::string place = customer.empty() ? std::string(kPlaces[below(std::size(kPlaces))])
                                               : std::string(customer.substr(0, 2));
    const std::size_t type_draw = below(10);
    const DocumentType type = type_draw < 7   ? DocumentType::Invoice
                              : type_draw < 9 ? DocumentType::CreditNote
                                              : DocumentType::DebitNote;
    // Numbers repeat across types on purpose: a note and an invoice of one number are two
    // documents.
    const std::string number =
        std::string(kPrefixes[below(std::size(kPrefixes))]) + std::to_string(next_number_++ / 2);
    const bool zero_rated = chance(0.1);
    const bool large = chance(0.2);
    const std::size_t count = 1 + below(4);
    for (std::size_t i = 0; i < count; ++i) {
      SalesLine line;
      line.customer_gstin = std::string(customer);
      line.place_of_supply = place;
      line.invoice_number = number;
      line.invoice_date = "2026-10-05";
      line.document_type = type;
      line.rate = kRates[below(std::size(kRates))];
      line.hsn = std::to_string(1000 + below(4));
      line.uqc = chance(0.5) ? "NOS" : "KGS";
      line.quantity = static_cast<double>(below(1000)) / 8.0;
      line.taxable_value = amount(large ? 30'000'000 : 500'000);
      const std::size_t kind_draw = below(20);
      line.supply_kind = kind_draw == 0   ? SupplyKind::NilRated
                         : kind_draw == 1 ? SupplyKind::Exempt
                         : kind_draw == 2 ? SupplyKind::NonGst
                         : zero_rated     ? SupplyKind::ZeroRated
                                          : SupplyKind::Taxable;
      const Money tax = line.taxable_value * line.rate / 100.0;
      switch (line.supply_kind) {
        case SupplyKind::Taxable:
          if (is_inter_state(kSupplier, place)) {
            line.igst = tax;
          } else {
            line.cgst = tax / 2;
            line.sgst = tax / 2;
          }
          if (chance(0.2)) line.cess = amount(10'000);
          break;
        case SupplyKind::ZeroRated:
          if (chance(0.5)) line.igst = tax;
          break;
        case SupplyKind::NilRated:
        case SupplyKind::Exempt:
        case SupplyKind::NonGst:
          line.rate = 0;
          break;
      }
      // Now and then a line that disagrees with its document: the sums must hold anyway.
      if (chance(0.03)) line.place_of_supply = "27";
      if (chance(0.03)) line.customer_gstin = std::string(kKarnatakaCustomer);
      lines.push_back(std::move(line));
    }
  }

  std::mt19937_64 random_;
  std::size_t next_number_ = 1;
};

using DocumentKey = std::pair<DocumentType, std::string>;

DocumentType note_type(const std::string& ntty) {
  return ntty == "C" ? DocumentType::CreditNote : DocumentType::DebitNote;
}

TEST(BuildGstr1Property, EveryDocumentOnceAndTheSumsOfTheRegister) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    const std::vector<SalesLine> lines = RandomRegister(seed).make();
    const Gstr1File file = build_gstr1(kSupplier, kPeriod, lines);

    // What the register holds, taken line by line.
    PaiseAmounts register_total;
    PaiseAmounts register_hsn_total;
    std::int64_t register_value = 0;
    std::map<DocumentKey, std::size_t> register_documents;
    for (const SalesLine& line : lines) {
      const PaiseAmounts net = signed_amounts(line.document_type, paise_amounts(line));
      register_total += net;
      if (line.supply_kind != SupplyKind::NonGst) register_hsn_total += net;
      register_value = add_paise(register_value, net.value());
      ++register_documents[{line.document_type, line.invoice_number}];
    }

    // Every document is placed exactly once.
    std::map<DocumentKey, Gstr1Section> placed;
    std::int64_t placed_value = 0;
    for (const DocumentPlacement& document : file.documents) {
      const bool inserted =
          placed.emplace(DocumentKey{document.document_type, document.number}, document.section)
              .second;
      EXPECT_TRUE(inserted) << document.number;
      const std::int64_t value = to_paise_saturating(document.value);
      placed_value = add_paise(placed_value,
                               document.document_type == DocumentType::CreditNote ? -value : value);
    }
    EXPECT_EQ(placed.size(), register_documents.size());
    for (const auto& [key, count] : register_documents) EXPECT_TRUE(placed.contains(key));
    EXPECT_EQ(placed_value, register_value);
    EXPECT_EQ(
        to_paise_saturating(package_gstr1(kSupplier, kPeriod, return_entries(file)).total_value),
        register_value);

    // The sections that list documents list exactly those placed in them, and the sums of
    // every section together are the register's.
    std::multiset<std::pair<DocumentKey, Gstr1Section>> listed;
    PaiseAmounts file_total;
    const auto list = [&](DocumentType type, const std::string& number, Gstr1Section section,
                          const std::vector<Item>& items) {
      listed.insert({{type, number}, section});
      for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].num, i + 1);
        if (i > 0) {
          EXPECT_LT(items[i - 1].itm_det.rt, items[i].itm_det.rt);
        }
      }
      file_total += signed_amounts(type, items_total(items));
    };
    for (const auto& customer : file.b2b) {
      for (const auto& invoice : customer.inv) {
        list(DocumentType::Invoice, invoice.inum, Gstr1Section::B2b, invoice.itms);
      }
    }
    for (const auto& place : file.b2cl) {
      for (const auto& invoice : place.inv) {
        list(DocumentType::Invoice, invoice.inum, Gstr1Section::B2cl, invoice.itms);
      }
    }
    for (const auto& customer : file.cdnr) {
      for (const auto& note : customer.nt) {
        list(note_type(note.ntty), note.nt_num, Gstr1Section::Cdnr, note.itms);
      }
    }
    for (const auto& note : file.cdnur) {
      list(note_type(note.ntty), note.nt_num, Gstr1Section::Cdnur, note.itms);
    }
    for (const auto& group : file.exp) {
      for (const auto& invoice : group.inv) {
        list(DocumentType::Invoice, invoice.inum, Gstr1Section::Exp, invoice.itms);
      }
    }
    std::multiset<std::pair<DocumentKey, Gstr1Section>> expected_listed;
    for (const auto& [key, section] : placed) {
      if (section != Gstr1Section::B2cs && section != Gstr1Section::Nil) {
        expected_listed.insert({key, section});
      }
    }
    EXPECT_EQ(listed, expected_listed);
    for (const B2csRow& row : file.b2cs) {
      file_total += paise_of(detail(row.rt, row.txval, row.iamt, row.camt, row.samt, row.csamt));
    }
    for (const NilRow& row : file.nil) {
      for (const Money amount : {row.nil_amt, row.expt_amt, row.ngsup_amt}) {
        file_total += PaiseAmounts{to_paise_saturating(amount), 0, 0, 0, 0};
      }
    }
    EXPECT_EQ(file_total, register_total);

    // The HSN summary holds every line but the non-GST ones.
    PaiseAmounts hsn_total;
    for (const auto* table : {&file.hsn.hsn_b2b, &file.hsn.hsn_b2c, &file.hsn.data}) {
      for (std::size_t i = 0; i < table->size(); ++i) {
        const HsnRow& row = (*table)[i];
        EXPECT_EQ(row.num, i + 1);
        hsn_total += paise_of(detail(row.rt, row.txval, row.iamt, row.camt, row.samt, row.csamt));
      }
    }
    EXPECT_EQ(hsn_total, register_hsn_total);

    // doc_issue counts every document of its kind.
    std::map<std::uint64_t, std::uint64_t> issued;
    for (const DocumentIssue& issue : file.doc_issue) {
      for (const DocumentRange& range : issue.docs) issued[issue.doc_num] += range.totnum;
    }
    std::map<std::uint64_t, std::uint64_t> expected_issued;
    for (const auto& [key, count] : register_documents) {
      expected_issued[key.first == DocumentType::Invoice     ? kDocIssueInvoices
                      : key.first == DocumentType::DebitNote ? kDocIssueDebitNotes
                                                             : kDocIssueCreditNotes] += 1;
    }
    EXPECT_EQ(issued, expected_issued);
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
