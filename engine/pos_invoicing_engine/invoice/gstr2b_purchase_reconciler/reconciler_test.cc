#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

void PrintTo(const ReconciliationResult& r, std::ostream* os) {
  const auto money = [](const std::optional<Money>& m) {
    return m ? fmt::format("{}", *m) : std::string("-");
  };
  *os << fmt::format("{{{:?} {:?} {} 2b:{}/{} books:{}/{}}}", r.supplier_gstin, r.invoice_number,
                     r.match_status, money(r.gstr2b_taxable_value), money(r.gstr2b_tax),
                     money(r.books_taxable_value), money(r.books_tax));
}

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

Gstr2bEntry line(std::string gstin, std::string invoice, Money taxable, Money igst,
                 Money cgst = 0.0, Money sgst = 0.0) {
  return Gstr2bEntry{
      std::move(gstin), std::move(invoice), "2026-10-05", taxable, igst, cgst, sgst, true};
}

PurchaseRegisterEntry booked(std::string gstin, std::string invoice, Money taxable, Money igst,
                             Money cgst = 0.0, Money sgst = 0.0) {
  return PurchaseRegisterEntry{
      std::move(gstin), std::move(invoice), "2026-10-05", "V-PO-1", taxable, igst, cgst, sgst};
}

ReconciliationResult missing_in_gstr2b(const PurchaseRegisterEntry& p) {
  return {p.supplier_gstin, p.invoice_number, MissingInGstr2b{}, std::nullopt,
          p.taxable_value,  std::nullopt,     tax_total(p)};
}

ReconciliationResult missing_in_books(const Gstr2bEntry& g) {
  return {g.supplier_gstin, g.invoice_number, MissingInPurchaseBooks{},
          g.taxable_value,  std::nullopt,     tax_total(g),
          std::nullopt};
}

ReconciliationResult compared(const Gstr2bEntry& g, const PurchaseRegisterEntry& p,
                              MatchStatus status) {
  return {p.supplier_gstin, p.invoice_number, status,      g.taxable_value,
          p.taxable_value,  tax_total(g),     tax_total(p)};
}

// Every key in one probe chain, with one tag: each lookup passes every other key.
std::uint64_t colliding_hash(std::string_view) { return 0x5eed; }

// Runs the reconciler, and again with a hash under which all keys collide (the results
// must not change), and checks the invariants that every summary keeps.
ReconciliationSummary run(const std::vector<Gstr2bEntry>& gstr2b,
                          const std::vector<PurchaseRegisterEntry>& purchase_register) {
  ReconciliationSummary summary = reconcile_2b(gstr2b, purchase_register);
  for (const detail::KeyHash hash : {&detail::process_key_hash, &colliding_hash}) {
    const ReconciliationSummary other = reconcile_2b(IndexedGstr2bAccess::with_hash(gstr2b, hash),
                                                     purchase_register, ReconcileOptions{});
    EXPECT_EQ(other.results, summary.results);
  }
  EXPECT_EQ(summary.total_records, summary.results.size());
  EXPECT_EQ(summary.total_records, summary.exact_match_count + summary.value_mismatch_count +
                                       summary.missing_in_gstr2b_count +
                                       summary.missing_in_purchase_books_count);
  return summary;
}

TEST(Reconciler, BothListsEmpty) {
  const ReconciliationSummary summary = run({}, {});
  EXPECT_EQ(summary, ReconciliationSummary{});
  EXPECT_EQ(summary.claimable_itc, 0.0);
  EXPECT_EQ(summary.at_risk_itc, 0.0);
}

TEST(Reconciler, EmptyStatementPutsTheWholeRegisterAtRisk) {
  const std::vector<PurchaseRegisterEntry> books = {
      booked("29DDDDD3333D1Z6", "INV-999", 80000.00, 14400.00),
      booked("27BBBBB1111B1Z2", "INV-101", 200000.00, 0.0, 18000.00, 18000.00),
      booked("29DDDDD3333D1Z6", "INV-999", 10.00, 1.80),  // a duplicate: its own result
  };
  const ReconciliationSummary summary = run({}, books);
  EXPECT_EQ(summary.results, (std::vector{missing_in_gstr2b(books[0]), missing_in_gstr2b(books[1]),
                                          missing_in_gstr2b(books[2])}));
  EXPECT_EQ(summary.missing_in_gstr2b_count, 3u);
  EXPECT_EQ(summary.at_risk_itc, 14400.00 + 36000.00 + 1.80);
  EXPECT_EQ(summary.claimable_itc, 0.0);
}

