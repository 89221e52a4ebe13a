// Fuzz target of the GSTR-2B reconciler (`reconcile_2b` through the engine context), with
// options drawn at random, and of the steps around it (`merge_bookings`,
// `summarise_by_supplier`).
//
// The engine indexes the statement in a hash table, walks the register in batches and finds
// loose candidates through indexes; this target holds it to a plain model that compares
// everything with everything, the rules written out one by one. For any two lists and any
// options:
//  - `total_records` equals the number of results and the sum of the four counts;
//  - the register's results come first, one per entry in register order, then one per
//    statement key the register lacks, in the order of that key's last line; each result's
//    strings are byte-equal to those of its entry;
//  - which lines take part (sections, amendments, repeated keys), the verdicts, the
//    differences in paise, the tolerance, the loose pairs and ambiguous candidates, the
//    flags and the present amounts are the model's, and the amounts present follow the
//    verdict;
//  - the ITC totals are the in-order sums of the register's tax totals, credit notes
//    negative, each in the total its verdict and line choose, less what the books did not
//    avail, which has its own total; the section counts and totals are the model's;
//  - no head of a booking's credit exceeds what the books availed of it, nor its tax, and
//    the claimable ITC by head adds up to the claimable total;
//  - recorded sources name each result's entry and line;
//  - the run count rises by one;
//  - an index under which every key collides gives the same summary;
//  - the supplier summary accounts for every result once, most at risk first;
//  - merging the register's rows gives the model's bookings;
//  - with MatchRules and the financial year in the key: the year keys, the fields compared
//    with their differences and notes, the PAN pass, the suggestions and the reasons for
//    what is missing (the supplier's GSTR-1 filing among them) are the model's.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "lib/engine_context.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/field_rules.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/loose_number.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler_internal.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_reconciliation.h"

namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using pos_invoicing_engine::MoneyTotal;
using pos_invoicing_engine::round_to_int64_saturating;
using taxmirlon::fuzzing::FuzzInput;
using taxmirlon::fuzzing::same_amount;

using Key = std::tuple<std::string, std::string, rec::DocumentType, std::uint32_t>;

// The financial year of a dated document when the key holds it; 0 otherwise.
std::uint32_t year_of(std::string_view date, bool by_year) {
  return by_year ? rec::detail::financial_year_tag(date) : 0;
}

template <class Entry>
Key key_of(const Entry& e, bool by_year = false) {
  return {rec::normalize_key_part(e.supplier_gstin), rec::normalize_key_part(e.invoice_number),
          e.document_type, year_of(e.invoice_date, by_year)};
}

// The document an amendment names (whatever its year).
Key target_of(const rec::Gstr2bEntry& g) {
  return {rec::normalize_key_part(g.supplier_gstin), rec::normalize_key_part(g.original_number),
          g.document_type, 0};
}

bool is_matched(rec::Gstr2bSection section) {
  return section == rec::Gstr2bSection::B2b || section == rec::Gstr2bSection::B2ba ||
         section == rec::Gstr2bSection::Cdnr || section == rec::Gstr2bSection::Cdnra ||
         section == rec::Gstr2bSection::Ecom || section == rec::Gstr2bSection::Ecoma;
}

bool is_isd(rec::Gstr2bSection section) {
  return section == rec::Gstr2bSection::Isd || section == rec::Gstr2bSection::Isda;
}

template <class Entry>
double tax_of(const Entry& e) {
  const double heads = (e.igst + e.cgst) + e.sgst;
  return e.cess == 0.0 ? heads : heads + e.cess;
}

double signed_itc(rec::DocumentType type, double tax) {
  return type == rec::DocumentType::CreditNote ? -tax : tax;
}

// Of each head of `p`, in whole paise: its tax, and the tax held between zero and what the
// books availed (all of it when the register does not say).
std::array<std::pair<std::int64_t, std::int64_t>, 4> availed_paise(
    const rec::PurchaseRegisterEntry& p) {
  const auto paise = pos_invoicing_engine::to_paise_saturating;
  const std::array<double, 4> tax = {p.igst, p.cgst, p.sgst, p.cess};
  std::array<std::pair<std::int64_t, std::int64_t>, 4> heads{};
  for (std::size_t h = 0; h < 4; ++h) {
    const std::int64_t t = paise(tax[h]);
    std::int64_t kept = t;
    if (p.itc_availed) {
      const std::array<double, 4> availed = {p.itc_availed->igst, p.itc_availed->cgst,
                                             p.itc_availed->sgst, p.itc_availed->cess};
      const std::int64_t a = paise(availed[h]);
      kept = t >= 0 ? std::min(std::max<std::int64_t>(a, 0), t)
                    : std::max(std::min<std::int64_t>(a, 0), t);
    }
    heads[h] = {t, kept};
  }
  return heads;
}

// What the books did not avail of `p`: each head's tax less what was availed of it.
double not_availed_of(const rec::PurchaseRegisterEntry& p) {
  if (!p.itc_availed) return 0.0;
  std::int64_t total = 0;
  for (const auto& [tax, kept] : availed_paise(p)) {
    total = pos_invoicing_engine::add_paise(total, tax - kept);
  }
  return pos_invoicing_engine::rupees(total);
}

bool same_optional(const std::optional<double>& a, const std::optional<double>& b) {
  return a.has_value() == b.has_value() && (!a || same_amount(*a, *b));
}

bool same_result(const rec::ReconciliationResult& a, const rec::ReconciliationResult& b) {
  return a.supplier_gstin == b.supplier_gstin && a.invoice_number == b.invoice_number &&
         a.match_status == b.match_status &&
         same_optional(a.gstr2b_taxable_value, b.gstr2b_taxable_value) &&
         same_optional(a.books_taxable_value, b.books_taxable_value) &&
         same_optional(a.gstr2b_tax, b.gstr2b_tax) && same_optional(a.books_tax, b.books_tax) &&
         a.document_type == b.document_type && a.itc_available == b.itc_available &&
         a.paired_by == b.paired_by && a.within_tolerance == b.within_tolerance &&
         a.tolerated_diff_taxable == b.tolerated_diff_taxable &&
         a.tolerated_diff_tax == b.tolerated_diff_tax &&
         a.ambiguous_candidates == b.ambiguous_candidates &&
         a.gstr2b_invoice_number == b.gstr2b_invoice_number &&
         same_amount(a.itc_not_availed, b.itc_not_availed) && a.differences == b.differences &&
         a.notes == b.notes && a.suggested_match == b.suggested_match;
}

