// The reconciler on real statements: document types, cess, credit notes, amendments, ISD
// and import sections, lines that give no credit, a tolerance in rupees, loose invoice
// numbers and recorded sources.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// Defined beside the reconciler's first tests.
void PrintTo(const ReconciliationResult& r, std::ostream* os);

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

constexpr DocumentType kInvoice = DocumentType::Invoice;
constexpr DocumentType kCredit = DocumentType::CreditNote;
constexpr DocumentType kDebit = DocumentType::DebitNote;

Gstr2bEntry line(std::string gstin, std::string number, Money taxable, Money igst,
                 DocumentType type = kInvoice) {
  Gstr2bEntry g;
  g.supplier_gstin = std::move(gstin);
  g.invoice_number = std::move(number);
  g.invoice_date = "2026-10-05";
  g.taxable_value = taxable;
  g.igst = igst;
  g.document_type = type;
  switch (type) {
    case kInvoice:
      g.section = Gstr2bSection::B2b;
      break;
    case kCredit:
    case kDebit:
      g.section = Gstr2bSection::Cdnr;
      break;
  }
  g.supplier_name = "Trader " + g.supplier_gstin;
  return g;
}

// An amendment of `original` (same supplier and type) under `number`.
Gstr2bEntry amendment(std::string gstin, std::string number, std::string original, Money taxable,
                      Money igst, DocumentType type = kInvoice) {
  Gstr2bEntry g = line(std::move(gstin), std::move(number), taxable, igst, type);
  g.section = type == kInvoice ? Gstr2bSection::B2ba : Gstr2bSection::Cdnra;
  g.original_number = std::move(original);
  return g;
}

PurchaseRegisterEntry booked(std::string gstin, std::string number, Money taxable, Money igst,
                             DocumentType type = kInvoice) {
  PurchaseRegisterEntry p;
  p.supplier_gstin = std::move(gstin);
  p.invoice_number = std::move(number);
  p.invoice_date = "2026-10-06";
  p.voucher_number = "V-" + p.invoice_number;
  p.taxable_value = taxable;
  p.igst = igst;
  p.document_type = type;
  return p;
}

ReconciliationResult missing_in_books_of(std::string number) {
  ReconciliationResult r;
  r.invoice_number = std::move(number);
  r.match_status = MissingInPurchaseBooks{};
  return r;
}

ReconcileOptions loose() {
  ReconcileOptions options;
  options.numbers = NumberMatching::Loose;
  return options;
}

ReconcileOptions tolerance(Money rupees) {
  ReconcileOptions options;
  options.tolerance = rupees;
  return options;
}

std::uint64_t colliding_hash(std::string_view) { return 0x5eed; }

