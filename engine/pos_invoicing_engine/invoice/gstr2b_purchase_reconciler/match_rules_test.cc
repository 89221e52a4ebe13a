// The rules of MatchRules, pair by pair: one row per rule and per combination that matters,
// each a booking and a statement line that start out equal and are then changed.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/field_rules.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

constexpr const char* kGstin = "27AAACX1234A1ZX";

Gstr2bEntry base_line() {
  Gstr2bEntry g;
  g.supplier_gstin = kGstin;
  g.invoice_number = "INV-7";
  g.invoice_date = "2026-10-05";
  g.taxable_value = 1000.0;
  g.igst = 180.0;
  g.place_of_supply = "27";
  g.reverse_charge = false;
  g.invoice_value = 1180.0;
  return g;
}

PurchaseRegisterEntry base_entry() {
  PurchaseRegisterEntry p;
  p.supplier_gstin = kGstin;
  p.invoice_number = "INV-7";
  p.invoice_date = "2026-10-05";
  p.voucher_number = "V-1";
  p.taxable_value = 1000.0;
  p.igst = 180.0;
  p.place_of_supply = "27";
  p.reverse_charge = false;
  return p;
}

struct Options {
  MatchRules rules = full_match_rules();
  Money tolerance = 0.0;
  bool loose = false;
  bool by_year = true;
};

Options basic() { return Options{.rules = MatchRules{}, .by_year = false}; }
Options with(std::function<void(Options&)> change) {
  Options o;
  change(o);
  return o;
}

// What a result says, in the forms a report prints.
struct Said {
  std::string status;
  std::string differences;
  std::string notes;
  std::string suggested;
  friend bool operator==(const Said&, const Said&) = default;
};

void PrintTo(const Said& s, std::ostream* os) {
  *os << "{" << s.status << " | " << s.differences << " | " << s.notes << " | " << s.suggested
      << "}";
}

struct Case {
  const char* name;
  std::function<void(Gstr2bEntry&, PurchaseRegisterEntry&)> change;
  Options options;
  std::vector<Said> expected;  // the results in order
};

std::vector<Said> run(const std::vector<Gstr2bEntry>& lines,
                      const std::vector<PurchaseRegisterEntry>& books, const Options& o) {
  const IndexedGstr2b index(lines, o.by_year);
  ReconcileOptions options;
  options.tolerance = o.tolerance;
  options.numbers = o.loose ? NumberMatching::Loose : NumberMatching::Exact;
  options.rules = o.rules;
  const ReconciliationSummary summary = reconcile_2b(index, books, options);
  std::vector<Said> said;
  for (const ReconciliationResult& r : summary.results) {
    said.push_back(Said{debug_text_of(r.match_status), difference_list(r.differences, ","), r.notes,
                        r.suggested_match});
  }
  return said;
}

const std::string kExact = "ExactMatch";
const std::string kZero = "ValueMismatch { diff_taxable: 0, diff_tax: 0 }";
const std::string kMissing2b = "MissingInGstr2b";
const std::string kMissingBooks = "MissingInPurchaseBooks";

const auto kNoChange = [](Gstr2bEntry&, PurchaseRegisterEntry&) {};
const auto kSplit = [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
  p.igst = 400.0;
  g.igst = 0.0;
  g.cgst = 200.0;
  g.sgst = 200.0;
  g.invoice_value = 1400.0;
};
const auto kOtherBranch = [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
  g.supplier_gstin = "29AAACX1234A1ZY";
};

