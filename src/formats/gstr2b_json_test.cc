#include "formats/gstr2b_json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/purchase_register.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace taxmirlon::formats {
namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using rec::DocumentType;

struct Read {
  std::optional<Gstr2bStatement> statement;
  std::vector<std::string> problems;  // each as written to the user
};

Read read(std::string_view text, std::string_view file = "2b.json") {
  Problems problems;
  Read result;
  result.statement = read_gstr2b(text, file, problems);
  for (const Problem& p : problems.kept()) result.problems.push_back(to_string(p));
  EXPECT_EQ(result.statement.has_value(), result.problems.empty())
      << "a statement comes back exactly when there is no problem";
  return result;
}

// A download of the recipient 07AAAAA0000A1Z5 for October 2026 with the given docdata members.
std::string download(std::string_view docdata, std::string_view itcsumm = "") {
  std::string text = R"({"chksum":"00","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026",)";
  if (!itcsumm.empty()) text += R"("itcsumm":)" + std::string(itcsumm) + ",";
  text += R"("docdata":{)" + std::string(docdata) + "}}}";
  return text;
}

// An entry with every field spelled out, for whole-entry comparisons.
struct Expected {
  Gstr2bSection section;
  DocumentType type;
  std::string_view gstin;
  std::string_view name;
  std::string_view number;
  std::string_view original;
  std::string_view date;
  double taxable, igst, cgst, sgst, cess;
  bool itc_available;
};

void expect_entry(const Gstr2bEntry& e, const Expected& x) {
  SCOPED_TRACE(std::string(x.number));
  EXPECT_EQ(e.section, x.section);
  EXPECT_EQ(e.document_type, x.type);
  EXPECT_EQ(e.supplier_gstin, x.gstin);
  EXPECT_EQ(e.supplier_name, x.name);
  EXPECT_EQ(e.invoice_number, x.number);
  EXPECT_EQ(e.original_number, x.original);
  EXPECT_EQ(e.invoice_date, x.date);
  EXPECT_EQ(e.taxable_value, x.taxable);
  EXPECT_EQ(e.igst, x.igst);
  EXPECT_EQ(e.cgst, x.cgst);
  EXPECT_EQ(e.sgst, x.sgst);
  EXPECT_EQ(e.cess, x.cess);
  EXPECT_EQ(e.itc_available, x.itc_available);
}

TEST(ReadGstr2bTest, AmountsOnTheInvoiceAndInItemsGiveTheSameEntry) {
  // The portal's layout since October 2024, and the one before, where a multi-rate invoice
  // lists one item per rate; zero heads are left out in both.
  const std::string flat = download(
      R"("b2b":[{"ctin":"29AABCT1332L1ZT","trdnm":"TATA STEEL","supprd":"102026","inv":[
           {"inum":"T/2026/118","dt":"05-10-2026","val":1190.25,"typ":"R","pos":"29",
            "rev":"N","itcavl":"Y","rsn":"","diffprcnt":1,
            "txval":1000.25,"igst":180.00,"cess":10}]}])");
  const std::string items = download(
      R"("b2b":[{"ctin":"29AABCT1332L1ZT","trdnm":"TATA STEEL","inv":[
           {"inum":"T/2026/118","dt":"05-10-2026","val":1190.25,"itcavl":"Y",
            "items":[{"num":1801,"rt":18,"txval":500.25,"igst":90.00,"cess":10},
                     {"num":1802,"rt":18,"txval":500,"igst":90}]}]}])");
  for (const std::string& text : {flat, items}) {
    const Read r = read(text);
    ASSERT_TRUE(r.statement) << r.problems.front();
    EXPECT_EQ(r.statement->file, "2b.json");
    EXPECT_EQ(r.statement->gstin, "07AAAAA0000A1Z5");
    EXPECT_EQ(r.statement->period, "102026");
    ASSERT_EQ(r.statement->entries.size(), 1U);
    expect_entry(r.statement->entries[0],
                 {Gstr2bSection::B2b, DocumentType::Invoice, "29AABCT1332L1ZT", "TATA STEEL",
                  "T/2026/118", "", "2026-10-05", 1000.25, 180.0, 0.0, 0.0, 10.0, true});
    EXPECT_TRUE(r.statement->warnings.empty());
  }
}

TEST(ReadGstr2bTest, KeepsWhenAndForWhichPeriodTheSupplierFiled) {
  // supfildt and supprd of each supplier reach its documents; a value that is not a date or a
  // period, or not a string, is passed over as if absent, never a problem.
  const Read r = read(download(
      R"("b2b":[{"ctin":"29AABCT1332L1ZT","supfildt":"12-11-2026","supprd":"102026","inv":[
                  {"inum":"A1","dt":"05-10-2026"},{"inum":"A2","dt":"06-10-2026"}]},
                {"inv":[{"inum":"B1","dt":"05-10-2026"}],"supprd":"092026","ctin":"07B",
                 "supfildt":"2026-10-11"},
                {"ctin":"07C","supfildt":"31-11-2026","supprd":"132026","inv":[
                  {"inum":"C1","dt":"05-10-2026"}]},
                {"ctin":"07D","supfildt":20261111,"supprd":{"m":10},"inv":[
                  {"inum":"D1","dt":"05-10-2026"}]}],
         "cdnr":[{"ctin":"07E","supfildt":"01-12-2026","supprd":"112026","nt":[
                  {"ntnum":"N1","dt":"05-10-2026","typ":"C"}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  struct Filed {
    std::string_view number, on, period;
  };
  const Filed expected[] = {{"A1", "2026-11-12", "102026"},
                            {"A2", "2026-11-12", "102026"},
                            {"B1", "2026-10-11", "092026"},
                            {"C1", "", ""},
                            {"D1", "", ""},
                            {"N1", "2026-12-01", "112026"}};
  ASSERT_EQ(r.statement->entries.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const Gstr2bEntry& e = r.statement->entries[i];
    EXPECT_EQ(e.invoice_number, expected[i].number);
    EXPECT_EQ(e.supplier_filed_day == 0
                  ? std::string()
                  : pos_invoicing_engine::returns::iso_date_of_day(e.supplier_filed_day),
              expected[i].on)
        << e.invoice_number;
    EXPECT_EQ(e.supplier_filed_period == 0
                  ? std::string()
                  : pos_invoicing_engine::returns::period_of_ordinal(e.supplier_filed_period)
                        .value_or("?"),
              expected[i].period)
        << e.invoice_number;
  }
}

TEST(ReadGstr2bTest, KeysComeInAnyOrder) {
  // docdata before gstin, the invoices before the supplier's GSTIN, the date before the number.
  const Read r = read(
      R"({"data":{"docdata":{"b2b":[
            {"inv":[{"txval":100,"dt":"01-10-2026","cgst":9,"sgst":9,"inum":"A1"},
                    {"dt":"02-10-2026","inum":"A2","itcavl":"N"}],
             "trdnm":"ACME","ctin":"07ACMEA0000A1Z1"},
            {"ctin":"07BBBBB0000B1Z5","inv":[{"inum":"B1","dt":"03-10-2026"}]}]},
          "rtnprd":"102026","gstin":"07AAAAA0000A1Z5"},"chksum":"x"})");
  ASSERT_TRUE(r.statement) << r.problems.front();
  ASSERT_EQ(r.statement->entries.size(), 3U);
  expect_entry(r.statement->entries[0],
               {Gstr2bSection::B2b, DocumentType::Invoice, "07ACMEA0000A1Z1", "ACME", "A1", "",
                "2026-10-01", 100.0, 0.0, 9.0, 9.0, 0.0, true});
  expect_entry(r.statement->entries[1],
               {Gstr2bSection::B2b, DocumentType::Invoice, "07ACMEA0000A1Z1", "ACME", "A2", "",
                "2026-10-02", 0.0, 0.0, 0.0, 0.0, 0.0, false});
  expect_entry(r.statement->entries[2],
               {Gstr2bSection::B2b, DocumentType::Invoice, "07BBBBB0000B1Z5", "", "B1", "",
                "2026-10-03", 0.0, 0.0, 0.0, 0.0, 0.0, true});
}