std::string describe(const rec::ReconciliationResult& r) {
  const auto amount = [](const std::optional<double>& a) {
    return a ? fmt::format("{}", *a) : std::string("-");
  };
  return fmt::format(
      "[{}|{}|{}] {} 2b {} books {} 2b-tax {} books-tax {} itc {} by {} tol {} {}/{} amb {} "
      "2b-number {:?} not-availed {} differences {:x} notes {:?} suggested {:?}",
      r.supplier_gstin, r.invoice_number, rec::document_type_name(r.document_type),
      rec::debug_text_of(r.match_status), amount(r.gstr2b_taxable_value),
      amount(r.books_taxable_value), amount(r.gstr2b_tax), amount(r.books_tax), r.itc_available,
      static_cast<int>(r.paired_by), r.within_tolerance, r.tolerated_diff_taxable,
      r.tolerated_diff_tax, r.ambiguous_candidates, r.gstr2b_invoice_number, r.itc_not_availed,
      r.differences, r.notes, r.suggested_match);
}

// The tolerance in paise, as the options describe it.
std::uint64_t tolerance_paise(double rupees) {
  const double paise = rupees * 100.0;
  if (std::isnan(paise) || paise <= 0.0) return 0;
  if (paise >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(std::round(paise));
}

bool within(std::int64_t diff, std::uint64_t limit) {
  constexpr std::uint64_t kLowest = std::uint64_t{1} << 63;  // |INT64_MIN|
  const std::uint64_t magnitude = diff == std::numeric_limits<std::int64_t>::min()
                                      ? kLowest
                                      : static_cast<std::uint64_t>(diff < 0 ? -diff : diff);
  return magnitude <= limit;
}

std::string heads_text(double igst, double cgst, double sgst, double cess) {
  std::string text;
  for (const auto& [name, amount] : {std::pair{"IGST", igst}, std::pair{"CGST", cgst},
                                     std::pair{"SGST", sgst}, std::pair{"Cess", cess}}) {
    if (round_to_int64_saturating(amount * 100.0) == 0) continue;
    if (!text.empty()) text += " + ";
    text += fmt::format("{} {}", name, pos_invoicing_engine::format_money(amount));
  }
  return text.empty() ? "no tax" : text;
}

// "7" and "07" name one state.
std::string state_of(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9') text.erase(0, 1);
  return text;
}

void note(std::string& notes, const std::string& part) {
  notes += notes.empty() ? part : "; " + part;
}

// The rules of MatchRules for a pair, one by one.
void compare_fields(const rec::MatchRules& rules, std::uint64_t limit,
                    const rec::PurchaseRegisterEntry& p, const rec::Gstr2bEntry& g,
                    rec::ReconciliationResult& r) {
  if (!rules.tax_heads && !rules.fields) return;
  const auto bit = [](rec::Difference d) { return rec::difference_bit(d); };
  std::uint16_t found = 0;
  bool mismatch = false;
  const auto* verdict = std::get_if<rec::ValueMismatch>(&r.match_status);
  const std::int64_t diff_taxable = verdict ? verdict->diff_taxable : r.tolerated_diff_taxable;
  const std::int64_t diff_tax = verdict ? verdict->diff_tax : r.tolerated_diff_tax;
  const auto differs = [&](double a, double b) {
    return !within(round_to_int64_saturating((a - b) * 100.0), limit);
  };
  if (differs(g.igst, p.igst)) found |= bit(rec::Difference::Igst);
  if (differs(g.cgst, p.cgst)) found |= bit(rec::Difference::Cgst);
  if (differs(g.sgst, p.sgst)) found |= bit(rec::Difference::Sgst);
  if (differs(g.cess, p.cess)) found |= bit(rec::Difference::Cess);
  if (rules.tax_heads && found != 0) {
    mismatch = true;
    if (within(diff_tax, limit)) {
      note(r.notes, fmt::format("tax heads differ: books {}, GSTR-2B {}",
                                heads_text(p.igst, p.cgst, p.sgst, p.cess),
                                heads_text(g.igst, g.cgst, g.sgst, g.cess)));
    }
  }
  if (rules.fields) {
    if (!within(diff_taxable, limit)) found |= bit(rec::Difference::Taxable);
    const auto books_day = rec::detail::day_number(p.invoice_date);
    const auto gstr2b_day = rec::detail::day_number(g.invoice_date);
    if (books_day && gstr2b_day && *books_day != *gstr2b_day) {
      found |= bit(rec::Difference::Date);
      const std::int64_t days = *gstr2b_day - *books_day;
      note(r.notes, fmt::format("date {}{} day{}", days > 0 ? "+" : "", days,
                                days == 1 || days == -1 ? "" : "s"));
    }
    if (!p.place_of_supply.empty() && !g.place_of_supply.empty() &&
        state_of(p.place_of_supply) != state_of(g.place_of_supply)) {
      found |= bit(rec::Difference::Pos);
      mismatch = true;
      note(r.notes, fmt::format("place of supply {} booked, {} reported", p.place_of_supply,
                                g.place_of_supply));
    }
    if (p.reverse_charge && g.reverse_charge && *p.reverse_charge != *g.reverse_charge) {
      found |= bit(rec::Difference::ReverseCharge);
      mismatch = true;
      note(r.notes, fmt::format("reverse charge {} reported, {} booked",
                                *g.reverse_charge ? "Y" : "N", *p.reverse_charge ? "Y" : "N"));
    }
    if (g.invoice_value && differs(*g.invoice_value, p.taxable_value + tax_of(p))) {
      found |= bit(rec::Difference::Value);
      note(r.notes, fmt::format("invoice value {} reported, {} booked",
                                pos_invoicing_engine::format_money(*g.invoice_value),
                                pos_invoicing_engine::format_money(p.taxable_value + tax_of(p))));
    }
  }
  r.differences |= found;
  if (mismatch && verdict == nullptr) {
    r.match_status = rec::ValueMismatch{diff_taxable, diff_tax};
    r.within_tolerance = false;
    r.tolerated_diff_taxable = 0;
    r.tolerated_diff_tax = 0;
  }
}

rec::ReconciliationResult pair_result(const rec::PurchaseRegisterEntry& p,
                                      const rec::Gstr2bEntry& g, std::uint64_t limit,
                                      const rec::MatchRules& rules) {
  rec::ReconciliationResult r{p.supplier_gstin, p.invoice_number, rec::ExactMatch{},
                              g.taxable_value,  p.taxable_value,  tax_of(g),
                              tax_of(p)};
  const std::int64_t diff_taxable =
      round_to_int64_saturating((g.taxable_value - p.taxable_value) * 100.0);
  const std::int64_t diff_tax = round_to_int64_saturating((tax_of(g) - tax_of(p)) * 100.0);
  if (within(diff_taxable, limit) && within(diff_tax, limit)) {
    r.within_tolerance = diff_taxable != 0 || diff_tax != 0;
    r.tolerated_diff_taxable = diff_taxable;
    r.tolerated_diff_tax = diff_tax;
  } else {
    r.match_status = rec::ValueMismatch{diff_taxable, diff_tax};
  }
  r.document_type = p.document_type;
  r.itc_available = g.itc_available;
  r.itc_not_availed = not_availed_of(p);
  compare_fields(rules, limit, p, g, r);
  return r;
}

// The reconciliation as written, with nested loops and no index.
rec::ReconciliationSummary reconcile_by_rule(const std::vector<rec::Gstr2bEntry>& gstr2b,
                                             const std::vector<rec::PurchaseRegisterEntry>& books,
                                             const rec::ReconcileOptions& options,
                                             bool by_year = false) {
  const std::uint64_t limit = tolerance_paise(options.tolerance);
  const bool loose = options.numbers == rec::NumberMatching::Loose;
  const rec::MatchRules& rules = options.rules;
  const auto key = [by_year](const auto& e) { return key_of(e, by_year); };
  rec::ReconciliationSummary s;
  const std::size_t n = gstr2b.size();
  // Every amount total is a MoneyTotal, in the order the rules add.
  MoneyTotal claimable, at_risk, not_available, not_availed, isd, imports;

  // Which lines take part.
  std::vector<bool> takes_part(n, false);
  for (std::size_t l = 0; l < n; ++l) {
    const rec::Gstr2bEntry& g = gstr2b[l];
    takes_part[l] = is_matched(g.section);
    if (takes_part[l]) continue;
    const double itc = signed_itc(g.document_type, tax_of(g));
    if (is_isd(g.section)) {
      ++s.isd_count;
      isd.add(itc);
    } else {
      ++s.import_count;
      imports.add(itc);
    }
  }
  const auto is_amendment = [&](std::size_t l) {
    return takes_part[l] && !gstr2b[l].original_number.empty();
  };
  // An amendment stands unless a later amendment names the same document.
  std::vector<bool> standing(n, false);
  for (std::size_t a = 0; a < n; ++a) {
    if (!is_amendment(a)) continue;
    standing[a] = true;
    for (std::size_t later = a + 1; later < n; ++later) {
      if (is_amendment(later) && target_of(gstr2b[later]) == target_of(gstr2b[a])) {
        standing[a] = false;
      }
    }
  }
  std::vector<bool> remains(n, false);
  for (std::size_t l = 0; l < n; ++l) {
    if (!takes_part[l]) continue;
    bool superseded = is_amendment(l) && !standing[l];
    for (std::size_t a = 0; a < n && !superseded; ++a) {
      superseded = standing[a] && a != l && target_of(gstr2b[a]) == key_of(gstr2b[l], false);
    }
    remains[l] = !superseded;
    if (superseded) ++s.superseded_count;
  }
  // Of the lines that remain, the last of a key is held.
  std::vector<bool> held(n, false);
  for (std::size_t l = 0; l < n; ++l) {
    if (!remains[l]) continue;
    held[l] = true;
    for (std::size_t later = l + 1; later < n; ++later) {
      if (remains[later] && key(gstr2b[later]) == key(gstr2b[l])) held[l] = false;
    }
  }

  std::vector<bool> met(n, false);
  std::vector<std::size_t> missing;  // register entries missing in GSTR-2B
  for (std::size_t e = 0; e < books.size(); ++e) {
    const rec::PurchaseRegisterEntry& p = books[e];
    std::optional<std::size_t> line;
    for (std::size_t l = 0; l < n; ++l) {
      if (held[l] && key(gstr2b[l]) == key(p)) line = l;
    }
    if (line) {
      met[*line] = true;
      s.results.push_back(pair_result(p, gstr2b[*line], limit, rules));
    } else {
      rec::ReconciliationResult r{p.supplier_gstin, p.invoice_number, rec::MissingInGstr2b{},
                                  std::nullopt,     p.taxable_value,  std::nullopt,
                                  tax_of(p)};
      r.document_type = p.document_type;
      r.itc_not_availed = not_availed_of(p);
      s.results.push_back(r);
      missing.push_back(e);
    }
    if (options.record_sources) s.sources.push_back({line.value_or(rec::ResultSources::kNone), e});
  }

  // Loose numbers: every missing entry against every unmet line; entries of one key count
  // as one candidate.
  std::vector<std::size_t> line_candidates(n, 0);
  std::vector<bool> loosely_met(n, false);
  if (loose) {
    const auto agree = [&](const rec::PurchaseRegisterEntry& p, const rec::Gstr2bEntry& g) {
      return std::get<0>(key(p)) == std::get<0>(key(g)) && p.document_type == g.document_type &&
             std::get<3>(key(p)) == std::get<3>(key(g)) &&
             rec::loose_numbers_agree(rec::loose_invoice_number(p.invoice_number),
                                      rec::loose_invoice_number(g.invoice_number));
    };
    const auto unmet = [&](std::size_t l) { return held[l] && !met[l]; };
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // (entry, line)
    std::vector<std::size_t> entry_candidates(books.size(), 0);
    for (const std::size_t e : missing) {
      std::optional<std::size_t> only;
      for (std::size_t l = 0; l < n; ++l) {
        if (!unmet(l) || !agree(books[e], gstr2b[l])) continue;
        ++entry_candidates[e];
        only = l;
      }
      if (entry_candidates[e] != 1) continue;
      std::vector<Key> keys;  // the distinct register keys that agree with the line
      for (const std::size_t other : missing) {
        if (!agree(books[other], gstr2b[*only])) continue;
        bool known = false;
        for (const Key& k : keys) known = known || k == key(books[other]);
        if (!known) keys.push_back(key(books[other]));
      }
      if (keys.size() == 1) pairs.emplace_back(e, *only);
    }
    for (std::size_t l = 0; l < n; ++l) {
      if (!unmet(l)) continue;
      std::vector<Key> keys;
      for (const std::size_t e : missing) {
        if (!agree(books[e], gstr2b[l])) continue;
        bool known = false;
        for (const Key& k : keys) known = known || k == key(books[e]);
        if (!known) keys.push_back(key(books[e]));
      }
      line_candidates[l] = keys.size();
    }
    for (const auto& [e, l] : pairs) {
      rec::ReconciliationResult r = pair_result(books[e], gstr2b[l], limit, rules);
      r.paired_by = rec::PairedBy::LooseNumber;
      r.gstr2b_invoice_number = gstr2b[l].invoice_number;
      if (rules.fields) r.differences |= rec::difference_bit(rec::Difference::Number);
      s.results[e] = r;
      if (options.record_sources) s.sources[e].line = l;
      loosely_met[l] = true;
    }
    for (const std::size_t e : missing) {
      if (!std::holds_alternative<rec::MissingInGstr2b>(s.results[e].match_status)) continue;
      s.results[e].ambiguous_candidates = static_cast<std::uint32_t>(entry_candidates[e]);
    }
  }

  // What the key and loose numbers left, on both sides.
  const auto entry_missing = [&](std::size_t e) {
    return std::holds_alternative<rec::MissingInGstr2b>(s.results[e].match_status);
  };
  const auto line_unmet = [&](std::size_t l) { return held[l] && !met[l] && !loosely_met[l]; };

  // The PAN pass: one entry and one line alone in their (PAN, type, year, number).
  if (rules.pan_pass) {
    const auto pan_key = [&](const auto& e) -> std::optional<std::string> {
      const std::string gstin = rec::normalize_key_part(e.supplier_gstin);
      if (gstin.size() != 15) return std::nullopt;
      std::string number = rec::normalize_key_part(e.invoice_number);
      if (loose && !rec::loose_invoice_number(number).empty()) {
        number = rec::loose_invoice_number(number);
      }
      if (number.empty()) return std::nullopt;
      return fmt::format("{}|{}|{}|{}", gstin.substr(2, 10), static_cast<int>(e.document_type),
                         year_of(e.invoice_date, by_year), number);
    };
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    for (std::size_t e = 0; e < books.size(); ++e) {
      if (!entry_missing(e) || !pan_key(books[e])) continue;
      std::vector<std::size_t> entries_alike, lines_alike;
      for (std::size_t other = 0; other < books.size(); ++other) {
        if (entry_missing(other) && pan_key(books[other]) == pan_key(books[e])) {
          entries_alike.push_back(other);
        }
      }
      for (std::size_t l = 0; l < n; ++l) {
        if (line_unmet(l) && pan_key(gstr2b[l]) == pan_key(books[e])) lines_alike.push_back(l);
      }
      if (entries_alike.size() != 1 || lines_alike.size() != 1) continue;
      const std::size_t l = lines_alike.front();
      if (rec::normalize_key_part(books[e].supplier_gstin) ==
          rec::normalize_key_part(gstr2b[l].supplier_gstin)) {
        continue;
      }
      pairs.emplace_back(e, l);
    }
    for (const auto& [e, l] : pairs) {
      const rec::PurchaseRegisterEntry& p = books[e];
      const rec::Gstr2bEntry& g = gstr2b[l];
      rec::ReconciliationResult r = pair_result(p, g, limit, rules);
      r.paired_by = rec::PairedBy::Pan;
      r.differences |= rec::difference_bit(rec::Difference::Gstin);
      if (rec::normalize_key_part(p.invoice_number) != rec::normalize_key_part(g.invoice_number)) {
        r.differences |= rec::difference_bit(rec::Difference::Number);
        r.gstr2b_invoice_number = g.invoice_number;
      }
      std::string notes =
          fmt::format("booked under {}; reported under {}", p.supplier_gstin, g.supplier_gstin);
      if (!r.notes.empty()) notes += "; " + r.notes;
      r.notes = notes;
      if (std::holds_alternative<rec::ExactMatch>(r.match_status)) {
        r.match_status = rec::ValueMismatch{r.tolerated_diff_taxable, r.tolerated_diff_tax};
        r.within_tolerance = false;
        r.tolerated_diff_taxable = 0;
        r.tolerated_diff_tax = 0;
      }
      s.results[e] = r;
      if (options.record_sources) s.sources[e].line = l;
      loosely_met[l] = true;  // met by a later pass
    }
  }

  // Suggestions: the one line of an entry that agrees with it, and it the one entry.
  std::vector<std::size_t> suggested_line(books.size(), rec::ResultSources::kNone);
  std::vector<std::size_t> suggested_entry(n, rec::ResultSources::kNone);
  if (rules.suggestions) {
    const auto agree = [&](const rec::PurchaseRegisterEntry& p, const rec::Gstr2bEntry& g) {
      const auto a = rec::detail::day_number(p.invoice_date);
      const auto b = rec::detail::day_number(g.invoice_date);
      return rec::normalize_key_part(p.supplier_gstin) ==
                 rec::normalize_key_part(g.supplier_gstin) &&
             p.document_type == g.document_type && a && b && std::abs(*a - *b) <= 10 &&
             std::isfinite(p.taxable_value) && std::isfinite(tax_of(p)) &&
             std::isfinite(g.taxable_value) && std::isfinite(tax_of(g)) &&
             within(round_to_int64_saturating((g.taxable_value - p.taxable_value) * 100.0),
                    limit) &&
             within(round_to_int64_saturating((tax_of(g) - tax_of(p)) * 100.0), limit);
    };
    for (std::size_t e = 0; e < books.size(); ++e) {
      if (!entry_missing(e)) continue;
      std::vector<std::size_t> lines_alike;
      for (std::size_t l = 0; l < n; ++l) {
        if (line_unmet(l) && agree(books[e], gstr2b[l])) lines_alike.push_back(l);
      }
      if (lines_alike.size() != 1) continue;
      const std::size_t l = lines_alike.front();
      std::size_t entries_alike = 0;
      for (std::size_t other = 0; other < books.size(); ++other) {
        if (entry_missing(other) && agree(books[other], gstr2b[l])) ++entries_alike;
      }
      if (entries_alike != 1) continue;
      suggested_line[e] = l;
      suggested_entry[l] = e;
    }
    for (std::size_t e = 0; e < books.size(); ++e) {
      if (suggested_line[e] != rec::ResultSources::kNone) {
        s.results[e].suggested_match = gstr2b[suggested_line[e]].invoice_number;
      }
    }
  }

  // Why an entry is missing.
  if (rules.explain_missing) {
    for (std::size_t e = 0; e < books.size(); ++e) {
      if (!entry_missing(e)) continue;
      const rec::PurchaseRegisterEntry& p = books[e];
      std::string& why = s.results[e].notes;
      const std::uint32_t year = year_of(p.invoice_date, by_year);
      if (year != 0) {
        for (const std::uint32_t other : {year - 1, year + 1}) {
          if (other == 0 || !why.empty()) continue;
          for (std::size_t l = 0; l < n; ++l) {
            Key k = key_of(p, false);
            std::get<3>(k) = other;
            if (held[l] && key(gstr2b[l]) == k) {
              why = fmt::format("number in the statement under financial year {}",
                                rec::detail::financial_year_text(other));
            }
          }
        }
        if (!why.empty()) continue;
      }
      const std::string gstin = rec::normalize_key_part(p.supplier_gstin);
      std::uint64_t documents = 0;
      std::uint64_t near = 0;
      const std::string form = rec::loose_invoice_number(p.invoice_number);
      for (std::size_t l = 0; l < n; ++l) {
        if (!held[l] || rec::normalize_key_part(gstr2b[l].supplier_gstin) != gstin) continue;
        ++documents;
        if (line_unmet(l) && !form.empty() &&
            rec::loose_invoice_number(gstr2b[l].invoice_number) == form) {
          ++near;
        }
      }
      near = std::max<std::uint64_t>(near, s.results[e].ambiguous_candidates);
      if (documents == 0) {
        why = "supplier not in the statement";
      } else {
        why = fmt::format(
            "supplier has {} document{} in the statement, {} with a number near "
            "this one",
            documents, documents == 1 ? "" : "s",
            near == 0 ? std::string("none") : fmt::format("{}", near));
        // What the first of the supplier's documents that says it says of its GSTR-1.
        for (std::size_t l = 0; l < n; ++l) {
          const rec::SupplierReturnStatus& filing = gstr2b[l].supplier_status;
          if (!held[l] || rec::normalize_key_part(gstr2b[l].supplier_gstin) != gstin ||
              filing.gstr1 == rec::FilingStatus::Unknown) {
            continue;
          }
          if (filing.gstr1 == rec::FilingStatus::NotFiled) {
            why += "; GSTR-1 not filed";
          } else if (filing.gstr1_filed_on != 0) {
            why += "; GSTR-1 filed on " + rec::filing_date_text(filing.gstr1_filed_on);
          }
          break;
        }
      }
    }
  }

  for (std::size_t l = 0; l < n; ++l) {
    if (!line_unmet(l)) continue;
    const rec::Gstr2bEntry& g = gstr2b[l];
    rec::ReconciliationResult r{g.supplier_gstin, g.invoice_number, rec::MissingInPurchaseBooks{},
                                g.taxable_value,  std::nullopt,     tax_of(g),
                                std::nullopt};
    r.document_type = g.document_type;
    r.itc_available = g.itc_available;
    r.ambiguous_candidates = static_cast<std::uint32_t>(line_candidates[l]);
    if (suggested_entry[l] != rec::ResultSources::kNone) {
      r.suggested_match = books[suggested_entry[l]].invoice_number;
    }
    if (rules.explain_missing) {
      std::uint64_t entries = 0;
      for (const rec::PurchaseRegisterEntry& p : books) {
        if (rec::normalize_key_part(p.supplier_gstin) ==
            rec::normalize_key_part(g.supplier_gstin)) {
          ++entries;
        }
      }
      r.notes = entries == 0 ? "supplier has no entries in the register"
                             : fmt::format("supplier has {} other entr{} in the register", entries,
                                           entries == 1 ? "y" : "ies");
    }
    s.results.push_back(r);
    if (options.record_sources) s.sources.push_back({l, rec::ResultSources::kNone});
  }

  for (const rec::ReconciliationResult& r : s.results) {
    const double whole = r.books_tax ? signed_itc(r.document_type, *r.books_tax) : 0.0;
    // Of credit the books claim, what they did not avail counts on its own.
    const double unavailed = signed_itc(r.document_type, r.itc_not_availed);
    const bool claimed =
        r.books_tax &&
        (r.itc_available || std::holds_alternative<rec::MissingInGstr2b>(r.match_status));
    const double itc = claimed && unavailed != 0.0 ? whole - unavailed : whole;
    if (claimed && unavailed != 0.0) {
      not_availed.add(unavailed);
      ++s.itc_not_availed_count;
    }
    if (std::holds_alternative<rec::ExactMatch>(r.match_status)) {
      ++s.exact_match_count;
      if (r.within_tolerance) ++s.within_tolerance_count;
    }
    if (std::holds_alternative<rec::ValueMismatch>(r.match_status)) ++s.value_mismatch_count;
    if (std::holds_alternative<rec::MissingInGstr2b>(r.match_status)) {
      ++s.missing_in_gstr2b_count;
      at_risk.add(itc);
    }
    if (std::holds_alternative<rec::MissingInPurchaseBooks>(r.match_status)) {
      ++s.missing_in_purchase_books_count;
    }
    const bool paired = std::holds_alternative<rec::ExactMatch>(r.match_status) ||
                        std::holds_alternative<rec::ValueMismatch>(r.match_status);
    if (paired && !r.itc_available) {
      not_available.add(whole);
      ++s.itc_not_available_count;
    } else if (std::holds_alternative<rec::ExactMatch>(r.match_status)) {
      claimable.add(itc);
    } else if (std::holds_alternative<rec::ValueMismatch>(r.match_status)) {
      at_risk.add(itc);
    }
    if (r.paired_by == rec::PairedBy::LooseNumber) ++s.loose_match_count;
    if (r.paired_by == rec::PairedBy::Pan) ++s.pan_match_count;
    if (!r.suggested_match.empty()) ++s.suggestion_count;
    if (r.ambiguous_candidates > 0) ++s.ambiguous_count;
  }
  s.total_records = s.results.size();
  s.claimable_itc = claimable.value();
  s.at_risk_itc = at_risk.value();
  s.itc_not_available = not_available.value();
  s.itc_not_availed = not_availed.value();
  s.isd_tax = isd.value();
  s.import_tax = imports.value();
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
  if (found.sources != expected.sources) fail("the recorded sources");
  const auto counts = [](const rec::ReconciliationSummary& s) {
    return std::array{s.total_records,
                      s.exact_match_count,
                      s.value_mismatch_count,
                      s.missing_in_gstr2b_count,
                      s.missing_in_purchase_books_count,
                      s.itc_not_available_count,
                      s.itc_not_availed_count,
                      s.loose_match_count,
                      s.within_tolerance_count,
                      s.ambiguous_count,
                      s.superseded_count,
                      s.isd_count,
                      s.import_count,
                      s.pan_match_count,
                      s.suggestion_count};
  };
  if (counts(found) != counts(expected)) fail("the counts");
  const auto totals = [](const rec::ReconciliationSummary& s) {
    return std::array{s.claimable_itc,   s.at_risk_itc, s.itc_not_available,
                      s.itc_not_availed, s.isd_tax,     s.import_tax};
  };
  for (std::size_t i = 0; i < totals(found).size(); ++i) {
    if (!same_amount(totals(found)[i], totals(expected)[i])) {
      fail(fmt::format("total {}: {}, expected {}", i, totals(found)[i], totals(expected)[i]));
    }
  }
}

std::uint64_t one_bucket(std::string_view) { return 0; }

// Words that make loose numbers: series prefixes, financial years, zeros and digits.
constexpr std::array<std::string_view, 12> kNumberWords = {
    "GT/CR/", "KMS/21-22/", "2026-27", "26-27/", "/", "-", "0", "00", "3337", "M-", "A000", "7"};

// A key text, or the key of an earlier entry written another way: white space added at
// either end, ASCII letters in the other case, or its number under a prefix or without its
// signs, so that keys meet across the two lists, exactly or loosely.
template <class Entry>
std::tuple<std::string, std::string, std::optional<rec::DocumentType>> draw_key(
    FuzzInput& input, const std::vector<Entry>& earlier,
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
    if (how & 8) text = input.text_with(kNumberWords) + text;
    if (how & 16) std::erase_if(text, [](char c) { return c == '/' || c == '-'; });
    return text;
  };
  switch (input.byte() % 3) {
    case 0:
      if (!gstr2b.empty()) {
        const auto& g = gstr2b[input.below(gstr2b.size())];
        return {respell(g.supplier_gstin), respell(g.invoice_number), g.document_type};
      }
      break;
    case 1:
      if (!earlier.empty()) {
        const auto& e = earlier[input.below(earlier.size())];
        return {respell(e.supplier_gstin), respell(e.invoice_number), e.document_type};
      }
      break;
    default:
      break;
  }
  std::string gstin = input.key_text();
  return {std::move(gstin), input.text_with(kNumberWords), std::nullopt};
}