TEST(Reconciler, EmptyRegisterReportsEachDistinctKeyOnceInStatementOrder) {
  const std::vector<Gstr2bEntry> statement = {
      line("07CCCCC2222C1Z4", "INV-808", 50000.00, 0.0, 4500.00, 4500.00),
      line("27BBBBB1111B1Z2", "INV-1", 100.00, 18.00),
      line("07ccccc2222c1z4", " inv-808 ", 50001.00, 9000.00),  // supersedes line 0
      line("27BBBBB1111B1Z2", "INV-2", 200.00, 36.00),
  };
  const ReconciliationSummary summary = run(statement, {});
  EXPECT_EQ(summary.results,
            (std::vector{missing_in_books(statement[1]), missing_in_books(statement[2]),
                         missing_in_books(statement[3])}));
  EXPECT_EQ(summary.missing_in_purchase_books_count, 3u);
  EXPECT_EQ(summary.claimable_itc, 0.0);
  EXPECT_EQ(summary.at_risk_itc, 0.0);
}

TEST(Reconciler, BuiltInReconcileData) {
  const std::vector<Gstr2bEntry> statement = {
      line("27BBBBB1111B1Z2", "INV-101", 200000.00, 36000.00),
      line("07CCCCC2222C1Z4", "INV-808", 50000.00, 0.00, 4500.00, 4500.00),
  };
  const std::vector<PurchaseRegisterEntry> books = {
      booked("27BBBBB1111B1Z2", "INV-101", 200000.00, 36000.00),
      booked("29DDDDD3333D1Z6", "INV-999", 80000.00, 14400.00),
  };
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary.total_records, 3u);
  EXPECT_EQ(summary.exact_match_count, 1u);
  EXPECT_EQ(summary.value_mismatch_count, 0u);
  EXPECT_EQ(summary.missing_in_gstr2b_count, 1u);
  EXPECT_EQ(summary.missing_in_purchase_books_count, 1u);
  EXPECT_EQ(summary.claimable_itc, 36000.00);
  EXPECT_EQ(summary.at_risk_itc, 14400.00);
  EXPECT_EQ(summary.results,
            (std::vector{compared(statement[0], books[0], ExactMatch{}),
                         missing_in_gstr2b(books[1]), missing_in_books(statement[1])}));
}