TEST(ReadGstr2bTest, ReadsEverySectionInFileOrder) {
  const Read r = read(download(
      R"("cdnr":[{"ctin":"27CCCCC0000C1Z1","trdnm":"C","nt":[
           {"ntnum":"CN-1","typ":"C","suptyp":"R","dt":"10-10-2026","val":118,"itcavl":"Y",
            "txval":100,"igst":18},
           {"ntnum":"DN-1","typ":"D","dt":"11-10-2026","items":[{"txval":50,"cgst":4.5,"sgst":4.5}]}]}],
         "b2ba":[{"ctin":"27CCCCC0000C1Z1","inv":[
           {"oinum":"INV-7","oidt":"01-09-2026","inum":"INV-7A","dt":"01-09-2026","itcavl":"T",
            "txval":200,"igst":36}]}],
         "cdnra":[{"ctin":"27CCCCC0000C1Z1","nt":[
           {"onttyp":"C","ontnum":"CN-0","ontdt":"01-09-2026","ntnum":"CN-0A","typ":"C",
            "dt":"02-09-2026","txval":10,"igst":1.8}]}],
         "ecom":[{"ctin":"07EEEEE0000E1Z1","inv":[{"inum":"E-1","dt":"12-10-2026","txval":1}]}],
         "ecoma":[{"ctin":"07EEEEE0000E1Z1","inv":[{"oinum":"E-0","inum":"E-0A","dt":"12-10-2026"}]}],
         "isd":[{"ctin":"07IIIII0000I1Z1","trdnm":"HEAD OFFICE","doclist":[
           {"doctyp":"ISDI","docnum":"ISD-1","docdt":"13-10-2026","igst":50,"cess":1,"itcelg":"Y"},
           {"doctyp":"ISDC","docnum":"ISD-2","docdt":"14-10-2026","cgst":5,"sgst":5,"itcelg":"N"}]}],
         "isda":[{"ctin":"07IIIII0000I1Z1","doclist":[
           {"odoctyp":"ISDI","odocnum":"ISD-0","doctyp":"ISDI","docnum":"ISD-0A","docdt":"15-10-2026",
            "igst":7}]}],
         "impg":[{"refdt":"16-10-2026","portcode":"INMAA1","boenum":"1234567","boedt":"15-10-2026",
                  "isamd":"N","txval":5000,"igst":900,"cess":50}],
         "impgsez":[{"ctin":"33SSSSS0000S1Z1","trdnm":"SEZ UNIT","boe":[
           {"refdt":"17-10-2026","portcode":"INMAA6","boenum":"7654321","boedt":"16-10-2026",
            "isamd":"N","txval":300,"igst":54}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  using S = Gstr2bSection;
  using T = DocumentType;
  const Expected expected[] = {
      {S::Cdnr, T::CreditNote, "27CCCCC0000C1Z1", "C", "CN-1", "", "2026-10-10", 100, 18, 0, 0, 0,
       true},
      {S::Cdnr, T::DebitNote, "27CCCCC0000C1Z1", "C", "DN-1", "", "2026-10-11", 50, 0, 4.5, 4.5, 0,
       true},
      {S::B2ba, T::Invoice, "27CCCCC0000C1Z1", "", "INV-7A", "INV-7", "2026-09-01", 200, 36, 0, 0,
       0, true},
      {S::Cdnra, T::CreditNote, "27CCCCC0000C1Z1", "", "CN-0A", "CN-0", "2026-09-02", 10, 1.8, 0, 0,
       0, true},
      {S::Ecom, T::Invoice, "07EEEEE0000E1Z1", "", "E-1", "", "2026-10-12", 1, 0, 0, 0, 0, true},
      {S::Ecoma, T::Invoice, "07EEEEE0000E1Z1", "", "E-0A", "E-0", "2026-10-12", 0, 0, 0, 0, 0,
       true},
      {S::Isd, T::Invoice, "07IIIII0000I1Z1", "HEAD OFFICE", "ISD-1", "", "2026-10-13", 0, 50, 0, 0,
       1, true},
      {S::Isd, T::CreditNote, "07IIIII0000I1Z1", "HEAD OFFICE", "ISD-2", "", "2026-10-14", 0, 0, 5,
       5, 0, false},
      {S::Isda, T::Invoice, "07IIIII0000I1Z1", "", "ISD-0A", "ISD-0", "2026-10-15", 0, 7, 0, 0, 0,
       true},
      {S::Impg, T::Invoice, "", "", "1234567", "", "2026-10-15", 5000, 900, 0, 0, 50, true},
      {S::Impgsez, T::Invoice, "33SSSSS0000S1Z1", "SEZ UNIT", "7654321", "", "2026-10-16", 300, 54,
       0, 0, 0, true},
  };
  ASSERT_EQ(r.statement->entries.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    expect_entry(r.statement->entries[i], expected[i]);
  }
  const auto& read_sums = r.statement->read;
  EXPECT_EQ(read_sums[static_cast<std::size_t>(S::Cdnr)].documents, 2U);
  EXPECT_EQ(read_sums[static_cast<std::size_t>(S::Isd)].documents, 2U);
  EXPECT_EQ(read_sums[static_cast<std::size_t>(S::Impg)].documents, 1U);
  EXPECT_EQ(read_sums[static_cast<std::size_t>(S::B2b)].documents, 0U);
  EXPECT_EQ(read_sums[static_cast<std::size_t>(S::Cdnr)].paise,
            (std::array<std::int64_t, kGstr2bHeads>{15000, 1800, 450, 450, 0}));
}

TEST(ReadGstr2bTest, TakesAmountsAsNumbersOrTextAndNullOrBlankAsAbsent) {
  const Read r = read(download(
      R"("b2b":[{"ctin":"07ACMEA0000A1Z1","trdnm":null,"inv":[
           {"inum":"1","dt":"01-10-2026","txval":"1180.50","igst":"","cgst":null,"sgst":2.5E1,
            "cess":-0.0,"itcavl":null},
           {"inum":"2","dt":"01-10-2026","txval":0.1,"igst":200000.01,"items":null}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  ASSERT_EQ(r.statement->entries.size(), 2U);
  expect_entry(r.statement->entries[0],
               {Gstr2bSection::B2b, DocumentType::Invoice, "07ACMEA0000A1Z1", "", "1", "",
                "2026-10-01", 1180.5, 0.0, 0.0, 25.0, 0.0, true});
  // Exactly the doubles of the decimal text.
  EXPECT_EQ(r.statement->entries[1].taxable_value, 0.1);
  EXPECT_EQ(r.statement->entries[1].igst, 200000.01);
}

TEST(ReadGstr2bTest, ReadsFlagsInAnyLetterCase) {
  const Read r = read(download(
      R"("cdnr":[{"ctin":"07A","nt":[{"ntnum":"1","dt":"01-10-2026","typ":"d","itcavl":"n"}]}],
         "isd":[{"ctin":"07B","doclist":[{"docnum":"2","docdt":"01-10-2026","doctyp":"isdc",
                                          "itcelg":"y"}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  ASSERT_EQ(r.statement->entries.size(), 2U);
  EXPECT_EQ(r.statement->entries[0].document_type, DocumentType::DebitNote);
  EXPECT_FALSE(r.statement->entries[0].itc_available);
  EXPECT_EQ(r.statement->entries[1].document_type, DocumentType::CreditNote);
  EXPECT_TRUE(r.statement->entries[1].itc_available);
}

TEST(ReadGstr2bTest, PassesOverUnknownKeysButWarnsOfUnknownSections) {
  const Read r = read(download(
      R"("b2b":[{"ctin":"07ACMEA0000A1Z1","extra":{"deep":[[[{"inum":5}]]]},"inv":[
           {"inum":"1","dt":"01-10-2026","irn":null,"srctyp":["e-invoice"],"num":{"a":1}}]}],
         "b2bdn":[{"ctin":"07ACMEA0000A1Z1","nt":[{"ntnum":"9"}]}],
         "odd key":1)"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  EXPECT_EQ(r.statement->entries.size(), 1U);
  EXPECT_EQ(r.statement->warnings,
            (std::vector<std::string>{
                "2b.json: docdata.b2bdn: unknown section; its documents were not read",
                "2b.json: docdata['odd key']: unknown section; its documents were not read"}));
}

// A download as the portal writes it since the Invoice Management System: the documents carry
// their IMS status and reason, docdata holds the ITC to reverse beside the sections, and data
// the rejected documents and the supplier-wise summaries. None of it is an unknown section.
TEST(ReadGstr2bTest, KnowsTheKeysOfTheCurrentSchema) {
  const std::string text = R"({"chksum":"00","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026",
      "version":"4.0",
      "cpsumm":{"b2b":[{"ctin":"07A","trdnm":"A","ttldocs":1,"txval":100,"igst":18}]},
      "cpSummRej":{"b2b":[{"ctin":"07B","ttldocs":1,"txval":50,"igst":9}]},
      "docRejdata":{"b2b":[{"ctin":"07B","inv":[{"inum":"R-1","dt":"02-10-2026","txval":50,
                                                 "igst":9,"imsStatus":"R"}]}]},
      "docdata":{"b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":100,"igst":18,
                                              "imsStatus":"A","rsn":"C","isITCRevAmd":"N"}]}],
                 "itcrev":{"b2b":[{"ctin":"07C","inv":[{"inum":"V-1","dt":"03-10-2026",
                                                        "txval":10,"igst":1.8,"rsn":"R37A"}]}]},
                 "cpsumm":[],"cpSummRej":[],"isITCRevAmd":"N","docRejdata":{}}}})";
  const Read r = read(text);
  ASSERT_TRUE(r.statement) << r.problems.front();
  EXPECT_EQ(r.statement->warnings, std::vector<std::string>{});
  ASSERT_EQ(r.statement->entries.size(), 1U);
  EXPECT_EQ(r.statement->entries[0].invoice_number, "1");
}