rec::DocumentType draw_type(FuzzInput& input, std::optional<rec::DocumentType> usual) {
  const std::uint8_t b = input.byte();
  if (usual && (b & 3) != 0) return *usual;
  return static_cast<rec::DocumentType>((b >> 2) % 3);
}

rec::ReconcileOptions draw_options(FuzzInput& input) {
  static constexpr std::array kTolerances = {0.0, 0.0,  0.004, 0.005, 0.01,  0.5,
                                             1.0, -1.0, 1e30,  1e16,  0.015, 100.0};
  rec::ReconcileOptions options;
  const std::uint8_t how = input.byte();
  if (how & 1) {
    options.tolerance =
        (how & 2) != 0 ? input.amount() : kTolerances[input.below(kTolerances.size())];
  }
  if (how & 4) options.numbers = rec::NumberMatching::Loose;
  options.record_sources = (how & 8) != 0;
  return options;
}

// The rules beyond the amounts, drawn after everything else so that the inputs kept from
// before they were drawn still mean what they meant (an input that ends first draws none).
rec::MatchRules draw_rules(FuzzInput& input) {
  const std::uint8_t rules = input.byte();
  return rec::MatchRules{.tax_heads = (rules & 1) != 0,
                         .fields = (rules & 2) != 0,
                         .pan_pass = (rules & 4) != 0,
                         .suggestions = (rules & 8) != 0,
                         .explain_missing = (rules & 16) != 0};
}