TEST(Reconciler, KeysMatchAcrossBlanksAndLetterCaseAndReportTheRegisterSpelling) {
  struct Case {
    const char* gstin_2b;
    const char* invoice_2b;
    const char* gstin_books;
    const char* invoice_books;
    bool match;
  } cases[] = {
      {"27BBBBB1111B1Z2", "INV-1", " 27bbbbb1111b1z2", "INV-1 ", true},
      {"27BBBBB1111B1Z2", "INV-1", "\t27BBBBB1111B1Z2\r\n", "inv-1\t", true},
      {"27BBBBB1111B1Z2", "INV-1", "27BBBBB1111B1Z2\u00a0", "\u3000INV-1\u2029", true},
      {" 27bbbbb1111b1z2\u0085", "\u00a0inv-1", "27BBBBB1111B1Z2", "INV-1", true},
      {"27BBBBB1111B1Z2", "INV 1", "27BBBBB1111B1Z2", " inv 1 ", true},  // inner blank kept
      {"27BBBBB1111B1Z2", "INV 1", "27BBBBB1111B1Z2", "INV1", false},
      {"27BBBBB1111B1Z2", "INV 1", "27BBBBB1111B1Z2", "INV\u00a01", false},
      {"27BBBBB1111B1Z2", "INV-1/GROSS", "27BBBBB1111B1Z2", "inv-1/groß", true},
      {"27BBBBB1111B1Z2", "INV-1/CAFÉ", "27BBBBB1111B1Z2", "inv-1/café", true},
      {"27BBBBB1111B1Z2", "INV-1", "27BBBBB1111B1Z2", "\u200bINV-1", false},
      {"27BBBBB1111B1Z2", "INV-1", "27BBBBB1111B1Z2", "INV-1\ufeff", false},
      {"27BBBBB1111B1Z2", "INV-1\xff", "27bbbbb1111b1z2", "inv-1\xff", true},
      // The GSTIN and the invoice number are separate parts of the key.
      {"27BBBBB1111B1Z2", "INV-1", "27BBBBB1111B1Z", "2INV-1", false},
      {"", "", " ", "\t", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{:?} {:?} / {:?} {:?}", c.gstin_2b, c.invoice_2b, c.gstin_books,
                             c.invoice_books));
    const std::vector<Gstr2bEntry> statement = {line(c.gstin_2b, c.invoice_2b, 100.00, 18.00)};
    const std::vector<PurchaseRegisterEntry> books = {
        booked(c.gstin_books, c.invoice_books, 100.00, 18.00)};
    const ReconciliationSummary summary = run(statement, books);
    if (c.match) {
      EXPECT_EQ(summary.results, std::vector{compared(statement[0], books[0], ExactMatch{})});
    } else {
      EXPECT_EQ(summary.results,
                (std::vector{missing_in_gstr2b(books[0]), missing_in_books(statement[0])}));
    }
  }
}

TEST(Reconciler, AmountsAreComparedInWholePaise) {
  struct Case {
    Money taxable_2b;
    Money tax_2b;
    Money taxable_books;
    Money tax_books;
    MatchStatus status;
  } cases[] = {
      {200000.00, 36000.00, 200000.00, 36000.00, ExactMatch{}},
      {200000.004, 36000.00, 200000.00, 36000.00, ExactMatch{}},
      {200000.01, 36000.00, 200000.00, 36000.00, ValueMismatch{1, 0}},
      {199999.99, 36000.00, 200000.00, 36000.00, ValueMismatch{-1, 0}},
      {200000.00, 36000.00, 200000.00, 35999.996, ExactMatch{}},
      {201.00, 35.00, 200.00, 35.18, ValueMismatch{100, -18}},
      {0.0, 0.0, 0.004, 0.0, ExactMatch{}},
      {0.0, 0.0, 0.006, 0.0, ValueMismatch{-1, 0}},
      {0.0, 0.0, -0.0, -0.0, ExactMatch{}},
      // Differences beyond 64 bits saturate; a NaN difference counts as none.
      {kInf, 0.0, 0.0, 0.0, ValueMismatch{kMax, 0}},
      {0.0, 0.0, kInf, -kInf, ValueMismatch{kMin, kMax}},
      {1e300, 0.0, 0.0, 1e17, ValueMismatch{kMax, kMin}},
      {92233720368547758.08, 0.0, 0.0, 0.0, ValueMismatch{kMax, 0}},  // 2^63 paise
      {kNaN, 10.0, 5.0, 10.0, ExactMatch{}},
      {kInf, kInf, kInf, kInf, ExactMatch{}},  // inf - inf is NaN
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        fmt::format("2b {}/{} books {}/{}", c.taxable_2b, c.tax_2b, c.taxable_books, c.tax_books));
    const std::vector<Gstr2bEntry> statement = {line("G", "I", c.taxable_2b, c.tax_2b)};
    const std::vector<PurchaseRegisterEntry> books = {
        booked("G", "I", c.taxable_books, c.tax_books)};
    const ReconciliationSummary summary = reconcile_2b(statement, books);
    ASSERT_EQ(summary.results.size(), 1u);
    EXPECT_EQ(summary.results[0].match_status, c.status);
    const bool exact = std::holds_alternative<ExactMatch>(c.status);
    EXPECT_EQ(summary.exact_match_count, exact ? 1u : 0u);
    EXPECT_EQ(summary.value_mismatch_count, exact ? 0u : 1u);
    // The register's tax goes to exactly one of the totals.
    const Money total = exact ? summary.claimable_itc : summary.at_risk_itc;
    const Money other = exact ? summary.at_risk_itc : summary.claimable_itc;
    EXPECT_TRUE(total == c.tax_books || (std::isnan(total) && std::isnan(c.tax_books)));
    EXPECT_EQ(other, 0.0);
  }
}

