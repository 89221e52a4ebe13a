#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/field_rules.h"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <string>

#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

namespace {

constexpr std::array<std::string_view, kDifferenceCount> kDifferenceNames = {
    "taxable", "igst",           "cgst",  "sgst",  "cess",  "date",
    "pos",     "reverse_charge", "value", "gstin", "number"};

}  // namespace

std::string_view difference_name(Difference difference) {
  return kDifferenceNames[static_cast<std::size_t>(difference)];
}

std::string difference_list(std::uint16_t differences, std::string_view separator) {
  std::string list;
  for (std::size_t i = 0; i < kDifferenceCount; ++i) {
    if ((differences & (1U << i)) == 0) continue;
    if (!list.empty()) list += separator;
    list += kDifferenceNames[i];
  }
  return list;
}

std::string_view filing_flag(FilingStatus status) {
  switch (status) {
    case FilingStatus::Filed:
      return "Y";
    case FilingStatus::NotFiled:
      return "N";
    case FilingStatus::Unknown:
      break;
  }
  return "";
}

std::string filing_date_text(std::uint32_t date) {
  if (date == 0) return {};
  return fmt::format("{:04}-{:02}-{:02}", date / 10000, date / 100 % 100, date % 100);
}

MatchRules full_match_rules() {
  return MatchRules{.tax_heads = true,
                    .fields = true,
                    .pan_pass = true,
                    .suggestions = true,
                    .explain_missing = true};
}