const Case kCases[] = {
    {"equal pair", kNoChange, Options{}, {{kExact, "", "", ""}}},
    {"equal pair, basic rules", kNoChange, basic(), {{kExact, "", "", ""}}},
    {"heads split differently: a mismatch",
     kSplit,
     Options{},
     {{kZero, "igst,cgst,sgst",
       "tax heads differ: books IGST 400.00, GSTR-2B CGST 200.00 + SGST 200.00", ""}}},
    {"heads split differently, basic rules: totals agree", kSplit, basic(), {{kExact, "", "", ""}}},
    {"heads split differently, totals compared: named, not a mismatch",
     kSplit,
     with([](Options& o) { o.rules.tax_heads = false; }),
     {{kExact, "igst,cgst,sgst", "", ""}}},
    {"heads and total differ: the total says it",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       kSplit(g, p);
       g.sgst = 210.0;
     },
     Options{},
     {{"ValueMismatch { diff_taxable: 0, diff_tax: 1000 }", "igst,cgst,sgst", "", ""}}},
    {"each head within the tolerance",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.igst = 179.60;
       g.cgst = 0.40;
     },
     with([](Options& o) { o.tolerance = 1.0; }),
     {{kExact, "", "", ""}}},
    {"a head beyond the tolerance",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.igst = 178.0;
       g.cgst = 2.0;
     },
     with([](Options& o) { o.tolerance = 1.0; }),
     {{kZero, "igst,cgst", "tax heads differ: books IGST 180.00, GSTR-2B IGST 178.00 + CGST 2.00",
       ""}}},
    {"date later in the statement",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.invoice_date = "2026-10-08"; },
     Options{},
     {{kExact, "date", "date +3 days", ""}}},
    {"date earlier in the statement",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.invoice_date = "2026-10-04"; },
     Options{},
     {{kExact, "date", "date -1 day", ""}}},
    {"no dates: no year in the key, nothing to compare",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       g.invoice_date = "";
       p.invoice_date = "";
     },
     Options{},
     {{kExact, "", "", ""}}},
    {"place of supply",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.place_of_supply = "29"; },
     Options{},
     {{kZero, "pos", "place of supply 27 booked, 29 reported", ""}}},
    {"place of supply, basic rules",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.place_of_supply = "29"; },
     basic(),
     {{kExact, "", "", ""}}},
    {"place of supply with and without its zero",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       g.place_of_supply = "07";
       p.place_of_supply = "7";
     },
     Options{},
     {{kExact, "", "", ""}}},
    {"place of supply not booked",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       g.place_of_supply = "29";
       p.place_of_supply.clear();
     },
     Options{},
     {{kExact, "", "", ""}}},
    {"reverse charge",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.reverse_charge = true; },
     Options{},
     {{kZero, "reverse_charge", "reverse charge Y reported, N booked", ""}}},
    {"reverse charge not booked",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       g.reverse_charge = true;
       p.reverse_charge.reset();
     },
     Options{},
     {{kExact, "", "", ""}}},
    {"invoice value",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.invoice_value = 1190.0; },
     Options{},
     {{kExact, "value", "invoice value 1190.00 reported, 1180.00 booked", ""}}},
    {"invoice value within the tolerance",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.invoice_value = 1180.75; },
     with([](Options& o) { o.tolerance = 1.0; }),
     {{kExact, "", "", ""}}},
    {"taxable value and date",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.taxable_value = 1001.0;
       g.invoice_date = "2026-10-06";
     },
     Options{},
     {{"ValueMismatch { diff_taxable: 100, diff_tax: 0 }", "taxable,date", "date +1 day", ""}}},
    {"place of supply and reverse charge at once",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.place_of_supply = "29";
       g.reverse_charge = true;
     },
     Options{},
     {{kZero, "pos,reverse_charge",
       "place of supply 27 booked, 29 reported; reverse charge Y reported, N booked", ""}}},
    {"same number in another financial year",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       p.invoice_date = "2026-03-31";
       g.invoice_date = "2026-04-01";
     },
     Options{},
     {{kMissing2b, "", "number in the statement under financial year 2026-27", "INV-7"},
      {kMissingBooks, "", "supplier has 1 other entry in the register", "INV-7"}}},
    {"same number in another financial year, without the year in the key",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       p.invoice_date = "2026-03-31";
       g.invoice_date = "2026-04-01";
     },
     with([](Options& o) { o.by_year = false; }),
     {{kExact, "date", "date +1 day", ""}}},
    {"loose numbers stay within one financial year",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       p.invoice_date = "2026-03-31";
       g.invoice_date = "2026-04-01";
       g.invoice_number = "INV/7";
     },
     with([](Options& o) { o.loose = true; }),
     {{kMissing2b, "", "supplier has 1 document in the statement, 1 with a number near this one",
       "INV/7"},
      {kMissingBooks, "", "supplier has 1 other entry in the register", "INV-7"}}},
    {"loose numbers name the number",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.invoice_number = "inv/7"; },
     with([](Options& o) { o.loose = true; }),
     {{kExact, "number", "", ""}}},
    {"another GSTIN of the PAN",
     kOtherBranch,
     Options{},
     {{kZero, "gstin", "booked under 27AAACX1234A1ZX; reported under 29AAACX1234A1ZY", ""}}},
    {"another GSTIN of the PAN, with other differences",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       kOtherBranch(g, p);
       g.invoice_date = "2026-10-07";
       g.taxable_value = 999.0;
     },
     Options{},
     {{"ValueMismatch { diff_taxable: -100, diff_tax: 0 }", "taxable,date,gstin",
       "booked under 27AAACX1234A1ZX; reported under 29AAACX1234A1ZY; date +2 days", ""}}},
    {"another GSTIN of the PAN, loose numbers",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       kOtherBranch(g, p);
       g.invoice_number = "inv 7";
     },
     with([](Options& o) { o.loose = true; }),
     {{kZero, "gstin,number", "booked under 27AAACX1234A1ZX; reported under 29AAACX1234A1ZY", ""}}},
    {"another GSTIN of the PAN, numbers differ",
     [](Gstr2bEntry& g, PurchaseRegisterEntry& p) {
       kOtherBranch(g, p);
       g.invoice_number = "INV-8";
     },
     Options{},
     {{kMissing2b, "", "supplier not in the statement", ""},
      {kMissingBooks, "", "supplier has no entries in the register", ""}}},
    {"another GSTIN of the PAN, pass off",
     kOtherBranch,
     with([](Options& o) { o.rules.pan_pass = false; }),
     {{kMissing2b, "", "supplier not in the statement", ""},
      {kMissingBooks, "", "supplier has no entries in the register", ""}}},
    {"another PAN",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.supplier_gstin = "29AAACY1234A1ZY"; },
     with([](Options& o) { o.rules.explain_missing = false; }),
     {{kMissing2b, "", "", ""}, {kMissingBooks, "", "", ""}}},
    {"a suggestion both ways",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.invoice_number = "KX-55";
       g.invoice_date = "2026-10-15";
     },
     with([](Options& o) { o.rules.explain_missing = false; }),
     {{kMissing2b, "", "", "KX-55"}, {kMissingBooks, "", "", "INV-7"}}},
    {"no suggestion beyond 10 days",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.invoice_number = "KX-55";
       g.invoice_date = "2026-10-16";
     },
     with([](Options& o) { o.rules.explain_missing = false; }),
     {{kMissing2b, "", "", ""}, {kMissingBooks, "", "", ""}}},
    {"a suggestion within the tolerance",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.invoice_number = "KX-55";
       g.taxable_value = 1000.90;
       g.igst = 179.10;
     },
     with([](Options& o) {
       o.tolerance = 1.0;
       o.rules.explain_missing = false;
     }),
     {{kMissing2b, "", "", "KX-55"}, {kMissingBooks, "", "", "INV-7"}}},
    {"no suggestion when the tax differs",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.invoice_number = "KX-55";
       g.igst = 90.0;
     },
     with([](Options& o) { o.rules.explain_missing = false; }),
     {{kMissing2b, "", "", ""}, {kMissingBooks, "", "", ""}}},
    {"missing, with the reasons",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) { g.invoice_number = "KX-55"; },
     with([](Options& o) { o.rules.suggestions = false; }),
     {{kMissing2b, "", "supplier has 1 document in the statement, none with a number near this one",
       ""},
      {kMissingBooks, "", "supplier has 1 other entry in the register", ""}}},
    {"missing, from a supplier whose GSTR-1 is not filed",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.invoice_number = "KX-55";
       g.supplier_status = {FilingStatus::NotFiled, FilingStatus::NotFiled, 0, 0};
     },
     with([](Options& o) { o.rules.suggestions = false; }),
     {{kMissing2b, "",
       "supplier has 1 document in the statement, none with a number near this one; GSTR-1 not "
       "filed",
       ""},
      {kMissingBooks, "", "supplier has 1 other entry in the register", ""}}},
    {"missing, from a supplier who filed its GSTR-1",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.invoice_number = "KX-55";
       g.supplier_status = {FilingStatus::Filed, FilingStatus::NotFiled, 20261111, 20261031};
     },
     with([](Options& o) { o.rules.suggestions = false; }),
     {{kMissing2b, "",
       "supplier has 1 document in the statement, none with a number near this one; GSTR-1 "
       "filed on 2026-11-11",
       ""},
      {kMissingBooks, "", "supplier has 1 other entry in the register", ""}}},
    {"a pair from a supplier whose GSTR-1 is not filed says nothing of it",
     [](Gstr2bEntry& g, PurchaseRegisterEntry&) {
       g.supplier_status = {FilingStatus::NotFiled, FilingStatus::Unknown, 0, 0};
     },
     Options{},
     {{kExact, "", "", ""}}},
};