// Dates on both sides of a financial year's end and within and beyond ten days, or text.
std::string draw_date(FuzzInput& input) {
  static constexpr std::array<std::string_view, 8> kDates = {
      "2026-03-31", "2026-04-01", "2026-04-11", "2026-04-12",
      "2025-04-01", "2027-03-31", "2024-02-29", "2026-13-01"};
  const std::uint8_t b = input.byte();
  if (b % 4 == 0) return input.text(2);
  return std::string(kDates[(b >> 2) % kDates.size()]);
}

std::string draw_place(FuzzInput& input) {
  static constexpr std::array<std::string_view, 5> kPlaces = {"", "27", "29", "7", "07"};
  return std::string(kPlaces[input.below(kPlaces.size())]);
}

std::optional<bool> draw_reverse_charge(FuzzInput& input) {
  const std::uint8_t b = input.byte() % 3;
  if (b == 0) return std::nullopt;
  return b == 1;
}

// A GSTIN of one of two PANs, in one of two states, so that the PAN pass has work.
std::string draw_gstin(FuzzInput& input, std::string drawn) {
  static constexpr std::array<std::string_view, 4> kGstins = {"27AAACX1234A1ZX", "29AAACX1234A1ZY",
                                                              "27AAACY1234A1ZX", "29aaacx1234a1zy"};
  const std::uint8_t b = input.byte();
  if (b % 3 == 0) return std::string(kGstins[(b >> 2) % kGstins.size()]);
  return drawn;
}

