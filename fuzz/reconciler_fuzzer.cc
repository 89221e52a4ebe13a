// Fuzz target of the GSTR-2B reconciler (`reconcile_2b` through the engine context).
//
// The engine indexes the statement in a hash table and walks the register in batches; this
// target holds it to a plain model that compares every register entry with every
// statement line, the last line of a key winning. For any two lists:
//  - `total_records` equals the number of results and the sum of the four counts;
//  - the register's results come first, one per entry in register order, then one per
//    statement key the register lacks, in the order of that key's last line; each result's
//    strings are byte-equal to those of its entry;
//  - the verdicts, the differences in paise and the present amounts are the model's, and
//    which amounts are present follows the verdict;
//  - the ITC totals are the in-order sums of the register's tax totals;
//  - the run count rises by one;
//  - an index under which every key collides, with wide line references, gives the same
//    summary.
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "lib/engine_context.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using pos_invoicing_engine::round_to_int64_saturating;
using taxmirlon::fuzzing::FuzzInput;
using taxmirlon::fuzzing::same_amount;

using Key = std::pair<std::string, std::string>;

template <class Entry>
Key key_of(const Entry& e) {
  return {rec::normalize_key_part(e.supplier_gstin), rec::normalize_key_part(e.invoice_number)};
}

bool same_optional(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same_amount(*a, *b));
}

bool same_result(const rec::ReconciliationResult& a, const rec::ReconciliationResult& b) {
  return a.supplier_gstin == b.supplier_gstin && a.invoice_number == b.invoice_number &&
         a.match_status == b.match_status &&
         same_optional(a.gstr2b_taxable_value, b.gstr2b_taxable_value) &&
         same_optional(a.books_taxable_value, b.books_taxable_value) &&
         same_optional(a.gstr2b_tax, b.gstr2b_tax) && same_optional(a.books_tax, b.books_tax);
}

std::string describe(const rec::ReconciliationResult& r) {
  const auto amount = [](const std::optional<double>& a) {
    return a ? fmt::format("{}", *a) : std::string("-");
  };
  return fmt::format("[{}|{}] {} 2b {} books {} 2b-tax {} books-tax {}", r.supplier_gstin,
                     r.invoice_number, rec::debug_text_of(r.match_status),
                     amount(r.gstr2b_taxable_value), amount(r.books_taxable_value),
                     amount(r.gstr2b_tax), amount(r.books_tax));
}

// The reconciliation as written, with nested loops and no index.
rec::ReconciliationSummary reconcile_by_rule(const std::vector<rec::Gstr2bEntry>& gstr2b,
                                             const std::vector<rec::PurchaseRegisterEntry>& books) {
  std::vector<Key> line_keys;
  for (const auto& g : gstr2b) line_keys.push_back(key_of(g));
  std::vector<Key> entry_keys;
  for (const auto& p : books) entry_keys.push_back(key_of(p));

  rec::ReconciliationSummary s;
  for (std::size_t e = 0; e < books.size(); ++e) {
    const rec::PurchaseRegisterEntry& p = books[e];
    const double books_tax = (p.igst + p.cgst) + p.sgst;
    const rec::Gstr2bEntry* g = nullptr;
    for (std::size_t l = gstr2b.size(); l-- > 0 && g == nullptr;) {
      if (line_keys[l] == entry_keys[e]) g = &gstr2b[l];
    }
    if (g == nullptr) {
      s.results.push_back({p.supplier_gstin, p.invoice_number, rec::MissingInGstr2b{}, std::nullopt,
                           p.taxable_value, std::nullopt, books_tax});
      ++s.missing_in_gstr2b_count;
      s.at_risk_itc += books_tax;
      continue;
    }
    const double gstr2b_tax = (g->igst + g->cgst) + g->sgst;
    const std::int64_t diff_taxable =
        round_to_int64_saturating((g->taxable_value - p.taxable_value) * 100.0);
    const std::int64_t diff_tax = round_to_int64_saturating((gstr2b_tax - books_tax) * 100.0);
    rec::MatchStatus status = rec::ExactMatch{};
    if (diff_taxable == 0 && diff_tax == 0) {
      ++s.exact_match_count;
      s.claimable_itc += books_tax;
    } else {
      status = rec::ValueMismatch{diff_taxable, diff_tax};
      ++s.value_mismatch_count;
      s.at_risk_itc += books_tax;
    }
    s.results.push_back({p.supplier_gstin, p.invoice_number, status, g->taxable_value,
                         p.taxable_value, gstr2b_tax, books_tax});
  }
  for (std::size_t l = 0; l < gstr2b.size(); ++l) {
    bool last_of_key = true, booked = false;
    for (std::size_t later = l + 1; later < gstr2b.size(); ++later) {
      last_of_key = last_of_key && line_keys[later] != line_keys[l];
    }
    for (const Key& k : entry_keys) booked = booked || k == line_keys[l];
    if (!last_of_key || booked) continue;
    const rec::Gstr2bEntry& g = gstr2b[l];
    s.results.push_back({g.supplier_gstin, g.invoice_number, rec::MissingInPurchaseBooks{},
                         g.taxable_value, std::nullopt, (g.igst + g.cgst) + g.sgst, std::nullopt});
    ++s.missing_in_purchase_books_count;
  }
  s.total_records = s.results.size();
  return s;
}