class MatchRulesTest : public testing::TestWithParam<Case> {};

TEST_P(MatchRulesTest, SaysWhatDiffers) {
  const Case& c = GetParam();
  Gstr2bEntry g = base_line();
  PurchaseRegisterEntry p = base_entry();
  c.change(g, p);
  EXPECT_EQ(run({g}, {p}, c.options), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Pairs, MatchRulesTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char* c = param.param.name; *c != '\0'; ++c) {
                             name += std::isalnum(static_cast<unsigned char>(*c)) != 0 ? *c : '_';
                           }
                           return name;
                         });

TEST(MatchRules, ThePanPassPairsOnlyWhatIsUnique) {
  Gstr2bEntry g = base_line();
  g.supplier_gstin = "29AAACX1234A1ZY";
  Gstr2bEntry g2 = g;
  g2.supplier_gstin = "33AAACX1234A1ZQ";
  const Options o = with([](Options& x) { x.rules.explain_missing = false; });
  const auto said = run({g, g2}, {base_entry()}, o);
  ASSERT_EQ(said.size(), 3U);
  EXPECT_EQ(said[0].status, kMissing2b);
  EXPECT_EQ(said[1].status, kMissingBooks);
  EXPECT_EQ(said[2].status, kMissingBooks);
}

TEST(MatchRules, ASuggestionIsOnlyOfferedWhenUnique) {
  Gstr2bEntry g = base_line();
  g.invoice_number = "KX-55";
  Gstr2bEntry g2 = g;
  g2.invoice_number = "KX-56";
  const Options o = with([](Options& x) { x.rules.explain_missing = false; });
  // Two lines for one entry: no suggestion.
  for (const Said& s : run({g, g2}, {base_entry()}, o)) EXPECT_EQ(s.suggested, "");
  // Two entries for one line: none either.
  PurchaseRegisterEntry p2 = base_entry();
  p2.invoice_number = "INV-8";
  for (const Said& s : run({g}, {base_entry(), p2}, o)) EXPECT_EQ(s.suggested, "");
}