// The booking merge against a plain ordered map.
void check_merge(const std::vector<rec::PurchaseRegisterEntry>& rows, bool has_vouchers) {
  using Identity = std::tuple<std::string, std::string, rec::DocumentType, std::string>;
  std::map<Identity, std::size_t> at;
  std::vector<rec::PurchaseRegisterEntry> expected;
  for (const rec::PurchaseRegisterEntry& p : rows) {
    const Identity identity{
        rec::normalize_key_part(p.supplier_gstin), rec::normalize_key_part(p.invoice_number),
        p.document_type, rec::normalize_key_part(has_vouchers ? p.voucher_number : p.invoice_date)};
    const auto [it, added] = at.try_emplace(identity, expected.size());
    if (added) {
      expected.push_back(p);
      continue;
    }
    rec::PurchaseRegisterEntry& booking = expected[it->second];
    if (booking.itc_availed || p.itc_availed) {
      const auto held = availed_paise(booking);
      const auto more = availed_paise(p);
      const auto sum = [&](std::size_t h) {
        return pos_invoicing_engine::rupees(held[h].second) +
               pos_invoicing_engine::rupees(more[h].second);
      };
      booking.itc_availed = pos_invoicing_engine::TaxHeads{sum(0), sum(1), sum(2), sum(3)};
    }
    booking.taxable_value += p.taxable_value;
    booking.igst += p.igst;
    booking.cgst += p.cgst;
    booking.sgst += p.sgst;
    booking.cess += p.cess;
  }
  const rec::MergedRegister merged = rec::merge_bookings(rows, has_vouchers);
  KT_INVARIANT(merged.entries.size() == expected.size());
  KT_INVARIANT(merged.merged_rows == rows.size() - expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const rec::PurchaseRegisterEntry& a = merged.entries[i];
    const rec::PurchaseRegisterEntry& b = expected[i];
    KT_INVARIANT(a.supplier_gstin == b.supplier_gstin && a.invoice_number == b.invoice_number &&
                 a.invoice_date == b.invoice_date && a.voucher_number == b.voucher_number &&
                 a.document_type == b.document_type);
    KT_INVARIANT(same_amount(a.taxable_value, b.taxable_value) && same_amount(a.igst, b.igst) &&
                 same_amount(a.cgst, b.cgst) && same_amount(a.sgst, b.sgst) &&
                 same_amount(a.cess, b.cess));
    KT_INVARIANT(a.itc_availed.has_value() == b.itc_availed.has_value());
    if (a.itc_availed) {
      KT_INVARIANT(same_amount(a.itc_availed->igst, b.itc_availed->igst) &&
                   same_amount(a.itc_availed->cgst, b.itc_availed->cgst) &&
                   same_amount(a.itc_availed->sgst, b.itc_availed->sgst) &&
                   same_amount(a.itc_availed->cess, b.itc_availed->cess));
    }
  }
}