TEST(Reconciler, OnlyTheTaxTotalCountsAndDatesAndVouchersDoNot) {
  const std::vector<Gstr2bEntry> statement = {line("G", "I", 200000.00, 36000.00)};
  std::vector<PurchaseRegisterEntry> books = {booked("G", "I", 200000.00, 0.0, 18000.00, 18000.00)};
  books[0].invoice_date = "2025-01-31";
  books[0].voucher_number = "V-PO-42";
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary.results, std::vector{compared(statement[0], books[0], ExactMatch{})});
  EXPECT_EQ(summary.claimable_itc, 36000.00);
}

TEST(Reconciler, TaxTotalAddsTheHeadsInOrder) {
  // (1e16 + 1) + 1 rounds back to 1e16 at each step; 1e16 + (1 + 1) would not.
  EXPECT_EQ(tax_total(booked("G", "I", 0.0, 1e16, 1.0, 1.0)), 1e16);
  EXPECT_EQ(tax_total(line("G", "I", 0.0, 1e16, 1.0, 1.0)), 1e16);
}

TEST(Reconciler, LaterStatementLineReplacesTheEarlier) {
  const std::vector<Gstr2bEntry> statement = {
      line("G", "INV-1", 100.00, 18.00), line("G", "INV-2", 500.00, 90.00),
      line(" g", "inv-1 ", 120.00, 21.60),  // the supplier's amended line
  };
  const std::vector<PurchaseRegisterEntry> books = {booked("G", "INV-1", 120.00, 21.60)};
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary.results, (std::vector{compared(statement[2], books[0], ExactMatch{}),
                                          missing_in_books(statement[1])}));

  // Against the superseded figures the register entry would have been exact: it is not.
  const std::vector<PurchaseRegisterEntry> old_books = {booked("G", "INV-1", 100.00, 18.00)};
  EXPECT_EQ(run(statement, old_books).results[0].match_status,
            (MatchStatus{ValueMismatch{2000, 360}}));
}

TEST(Reconciler, DuplicateRegisterEntriesEachCountAgainstTheSameLine) {
  const std::vector<Gstr2bEntry> statement = {line("G", "INV-1", 100.00, 18.00)};
  const std::vector<PurchaseRegisterEntry> books = {
      booked("G", "INV-1", 100.00, 18.00),
      booked("g", "inv-1", 100.00, 18.00),
      booked("G", "INV-1", 90.00, 16.20),
  };
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary.results,
            (std::vector{compared(statement[0], books[0], ExactMatch{}),
                         compared(statement[0], books[1], ExactMatch{}),
                         compared(statement[0], books[2], ValueMismatch{1000, 180})}));
  EXPECT_EQ(summary.exact_match_count, 2u);
  EXPECT_EQ(summary.claimable_itc, 36.00);
  EXPECT_EQ(summary.at_risk_itc, 16.20);
  EXPECT_EQ(summary.missing_in_purchase_books_count, 0u);
}

TEST(Reconciler, TotalsAreRunningSumsInRegisterOrder) {
  // 1e16 + 1 rounds back to 1e16, so the order of addition shows in the result.
  const std::vector<Gstr2bEntry> statement = {line("G", "A", 1.0, 1e16), line("G", "B", 1.0, 1.0),
                                              line("G", "C", 1.0, -1e16)};
  const std::vector<PurchaseRegisterEntry> books = {
      booked("G", "A", 1.0, 1e16), booked("G", "B", 1.0, 1.0), booked("G", "C", 1.0, -1e16),
      booked("G", "X", 1.0, 1e16), booked("G", "Y", 1.0, 1.0), booked("G", "Z", 1.0, -1e16)};
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary.claimable_itc, 0.0);
  EXPECT_EQ(summary.at_risk_itc, 0.0);
}