// The documents rejected in IMS and those whose ITC is to be reversed are read as the month's
// are, each set into its own list with its own sums; the IMS status and the reason code are
// kept on every document that has them.
TEST(ReadGstr2bTest, ReadsTheRejectedDocumentsAndThoseToReverseApart) {
  const std::string text = R"({"chksum":"00","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026",
      "docRejdata":{"b2b":[{"ctin":"07B","trdnm":"B","inv":[{"inum":"R-1","dt":"02-10-2026",
                        "txval":50,"igst":9,"imsStatus":"r"}]}],
                    "cdnr":[{"ctin":"07B","nt":[{"ntnum":"RC-1","typ":"C","dt":"02-10-2026",
                        "txval":10,"igst":1.8,"imsStatus":"R"}]}]},
      "docdata":{"b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":100,"igst":18,
                                              "imsStatus":"P","rsn":"C"},
                                             {"inum":"2","dt":"01-10-2026","imsStatus":"Y",
                                              "rsn":7},
                                             {"inum":"3","dt":"01-10-2026","imsStatus":null,
                                              "rsn":"Rule 37A"}]}],
                 "itcrev":{"b2b":[{"ctin":"07C","inv":[{"inum":"V-1","dt":"03-10-2026",
                                                        "txval":10,"igst":1.8,"rsn":"R37A"}]}],
                           "cdnra":[{"ctin":"07C","nt":[{"ntnum":"VC-1","ontnum":"VC-0",
                                     "typ":"C","dt":"03-10-2026","cgst":1,"sgst":1}]}],
                           "isd":[]}}}})";
  const Read r = read(text);
  ASSERT_TRUE(r.statement) << r.problems.front();
  const Gstr2bStatement& s = *r.statement;
  EXPECT_EQ(s.warnings,
            (std::vector<std::string>{
                "2b.json: docdata.b2b[0].inv[1].imsStatus: 'Y' is not an IMS status (A, R, P or "
                "N); left out",
                "2b.json: docdata.b2b[0].inv[2].rsn: 'Rule 37A' is not a reason code (up to 6 "
                "letters and digits); left out",
                "2b.json: docdata.itcrev.isd: unknown section; its documents were not read"}));
  EXPECT_TRUE(s.has_rejected);
  EXPECT_TRUE(s.has_reversals);
  ASSERT_EQ(s.entries.size(), 3U);
  EXPECT_EQ(s.entries[0].ims_status, 'P');
  EXPECT_EQ(rec::statement_reason_of(s.entries[0]), "C");
  EXPECT_EQ(s.entries[1].ims_status, '\0');
  EXPECT_EQ(rec::statement_reason_of(s.entries[1]), "");  // not a string: left out, as before
  EXPECT_EQ(rec::statement_reason_of(s.entries[2]), "");
  EXPECT_EQ(s.entries[2].ims_status, '\0');
  ASSERT_EQ(s.rejected.size(), 2U);
  expect_entry(s.rejected[0], {Gstr2bSection::B2b, DocumentType::Invoice, "07B", "B", "R-1", "",
                               "2026-10-02", 50, 9, 0, 0, 0, true});
  EXPECT_EQ(s.rejected[0].ims_status, 'R');
  expect_entry(s.rejected[1], {Gstr2bSection::Cdnr, DocumentType::CreditNote, "07B", "", "RC-1", "",
                               "2026-10-02", 10, 1.8, 0, 0, 0, true});
  ASSERT_EQ(s.reversals.size(), 2U);
  expect_entry(s.reversals[0], {Gstr2bSection::B2b, DocumentType::Invoice, "07C", "", "V-1", "",
                                "2026-10-03", 10, 1.8, 0, 0, 0, true});
  EXPECT_EQ(rec::statement_reason_of(s.reversals[0]), "R37A");
  expect_entry(s.reversals[1], {Gstr2bSection::Cdnra, DocumentType::CreditNote, "07C", "", "VC-1",
                                "VC-0", "2026-10-03", 0, 0, 1, 1, 0, true});
  const auto b2b = static_cast<std::size_t>(Gstr2bSection::B2b);
  EXPECT_EQ(s.read[b2b].documents, 3U);
  EXPECT_EQ(s.read[b2b].paise[1], 1800);
  EXPECT_EQ(s.rejected_read[b2b].paise[1], 900);
  EXPECT_EQ(s.reversal_read[b2b].paise[1], 180);

  // Their documents are held to what a document must be, with their paths.
  const Read bad = read(
      R"({"data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026",
          "docRejdata":{"b2b":[{"ctin":"07B","inv":[{"inum":"R-1","igst":"x"}]}]},
          "docdata":{"itcrev":{"cdnr":[{"nt":[{"ntnum":"1","dt":"1-10-2026","typ":"Z"}]}]},
                     "itcrev":{}}}})");
  EXPECT_EQ(bad.problems,
            (std::vector<std::string>{
                "2b.json: docRejdata.b2b[0].inv[0].igst: 'x' is not an amount",
                "2b.json: docRejdata.b2b[0].inv[0]: 'dt' is missing",
                "2b.json: docdata.itcrev.cdnr[0].nt[0].typ: 'Z' is not a note type (C or D)",
                "2b.json: docdata.itcrev.cdnr[0]: 'ctin' is missing",
                "2b.json: docdata: 'itcrev' appears twice"}));
}