void check_same_summary(const rec::ReconciliationSummary& found,
                        const rec::ReconciliationSummary& expected, std::string_view what) {
  const auto fail = [&](std::string detail) {
    pos_invoicing_engine::fatal(fmt::format("{} differs from the model: {}", what, detail));
  };
  if (found.results.size() != expected.results.size()) {
    fail(fmt::format("{} results, expected {}", found.results.size(), expected.results.size()));
  }
  for (std::size_t i = 0; i < found.results.size(); ++i) {
    if (!same_result(found.results[i], expected.results[i])) {
      fail(fmt::format("result {}\n  found: {}\n  model: {}", i, describe(found.results[i]),
                       describe(expected.results[i])));
    }
  }
  if (found.total_records != expected.total_records ||
      found.exact_match_count != expected.exact_match_count ||
      found.value_mismatch_count != expected.value_mismatch_count ||
      found.missing_in_gstr2b_count != expected.missing_in_gstr2b_count ||
      found.missing_in_purchase_books_count != expected.missing_in_purchase_books_count) {
    fail("the counts");
  }
  if (!same_amount(found.claimable_itc, expected.claimable_itc) ||
      !same_amount(found.at_risk_itc, expected.at_risk_itc)) {
    fail(fmt::format("ITC totals {} and {}, expected {} and {}", found.claimable_itc,
                     found.at_risk_itc, expected.claimable_itc, expected.at_risk_itc));
  }
}

std::uint64_t one_bucket(std::string_view) { return 0; }