// No head of a booking's credit is more than its tax or than what the books availed, and the
// claimable ITC by head is the claimable total.
void check_availed(const std::vector<rec::PurchaseRegisterEntry>& books,
                   const rec::ReconciliationSummary& summary) {
  const auto paise = pos_invoicing_engine::to_paise_saturating;
  for (const rec::PurchaseRegisterEntry& p : books) {
    const pos_invoicing_engine::TaxHeads got = rec::availed_itc_by_head(p);
    const std::array<double, 4> heads = {got.igst, got.cgst, got.sgst, got.cess};
    const auto model = availed_paise(p);
    for (std::size_t h = 0; h < 4; ++h) {
      const std::int64_t kept = paise(heads[h]);
      const auto [tax, availed] = model[h];
      KT_INVARIANT(kept == availed);
      KT_INVARIANT(tax >= 0 ? (0 <= kept && kept <= tax) : (tax <= kept && kept <= 0));
    }
  }
  if (summary.results.size() < books.size()) return;
  const pos_invoicing_engine::TaxHeads claimable = rec::claimable_itc_by_head(books, summary);
  // Only where nothing saturates or carries a fraction of a paisa do the two sums agree.
  bool plain = true;
  std::int64_t by_head = 0;
  for (std::size_t i = 0; i < books.size(); ++i) {
    if (rec::itc_of(summary.results[i]).standing != rec::ItcStanding::Claimable) continue;
    for (const double amount :
         {books[i].igst, books[i].cgst, books[i].sgst, books[i].cess, books[i].taxable_value}) {
      if (!(std::fabs(amount) < 1e12) || std::round(amount * 100.0) != amount * 100.0) {
        plain = false;
      }
    }
    if (!plain) break;
    for (const auto& [tax, kept] : availed_paise(books[i])) {
      by_head += books[i].document_type == rec::DocumentType::CreditNote ? -kept : kept;
    }
  }
  if (plain) {
    KT_INVARIANT(paise(claimable.igst) + paise(claimable.cgst) + paise(claimable.sgst) +
                     paise(claimable.cess) ==
                 by_head);
    KT_INVARIANT(paise(summary.claimable_itc) == by_head);
  }
}

