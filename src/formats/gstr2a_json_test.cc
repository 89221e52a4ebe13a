#include "formats/gstr2a_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace taxmirlon::formats {
namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using rec::DocumentType;
using rec::FilingStatus;
using rec::SupplierReturnStatus;

struct Read {
  std::optional<Gstr2bStatement> statement;
  std::vector<std::string> problems;  // each as written to the user
};

Read read(std::string_view text, std::string_view file = "2a.json") {
  Problems problems;
  Read result;
  result.statement = read_gstr2a(text, file, problems);
  for (const Problem& p : problems.kept()) result.problems.push_back(to_string(p));
  EXPECT_EQ(result.statement.has_value(), result.problems.empty())
      << "a statement comes back exactly when there is no problem";
  return result;
}

// A download of the recipient 07AAAAA0000A1Z5 for October 2026 with the given sections.
std::string download(std::string_view sections) {
  return R"({"gstin":"07AAAAA0000A1Z5","fp":"102026",)" + std::string(sections) + "}";
}

// One b2b supplier with one invoice whose members are `invoice`.
std::string b2b_invoice(std::string_view invoice) {
  return download(R"("b2b":[{"ctin":"27BBBBB1111B1Z2","cfs":"Y","inv":[{)" + std::string(invoice) +
                  "}]}]");
}

constexpr std::string_view kItems =
    R"("itms":[{"num":1,"itm_det":{"rt":18,"txval":1000,"iamt":180,"camt":0,"samt":0,"csamt":0}}])";

struct Expected {
  Gstr2bSection section;
  DocumentType type;
  std::string_view gstin;
  std::string_view number;
  std::string_view original;
  std::string_view date;
  double taxable, igst, cgst, sgst, cess;
  bool itc_available;
  SupplierReturnStatus filing;
};

void expect_entry(const Gstr2bEntry& e, const Expected& x) {
  SCOPED_TRACE(std::string(x.number));
  EXPECT_EQ(e.section, x.section);
  EXPECT_EQ(e.document_type, x.type);
  EXPECT_EQ(e.supplier_gstin, x.gstin);
  EXPECT_EQ(e.invoice_number, x.number);
  EXPECT_EQ(e.original_number, x.original);
  EXPECT_EQ(e.invoice_date, x.date);
  EXPECT_DOUBLE_EQ(e.taxable_value, x.taxable);
  EXPECT_DOUBLE_EQ(e.igst, x.igst);
  EXPECT_DOUBLE_EQ(e.cgst, x.cgst);
  EXPECT_DOUBLE_EQ(e.sgst, x.sgst);
  EXPECT_DOUBLE_EQ(e.cess, x.cess);
  EXPECT_EQ(e.itc_available, x.itc_available);
  EXPECT_EQ(e.supplier_status, x.filing);
}