// A key text, or the key of an earlier entry written another way: white space added at
// either end and ASCII letters in the other case, so that keys meet across the two lists.
template <class Entry>
std::pair<std::string, std::string> draw_key(FuzzInput& input, const std::vector<Entry>& earlier,
                                             const std::vector<rec::Gstr2bEntry>& gstr2b) {
  const auto respell = [&](std::string text) {
    const std::uint8_t how = input.byte();
    if (how & 1) {
      for (char& c : text) {
        if (c >= 'a' && c <= 'z')
          c = static_cast<char>(c - 32);
        else if (c >= 'A' && c <= 'Z')
          c = static_cast<char>(c + 32);
      }
    }
    if (how & 2) text = input.key_text() + text;
    if (how & 4) text += input.key_text();
    return text;
  };
  switch (input.byte() % 3) {
    case 0:
      if (!gstr2b.empty()) {
        const auto& g = gstr2b[input.below(gstr2b.size())];
        return {respell(g.supplier_gstin), respell(g.invoice_number)};
      }
      break;
    case 1:
      if (!earlier.empty()) {
        const auto& e = earlier[input.below(earlier.size())];
        return {respell(e.supplier_gstin), respell(e.invoice_number)};
      }
      break;
    default:
      break;
  }
  std::string gstin = input.key_text();
  return {std::move(gstin), input.key_text()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  std::vector<rec::Gstr2bEntry> gstr2b;
  std::vector<rec::PurchaseRegisterEntry> books;
  const std::size_t lines = input.below(17);
  const std::size_t entries = input.below(17);
  for (std::size_t i = 0; i < lines; ++i) {
    rec::Gstr2bEntry g;
    std::tie(g.supplier_gstin, g.invoice_number) = draw_key(input, gstr2b, gstr2b);
    g.invoice_date = input.text(2);
    g.taxable_value = input.amount();
    g.igst = input.amount();
    g.cgst = input.amount();
    g.sgst = input.amount();
    g.itc_available = input.flag();
    gstr2b.push_back(std::move(g));
  }
  for (std::size_t i = 0; i < entries; ++i) {
    rec::PurchaseRegisterEntry p;
    std::tie(p.supplier_gstin, p.invoice_number) = draw_key(input, books, gstr2b);
    p.invoice_date = input.text(2);
    p.voucher_number = input.text(2);
    // Amounts near those of some line, so that matches and near misses are common.
    const rec::Gstr2bEntry* near = gstr2b.empty() ? nullptr : &gstr2b[input.below(gstr2b.size())];
    if (near != nullptr) input.aim_at(near->taxable_value);
    p.taxable_value = input.amount();
    if (near != nullptr) input.aim_at(near->igst);
    p.igst = input.amount();
    if (near != nullptr) input.aim_at(near->cgst);
    p.cgst = input.amount();
    if (near != nullptr) input.aim_at(near->sgst);
    p.sgst = input.amount();
    books.push_back(std::move(p));
  }

  taxmirlon::EngineContext context =
      taxmirlon::EngineContext::build(std::chrono::system_clock::from_time_t(0), {});
  const rec::ReconciliationSummary summary = context.reconcile_2b(gstr2b, books);
  KT_INVARIANT(context.status().reconciliations_completed == 1);

  KT_INVARIANT(summary.total_records == summary.results.size());
  KT_INVARIANT(summary.total_records == summary.exact_match_count + summary.value_mismatch_count +
                                            summary.missing_in_gstr2b_count +
                                            summary.missing_in_purchase_books_count);
  KT_INVARIANT(summary.results.size() >= books.size());
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const rec::ReconciliationResult& r = summary.results[i];
    const bool from_books = i < books.size();
    if (from_books) {
      KT_INVARIANT(r.supplier_gstin == books[i].supplier_gstin);
      KT_INVARIANT(r.invoice_number == books[i].invoice_number);
    }
    KT_INVARIANT(from_books != std::holds_alternative<rec::MissingInPurchaseBooks>(r.match_status));
    const bool has_line = !std::holds_alternative<rec::MissingInGstr2b>(r.match_status);
    KT_INVARIANT(r.gstr2b_taxable_value.has_value() == has_line);
    KT_INVARIANT(r.gstr2b_tax.has_value() == has_line);
    KT_INVARIANT(r.books_taxable_value.has_value() == from_books);
    KT_INVARIANT(r.books_tax.has_value() == from_books);
    if (const auto* mismatch = std::get_if<rec::ValueMismatch>(&r.match_status)) {
      KT_INVARIANT(mismatch->diff_taxable != 0 || mismatch->diff_tax != 0);
    }
  }

  check_same_summary(summary, reconcile_by_rule(gstr2b, books), "reconcile_2b");
  check_same_summary(rec::detail::reconcile_2b_with(gstr2b, books, one_bucket, true),
                     reconcile_by_rule(gstr2b, books), "reconcile_2b with one hash bucket");
  return 0;
}