namespace detail {
namespace {

bool digits(std::string_view text) {
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

int number_of(std::string_view text) {
  int n = 0;
  for (const char c : text) n = n * 10 + (c - '0');
  return n;
}

struct Civil {
  int year = 0;
  int month = 0;
  int day = 0;
};

std::optional<Civil> civil_of(std::string_view iso) {
  if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return std::nullopt;
  const std::string_view y = iso.substr(0, 4);
  const std::string_view m = iso.substr(5, 2);
  const std::string_view d = iso.substr(8, 2);
  if (!digits(y) || !digits(m) || !digits(d)) return std::nullopt;
  const Civil c{number_of(y), number_of(m), number_of(d)};
  static constexpr std::array<int, 12> kDays = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (c.month < 1 || c.month > 12 || c.day < 1 ||
      c.day > kDays[static_cast<std::size_t>(c.month - 1)])
    return std::nullopt;
  const bool leap = (c.year % 4 == 0 && c.year % 100 != 0) || c.year % 400 == 0;
  if (c.month == 2 && c.day == 29 && !leap) return std::nullopt;
  return c;
}

// |difference| beyond `limit`, for every difference including the lowest 64-bit value.
bool beyond(std::int64_t difference, std::uint64_t limit) {
  const auto magnitude = difference < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(difference)
                                        : static_cast<std::uint64_t>(difference);
  return magnitude > limit;
}

// "IGST 400.00", "CGST 200.00 + SGST 200.00": the heads a document carries; "no tax" for none.
template <class Entry>
std::string heads_text(const Entry& e) {
  std::string text;
  const auto add = [&text](std::string_view name, Money amount) {
    if (to_paise_saturating(amount) == 0) return;
    if (!text.empty()) text += " + ";
    text += fmt::format("{} {}", name, format_money(amount));
  };
  add("IGST", e.igst);
  add("CGST", e.cgst);
  add("SGST", e.sgst);
  add("Cess", e.cess);
  return text.empty() ? std::string("no tax") : text;
}

// A state code as either side may write it: "7" and "07" are one state.
std::string_view state_code(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() == 1 && digits(text)) return text;
  if (text.size() >= 2 && text[0] == '0' && digits(text.substr(0, 2))) return text.substr(1);
  return text;
}

}  // namespace

std::optional<std::int64_t> day_number(std::string_view iso_date) {
  const auto c = civil_of(iso_date);
  if (!c) return std::nullopt;
  // Days from civil (H. Hinnant's algorithm).
  const int y = c->year - (c->month <= 2 ? 1 : 0);
  const int era = y / 400;
  const int yoe = y - era * 400;
  const int mp = (c->month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + c->day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return std::int64_t{era} * 146097 + doe - 719468;
}

std::uint32_t financial_year_tag(std::string_view iso_date) {
  const auto c = civil_of(iso_date);
  if (!c) return 0;
  return static_cast<std::uint32_t>((c->month >= 4 ? c->year : c->year - 1) + 1);
}

std::string financial_year_text(std::uint32_t tag) {
  const std::uint32_t first = tag - 1;
  return fmt::format("{}-{:02}", first, (first + 1) % 100);
}

std::string_view pan_of(std::string_view normalized_gstin) {
  if (normalized_gstin.size() != 15) return {};
  return normalized_gstin.substr(2, 10);
}

void add_note(std::string& notes, std::string_view part) {
  if (!notes.empty()) notes += "; ";
  notes += part;
}

void compare_fields(const MatchRules& rules, std::uint64_t tolerance_paise,
                    const PurchaseRegisterEntry& p, const Gstr2bEntry& g, ReconciliationResult& r) {
  if (!rules.tax_heads && !rules.fields) return;
  bool mismatch = false;
  std::uint16_t differences = 0;
  const auto note = [&r](std::string_view part) { add_note(r.notes, part); };

  const std::array<std::int64_t, 4> heads = {
      to_paise_saturating(g.igst - p.igst), to_paise_saturating(g.cgst - p.cgst),
      to_paise_saturating(g.sgst - p.sgst), to_paise_saturating(g.cess - p.cess)};
  constexpr std::array<Difference, 4> kHeads = {Difference::Igst, Difference::Cgst,
                                                Difference::Sgst, Difference::Cess};
  bool heads_differ = false;
  for (std::size_t h = 0; h < heads.size(); ++h) {
    if (!beyond(heads[h], tolerance_paise)) continue;
    heads_differ = true;
    differences |= difference_bit(kHeads[h]);
  }
  const auto* verdict = std::get_if<ValueMismatch>(&r.match_status);
  const std::int64_t diff_taxable =
      verdict != nullptr ? verdict->diff_taxable : r.tolerated_diff_taxable;
  const std::int64_t diff_tax = verdict != nullptr ? verdict->diff_tax : r.tolerated_diff_tax;
  if (rules.tax_heads && heads_differ) {
    mismatch = true;
    if (!beyond(diff_tax, tolerance_paise)) {
      note(fmt::format("tax heads differ: books {}, GSTR-2B {}", heads_text(p), heads_text(g)));
    }
  }

  if (rules.fields) {
    if (beyond(diff_taxable, tolerance_paise)) differences |= difference_bit(Difference::Taxable);
    const auto books_day = day_number(p.invoice_date);
    const auto gstr2b_day = day_number(g.invoice_date);
    if (books_day && gstr2b_day && *books_day != *gstr2b_day) {
      differences |= difference_bit(Difference::Date);
      const std::int64_t days = *gstr2b_day - *books_day;
      note(fmt::format("date {}{} day{}", days > 0 ? "+" : "", days,
                       days == 1 || days == -1 ? "" : "s"));
    }
    if (!p.place_of_supply.empty() && !g.place_of_supply.empty() &&
        state_code(p.place_of_supply) != state_code(g.place_of_supply)) {
      differences |= difference_bit(Difference::Pos);
      mismatch = true;
      note(fmt::format("place of supply {} booked, {} reported", p.place_of_supply,
                       g.place_of_supply));
    }
    if (p.reverse_charge && g.reverse_charge && *p.reverse_charge != *g.reverse_charge) {
      differences |= difference_bit(Difference::ReverseCharge);
      mismatch = true;
      note(fmt::format("reverse charge {} reported, {} booked", *g.reverse_charge ? "Y" : "N",
                       *p.reverse_charge ? "Y" : "N"));
    }
    if (g.invoice_value) {
      const Money booked = p.taxable_value + tax_total(p);
      if (beyond(to_paise_saturating(*g.invoice_value - booked), tolerance_paise)) {
        differences |= difference_bit(Difference::Value);
        note(fmt::format("invoice value {} reported, {} booked", format_money(*g.invoice_value),
                         format_money(booked)));
      }
    }
  }
  r.differences |= differences;
  if (mismatch && verdict == nullptr) {
    r.match_status = ValueMismatch{diff_taxable, diff_tax};
    r.within_tolerance = false;
    r.tolerated_diff_taxable = 0;
    r.tolerated_diff_tax = 0;
  }
}

}  // namespace detail
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