TEST(ReadGstr2bTest, KeepsAnAmendmentWithoutItsOriginalNumberAsAmendingNothing) {
  const Read r = read(download(
      R"("b2ba":[{"ctin":"07A","inv":[{"inum":"1A","dt":"01-10-2026","txval":100,"igst":18}]}],
         "cdnra":[{"ctin":"07A","nt":[{"ntnum":"2A","typ":"C","dt":"01-10-2026","ontnum":null}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  EXPECT_EQ(r.statement->warnings,
            (std::vector<std::string>{
                "2b.json: docdata.b2ba[0].inv[0]: 'oinum' is missing; kept as a document that "
                "amends nothing",
                "2b.json: docdata.cdnra[0].nt[0]: 'ontnum' is missing; kept as a document that "
                "amends nothing"}));
  ASSERT_EQ(r.statement->entries.size(), 2U);
  EXPECT_EQ(r.statement->entries[0].section, Gstr2bSection::B2ba);
  EXPECT_EQ(r.statement->entries[0].invoice_number, "1A");
  EXPECT_EQ(r.statement->entries[0].original_number, "");
  EXPECT_EQ(r.statement->entries[0].igst, 18);
  EXPECT_EQ(r.statement->entries[1].invoice_number, "2A");
}

TEST(ReadGstr2bTest, AKeyOneLetterOffAKnownKeyIsUnknown) {
  // Every key the reader knows, with its last letter changed to each other letter and digit,
  // and with a NUL after it, beside the real keys: whichever slot of the key tables such a key
  // falls on, it must be passed over, never taken for the key it resembles (each value here would
  // be a problem or change the entry if it were).
  const auto decoys = [](std::initializer_list<std::string_view> keys) {
    std::string members;
    for (const std::string_view key : keys) {
      for (const char c : std::string_view("abcdefghijklmnopqrstuvwxyz0123456789")) {
        if (c == key.back()) continue;
        members += fmt::format(R"("{}{}":"x",)", key.substr(0, key.size() - 1), c);
      }
      members += fmt::format(R"("{}\u0000":"x",)", key);  // the same bytes and one more
    }
    return members;
  };
  const std::string supplier = decoys({"ctin", "trdnm", "inv", "nt"});
  const std::string document = decoys({"inum", "ntnum", "dt", "oinum", "ontnum", "itcavl", "typ",
                                       "items", "txval", "igst", "cgst", "sgst", "cess"});
  const Read r = read(download(fmt::format(
      R"("b2ba":[{{{0}"ctin":"27CCCCC0000C1Z1","trdnm":"C","inv":[
           {{{1}"oinum":"INV-7","inum":"INV-7A","dt":"01-09-2026","itcavl":"T",
            "items":[{{{2}"txval":200,"igst":36}}]}}]}}],
         "cdnra":[{{{0}"ctin":"27CCCCC0000C1Z1","nt":[
           {{{1}"ontnum":"CN-0","ntnum":"CN-0A","typ":"C","dt":"02-09-2026","txval":10,
            "cgst":0.9,"sgst":0.9,"cess":1}}]}}])",
      supplier, document, decoys({"txval", "igst", "cgst", "sgst", "cess"}))));
  ASSERT_TRUE(r.statement) << r.problems.front();
  EXPECT_TRUE(r.statement->warnings.empty());
  ASSERT_EQ(r.statement->entries.size(), 2U);
  expect_entry(r.statement->entries[0],
               {Gstr2bSection::B2ba, DocumentType::Invoice, "27CCCCC0000C1Z1", "C", "INV-7A",
                "INV-7", "2026-09-01", 200, 36, 0, 0, 0, true});
  expect_entry(r.statement->entries[1],
               {Gstr2bSection::Cdnra, DocumentType::CreditNote, "27CCCCC0000C1Z1", "", "CN-0A",
                "CN-0", "2026-09-02", 10, 0, 0.9, 0.9, 1, true});
}

TEST(ReadGstr2bTest, AcceptsAByteOrderMarkAndAnEmptyMonth) {
  const Read bom = read("\xEF\xBB\xBF" + download(""));
  ASSERT_TRUE(bom.statement) << bom.problems.front();
  EXPECT_TRUE(bom.statement->entries.empty());
  // A month without documents may come without docdata at all.
  const Read bare = read(R"({"data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026"}})");
  ASSERT_TRUE(bare.statement) << bare.problems.front();
  EXPECT_TRUE(bare.statement->entries.empty());
}

TEST(ReadGstr2bTest, PassesOverNestedValuesButRefusesNestingBeyondAnyDownload) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const Read within = read(download(R"("b2b":[{"ctin":"07A","x":)" + nested(50) +
                                    R"(,"inv":[{"inum":"1","dt":"01-10-2026"}]}])"));
  ASSERT_TRUE(within.statement) << within.problems.front();
  EXPECT_EQ(within.statement->entries.size(), 1U);
  // The parser recurses: a file of nothing but brackets must not exhaust the stack.
  const Read deep = read(download(R"("b2b":[{"ctin":"07A","x":)" + nested(200000) + "}]"));
  EXPECT_EQ(deep.problems, std::vector<std::string>{
                               "2b.json: docdata.b2b[0]: values nested more than 64 levels deep"});
  const Read summary = read(download("", R"({"itcavl":)" + nested(100) + "}"));
  // Four containers (the root, data, itcsumm, itcavl) and sixty arrays.
  std::string path = "itcsumm.itcavl";
  for (int i = 0; i < 60; ++i) path += "[0]";
  EXPECT_EQ(summary.problems, std::vector<std::string>{"2b.json: " + path +
                                                       ": values nested more than 64 levels deep"});
}

TEST(ReadGstr2bTest, ReadsAFileLargerThanTheWindowItKeepsInMemory) {
  // About 9 MB: the pages read are let go, 4 MiB at a time, twice on the way.
  std::string invoices;
  constexpr int kInvoices = 60000;
  for (int i = 0; i < kInvoices; ++i) {
    if (i > 0) invoices += ',';
    invoices += fmt::format(
        R"({{"inum":"INV/2026-27/{:06}","dt":"01-10-2026","val":1180,"typ":"R","pos":"07",)"
        R"("rev":"N","itcavl":"Y","rsn":"","diffprcnt":1,"txval":1000,"igst":180,"cess":0}})",
        i);
  }
  const std::string text = download(R"("b2b":[{"ctin":"07A","inv":[)" + invoices + "]}]");
  ASSERT_GT(text.size(), std::size_t{8} << 20);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / fmt::format("kt-2b-{}.json", ::getpid());
  std::ofstream(path, std::ios::binary) << text;
  auto input = InputFile::read(path.string());
  std::filesystem::remove(path);
  ASSERT_TRUE(std::holds_alternative<InputFile>(input));
  Problems problems;
  const auto statement = read_gstr2b(std::get<InputFile>(input), problems);
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->file, path.string());
  ASSERT_EQ(statement->entries.size(), std::size_t{kInvoices});
  EXPECT_EQ(statement->entries.back().invoice_number, "INV/2026-27/059999");
  EXPECT_EQ(statement->entries.back().igst, 180.0);
  EXPECT_EQ(std::get<InputFile>(input).text(), text);
}