bool same_money(Money a, Money b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Checks that the reconciliation in batches hands over the results and sources of
// `collected`, in order, and returns its summary without them. The sink takes the batch's
// vectors every other time, leaving vectors with stale content in their place, as a sink
// that passes batches to another thread does.
void expect_same_in_batches(const std::vector<Gstr2bEntry>& gstr2b,
                            const std::vector<PurchaseRegisterEntry>& books,
                            const ReconcileOptions& options,
                            const ReconciliationSummary& collected) {
  ReconciliationSummary expected = collected;
  expected.results.clear();
  expected.sources.clear();
  for (const std::size_t batch_size :
       {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
    SCOPED_TRACE(fmt::format("batches of {}", batch_size));
    ResultBatch handed;
    ResultBatch stale{0, {missing_in_books_of("STALE")}, {ResultSources{7, 7}}};
    std::size_t calls = 0;
    ReconcileOptions in_batches = options;
    in_batches.batch_size = batch_size;
    in_batches.result_sink = [&](ResultBatch& batch) {
      EXPECT_EQ(batch.first, handed.results.size());
      EXPECT_FALSE(batch.results.empty());
      EXPECT_LE(batch.results.size(), std::max<std::size_t>(batch_size, 1));
      handed.results.insert(handed.results.end(), batch.results.begin(), batch.results.end());
      handed.sources.insert(handed.sources.end(), batch.sources.begin(), batch.sources.end());
      if (calls++ % 2 == 0) {
        ResultBatch kept = stale;
        std::swap(kept.results, batch.results);
        std::swap(kept.sources, batch.sources);
      }
    };
    ReconciliationSummary batched = reconcile_2b(IndexedGstr2b(gstr2b), books, in_batches);
    EXPECT_EQ(handed.results, collected.results);
    EXPECT_EQ(handed.sources, collected.sources);
    EXPECT_TRUE(batched.results.empty());
    EXPECT_TRUE(batched.sources.empty());
    for (ReconciliationSummary* s : {&batched, &expected}) {
      for (Money* total : {&s->claimable_itc, &s->at_risk_itc, &s->itc_not_available, &s->isd_tax,
                           &s->import_tax}) {
        if (std::isnan(*total)) *total = -1.0;  // NaN equals nothing, itself included
      }
    }
    EXPECT_EQ(batched, expected);
  }
}

// Runs the reconciler, again with a hash under which all keys collide (the summary must
// not change), and checks what every summary keeps.
ReconciliationSummary run(const std::vector<Gstr2bEntry>& gstr2b,
                          const std::vector<PurchaseRegisterEntry>& books,
                          const ReconcileOptions& options = {}) {
  ReconciliationSummary summary = reconcile_2b(IndexedGstr2b(gstr2b), books, options);
  for (const detail::KeyHash hash : {&detail::process_key_hash, &colliding_hash}) {
    const ReconciliationSummary other =
        reconcile_2b(IndexedGstr2bAccess::with_hash(gstr2b, hash), books, options);
    EXPECT_EQ(other.results, summary.results);
    EXPECT_EQ(other.sources, summary.sources);
  }
  expect_same_in_batches(gstr2b, books, options, summary);
  EXPECT_EQ(summary.total_records, summary.results.size());
  EXPECT_EQ(summary.total_records, summary.exact_match_count + summary.value_mismatch_count +
                                       summary.missing_in_gstr2b_count +
                                       summary.missing_in_purchase_books_count);
  EXPECT_TRUE(summary.sources.empty() || summary.sources.size() == summary.results.size());
  // The totals are the in-order sums of what each result adds.
  Money claimable = 0.0, at_risk = 0.0, not_available = 0.0;
  for (const ReconciliationResult& r : summary.results) {
    const ResultItc itc = itc_of(r);
    switch (itc.standing) {
      case ItcStanding::Claimable:
        claimable += itc.amount;
        break;
      case ItcStanding::AtRisk:
        at_risk += itc.amount;
        break;
      case ItcStanding::NotAvailable:
        not_available += itc.amount;
        break;
      case ItcStanding::None:
        break;
    }
  }
  EXPECT_TRUE(same_money(summary.claimable_itc, claimable));
  EXPECT_TRUE(same_money(summary.at_risk_itc, at_risk));
  EXPECT_TRUE(same_money(summary.itc_not_available, not_available));
  return summary;
}

// The (status, invoice number) of each result, in order: enough to show who met whom.
std::vector<std::pair<std::string, std::string>> verdicts(const ReconciliationSummary& s) {
  std::vector<std::pair<std::string, std::string>> found;
  for (const ReconciliationResult& r : s.results) {
    found.emplace_back(debug_text_of(r.match_status), r.invoice_number);
  }
  return found;
}

using Verdicts = std::vector<std::pair<std::string, std::string>>;

TEST(ReconcilerOptions, DefaultOptionsGiveTheTwoArgumentResultOnRandomData) {
  std::mt19937_64 random(11);
  const auto pick = [&random](unsigned n) { return static_cast<int>(random() % n); };
  std::vector<Gstr2bEntry> statement;
  std::vector<PurchaseRegisterEntry> books;
  for (int i = 0; i < 2000; ++i) {
    const std::string gstin = fmt::format("{:02}AAAAA0000A1Z5", pick(8));
    const auto type = static_cast<DocumentType>(pick(3));
    Gstr2bEntry g =
        line(gstin, fmt::format("N/{}", pick(60)), 100.0 * pick(3), 18.0 * pick(3), type);
    g.cess = pick(4) == 0 ? 1.5 : 0.0;
    g.itc_available = pick(5) != 0;
    g.section = static_cast<Gstr2bSection>(pick(10));
    if (pick(6) == 0) g.original_number = fmt::format("N/{}", pick(60));
    statement.push_back(g);
    PurchaseRegisterEntry p = booked(gstin, fmt::format("n/{} ", pick(60)), 100.0 * pick(3),
                                     18.0 * pick(3), static_cast<DocumentType>(pick(3)));
    p.cess = pick(4) == 0 ? 1.5 : 0.0;
    books.push_back(p);
  }
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary, reconcile_2b(statement, books));

  // One index serves every reconciliation of its statement, under any options, after the
  // vector that holds the lines has moved: the same summaries as without it.
  const IndexedGstr2b indexed(statement);
  const std::vector<Gstr2bEntry> moved = std::move(statement);
  ASSERT_EQ(indexed.lines().data(), moved.data());
  ReconcileOptions sourced = loose();
  sourced.record_sources = true;
  for (const ReconcileOptions& options : {ReconcileOptions{}, tolerance(1.0), loose(), sourced}) {
    const ReconciliationSummary expected = reconcile_2b(IndexedGstr2b(moved), books, options);
    EXPECT_EQ(reconcile_2b(indexed, books, options), expected);
    std::vector<ReconciliationResult> handed;
    ReconcileOptions in_batches = options;
    in_batches.batch_size = 64;
    in_batches.result_sink = [&](ResultBatch& batch) {
      handed.insert(handed.end(), batch.results.begin(), batch.results.end());
    };
    ReconciliationSummary batched = reconcile_2b(indexed, books, in_batches);
    EXPECT_EQ(handed, expected.results);
    batched.results = expected.results;
    batched.sources = expected.sources;
    EXPECT_EQ(batched, expected);
  }
  EXPECT_GT(summary.exact_match_count, 50u);
  EXPECT_GT(summary.value_mismatch_count, 50u);
  EXPECT_GT(summary.superseded_count, 50u);
  EXPECT_GT(summary.itc_not_available_count, 10u);
  EXPECT_GT(summary.isd_count, 50u);
  EXPECT_GT(summary.import_count, 50u);
  EXPECT_TRUE(summary.sources.empty());
}

TEST(ReconcilerOptions, DocumentTypeIsPartOfTheKey) {
  struct Case {
    DocumentType in_gstr2b;
    DocumentType booked_as;
    bool meet;
  } cases[] = {
      {kInvoice, kInvoice, true}, {kCredit, kCredit, true},   {kDebit, kDebit, true},
      {kInvoice, kCredit, false}, {kCredit, kInvoice, false}, {kDebit, kInvoice, false},
      {kCredit, kDebit, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(
        fmt::format("{} / {}", document_type_name(c.in_gstr2b), document_type_name(c.booked_as)));
    const std::vector statement = {line("G", "N-1", 100.0, 18.0, c.in_gstr2b)};
    const std::vector books = {booked("g", "n-1", 100.0, 18.0, c.booked_as)};
    const ReconciliationSummary summary = run(statement, books);
    if (c.meet) {
      EXPECT_EQ(verdicts(summary), (Verdicts{{"ExactMatch", "n-1"}}));
    } else {
      EXPECT_EQ(verdicts(summary),
                (Verdicts{{"MissingInGstr2b", "n-1"}, {"MissingInPurchaseBooks", "N-1"}}));
      EXPECT_EQ(summary.results[1].document_type, c.in_gstr2b);
    }
    EXPECT_EQ(summary.results[0].document_type, c.booked_as);
  }
  // A note and an invoice of one number, both in the statement, each meet their own kind.
  const std::vector statement = {line("G", "7", 100.0, 18.0, kInvoice),
                                 line("G", "7", 10.0, 1.8, kCredit)};
  const std::vector books = {booked("G", "7", 10.0, 1.8, kCredit),
                             booked("G", "7", 100.0, 18.0, kInvoice)};
  EXPECT_EQ(verdicts(run(statement, books)), (Verdicts{{"ExactMatch", "7"}, {"ExactMatch", "7"}}));
}

TEST(ReconcilerOptions, TaxTotalIncludesCess) {
  PurchaseRegisterEntry p = booked("G", "I", 0.0, 1e16);
  p.cgst = 1.0;
  p.sgst = 1.0;
  p.cess = 4.0;
  EXPECT_EQ(tax_total(p), 1e16 + 4.0);  // the heads in order, then the cess
  Gstr2bEntry g = line("G", "I", 0.0, 100.0);
  g.cess = 12.5;
  EXPECT_EQ(tax_total(g), 112.5);
  // A zero cess changes nothing, not even the sign of a zero.
  PurchaseRegisterEntry zero = booked("G", "I", 0.0, -0.0);
  zero.cgst = -0.0;
  zero.sgst = -0.0;
  EXPECT_TRUE(std::signbit(tax_total(zero)));
  g.igst = -0.0;
  g.cgst = -0.0;
  g.sgst = -0.0;
  g.cess = -0.0;
  EXPECT_TRUE(std::signbit(tax_total(g)));

  // Cess counts in the comparison and in the totals.
  Gstr2bEntry reported = line("G", "I", 1000.0, 280.0);
  reported.cess = 120.0;
  PurchaseRegisterEntry same = booked("G", "I", 1000.0, 280.0);
  same.cess = 120.0;
  PurchaseRegisterEntry without = booked("G", "I", 1000.0, 280.0);
  ReconciliationSummary summary = run({reported}, {same, without});
  EXPECT_EQ(summary.results[0].match_status, MatchStatus{ExactMatch{}});
  EXPECT_EQ(summary.results[0].gstr2b_tax, 400.0);
  EXPECT_EQ(summary.results[1].match_status, (MatchStatus{ValueMismatch{0, 12000}}));
  EXPECT_EQ(summary.claimable_itc, 400.0);
  EXPECT_EQ(summary.at_risk_itc, 280.0);
}

TEST(ReconcilerOptions, CreditNotesReduceEveryItcTotal) {
  Gstr2bEntry no_credit = line("G", "CN-3", 100.0, 18.0, kCredit);
  no_credit.itc_available = false;
  const std::vector statement = {
      line("G", "INV-1", 1000.0, 180.0),     line("G", "CN-1", 100.0, 18.0, kCredit),
      line("G", "CN-2", 50.0, 9.0, kCredit), no_credit,
      line("G", "DN-1", 10.0, 1.8, kDebit),
  };
  const std::vector books = {
      booked("G", "INV-1", 1000.0, 180.0),        // claimable +180
      booked("G", "CN-1", 100.0, 18.0, kCredit),  // claimable -18
      booked("G", "CN-2", 40.0, 7.2, kCredit),    // mismatch: at risk -7.2
      booked("G", "CN-9", 20.0, 3.6, kCredit),    // missing: at risk -3.6
      booked("G", "CN-3", 100.0, 18.0, kCredit),  // not available -18
      booked("G", "DN-1", 10.0, 1.8, kDebit),     // claimable +1.8
  };
  const ReconciliationSummary summary = run(statement, books);
  EXPECT_EQ(summary.claimable_itc, 180.0 - 18.0 + 1.8);
  EXPECT_EQ(summary.at_risk_itc, -7.2 - 3.6);
  EXPECT_EQ(summary.itc_not_available, -18.0);
  // The results keep the documents' own (positive) figures.
  EXPECT_EQ(summary.results[1].books_tax, 18.0);
  EXPECT_EQ(itc_of(summary.results[1]), (ResultItc{ItcStanding::Claimable, -18.0}));
  EXPECT_EQ(itc_of(summary.results[3]), (ResultItc{ItcStanding::AtRisk, -3.6}));
}

TEST(ReconcilerOptions, AmendmentsSupersedeWhatTheyAmendWhereverTheyStand) {
  struct Case {
    const char* name;
    std::vector<Gstr2bEntry> statement;
    Verdicts expected;  // against an empty register: the lines that take part
    std::uint64_t superseded;
  } cases[] = {
      {"after the original",
       {line("G", "A-1", 100.0, 18.0), amendment("G", "A-1", "A-1", 120.0, 21.6)},
       {{"MissingInPurchaseBooks", "A-1"}},
       1},
      {"before the original",
       {amendment("G", "a-1 ", "A-1", 120.0, 21.6), line("G", "A-1", 100.0, 18.0)},
       {{"MissingInPurchaseBooks", "a-1 "}},
       1},
      {"under a new number",
       {line("G", "A-1", 100.0, 18.0), amendment("G", "A-1R", "a-1", 120.0, 21.6),
        line("G", "A-2", 5.0, 0.9)},
       {{"MissingInPurchaseBooks", "A-1R"}, {"MissingInPurchaseBooks", "A-2"}},
       1},
      {"of another supplier or type, which stays",
       {line("G", "A-1", 100.0, 18.0), line("H", "A-1", 1.0, 0.18),
        line("G", "A-1", 2.0, 0.36, kCredit), amendment("G", "A-1R", "A-1", 120.0, 21.6)},
       {{"MissingInPurchaseBooks", "A-1"},
        {"MissingInPurchaseBooks", "A-1"},
        {"MissingInPurchaseBooks", "A-1R"}},
       1},
      {"twice: the last amendment stands",
       {amendment("G", "A-1R", "A-1", 120.0, 21.6), line("G", "A-1", 100.0, 18.0),
        amendment("G", "A-1S", "A-1", 130.0, 23.4)},
       {{"MissingInPurchaseBooks", "A-1S"}},
       2},
      {"in a chain",
       {line("G", "X", 1.0, 0.0), amendment("G", "Y", "X", 2.0, 0.0),
        amendment("G", "Z", "Y", 3.0, 0.0)},
       {{"MissingInPurchaseBooks", "Z"}},
       2},
      {"in a cycle: both go",
       {amendment("G", "Y", "X", 2.0, 0.0), amendment("G", "X", "Y", 3.0, 0.0)},
       {},
       2},
      {"of nothing in the statement",
       {amendment("G", "A-1", "A-0", 1.0, 0.0)},
       {{"MissingInPurchaseBooks", "A-1"}},
       0},
      {"and a plain repeat: replaced, not counted",
       {line("G", "A-1", 1.0, 0.0), line("G", "A-1", 2.0, 0.0)},
       {{"MissingInPurchaseBooks", "A-1"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReconciliationSummary summary = run(c.statement, {});
    EXPECT_EQ(verdicts(summary), c.expected);
    EXPECT_EQ(summary.superseded_count, c.superseded);
  }

  // The register meets the amended figures, and the original is not reported missing.
  const std::vector statement = {line("G", "A-1", 100.0, 18.0),
                                 amendment("G", "A-1R", "A-1", 120.0, 21.6)};
  const ReconciliationSummary summary =
      run(statement, {booked("G", "A-1R", 120.0, 21.6), booked("G", "A-1", 100.0, 18.0)});
  EXPECT_EQ(verdicts(summary), (Verdicts{{"ExactMatch", "A-1R"}, {"MissingInGstr2b", "A-1"}}));
}

TEST(ReconcilerOptions, IsdAndImportsAreCountedNeverMatched) {
  std::vector<Gstr2bEntry> statement;
  for (const auto& [section, type, number, tax] :
       {std::tuple{Gstr2bSection::Isd, kInvoice, "ISD-1", 180.0},
        std::tuple{Gstr2bSection::Isda, kInvoice, "ISD-2", 18.0},
        std::tuple{Gstr2bSection::Isd, kCredit, "ISD-3", 9.0},
        std::tuple{Gstr2bSection::Impg, kInvoice, "BOE-1", 500.0},
        std::tuple{Gstr2bSection::Impgsez, kInvoice, "BOE-2", 50.0}}) {
    Gstr2bEntry g = line("G", number, 1000.0, tax, type);
    g.section = section;
    g.cess = 1.0;
    statement.push_back(g);
  }
  statement.push_back(line("G", "INV-1", 10.0, 1.8));
  const ReconciliationSummary summary = run(statement, {booked("G", "ISD-1", 1000.0, 181.0)});
  EXPECT_EQ(verdicts(summary),
            (Verdicts{{"MissingInGstr2b", "ISD-1"}, {"MissingInPurchaseBooks", "INV-1"}}));
  EXPECT_EQ(summary.isd_count, 3u);
  EXPECT_EQ(summary.isd_tax, 181.0 + 19.0 - 10.0);
  EXPECT_EQ(summary.import_count, 2u);
  EXPECT_EQ(summary.import_tax, 501.0 + 51.0);
  EXPECT_EQ(summary.superseded_count, 0u);
  EXPECT_FALSE(is_matched_section(Gstr2bSection::Isda));
  EXPECT_TRUE(is_matched_section(Gstr2bSection::Ecoma));
}

TEST(ReconcilerOptions, LinesWithoutCreditAreNeitherClaimableNorAtRisk) {
  Gstr2bEntry exact = line("G", "A", 100.0, 18.0);
  Gstr2bEntry differs = line("G", "B", 100.0, 18.0);
  Gstr2bEntry unbooked = line("G", "C", 100.0, 18.0);
  for (Gstr2bEntry* g : {&exact, &differs, &unbooked}) g->itc_available = false;
  const ReconciliationSummary summary = run(
      {exact, differs, unbooked}, {booked("G", "A", 100.0, 18.0), booked("G", "B", 90.0, 16.2)});
  EXPECT_EQ(verdicts(summary),
            (Verdicts{{"ExactMatch", "A"},
                      {"ValueMismatch { diff_taxable: 1000, diff_tax: 180 }", "B"},
                      {"MissingInPurchaseBooks", "C"}}));
  for (const ReconciliationResult& r : summary.results) EXPECT_FALSE(r.itc_available);
  EXPECT_EQ(summary.exact_match_count, 1u);
  EXPECT_EQ(summary.claimable_itc, 0.0);
  EXPECT_EQ(summary.at_risk_itc, 0.0);
  EXPECT_EQ(summary.itc_not_available, 18.0 + 16.2);
  EXPECT_EQ(summary.itc_not_available_count, 2u);
  // Without a line there is nothing to deny the credit.
  EXPECT_TRUE(run({}, {booked("G", "A", 1.0, 0.18)}).results[0].itc_available);
}

TEST(ReconcilerOptions, ToleranceInRupees) {
  struct Case {
    Money tolerance;
    Money taxable_2b;
    Money taxable_books;
    Money tax_2b;
    Money tax_books;
    MatchStatus status;
    bool within;
  } cases[] = {
      // Exactly the tolerance agrees, a paisa more does not; each amount on its own.
      {1.0, 1001.00, 1000.00, 180.00, 180.00, ExactMatch{}, true},
      {1.0, 1000.00, 1001.00, 180.00, 180.00, ExactMatch{}, true},
      {1.0, 1001.01, 1000.00, 180.00, 180.00, ValueMismatch{101, 0}, false},
      {1.0, 1000.00, 1000.00, 180.40, 180.00, ExactMatch{}, true},
      {1.0, 1000.00, 1000.00, 178.99, 180.00, ValueMismatch{0, -101}, false},
      {1.0, 1000.99, 1000.00, 179.01, 180.00, ExactMatch{}, true},
      {1.0, 1000.00, 1000.00, 180.00, 180.00, ExactMatch{}, false},
      {0.5, 1000.50, 1000.00, 180.00, 180.00, ExactMatch{}, true},
      {0.5, 1000.51, 1000.00, 180.00, 180.00, ValueMismatch{51, 0}, false},
      // The tolerance is rounded to paise: 0.004 is none, 0.005 is one paisa.
      {0.004, 1000.01, 1000.00, 180.00, 180.00, ValueMismatch{1, 0}, false},
      {0.005, 1000.01, 1000.00, 180.00, 180.00, ExactMatch{}, true},
      {0.005, 1000.02, 1000.00, 180.00, 180.00, ValueMismatch{2, 0}, false},
      // No tolerance below the paise rule: negative and NaN are 0.
      {-5.0, 1000.01, 1000.00, 180.00, 180.00, ValueMismatch{1, 0}, false},
      {kNaN, 1000.01, 1000.00, 180.00, 180.00, ValueMismatch{1, 0}, false},
      {0.0, 1000.004, 1000.00, 180.00, 180.00, ExactMatch{}, false},
      // An infinite tolerance lets every difference pass, even saturated ones.
      {kInf, kInf, 0.0, -kInf, 0.0, ExactMatch{}, true},
      {1e30, 0.0, kInf, 0.0, 0.0, ExactMatch{}, true},
      {1e16, 0.0, kInf, 0.0, 0.0, ValueMismatch{kMin, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("tolerance {}: 2b {}/{} books {}/{}", c.tolerance, c.taxable_2b,
                             c.tax_2b, c.taxable_books, c.tax_books));
    const ReconciliationSummary summary =
        run({line("G", "I", c.taxable_2b, c.tax_2b)},
            {booked("G", "I", c.taxable_books, c.tax_books)}, tolerance(c.tolerance));
    ASSERT_EQ(summary.results.size(), 1u);
    const ReconciliationResult& r = summary.results[0];
    EXPECT_EQ(r.match_status, c.status);
    EXPECT_EQ(r.within_tolerance, c.within);
    EXPECT_EQ(summary.within_tolerance_count, c.within ? 1u : 0u);
    const auto differences = paise_differences(r);
    ASSERT_TRUE(differences.has_value());
    EXPECT_EQ(differences->taxable, to_paise_saturating(c.taxable_2b - c.taxable_books));
    EXPECT_EQ(differences->tax, to_paise_saturating(c.tax_2b - c.tax_books));
    if (std::holds_alternative<ExactMatch>(c.status)) {
      EXPECT_EQ(r.tolerated_diff_taxable, differences->taxable);
      EXPECT_EQ(r.tolerated_diff_tax, differences->tax);
      EXPECT_TRUE(same_money(summary.claimable_itc, c.tax_books));
    } else {
      EXPECT_EQ(r.tolerated_diff_taxable, 0);
      EXPECT_EQ(r.tolerated_diff_tax, 0);
      EXPECT_TRUE(same_money(summary.at_risk_itc, c.tax_books));
    }
  }
  EXPECT_EQ(paise_differences(run({}, {booked("G", "I", 1.0, 0.0)}).results[0]), std::nullopt);
}

TEST(ReconcilerOptions, LooseNumbersPairWhatTheKeyLeft) {
  struct Case {
    const char* booked_number;
    const char* reported_number;
  } cases[] = {
      {"3337", "GT/CR/3337"}, {"0739", "KMS/21-22/0739"}, {"5678", "A0005678"},
      {"M-8621", "M8621"},    {"GT/CR/3337", "3337"},     {"INV/2026-27/15", "inv-15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} ~ {}", c.booked_number, c.reported_number));
    const std::vector statement = {line("27BBBBB1111B1Z2", c.reported_number, 1000.0, 180.0),
                                   line("27BBBBB1111B1Z2", "OTHER-1", 5.0, 0.9)};
    const std::vector books = {booked("27bbbbb1111b1z2 ", c.booked_number, 1000.0, 180.4),
                               booked("27BBBBB1111B1Z2", "OTHER-2", 5.0, 0.9)};
    // Without loose numbers nothing meets.
    EXPECT_EQ(run(statement, books).missing_in_gstr2b_count, 2u);
    ReconcileOptions options = loose();
    options.tolerance = 1.0;
    const ReconciliationSummary summary = run(statement, books, options);
    ASSERT_EQ(verdicts(summary), (Verdicts{{"ExactMatch", c.booked_number},
                                           {"MissingInGstr2b", "OTHER-2"},
                                           {"MissingInPurchaseBooks", "OTHER-1"}}));
    const ReconciliationResult& r = summary.results[0];
    EXPECT_EQ(r.paired_by, PairedBy::LooseNumber);
    EXPECT_EQ(r.gstr2b_invoice_number, c.reported_number);
    EXPECT_EQ(r.supplier_gstin, "27bbbbb1111b1z2 ");
    EXPECT_TRUE(r.within_tolerance);
    EXPECT_EQ(r.tolerated_diff_tax, -40);
    EXPECT_EQ(r.gstr2b_taxable_value, 1000.0);
    EXPECT_EQ(summary.loose_match_count, 1u);
    EXPECT_EQ(summary.within_tolerance_count, 1u);
    EXPECT_EQ(summary.claimable_itc, 180.4);
    EXPECT_EQ(summary.at_risk_itc, 0.9);
    EXPECT_EQ(summary.ambiguous_count, 0u);
  }
}

TEST(ReconcilerOptions, LooseNumbersStayWithinSupplierAndDocumentType) {
  const std::vector statement = {line("27BBBBB1111B1Z2", "GT/3337", 10.0, 1.8),
                                 line("27BBBBB1111B1Z2", "GT/4444", 10.0, 1.8, kCredit)};
  const std::vector books = {booked("29DDDDD3333D1Z6", "3337", 10.0, 1.8),
                             booked("27BBBBB1111B1Z2", "4444", 10.0, 1.8, kInvoice)};
  const ReconciliationSummary summary = run(statement, books, loose());
  EXPECT_EQ(summary.loose_match_count, 0u);
  EXPECT_EQ(summary.missing_in_gstr2b_count, 2u);
  EXPECT_EQ(summary.missing_in_purchase_books_count, 2u);
}

TEST(ReconcilerOptions, LooseNumbersNeverReachLinesThatTakeNoPart) {
  Gstr2bEntry isd = line("G", "ISD/3337", 10.0, 1.8);
  isd.section = Gstr2bSection::Isd;
  const std::vector statement = {line("G", "GT/3337", 10.0, 1.8),
                                 amendment("G", "GT/3337-R", "GT/3337", 10.0, 1.8), isd};
  const ReconciliationSummary summary = run(statement, {booked("G", "3337", 10.0, 1.8)}, loose());
  EXPECT_EQ(verdicts(summary),
            (Verdicts{{"MissingInGstr2b", "3337"}, {"MissingInPurchaseBooks", "GT/3337-R"}}));
  EXPECT_EQ(summary.ambiguous_count, 0u);
  EXPECT_EQ(summary.superseded_count, 1u);
  EXPECT_EQ(summary.isd_count, 1u);
}

TEST(ReconcilerOptions, TheKeyComesFirstAndLooseNumbersTakeOnlyTheRest) {
  const std::vector statement = {line("G", "3337", 10.0, 1.8), line("G", "GT/3337", 20.0, 3.6)};
  const std::vector books = {booked("G", "3337", 10.0, 1.8)};
  const ReconciliationSummary summary = run(statement, books, loose());
  EXPECT_EQ(verdicts(summary),
            (Verdicts{{"ExactMatch", "3337"}, {"MissingInPurchaseBooks", "GT/3337"}}));
  EXPECT_EQ(summary.results[0].paired_by, PairedBy::Key);
  EXPECT_EQ(summary.results[1].ambiguous_candidates, 0u);
}

TEST(ReconcilerOptions, AmbiguousLooseCandidatesStayUnpaired) {
  {
    SCOPED_TRACE("two lines for one booking");
    const std::vector statement = {line("G", "GT/CR/3337", 10.0, 1.8),
                                   line("G", "GT/DB/3337", 10.0, 1.8)};
    const ReconciliationSummary summary = run(statement, {booked("G", "3337", 10.0, 1.8)}, loose());
    ASSERT_EQ(verdicts(summary), (Verdicts{{"MissingInGstr2b", "3337"},
                                           {"MissingInPurchaseBooks", "GT/CR/3337"},
                                           {"MissingInPurchaseBooks", "GT/DB/3337"}}));
    EXPECT_EQ(summary.results[0].ambiguous_candidates, 2u);
    EXPECT_EQ(summary.results[1].ambiguous_candidates, 1u);  // its one candidate is contested
    EXPECT_EQ(summary.results[2].ambiguous_candidates, 1u);
    EXPECT_EQ(summary.ambiguous_count, 3u);
    EXPECT_EQ(summary.at_risk_itc, 1.8);
  }
  {
    SCOPED_TRACE("two bookings for one line");
    const std::vector books = {booked("G", "0739", 10.0, 1.8), booked("G", "739", 10.0, 1.8),
                               booked("G", "X-1", 1.0, 0.0)};
    const ReconciliationSummary summary =
        run({line("G", "KMS/21-22/0739", 10.0, 1.8)}, books, loose());
    ASSERT_EQ(verdicts(summary), (Verdicts{{"MissingInGstr2b", "0739"},
                                           {"MissingInGstr2b", "739"},
                                           {"MissingInGstr2b", "X-1"},
                                           {"MissingInPurchaseBooks", "KMS/21-22/0739"}}));
    EXPECT_EQ(summary.results[0].ambiguous_candidates, 1u);
    EXPECT_EQ(summary.results[1].ambiguous_candidates, 1u);
    EXPECT_EQ(summary.results[2].ambiguous_candidates, 0u);
    EXPECT_EQ(summary.results[3].ambiguous_candidates, 2u);
    EXPECT_EQ(summary.ambiguous_count, 3u);
  }
  {
    SCOPED_TRACE("a double booking meets its line twice, as on the key");
    const std::vector books = {booked("G", "3337", 10.0, 1.8), booked("G", " 3337", 10.0, 1.8)};
    const ReconciliationSummary summary = run({line("G", "GT/CR/3337", 10.0, 1.8)}, books, loose());
    EXPECT_EQ(verdicts(summary), (Verdicts{{"ExactMatch", "3337"}, {"ExactMatch", " 3337"}}));
    EXPECT_EQ(summary.loose_match_count, 2u);
    EXPECT_EQ(summary.claimable_itc, 3.6);
  }
}

// Loose pairs made among many leftovers, with the register order and the statement's list
// order kept for what stays unpaired.
TEST(ReconcilerOptions, LoosePairsKeepTheOrderOfBothLists) {
  std::vector<Gstr2bEntry> statement;
  std::vector<PurchaseRegisterEntry> books;
  for (int i = 0; i < 300; ++i) {
    // Numbers 1..300 in a shuffled order, and every tenth line for no booking.
    statement.push_back(line("G", fmt::format("KMS/26-27/{:05}", (i * 7) % 300 + 1), 10.0, 1.8));
    if (i % 10 == 0) statement.push_back(line("G", fmt::format("EXTRA/{}/X", i), 1.0, 0.0));
    books.push_back(booked("G", fmt::format("{}", i + 1), 10.0, 1.8));
    if (i % 10 == 5) books.push_back(booked("G", fmt::format("NONE/{}", i), 1.0, 0.0));
  }
  const ReconciliationSummary summary = run(statement, books, loose());
  ASSERT_EQ(summary.results.size(), books.size() + 30);
  EXPECT_EQ(summary.loose_match_count, 300u);
  std::size_t extra = 0;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const ReconciliationResult& r = summary.results[i];
    if (i < books.size()) {
      EXPECT_EQ(r.invoice_number, books[i].invoice_number);
      if (r.invoice_number.starts_with("NONE/")) {
        EXPECT_EQ(r.match_status, MatchStatus{MissingInGstr2b{}});
      } else {
        EXPECT_EQ(r.gstr2b_invoice_number,
                  fmt::format("KMS/26-27/{:05}", std::stoi(r.invoice_number)));
      }
    } else {
      EXPECT_EQ(r.invoice_number, fmt::format("EXTRA/{}/X", 10 * extra++));
    }
  }
}

TEST(ReconcilerOptions, LooseNumbersWithNothingToPairChangeNothing) {
  const std::vector statement = {line("G", "A-1", 1.0, 1e16), line("G", "B-1", 1.0, 1.0)};
  const std::vector books = {booked("G", "A-1", 1.0, 1e16), booked("G", "X-7", 1.0, 1.0),
                             booked("G", "Y-8", 1.0, -1e16)};
  EXPECT_EQ(run(statement, books, loose()), run(statement, books));
}

TEST(ReconcilerOptions, RecordedSourcesNameTheLineAndEntryOfEachResult) {
  ReconcileOptions options = loose();
  options.record_sources = true;
  const std::vector statement = {line("G", "A-1", 1.0, 0.0), line("G", "GT/3337", 10.0, 1.8),
                                 line("G", "B-1", 2.0, 0.0)};
  const std::vector books = {booked("G", "a-1", 1.0, 0.0), booked("G", "3337", 10.0, 1.8),
                             booked("G", "Z-9", 3.0, 0.0)};
  const ReconciliationSummary summary = run(statement, books, options);
  constexpr std::size_t kNone = ResultSources::kNone;
  // By key, by loose number, missing in GSTR-2B, missing in the register.
  EXPECT_EQ(summary.sources, (std::vector<ResultSources>{{0, 0}, {1, 1}, {kNone, 2}, {2, kNone}}));
  // Sources or not, the results are the same.
  options.record_sources = false;
  const ReconciliationSummary without = run(statement, books, options);
  EXPECT_TRUE(without.sources.empty());
  EXPECT_EQ(without.results, summary.results);
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