void check_suppliers(const rec::ReconciliationSummary& summary,
                     const std::vector<rec::Gstr2bEntry>& gstr2b) {
  const std::vector<rec::SupplierReconciliation> suppliers =
      rec::summarise_by_supplier(summary, gstr2b);
  std::uint64_t results = 0;
  for (std::size_t i = 0; i < suppliers.size(); ++i) {
    const rec::SupplierReconciliation& s = suppliers[i];
    results += s.exact_match_count + s.value_mismatch_count + s.missing_in_gstr2b_count +
               s.missing_in_purchase_books_count;
    if (i == 0) continue;
    const double before = suppliers[i - 1].at_risk_itc;
    KT_INVARIANT(std::isnan(s.at_risk_itc) || (!std::isnan(before) && before >= s.at_risk_itc));
  }
  KT_INVARIANT(results == summary.total_records);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  std::vector<rec::Gstr2bEntry> gstr2b;
  std::vector<rec::PurchaseRegisterEntry> books;
  rec::ReconcileOptions options = draw_options(input);
  const std::size_t lines = input.below(17);
  const std::size_t entries = input.below(17);
  for (std::size_t i = 0; i < lines; ++i) {
    rec::Gstr2bEntry g;
    std::optional<rec::DocumentType> type;
    std::tie(g.supplier_gstin, g.invoice_number, type) = draw_key(input, gstr2b, gstr2b);
    g.document_type = draw_type(input, type);
    g.invoice_date = input.text(2);
    g.taxable_value = input.amount();
    g.igst = input.amount();
    g.cgst = input.amount();
    g.sgst = input.amount();
    if (input.flag()) g.cess = input.amount();
    g.itc_available = input.byte() % 4 != 0;
    // Mostly sections that are matched; now and then ISD or imports.
    const std::size_t section = input.below(16);
    g.section = section < 10 ? static_cast<rec::Gstr2bSection>(section) : rec::Gstr2bSection::B2b;
    if (input.byte() % 4 == 0) {
      // An amendment, most often of an earlier line's number or of its own.
      const std::size_t which = input.below(gstr2b.size() + 2);
      g.original_number = which < gstr2b.size()    ? gstr2b[which].invoice_number
                          : which == gstr2b.size() ? g.invoice_number
                                                   : input.key_text();
    }
    g.supplier_name = input.text(2);
    gstr2b.push_back(std::move(g));
  }
  for (std::size_t i = 0; i < entries; ++i) {
    rec::PurchaseRegisterEntry p;
    std::optional<rec::DocumentType> type;
    std::tie(p.supplier_gstin, p.invoice_number, type) = draw_key(input, books, gstr2b);
    p.document_type = draw_type(input, type);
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
    if (near != nullptr) input.aim_at(near->cess);
    if (input.flag()) p.cess = input.amount();
    // Now and then the register says what the books availed: nothing (ineligible), or
    // amounts near the tax, under or over it.
    if (input.byte() % 4 == 0) {
      pos_invoicing_engine::TaxHeads availed{};
      if (input.flag()) {
        input.aim_at(p.igst);
        availed.igst = input.amount();
        input.aim_at(p.cgst);
        availed.cgst = input.amount();
        input.aim_at(p.sgst);
        availed.sgst = input.amount();
        input.aim_at(p.cess);
        availed.cess = input.amount();
      }
      p.itc_availed = availed;
    }
    books.push_back(std::move(p));
  }
  // Drawn here as they were before the rules were, then the rules and the fields they read.
  const std::size_t batch_size = input.below(5);
  const bool merge_by_voucher = input.flag();
  options.rules = draw_rules(input);
  const bool by_year = input.flag();
  if (options.rules != rec::MatchRules{} || by_year) {
    for (rec::Gstr2bEntry& g : gstr2b) {
      g.supplier_gstin = draw_gstin(input, std::move(g.supplier_gstin));
      if (input.flag()) g.invoice_date = draw_date(input);
      g.place_of_supply = draw_place(input);
      g.reverse_charge = draw_reverse_charge(input);
      if (input.flag()) {
        input.aim_at(g.taxable_value + tax_of(g));
        g.invoice_value = input.amount();
      }
    }
    for (rec::PurchaseRegisterEntry& p : books) {
      p.supplier_gstin = draw_gstin(input, std::move(p.supplier_gstin));
      if (input.flag()) p.invoice_date = draw_date(input);
      p.place_of_supply = draw_place(input);
      p.reverse_charge = draw_reverse_charge(input);
    }
  }
  // The suppliers' filing status, as a GSTR-2A gives it: drawn after all else, so that the
  // inputs of before decode as they did (their lines say nothing of it).
  if (options.rules.explain_missing) {
    for (rec::Gstr2bEntry& g : gstr2b) {
      const unsigned drawn = input.byte();
      g.supplier_status.gstr1 = static_cast<rec::FilingStatus>(drawn % 3);
      g.supplier_status.gstr1_filed_on = drawn / 3 % 2 == 0 ? 0 : 20261111;
    }
  }

  taxmirlon::EngineContext context =
      taxmirlon::EngineContext::build(std::chrono::system_clock::from_time_t(0), {});
  const rec::ReconciliationSummary summary =
      context.reconcile_2b(rec::IndexedGstr2b(gstr2b, by_year), books, options);
  KT_INVARIANT(context.status().reconciliations_completed == 1);

  KT_INVARIANT(summary.total_records == summary.results.size());
  KT_INVARIANT(summary.total_records == summary.exact_match_count + summary.value_mismatch_count +
                                            summary.missing_in_gstr2b_count +
                                            summary.missing_in_purchase_books_count);
  KT_INVARIANT(summary.results.size() >= books.size());
  KT_INVARIANT(summary.sources.size() == (options.record_sources ? summary.results.size() : 0));
  KT_INVARIANT(summary.superseded_count + summary.isd_count + summary.import_count +
                   summary.missing_in_purchase_books_count <=
               gstr2b.size());
  const bool loose = options.numbers == rec::NumberMatching::Loose;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const rec::ReconciliationResult& r = summary.results[i];
    const bool from_books = i < books.size();
    if (from_books) {
      KT_INVARIANT(r.supplier_gstin == books[i].supplier_gstin);
      KT_INVARIANT(r.invoice_number == books[i].invoice_number);
      KT_INVARIANT(r.document_type == books[i].document_type);
    }
    KT_INVARIANT(from_books != std::holds_alternative<rec::MissingInPurchaseBooks>(r.match_status));
    const bool has_line = !std::holds_alternative<rec::MissingInGstr2b>(r.match_status);
    KT_INVARIANT(r.gstr2b_taxable_value.has_value() == has_line);
    KT_INVARIANT(r.gstr2b_tax.has_value() == has_line);
    KT_INVARIANT(r.books_taxable_value.has_value() == from_books);
    KT_INVARIANT(r.books_tax.has_value() == from_books);
    KT_INVARIANT(has_line || r.itc_available);
    if (const auto* mismatch = std::get_if<rec::ValueMismatch>(&r.match_status)) {
      // Only the rules beyond the amounts make a mismatch of amounts that agree.
      KT_INVARIANT(mismatch->diff_taxable != 0 || mismatch->diff_tax != 0 ||
                   options.rules != rec::MatchRules{});
      KT_INVARIANT(!r.within_tolerance);
    }
    KT_INVARIANT(!r.within_tolerance ||
                 (r.tolerated_diff_taxable != 0 || r.tolerated_diff_tax != 0));
    KT_INVARIANT(r.within_tolerance ||
                 (r.tolerated_diff_taxable == 0 && r.tolerated_diff_tax == 0));
    KT_INVARIANT(loose ||
                 (r.paired_by != rec::PairedBy::LooseNumber && r.ambiguous_candidates == 0));
    KT_INVARIANT(options.rules.pan_pass || r.paired_by != rec::PairedBy::Pan);
    const bool paired_loosely = r.paired_by == rec::PairedBy::LooseNumber;
    KT_INVARIANT(r.paired_by == rec::PairedBy::Key || (from_books && has_line));
    KT_INVARIANT(!paired_loosely || !r.gstr2b_invoice_number.empty());
    KT_INVARIANT(r.paired_by != rec::PairedBy::Key || r.gstr2b_invoice_number.empty());
    KT_INVARIANT(r.suggested_match.empty() || !has_line || !from_books);
    KT_INVARIANT(options.rules != rec::MatchRules{} ||
                 (r.differences == 0 && r.notes.empty() && r.suggested_match.empty()));
    KT_INVARIANT(r.ambiguous_candidates == 0 ||
                 std::holds_alternative<rec::MissingInGstr2b>(r.match_status) ||
                 std::holds_alternative<rec::MissingInPurchaseBooks>(r.match_status));
  }

  const rec::ReconciliationSummary model = reconcile_by_rule(gstr2b, books, options, by_year);
  check_same_summary(summary, model, "reconcile_2b");
  check_same_summary(
      rec::reconcile_2b(rec::IndexedGstr2bAccess::with_hash(gstr2b, one_bucket, by_year), books,
                        options),
      model, "reconcile_2b with one hash bucket");
  // The two-argument form is the form with default options.
  check_same_summary(rec::reconcile_2b(gstr2b, books),
                     reconcile_by_rule(gstr2b, books, rec::ReconcileOptions{}),
                     "reconcile_2b with default options");
  // In batches, reassembled: the same results in the same order, and the same summary.
  {
    std::vector<rec::ReconciliationResult> results;
    std::vector<rec::ResultSources> sources;
    rec::ReconcileOptions in_batches = options;
    in_batches.batch_size = batch_size;
    in_batches.result_sink = [&](rec::ResultBatch& batch) {
      KT_INVARIANT(batch.first == results.size() && !batch.results.empty());
      std::move(batch.results.begin(), batch.results.end(), std::back_inserter(results));
      std::move(batch.sources.begin(), batch.sources.end(), std::back_inserter(sources));
    };
    rec::ReconciliationSummary batched =
        rec::reconcile_2b(rec::IndexedGstr2b(gstr2b, by_year), books, in_batches);
    KT_INVARIANT(batched.results.empty() && batched.sources.empty());
    batched.results = std::move(results);
    batched.sources = std::move(sources);
    check_same_summary(batched, model, "reconcile_2b in batches");
  }
  check_suppliers(summary, gstr2b);
  check_availed(books, summary);
  check_merge(books, merge_by_voucher);
  return 0;
}