TEST(ReadGstr2bTest, ReportsEveryBadValueWithItsPath) {
  struct Case {
    std::string_view name;
    std::string docdata;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"bad date",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026"},
                                    {"inum":"2","dt":"31-02-2026"}]}])",
       {"2b.json: docdata.b2b[0].inv[1].dt: '31-02-2026' is not a date"}},
      {"missing number, date and GSTIN",
       R"("b2b":[{"trdnm":"X","inv":[{"txval":1}]}])",
       {"2b.json: docdata.b2b[0].inv[0]: 'inum' is missing",
        "2b.json: docdata.b2b[0].inv[0]: 'dt' is missing",
        "2b.json: docdata.b2b[0]: 'ctin' is missing"}},
      {"blank number and GSTIN",
       R"("b2b":[{"ctin":" ","inv":[{"inum":"","dt":"01-10-2026"}]}])",
       {"2b.json: docdata.b2b[0]: 'ctin' is blank",
        "2b.json: docdata.b2b[0].inv[0]: 'inum' is blank"}},
      {"unknown ITC availability",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","itcavl":"Maybe"}]}])",
       {"2b.json: docdata.b2b[0].inv[0].itcavl: 'Maybe' is not an ITC availability (Y, N or T)"}},
      {"unknown note type and missing note type",
       R"("cdnr":[{"ctin":"07A","nt":[{"ntnum":"1","dt":"01-10-2026","typ":"X"},
                                    {"ntnum":"2","dt":"01-10-2026"}]}])",
       {"2b.json: docdata.cdnr[0].nt[0].typ: 'X' is not a note type (C or D)",
        "2b.json: docdata.cdnr[0].nt[1]: 'typ' is missing"}},
      {"unknown ISD document type and eligibility",
       R"("isd":[{"ctin":"07A","doclist":[{"docnum":"1","docdt":"01-10-2026","doctyp":"ISDX",
                                          "itcelg":"T"}]}])",
       {"2b.json: docdata.isd[0].doclist[0].doctyp: 'ISDX' is not an ISD document type (ISDI or "
        "ISDC)",
        "2b.json: docdata.isd[0].doclist[0].itcelg: 'T' is not an ITC eligibility (Y or N)"}},
      {"an amendment with a blank original number",
       R"("cdnra":[{"ctin":"07A","nt":[{"ntnum":"1","typ":"C","dt":"01-10-2026","ontnum":" "}]}])",
       {"2b.json: docdata.cdnra[0].nt[0]: 'ontnum' is blank"}},
      {"bad amounts",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":"12,x",
                                     "igst":1e-400,"cgst":true,"sgst":[1],"cess":{"a":1}}]}])",
       {"2b.json: docdata.b2b[0].inv[0].txval: '12,x' is not an amount",
        "2b.json: docdata.b2b[0].inv[0].igst: '1e-400' is not an amount",
        "2b.json: docdata.b2b[0].inv[0].cgst: expected a number, found true or false",
        "2b.json: docdata.b2b[0].inv[0].sgst: expected a number, found an array",
        "2b.json: docdata.b2b[0].inv[0].cess: expected a number, found an object"}},
      {"amounts too large to be exact to the paisa",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026",
                                     "txval":1234567890123456789012345678901234567890,
                                     "igst":"1234567890123456789012345678901234567890",
                                     "cgst":17592186044416,"sgst":-1e20}]}])",
       {"2b.json: docdata.b2b[0].inv[0].txval: '1234567890123456789012345678901234567890' is too "
        "large an amount (paise are exact below 17592186044416)",
        "2b.json: docdata.b2b[0].inv[0].igst: '1234567890123456789012345678901234567890' is not "
        "an amount",
        "2b.json: docdata.b2b[0].inv[0].cgst: '17592186044416' is too large an amount (paise are "
        "exact below 17592186044416)",
        "2b.json: docdata.b2b[0].inv[0].sgst: '-1e20' is too large an amount (paise are exact "
        "below 17592186044416)"}},
      {"wrong types of texts and lists",
       R"("b2b":[{"ctin":7,"inv":[{"inum":118,"dt":null},"INV-2"]},
                {"ctin":"07A","inv":{"inum":"3"}}],
          "impg":{"boenum":"1"})",
       {"2b.json: docdata.b2b[0].ctin: expected a string, found a number",
        "2b.json: docdata.b2b[0].inv[0].inum: expected a string, found a number",
        "2b.json: docdata.b2b[0].inv[0]: 'dt' is missing",
        "2b.json: docdata.b2b[0].inv[1]: expected an object, found a string",
        "2b.json: docdata.b2b[1].inv: expected an array, found an object",
        "2b.json: docdata.impg: expected an array, found an object"}},
      {"items that disagree with the invoice",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":100,"igst":18,
                                     "items":[{"txval":100,"igst":9},{"igst":"x"}]}]}])",
       {"2b.json: docdata.b2b[0].inv[0].items[1].igst: 'x' is not an amount",
        "2b.json: docdata.b2b[0].inv[0]: igst is 18.00 on the document but 9.00 in its items"}},
      {"a key twice",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","igst":1,"inum":"2","igst":2}]}])",
       {"2b.json: docdata.b2b[0].inv[0]: 'inum' appears twice",
        "2b.json: docdata.b2b[0].inv[0]: 'igst' appears twice"}},
      {"an escape that is no character",
       R"("b2b":[{"ctin":"07A","inv":[{"inum":"A\uDC00","dt":"01-10-2026"}]}])",
       {"2b.json: docdata.b2b[0].inv[0].inum: 'A\\xED\\xB0\\x80' is not UTF-8 text (an escape "
        "names half a surrogate pair)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(download(c.docdata));
    EXPECT_FALSE(r.statement);
    EXPECT_EQ(r.problems, c.problems);
  }
}