TEST(ReadGstr2aTest, ReadsEverySectionIntoTheStatementOfAGstr2b) {
  const std::string text = download(R"(
    "b2b":[{"ctin":"27BBBBB1111B1Z2","cfs":"Y","cfs3b":"N","flprdr1":"Oct-26",
            "fldtr1":"11-11-2026","dtcancel":"",
            "inv":[{"inum":"S-1","idt":"05-10-2026","val":2360,"pos":"27","rchrg":"N",
                    "inv_typ":"R","itms":[
                      {"num":1,"itm_det":{"rt":18,"txval":1000,"iamt":180,"camt":0,"samt":0,"csamt":0}},
                      {"num":2,"itm_det":{"rt":18,"txval":"1000.00","iamt":"180.00","csamt":"2.5"}}]}]}],
    "b2ba":[{"ctin":"29CCCCC2222C1Z3","cfs":"n","cfs3b":"y","dtcancel":"31-10-2026",
             "inv":[{"oinum":"A-0","oidt":"01-09-2026","inum":"A-1","idt":"02-10-2026",
                     "itms":[{"num":1,"itm_det":{"txval":500,"camt":45,"samt":45}}]}]}],
    "cdn":[{"ctin":"27BBBBB1111B1Z2","nt":[
             {"ntty":"C","nt_num":"CN-1","nt_dt":"2026-10-20","val":118,
              "itms":[{"num":1,"itm_det":{"txval":100,"iamt":18}}]},
             {"ntty":"d","nt_num":"DN-1","nt_dt":"21-10-2026","itms":[]}]}],
    "cdna":[{"ctin":"27BBBBB1111B1Z2","nt":[{"ntty":"C","ont_num":"CN-0","ont_dt":"01-09-2026",
             "nt_num":"CN-2","nt_dt":"22-10-2026","itms":[{"num":1,"itm_det":{"txval":10,"iamt":1.8}}]}]}],
    "isd":[{"ctin":"07DDDDD3333D1Z4","doclist":[
             {"isd_docty":"ISD","docnum":"I-1","docdt":"03-10-2026","itc_elg":"N","iamt":90,"camt":0,"samt":0,"cess":0},
             {"isd_docty":"ISDCN","docnum":"I-2","docdt":"04-10-2026","iamt":9}]}],
    "impg":[{"refdt":"06-10-2026","portcd":"INNSA1","benum":1234567,"bedt":"06-10-2026",
             "txval":10000,"iamt":1800,"csamt":0}],
    "impgsez":[{"sgstin":"24EEEEE4444E1Z5","tdname":"Zone Works","boe":[
             {"portcd":"INMUN1","benum":"7654321","bedt":"07-10-2026","txval":200,"iamt":36}]}],
    "tds":[{"gstin_deductor":"x"}])");
  const Read r = read(text);
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  const Gstr2bStatement& s = *r.statement;
  EXPECT_EQ(s.kind, StatementKind::Gstr2a);
  EXPECT_EQ(s.gstin, "07AAAAA0000A1Z5");
  EXPECT_EQ(s.period, "102026");
  EXPECT_FALSE(s.has_summary);
  EXPECT_TRUE(s.warnings.empty());
  const SupplierReturnStatus b{FilingStatus::Filed, FilingStatus::NotFiled, 20261111, 0};
  const SupplierReturnStatus c{FilingStatus::NotFiled, FilingStatus::Filed, 0, 20261031};
  const SupplierReturnStatus unknown{};
  using S = Gstr2bSection;
  const std::vector<Expected> expected = {
      {S::B2b, DocumentType::Invoice, "27BBBBB1111B1Z2", "S-1", "", "2026-10-05", 2000, 360, 0, 0,
       2.5, true, b},
      {S::B2ba, DocumentType::Invoice, "29CCCCC2222C1Z3", "A-1", "A-0", "2026-10-02", 500, 0, 45,
       45, 0, true, c},
      {S::Cdnr, DocumentType::CreditNote, "27BBBBB1111B1Z2", "CN-1", "", "2026-10-20", 100, 18, 0,
       0, 0, true, unknown},
      {S::Cdnr, DocumentType::DebitNote, "27BBBBB1111B1Z2", "DN-1", "", "2026-10-21", 0, 0, 0, 0, 0,
       true, unknown},
      {S::Cdnra, DocumentType::CreditNote, "27BBBBB1111B1Z2", "CN-2", "CN-0", "2026-10-22", 10, 1.8,
       0, 0, 0, true, unknown},
      {S::Isd, DocumentType::Invoice, "07DDDDD3333D1Z4", "I-1", "", "2026-10-03", 0, 90, 0, 0, 0,
       false, unknown},
      {S::Isd, DocumentType::CreditNote, "07DDDDD3333D1Z4", "I-2", "", "2026-10-04", 0, 9, 0, 0, 0,
       true, unknown},
      {S::Impg, DocumentType::Invoice, "", "1234567", "", "2026-10-06", 10000, 1800, 0, 0, 0, true,
       unknown},
      {S::Impgsez, DocumentType::Invoice, "24EEEEE4444E1Z5", "7654321", "", "2026-10-07", 200, 36,
       0, 0, 0, true, unknown},
  };
  ASSERT_EQ(s.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) expect_entry(s.entries[i], expected[i]);
  const Gstr2bEntry& first = s.entries.front();
  EXPECT_EQ(first.place_of_supply, "27");
  EXPECT_EQ(first.reverse_charge, false);
  EXPECT_EQ(first.invoice_value, 2360.0);
  EXPECT_EQ(s.entries.back().supplier_name, "Zone Works");
  // The GSTR-1 filing day as the supplier audit takes it from a GSTR-2B (supfildt); "Oct-26" is
  // no period it knows.
  EXPECT_EQ(pos_invoicing_engine::returns::iso_date_of_day(first.supplier_filed_day), "2026-11-11");
  EXPECT_EQ(first.supplier_filed_period, 0);
  EXPECT_EQ(s.read[static_cast<std::size_t>(S::Cdnr)].documents, 2U);
  EXPECT_EQ(s.read[static_cast<std::size_t>(S::B2b)].paise[1], 36000);
}