// A report prints each result's register tax and the totals, all with two decimals: for
// 200,000 random invoices of whole paise, each total prints as the sum of its printed lines
// (added one by one in doubles, these totals run some paise away from it).
TEST(Reconciler, TotalsPrintAsTheSumOfThePrintedLines) {
  std::mt19937_64 random(27);
  std::uniform_int_distribution<std::int64_t> taxable_paise(10'000'000, 5'000'000'000);
  constexpr std::array<std::int64_t, 4> kRates = {5, 12, 18, 28};
  std::vector<Gstr2bEntry> statement;
  std::vector<PurchaseRegisterEntry> books;
  for (int i = 0; i < 200'000; ++i) {
    const std::int64_t taxable = taxable_paise(random);
    const std::int64_t tax = (taxable * kRates[random() % 4] + 50) / 100;
    const auto rupees = [](std::int64_t paise) { return static_cast<Money>(paise) / 100.0; };
    const std::string number = fmt::format("INV/{}", i);
    PurchaseRegisterEntry p = random() % 2 == 0 ? booked("G", number, rupees(taxable), rupees(tax))
                                                : booked("G", number, rupees(taxable), 0.0,
                                                         rupees(tax / 2), rupees(tax - tax / 2));
    // One in ten differs on the statement, so that both totals grow.
    statement.push_back(line("G", number, rupees(taxable + (i % 10 == 0 ? 100 : 0)), rupees(tax)));
    books.push_back(std::move(p));
  }
  const ReconciliationSummary summary = reconcile_2b(statement, books);
  ASSERT_EQ(summary.results.size(), books.size());
  std::int64_t claimable = 0;
  std::int64_t at_risk = 0;
  for (const ReconciliationResult& r : summary.results) {
    const std::int64_t printed = to_paise_saturating(*r.books_tax);
    (std::holds_alternative<ExactMatch>(r.match_status) ? claimable : at_risk) += printed;
  }
  ASSERT_GT(at_risk, 0);
  std::string expected;
  append_paise(expected, claimable);
  EXPECT_EQ(format_money(summary.claimable_itc), expected);
  expected.clear();
  append_paise(expected, at_risk);
  EXPECT_EQ(format_money(summary.at_risk_itc), expected);
}

TEST(Reconciler, MissingInPurchaseBooksFollowStatementOrder) {
  std::vector<Gstr2bEntry> statement;
  for (int i = 0; i < 500; ++i) statement.push_back(line("G", fmt::format("INV-{}", i), i, 0.0));
  const ReconciliationSummary summary = run(statement, {});
  ASSERT_EQ(summary.results.size(), statement.size());
  for (std::size_t i = 0; i < statement.size(); ++i) {
    EXPECT_EQ(summary.results[i].invoice_number, statement[i].invoice_number);
  }
}

// The reconciler against a plain ordered map, on random data with repeated keys on both
// sides, spelling variants and amounts that sometimes differ.
TEST(Reconciler, AgreesWithAPlainMapOnRandomData) {
  std::mt19937_64 random(2026);
  const auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  const auto spelling = [&](std::string text) {
    switch (pick(6)) {
      case 0:
        return " " + text;
      case 1:
        return "\t" + text + " ";
      case 2: {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
      }
      case 3:
        return text + "\u00a0";
      default:
        return text;
    }
  };
  std::vector<Gstr2bEntry> statement;
  std::vector<PurchaseRegisterEntry> books;
  for (int i = 0; i < 3000; ++i) {
    const std::string gstin = fmt::format("{:02}ABCDE{:04}F1Z{}", pick(10), 0, pick(5));
    const std::string invoice = fmt::format("inv/{}", pick(40));
    const Money taxable = 100.0 * pick(3);
    if (pick(3) != 0)
      statement.push_back(line(spelling(gstin), spelling(invoice), taxable, taxable * 0.18));
    if (pick(3) != 0)
      books.push_back(booked(spelling(gstin), spelling(invoice), 100.0 * pick(3), 18.0 * pick(3)));
  }

  ReconciliationSummary expected;
  using Key = std::pair<std::string, std::string>;
  const auto key_of = [](const auto& e) {
    return Key{normalize_key_part(e.supplier_gstin), normalize_key_part(e.invoice_number)};
  };
  std::map<Key, std::size_t> held;
  for (std::size_t i = 0; i < statement.size(); ++i) held[key_of(statement[i])] = i;
  std::map<Key, bool> seen;
  for (const PurchaseRegisterEntry& p : books) {
    seen[key_of(p)] = true;
    const auto found = held.find(key_of(p));
    if (found == held.end()) {
      expected.results.push_back(missing_in_gstr2b(p));
      ++expected.missing_in_gstr2b_count;
      expected.at_risk_itc += tax_total(p);
      continue;
    }
    const Gstr2bEntry& g = statement[found->second];
    const auto dt = to_paise_saturating(g.taxable_value - p.taxable_value);
    const auto dx = to_paise_saturating(tax_total(g) - tax_total(p));
    if (dt == 0 && dx == 0) {
      expected.results.push_back(compared(g, p, ExactMatch{}));
      ++expected.exact_match_count;
      expected.claimable_itc += tax_total(p);
    } else {
      expected.results.push_back(compared(g, p, ValueMismatch{dt, dx}));
      ++expected.value_mismatch_count;
      expected.at_risk_itc += tax_total(p);
    }
  }
  for (std::size_t i = 0; i < statement.size(); ++i) {
    const Key key = key_of(statement[i]);
    if (held[key] != i || seen.contains(key)) continue;
    expected.results.push_back(missing_in_books(statement[i]));
    ++expected.missing_in_purchase_books_count;
  }
  expected.total_records = expected.results.size();

  const ReconciliationSummary summary = run(statement, books);
  EXPECT_GT(summary.exact_match_count, 100u);
  EXPECT_GT(summary.value_mismatch_count, 100u);
  EXPECT_GT(summary.missing_in_gstr2b_count, 100u);
  EXPECT_GT(summary.missing_in_purchase_books_count, 100u);
  EXPECT_EQ(summary, expected);
}

// The index refers to lines in 32 bits; a statement it cannot refer to ends the process
// before a line is read (the span's lines past the first are never touched).
TEST(Reconciler, StatementBeyondTheIndexIsFatal) {
  const std::vector<Gstr2bEntry> one(1);
  const std::span<const Gstr2bEntry> too_many(one.data(), IndexedGstr2b::kMaxLines + 1);
  EXPECT_DEATH(IndexedGstr2b{too_many},
               "GSTR-2B index: 2147483648 lines, more than the 2147483647 it can refer to");
}

TEST(MatchStatus, DebugTextAndEquality) {
  struct Case {
    MatchStatus status;
    const char* text;
  } cases[] = {
      {ExactMatch{}, "ExactMatch"},
      {ValueMismatch{100, -18}, "ValueMismatch { diff_taxable: 100, diff_tax: -18 }"},
      {ValueMismatch{0, 0}, "ValueMismatch { diff_taxable: 0, diff_tax: 0 }"},
      {ValueMismatch{kMin, kMax},
       "ValueMismatch { diff_taxable: -9223372036854775808, diff_tax: 9223372036854775807 }"},
      {MissingInGstr2b{}, "MissingInGstr2b"},
      {MissingInPurchaseBooks{}, "MissingInPurchaseBooks"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt::format("{}", c.status), c.text);
    EXPECT_EQ(debug_text_of(c.status), c.text);
  }
  EXPECT_EQ((MatchStatus{ValueMismatch{1, 2}}), (MatchStatus{ValueMismatch{1, 2}}));
  EXPECT_NE((MatchStatus{ValueMismatch{1, 2}}), (MatchStatus{ValueMismatch{2, 1}}));
  EXPECT_NE((MatchStatus{ValueMismatch{0, 0}}), (MatchStatus{ExactMatch{}}));
  EXPECT_NE((MatchStatus{MissingInGstr2b{}}), (MatchStatus{MissingInPurchaseBooks{}}));
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