// A download and a register take the same amounts: those whose paise a double holds, below
// 2^44 rupees either side of zero, written in any form both readers know.
TEST(ReadGstr2bTest, TakesTheAmountsARegisterTakes) {
  struct Case {
    std::string_view text;
    bool taken;
  };
  const Case cases[] = {
      {"17592186044415.99", true},
      {"-17592186044415.99", true},
      {"999999999999.99", true},
      {"17592186044416", false},  // 2^44
      {"-17592186044416.00", false},
      {"999999999999999", false},  // 15 digits, the quick path of both
      {"123456789012345678", false},
      {"1234567890123456789012345678901234567890", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string invoice = fmt::format(
        R"("b2b":[{{"ctin":"07A","inv":[{{"inum":"1","dt":"01-10-2026","txval":{}}}]}}])", c.text);
    EXPECT_EQ(read(download(invoice)).statement.has_value(), c.taken) << "as a number";
    const std::string quoted = fmt::format(
        R"("b2b":[{{"ctin":"07A","inv":[{{"inum":"1","dt":"01-10-2026","txval":"{}"}}]}}])",
        c.text);
    EXPECT_EQ(read(download(quoted)).statement.has_value(), c.taken) << "as a string";
    Problems problems;
    read_purchase_register(
        fmt::format("supplier_gstin,invoice_number,invoice_date,taxable_value,igst,cgst,sgst\n"
                    "07A,1,01-10-2026,{},0,0,0\n",
                    c.text),
        "p.csv", {}, problems);
    EXPECT_EQ(problems.empty(), c.taken) << "in a register";
  }
}

TEST(ReadGstr2bTest, ReportsWhatIsWrongWithTheFileAsAWhole) {
  struct Case {
    std::string_view text;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"", {"2b.json: the file is empty"}},
      {" \r\n\t", {"2b.json: the file is empty"}},
      {"\xEF\xBB\xBF", {"2b.json: the file is empty"}},
      {"supplier_gstin,invoice_number\n07A,1\n",
       {"2b.json:1: column 1: not valid JSON: Invalid value."}},
      {"{\n  \"data\": {\n    \"gstin\": \"07A\"\n    \"rtnprd\": \"102026\"}}",
       {"2b.json:4: column 5: not valid JSON: Missing a comma or '}' after an object member."}},
      {R"({"data":{"gstin":"07A","rtnprd":"102026","docdata":{"b2b":[{"ctin":"07A","inv":[)",
       {"2b.json:1: column 81: not valid JSON: the file ends before the JSON does (cut short?)"}},
      {R"({"data":{"gstin":"07A","rtnprd":"102026","docdata":{"b2b":[{"ctin":"07A","inv":[{"inum":"1",)"
       "\n"
       R"("dt":"01-10-2026","txval":1e400}]}]}}})",
       {"2b.json:2: column 27: not valid JSON: Number too big to be stored in double."}},
      {R"({"data":{"gstin":"07A","rtnprd":"102026"}} {})",
       {"2b.json:1: column 44: not valid JSON: The document root must not be followed by other "
        "values."}},
      {std::string_view("{\"data\":{\"gstin\":\"07A\",\"rtnprd\":\"102026\"}}\0x", 44),
       {"2b.json:1: column 43: not valid JSON: The document root must not be followed by other "
        "values."}},
      {"[]", {"2b.json: not a GSTR-2B download: the file holds an array, not an object"}},
      {"\"2b\"", {"2b.json: not a GSTR-2B download: the file holds a string, not an object"}},
      {R"({"chksum":"00"})", {"2b.json: not a GSTR-2B download: 'data' is missing"}},
      {R"({"data":[]})", {"2b.json: data: expected an object, found an array"}},
      {R"({"data":{"docdata":{}}})",
       {"2b.json: data: 'gstin' is missing", "2b.json: data: 'rtnprd' is missing"}},
      {R"({"data":{"gstin":"","rtnprd":"132026","docdata":[]}})",
       {"2b.json: data: 'gstin' is blank",
        "2b.json: rtnprd: '132026' is not a return period (MMYYYY)",
        "2b.json: docdata: expected an object, found an array"}},
      {R"({"data":{"gstin":"07A","rtnprd":"102026","itcsumm":{"itcavl":{"nonrevsup":{"b2b":
            {"igst":"x","cgst":false}}}}}})",
       {"2b.json: itcsumm.itcavl.nonrevsup.b2b.igst: 'x' is not an amount",
        "2b.json: itcsumm.itcavl.nonrevsup.b2b.cgst: expected a number, found true or false"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Read r = read(c.text);
    EXPECT_FALSE(r.statement);
    EXPECT_EQ(r.problems, c.problems);
  }
}

TEST(ReadGstr2bTest, ReportsEveryIllFormedByteWithItsLineAndColumn) {
  const std::string text = download(
      "\"b2b\":[{\"ctin\":\"07A\",\"trdnm\":\"M\xC3\xBCller "
      "\xFF\",\n\"inv\":[{\"inum\":\"\xC0\xAF\","
      "\"dt\":\"01-10-2026\"}]}]");
  const Read r = read(text);
  EXPECT_EQ(r.problems,
            (std::vector<std::string>{
                "2b.json:1: column 117: ill-formed UTF-8 '\\xFF' (save the file as UTF-8)",
                "2b.json:2: column 17: ill-formed UTF-8 '\\xC0' (save the file as UTF-8)",
                "2b.json:2: column 18: ill-formed UTF-8 '\\xAF' (save the file as UTF-8)"}));
}

// A read takes a download in well-formed UTF-8 without RapidJSON's own check of every string,
// and reads anything else again with it: the outcome must be the checked read's, whatever the
// bytes inside and outside strings.
TEST(ReadGstr2bTest, ReadsAsTheCheckedReadDoesWhateverTheBytes) {
  const auto invoice = [](std::string_view number, std::string_view extra = "") {
    return download(
        fmt::format("\"b2b\":[{{\"ctin\":\"07A\",\"trdnm\":\"Caf\xC3\xA9 \xE2\x82\xB9\",\"inv\":"
                    "[{{\"inum\":\"{}\",\"dt\":\"01-10-2026\"{},\"txval\":1}}]}}]",
                    number, extra));
  };
  const std::string long_text(40, 'x');
  std::vector<std::string> texts = {
      invoice("A-1"),
      invoice("\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"),  // the last code point there is
      invoice(long_text + "\xC3\xA9" + long_text),
      invoice(long_text + "\xFF" + long_text),           // ill-formed past 16 bytes
      invoice("\xC0\xAF"),                               // an overlong form
      invoice("\xED\xA0\x80"),                           // a surrogate
      invoice("\xF4\x90\x80\x80"),                       // past U+10FFFF
      invoice("\xE2\x82"),                               // cut short by the quote
      invoice("A\xFF\\q"),                               // and then a bad escape
      invoice("A\xFF\x01"),                              // and then a control character
      invoice("A", ",\"rsn\":\"\xFF\""),                 // in a value passed over
      invoice("A", ",\"r\xFFsn\":1"),                    // in a key
      invoice("A", ",\"igst\":\"x\"") + "\xFF",          // outside any string
      invoice("A", ",\"igst\":\"x\",\"rsn\":\"\xFF\""),  // after another problem
  };
  // Near the end of the text, where strings are copied a byte at a time.
  for (const std::string_view last : {"\xC3\xA9", "\xFF"}) {
    texts.push_back(invoice("A"));
    texts.back().insert(texts.back().size() - 1, fmt::format(",\"z\":\"{}\"", last));
  }
  // Strings, which the quick parse hands over in place unless they hold an escape or a control
  // character: escapes in numbers, keys and values passed over, at the start, in the middle and
  // past the first sixteen bytes; plain numbers of 15 to 17 bytes, around one such block; a
  // string cut short by the end of the text.
  for (const std::string& number :
       {std::string(R"(A\"1)"), std::string(R"(\u0041-\/1)"), std::string(R"(A\\)"),
        long_text + R"(\"Q)", long_text + R"(\u00e9)", std::string(R"(A\tB)"),
        std::string(R"(A\x)"), std::string(R"(A\u00)"), std::string(R"(A\uD800)"),
        std::string("A\tB"), std::string(15, 'N'), std::string(16, 'N'), std::string(17, 'N')}) {
    texts.push_back(invoice(number));
    texts.push_back(invoice("A", ",\"rsn\":\"" + number + "\""));
  }
  // The quick parse looks at a string's bytes eight at a time and then at its last eight: a
  // byte that is not ASCII at every place of strings of every length around those words.
  for (std::size_t size = 1; size <= 17; ++size) {
    for (std::size_t at = 0; at < size; ++at) {
      for (const std::string_view odd : {"\xFF", "\xC3\xA9"}) {
        std::string number(size, 'N');
        number.replace(at, 1, odd);
        texts.push_back(invoice(number));
      }
    }
  }
  texts.push_back(invoice("A", R"(,"txv\u0061l":5)"));  // an escape in a key it knows
  texts.push_back(invoice("A").substr(0, 60));          // ends inside a string
  // Ends inside a UTF-8 sequence, whose leading byte announces bytes past the end.
  for (const std::string_view lead : {"\xC3", "\xEC", "\xF0", "\xE2\x82", "\xF0\x9F\x98"}) {
    texts.push_back(invoice("A").substr(0, 60) + std::string(lead));
  }
  // Numbers: the plain ones the quick parse reads itself, those it leaves to the checked parse
  // (a three-digit exponent, more than 32 characters, too large for RapidJSON), and malformed
  // ones, in an amount, in a value passed over, and as the whole text.
  const std::string digits33(33, '7');
  const std::string digits400(400, '9');
  for (const std::string& number : {std::string("18"),      std::string("-0"),
                                    std::string("0.25"),    std::string("-1234567.89"),
                                    std::string("1e2"),     std::string("1E+2"),
                                    std::string("-2.5e-1"), digits33,
                                    digits33 + ".5",        digits400,
                                    std::string("-"),       std::string("1."),
                                    std::string("01"),      std::string("1.5.3"),
                                    std::string("--1"),     std::string("+1"),
                                    std::string(".5"),      std::string("1e"),
                                    std::string("-x"),      std::string("0x1F")}) {
    texts.push_back(invoice("A", ",\"igst\":" + number));
    texts.push_back(invoice("A", ",\"diffprcnt\":" + number));
    texts.push_back(number);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const Read quick = read(text);
    Problems problems;
    Read checked;
    checked.statement = detail::read_gstr2b_checked(text, "2b.json", problems);
    for (const Problem& p : problems.kept()) checked.problems.push_back(to_string(p));
    EXPECT_EQ(quick.problems, checked.problems);
    ASSERT_EQ(quick.statement.has_value(), checked.statement.has_value());
    if (quick.statement) {
      EXPECT_EQ(quick.statement->entries, checked.statement->entries);
    }
  }
  EXPECT_TRUE(read(texts[0]).statement);
  EXPECT_EQ(read(texts[1]).statement->entries.at(0).invoice_number,
            "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
  EXPECT_FALSE(read(texts[3]).statement);
  const auto number_of = [](const std::string& text) {
    return read(text).statement.value().entries.at(0).invoice_number;
  };
  EXPECT_EQ(number_of(invoice(R"(A\"1)")), "A\"1");
  EXPECT_EQ(number_of(invoice(long_text + R"(\u00e9)")), long_text + "\xC3\xA9");
  EXPECT_EQ(number_of(invoice(std::string(17, 'N'))), std::string(17, 'N'));
}

TEST(ReadGstr2bTest, GoesOnAfterAProblemAndKeepsEarlierOnesBeforeASyntaxError) {
  const Read r =
      read(download(R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"x"},{"inum":"2",)"));
  EXPECT_EQ(r.problems,
            (std::vector<std::string>{
                "2b.json: docdata.b2b[0].inv[0].dt: 'x' is not a date",
                "2b.json:1: column 141: not valid JSON: Missing a name for object member."}));
}

// The generator's itcsumm, and the places the portal puts notes, ISD and imports.
constexpr std::string_view kSummary = R"({
  "itcavl":{"nonrevsup":{"igst":9999,"b2b":{"txval":1100,"igst":198,"cgst":0,"sgst":0,"cess":0},
                         "cdnr":{"txval":50,"igst":9}},
            "othersup":{"cdnr":{"txval":-100,"igst":-18}},
            "imports":{"impg":{"txval":300,"igst":54},"impga":{"txval":200,"igst":36}}},
  "itcunavl":{"nonrevsup":{"b2b":{"txval":100,"igst":18}}}})";