TEST(ReadGstr2aTest, ReadsTheApiAnswerOfOneSectionWithoutRecipientOrPeriod) {
  const Read r =
      read(R"({"b2b":[{"ctin":"27BBBBB1111B1Z2","inv":[{"inum":"S-1","idt":"05-10-2026",)" +
           std::string(kItems) + "}]}]}");
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.statement->gstin, "");
  EXPECT_EQ(r.statement->period, "");
  ASSERT_EQ(r.statement->entries.size(), 1U);
  EXPECT_EQ(r.statement->entries[0].supplier_status, SupplierReturnStatus{});
}

TEST(ReadGstr2aTest, WarnsOfUnknownSectionsAndAmendmentsThatAmendNothing) {
  const Read r = read(download(R"("b2bx":[{}],"flags":{"a":[1]},"chksum":"ab",)"
                               R"("b2ba":[{"ctin":"27BBBBB1111B1Z2","inv":[{"inum":"A-1",)"
                               R"("idt":"02-10-2026","oinum":null,)" +
                               std::string(kItems) + "}]}]"));
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.statement->warnings,
            (std::vector<std::string>{
                "2a.json: b2bx: unknown section; its documents were not read",
                "2a.json: b2ba[0].inv[0]: 'oinum' is missing; kept as a document that amends "
                "nothing"}));
  EXPECT_EQ(r.statement->entries.size(), 1U);
}