TEST(MatchRules, ItcOfAPanPairIsAtRisk) {
  Gstr2bEntry g = base_line();
  g.supplier_gstin = "29AAACX1234A1ZY";
  ReconcileOptions options;
  options.rules = full_match_rules();
  const ReconciliationSummary s =
      reconcile_2b(IndexedGstr2b(std::vector{g}), std::vector{base_entry()}, options);
  EXPECT_EQ(s.claimable_itc, 0.0);
  EXPECT_EQ(s.at_risk_itc, 180.0);
  EXPECT_EQ(s.pan_match_count, 1U);
  EXPECT_EQ(s.value_mismatch_count, 1U);
}

TEST(MatchRules, SuggestionsNeverMakeCreditClaimable) {
  Gstr2bEntry g = base_line();
  g.invoice_number = "KX-55";
  std::vector lines{g};
  ReconcileOptions options;
  options.rules = full_match_rules();
  const ReconciliationSummary s =
      reconcile_2b(IndexedGstr2b(lines), std::vector{base_entry()}, options);
  EXPECT_EQ(s.claimable_itc, 0.0);
  EXPECT_EQ(s.at_risk_itc, 180.0);
  EXPECT_EQ(s.suggestion_count, 2U);
}

TEST(MatchRules, DatesAndFinancialYears) {
  EXPECT_EQ(detail::day_number("1970-01-01"), 0);
  EXPECT_EQ(detail::day_number("2024-02-29"), 19782);
  EXPECT_EQ(detail::day_number("2025-02-29"), std::nullopt);
  EXPECT_EQ(detail::day_number("2025-13-01"), std::nullopt);
  EXPECT_EQ(detail::day_number("05-10-2026"), std::nullopt);
  EXPECT_EQ(detail::financial_year_text(detail::financial_year_tag("2026-03-31")), "2025-26");
  EXPECT_EQ(detail::financial_year_text(detail::financial_year_tag("2026-04-01")), "2026-27");
  EXPECT_EQ(detail::financial_year_text(detail::financial_year_tag("2099-12-01")), "2099-00");
  EXPECT_EQ(detail::financial_year_tag(""), 0U);
  EXPECT_EQ(detail::pan_of("27AAACX1234A1ZX"), "AAACX1234A");
  EXPECT_EQ(detail::pan_of("27AAACX1234A1Z"), "");
}

TEST(MatchRules, DifferencesInTheirFixedOrder) {
  EXPECT_EQ(difference_list(0xFFFF, ","),
            "taxable,igst,cgst,sgst,cess,date,pos,reverse_charge,value,gstin,number");
  EXPECT_EQ(difference_list(0, ","), "");
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