constexpr std::string_view kDocuments = R"(
  "b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":1000,"igst":180},
                              {"inum":"2","dt":"01-10-2026","txval":100,"igst":18,"itcavl":"N"},
                              {"inum":"3","dt":"01-10-2026","items":[{"txval":100,"igst":18}]}]}],
  "cdnr":[{"ctin":"07A","nt":[{"ntnum":"C","typ":"C","dt":"01-10-2026","txval":100,"igst":18},
                              {"ntnum":"D","typ":"D","dt":"01-10-2026","txval":50,"igst":9}]}],
  "impg":[{"boenum":"1","boedt":"01-10-2026","txval":300,"igst":54},
          {"boenum":"2","boedt":"01-10-2026","isamd":"Y","txval":200,"igst":36}])";

TEST(CheckDeclaredTotalsTest, AcceptsTotalsWhereverTheSummaryPutsThem) {
  const Read r = read(download(kDocuments, kSummary));
  ASSERT_TRUE(r.statement) << r.problems.front();
  EXPECT_TRUE(r.statement->has_summary);
  const auto& b2b = r.statement->declared[static_cast<std::size_t>(Gstr2bSection::B2b)];
  EXPECT_EQ(b2b.paise[static_cast<std::size_t>(Gstr2bHead::Igst)], 21600);
  EXPECT_EQ(b2b.paise[static_cast<std::size_t>(Gstr2bHead::Cgst)], 0);
  const auto& isd = r.statement->declared[static_cast<std::size_t>(Gstr2bSection::Isd)];
  EXPECT_FALSE(isd.paise[static_cast<std::size_t>(Gstr2bHead::Igst)]);
  EXPECT_EQ(check_declared_totals(std::span(&*r.statement, 1)), std::vector<std::string>{});
}

// The ITC of documents rejected in IMS has its own summary, which the documents of docdata
// do not make: it is no figure of theirs.
TEST(CheckDeclaredTotalsTest, KeepsTheSummaryOfRejectedDocumentsApart) {
  const Read r = read(download(
      R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":1000,"igst":180}]}])",
      R"({"itcavl":{"nonrevsup":{"b2b":{"txval":1000,"igst":180}}},
          "itcRejected":{"nonrevsup":{"b2b":{"txval":500,"igst":90},"cdnr":[{"igst":9}]},
                         "b2b":{"igst":1}}})"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  const auto& b2b = r.statement->declared[static_cast<std::size_t>(Gstr2bSection::B2b)];
  EXPECT_EQ(b2b.paise[static_cast<std::size_t>(Gstr2bHead::Igst)], 18000);
  EXPECT_EQ(check_declared_totals(std::span(&*r.statement, 1)), std::vector<std::string>{});
}

// Each set of documents against its own summary: the month's against what ITC is available
// or not, the rejected ones against the rejected ITC, those to reverse against theirs.
TEST(CheckDeclaredTotalsTest, HoldsEachSetOfDocumentsToItsOwnSummary) {
  const std::string documents = R"({"data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026",
      "itcsumm":{"itcavl":{"nonrevsup":{"b2b":{"igst":18}}},"itcunavl":{"nonrevsup":
                 {"b2b":{"igst":5}}},"itcRejected":{"nonrevsup":{"b2b":{"igst":{rejected}},
                 "cdnr":{"igst":1.8}}},"itcrev":{"b2b":{"igst":{reversed}}}},
      "docRejdata":{"b2b":[{"ctin":"07B","inv":[{"inum":"R-1","dt":"02-10-2026","igst":9}]}],
                    "cdnr":[{"ctin":"07B","nt":[{"ntnum":"N","typ":"C","dt":"02-10-2026",
                             "igst":1.8}]}]},
      "docdata":{"b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","igst":18},
                                             {"inum":"2","dt":"01-10-2026","itcavl":"N",
                                              "igst":5}]}],
                 "itcrev":{"b2b":[{"ctin":"07C","inv":[{"inum":"V-1","dt":"03-10-2026",
                                                        "igst":1.8}]}]}}}})";
  struct Case {
    const char* rejected;
    const char* reversed;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"9", "1.8", {}},
      {"90",
       "1.8",
       {"2b.json: the file's summary of rejected ITC (itcsumm.itcRejected) gives b2b igst 90.00 "
        "but its rejected documents (docRejdata) add up to 9.00"}},
      {"9",
       "18",
       {"2b.json: the file's summary of ITC to reverse (itcsumm.itcrev) gives b2b igst 18.00 but "
        "its documents to reverse (docdata.itcrev) add up to 1.80"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rejected);
    std::string text = documents;
    text.replace(text.find("{rejected}"), 10, c.rejected);
    text.replace(text.find("{reversed}"), 10, c.reversed);
    const Read r = read(text);
    ASSERT_TRUE(r.statement) << r.problems.front();
    EXPECT_EQ(check_declared_totals(std::span(&*r.statement, 1)), c.warnings);
  }
}