TEST(ReadGstr2aTest, ReportsEveryBadValueWithItsPath) {
  struct Case {
    std::string_view name;
    std::string text;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"required keys",
       download(
           R"("b2b":[{"inv":[{"val":1}]}],"cdn":[{"ctin":"27BBBBB1111B1Z2","nt":[{"nt_num":"C","nt_dt":"01-10-2026","itms":[{}]}]}],)"
           R"("impg":[{"txval":1}])"),
       {"2a.json: b2b[0]: 'ctin' is missing", "2a.json: b2b[0].inv[0]: 'inum' is missing",
        "2a.json: b2b[0].inv[0]: 'idt' is missing", "2a.json: b2b[0].inv[0]: 'itms' is missing",
        "2a.json: cdn[0].nt[0].itms[0]: 'itm_det' is missing",
        "2a.json: cdn[0].nt[0]: 'ntty' is missing", "2a.json: impg[0]: 'benum' is missing",
        "2a.json: impg[0]: 'bedt' is missing"}},
      {"values",
       b2b_invoice(R"("inum":" ","idt":"31-02-2026","val":"1,2x","rchrg":"X","pos":27,)"
                   R"("itms":[{"num":"1","itm_det":{"txval":true,"iamt":"abc","rt":[]}}])"),
       {"2a.json: b2b[0].inv[0]: 'inum' is blank",
        "2a.json: b2b[0].inv[0].idt: '31-02-2026' is not a date",
        "2a.json: b2b[0].inv[0].val: '1,2x' is not an amount",
        "2a.json: b2b[0].inv[0].rchrg: 'X' is not a reverse charge flag (Y or N)",
        "2a.json: b2b[0].inv[0].pos: expected a string, found a number",
        "2a.json: b2b[0].inv[0].itms[0].num: expected a number, found a string",
        "2a.json: b2b[0].inv[0].itms[0].itm_det.txval: expected a number, found true or false",
        "2a.json: b2b[0].inv[0].itms[0].itm_det.iamt: 'abc' is not an amount",
        "2a.json: b2b[0].inv[0].itms[0].itm_det.rt: expected a number, found an array"}},
      {"supplier's filing status",
       download(R"("b2b":[{"ctin":"27BBBBB1111B1Z2","cfs":"maybe","cfs3b":1,"fldtr1":"soon",)"
                R"("dtcancel":"32-10-2026","flprdr1":{},"inv":{}}])"),
       {"2a.json: b2b[0].cfs: 'maybe' is not a filing status (Y or N)",
        "2a.json: b2b[0].cfs3b: expected a string, found a number",
        "2a.json: b2b[0].fldtr1: 'soon' is not a date",
        "2a.json: b2b[0].dtcancel: '32-10-2026' is not a date",
        "2a.json: b2b[0].flprdr1: expected a string, found an object",
        "2a.json: b2b[0].inv: expected an array, found an object"}},
      {"shapes",
       download(R"("b2b":{},"cdn":[1],"isd":[{"ctin":"07DDDDD3333D1Z4","doclist":["x"]}],)"
                R"("impg":[{"benum":1.5,"bedt":"06-10-2026"}],"b2ba":[{"ctin":"27BBBBB1111B1Z2",)"
                R"("inv":[{"inum":"A","idt":"01-10-2026","oinum":"Z","itms":[3]}]}])"),
       {"2a.json: b2b: expected an array, found an object",
        "2a.json: cdn[0]: expected an object, found a number",
        "2a.json: isd[0].doclist[0]: expected an object, found a string",
        "2a.json: impg[0].benum: expected a string, found a number",
        "2a.json: b2ba[0].inv[0].itms[0]: expected an object, found a number"}},
      {"flags and types of notes and ISD documents",
       download(
           R"("cdn":[{"ctin":"27BBBBB1111B1Z2","nt":[{"ntty":"X","nt_num":"C","nt_dt":"01-10-2026","itms":[]}]}],)"
           R"("isd":[{"ctin":"07DDDDD3333D1Z4","doclist":[{"isd_docty":"ISDX","docnum":"I",)"
           R"("docdt":"01-10-2026","itc_elg":"T"}]}])"),
       {"2a.json: cdn[0].nt[0].ntty: 'X' is not a note type (C or D)",
        "2a.json: isd[0].doclist[0].isd_docty: 'ISDX' is not an ISD document type (ISD or ISDCN)",
        "2a.json: isd[0].doclist[0].itc_elg: 'T' is not an ITC eligibility (Y or N)"}},
      {"keys given twice",
       R"({"gstin":"07AAAAA0000A1Z5","gstin":"x","fp":"132026","b2b":[],"b2b":[],)"
       R"("cdn":[{"ctin":"27BBBBB1111B1Z2","ctin":"y","nt":[{"ntty":"C","nt_num":"C","nt_num":"D",)"
       R"("nt_dt":"01-10-2026","itms":[{"itm_det":{"iamt":1,"iamt":2}}]}]}]})",
       {"2a.json: 'gstin' appears twice", "2a.json: fp: '132026' is not a return period (MMYYYY)",
        "2a.json: 'b2b' appears twice", "2a.json: cdn[0]: 'ctin' appears twice",
        "2a.json: cdn[0].nt[0]: 'nt_num' appears twice",
        "2a.json: cdn[0].nt[0].itms[0].itm_det: 'iamt' appears twice"}},
      {"numbers beyond a double",
       b2b_invoice(R"("inum":"S","idt":"01-10-2026","val":9999e306,"itms":[{"itm_det":{)"
                   R"("txval":-9999E+306,"iamt":0e70,"camt":1e-400}}])"),
       {"2a.json: b2b[0].inv[0].val: the number is too large an amount (paise are exact below "
        "17592186044416)",
        "2a.json: b2b[0].inv[0].itms[0].itm_det.txval: the number is too large an amount (paise "
        "are exact below 17592186044416)"}},
      {"amounts too large and keys that need quoting",
       download(R"("b2b":[{"ctin":"27BBBBB1111B1Z2","inv":[{"inum":"S","idt":"01-10-2026",)"
                R"("val":1e20,"itms":[{"itm_det":{"txval":"99999999999999999"}}]}]}],"a b":[])"),
       {"2a.json: b2b[0].inv[0].val: '1e+20' is too large an amount (paise are exact below "
        "17592186044416)",
        "2a.json: b2b[0].inv[0].itms[0].itm_det.txval: '99999999999999999' is too large an amount "
        "(paise are exact below 17592186044416)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.text).problems, c.problems);
  }
}

TEST(ReadGstr2aTest, ReportsWhatIsWrongWithTheFileAsAWhole) {
  struct Case {
    std::string_view name;
    std::string text;
    std::vector<std::string> problems;
  };
  const std::vector<Case> cases = {
      {"empty", " \n", {"2a.json: the file is empty"}},
      {"an array",
       "[1]",
       {"2a.json: not a GSTR-2A download: the file holds an array, not an object"}},
      {"a GSTR-2B",
       R"({"chksum":"x","data":{"gstin":"07AAAAA0000A1Z5","rtnprd":"102026","docdata":{}}})",
       {"2a.json: not a GSTR-2A download: it is a GSTR-2B (data.docdata); give it with --gstr2b"}},
      {"nothing of a GSTR-2A",
       R"({"chksum":"x","status":1})",
       {"2a.json: not a GSTR-2A download: it has neither 'gstin', 'fp' nor a section (b2b, b2ba, "
        "cdn, cdna, isd, isda, impg, impgsez)"}},
      {"cut short",
       "{\"b2b\":[\n{\"ctin\"",
       {"2a.json:2: column 8: not valid JSON: the file ends before the JSON does (cut short?)"}},
      {"a syntax error",
       "{\"b2b\":[]\n \"fp\":1}",
       {"2a.json:2: column 2: not valid JSON: Missing a comma or '}' after an object member."}},
      {"a NUL byte",
       std::string("{\"b2b\":[]}\0", 11),
       {"2a.json:1: column 11: not valid JSON: The document root must not be followed by other "
        "values."}},
      {"ill-formed UTF-8",
       "{\"b2b\":[],\n\"x\":\"\xC3\x28\",\"y\":\"\xFF\"}",
       {"2a.json:2: column 6: ill-formed UTF-8 '\\xC3' (save the file as UTF-8)",
        "2a.json:2: column 15: ill-formed UTF-8 '\\xFF' (save the file as UTF-8)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.text).problems, c.problems);
  }
}

// Only an amendment amends: the keys of the amended document elsewhere are of no use.
TEST(ReadGstr2aTest, PassesOverTheAmendedNumberOutsideAmendments) {
  const Read r = read(
      b2b_invoice(R"("inum":"S","idt":"01-10-2026","oinum":"R","oidt":1,)" + std::string(kItems)));
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.statement->entries.front().original_number, "");
}

// Numbers are read from their text to the nearest double, as the amounts of every file are.
TEST(ReadGstr2aTest, ReadsNumbersToTheNearestDouble) {
  const Read r = read(b2b_invoice(
      R"("inum":"S","idt":"01-10-2026","val":0.1e1,"itms":[{"itm_det":{"txval":1180.10,)"
      R"("iamt":0e70,"camt":2.675,"samt":1e-400,"csamt":-0}}])"));
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  const Gstr2bEntry& e = r.statement->entries.front();
  EXPECT_EQ(e.invoice_value, 1.0);
  EXPECT_EQ(e.taxable_value, 1180.10);
  EXPECT_EQ(e.igst, 0.0);
  EXPECT_EQ(e.cgst, 2.675);
  EXPECT_EQ(e.sgst, 0.0);
}

TEST(ReadGstr2aTest, TakesDeepNestingInKeysItHasNoUseForAndAByteOrderMark) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const Read r = read("\xEF\xBB\xBF" + download(R"("b2b":[],"extra":)" + deep));
  ASSERT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_EQ(r.statement->warnings.size(), 1U);
}

}  // namespace
}  // namespace taxmirlon::formats