TEST(CheckDeclaredTotalsTest, WarnsOfEachFigureTheDocumentsDoNotMake) {
  // The summary of the whole month, but a document short: one file of two is missing.
  const Read r =
      read(download(R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026","txval":1000,
                                              "igst":180.4}]}])",
                    R"({"itcavl":{"nonrevsup":{"b2b":{"txval":1000,"igst":180,"cess":0}}},
                   "itcunavl":{"nonrevsup":{"b2b":{"txval":500}}}})"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  EXPECT_EQ(check_declared_totals(std::span(&*r.statement, 1)),
            (std::vector<std::string>{"2b.json: the file's summary (itcsumm) gives b2b txval "
                                      "1500.00 but its documents add up to 1000.00",
                                      "2b.json: the file's summary (itcsumm) gives b2b igst "
                                      "180.00 but its documents add up to 180.40"}));
  const Read without =
      read(download(R"("b2b":[{"ctin":"07A","inv":[{"inum":"1","dt":"01-10-2026"}]}])"));
  ASSERT_TRUE(without.statement);
  EXPECT_FALSE(without.statement->has_summary);
  EXPECT_TRUE(check_declared_totals(std::span(&*without.statement, 1)).empty());
}

TEST(CheckDeclaredTotalsTest, ASummaryMayDescribeItsFileOrTheWholeReturn) {
  const std::string summary = R"({"itcavl":{"nonrevsup":{"b2b":{"txval":300}}}})";
  const auto part = [&](std::string_view file, std::string_view number, std::string_view txval,
                        bool with_summary) {
    const std::string docs = R"("b2b":[{"ctin":"07A","inv":[{"inum":")" + std::string(number) +
                             R"(","dt":"01-10-2026","txval":)" + std::string(txval) + "}]}]";
    Problems problems;
    auto statement = read_gstr2b(download(docs, with_summary ? summary : ""), file, problems);
    EXPECT_TRUE(statement);
    return *statement;
  };
  // The whole return's summary in the first file only, or in each file.
  const std::vector<Gstr2bStatement> first_only = {part("a.json", "1", "100", true),
                                                   part("b.json", "2", "200", false)};
  EXPECT_TRUE(check_declared_totals(first_only).empty());
  const std::vector<Gstr2bStatement> each = {part("a.json", "1", "100", true),
                                             part("b.json", "2", "200", true)};
  EXPECT_TRUE(check_declared_totals(each).empty());
  // A third file that does not belong: the summary matches neither its file nor the run.
  const std::vector<Gstr2bStatement> extra = {part("a.json", "1", "100", true),
                                              part("b.json", "2", "200", false),
                                              part("c.json", "3", "50", false)};
  EXPECT_EQ(check_declared_totals(extra),
            std::vector<std::string>{"a.json: the file's summary (itcsumm) gives b2b txval 300.00 "
                                     "but its documents add up to 100.00 (all 3 files: 350.00)"});
}

TEST(CheckSameReturnTest, NamesBothFilesAndBothValues) {
  const auto statement = [](std::string file, std::string gstin, std::string period) {
    Gstr2bStatement s;
    s.file = std::move(file);
    s.gstin = std::move(gstin);
    s.period = std::move(period);
    return s;
  };
  Problems problems;
  const std::vector<Gstr2bStatement> same = {statement("a.json", "07AAAAA0000A1Z5", "102026"),
                                             statement("b.json", " 07aaaaa0000a1z5", "102026")};
  EXPECT_TRUE(check_same_return(same, problems));
  EXPECT_TRUE(check_same_return({}, problems));
  EXPECT_TRUE(problems.empty());

  const std::vector<Gstr2bStatement> mixed = {statement("a.json", "07AAAAA0000A1Z5", "102026"),
                                              statement("b.json", "07AAAAA0000A1Z5", "112026"),
                                              statement("c.json", "29BBBBB0000B1Z5", "102026")};
  EXPECT_FALSE(check_same_return(mixed, problems));
  std::vector<std::string> texts;
  for (const Problem& p : problems.kept()) texts.push_back(to_string(p));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "b.json: rtnprd '112026' differs from '102026' in a.json: the files of one "
                       "run must be one return",
                       "c.json: gstin '29BBBBB0000B1Z5' differs from '07AAAAA0000A1Z5' in a.json: "
                       "the files of one run must be one return"}));
}

TEST(ReadGstr2bTest, KeepsPlaceOfSupplyReverseChargeAndInvoiceValue) {
  const Read r = read(download(
      R"("b2b":[{"ctin":"27AAACX1234A1ZX","inv":[
           {"inum":"A","dt":"01-10-2026","val":1180.5,"pos":"29","rev":"Y","txval":1000},
           {"inum":"B","dt":"01-10-2026","val":"2,360.00","pos":27,"rchrg":"n","txval":2000},
           {"inum":"C","dt":"01-10-2026","txval":10}]}],
         "cdnr":[{"ctin":"27AAACX1234A1ZX","nt":[
           {"ntnum":"N1","typ":"C","dt":"02-10-2026","val":118,"pos":"07","rev":"N",
            "txval":100}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  ASSERT_EQ(r.statement->entries.size(), 4U);
  const auto& e = r.statement->entries;
  EXPECT_EQ(e[0].place_of_supply, "29");
  EXPECT_EQ(e[0].reverse_charge, true);
  EXPECT_EQ(e[0].invoice_value, 1180.5);
  EXPECT_EQ(e[1].place_of_supply, "27");
  EXPECT_EQ(e[1].reverse_charge, false);
  EXPECT_EQ(e[1].invoice_value, 2360.0);
  EXPECT_EQ(e[2].place_of_supply, "");
  EXPECT_EQ(e[2].reverse_charge, std::nullopt);
  EXPECT_EQ(e[2].invoice_value, std::nullopt);
  EXPECT_EQ(e[3].place_of_supply, "07");
  EXPECT_EQ(e[3].reverse_charge, false);
  EXPECT_EQ(e[3].invoice_value, 118.0);
}

TEST(ReadGstr2bTest, LeavesOutWhatItCannotReadOfTheComparedFields) {
  // These keys were passed over before they were read: a value of another shape is left out
  // as it was then, not a problem.
  const Read r = read(download(
      R"("b2b":[{"ctin":"27AAACX1234A1ZX","inv":[
           {"inum":"A","dt":"01-10-2026","val":"about 1180","pos":{"code":"29"},"rev":"maybe",
            "txval":1000},
           {"inum":"B","dt":"01-10-2026","val":[1],"pos":null,"rev":true,"txval":1}]}])"));
  ASSERT_TRUE(r.statement) << r.problems.front();
  ASSERT_EQ(r.statement->entries.size(), 2U);
  for (const auto& entry : r.statement->entries) {
    EXPECT_EQ(entry.place_of_supply, "");
    EXPECT_EQ(entry.reverse_charge, std::nullopt);
    EXPECT_EQ(entry.invoice_value, std::nullopt);
  }
}

}  // namespace
}  // namespace taxmirlon::formats
