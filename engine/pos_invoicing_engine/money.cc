#include "pos_invoicing_engine/money.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>

namespace pos_invoicing_engine {

std::int64_t round_to_int64_saturating(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is exactly representable; every double below it converts without overflow, and
  // every double at or above -2^63 does too.
  constexpr double kTwoTo63 = 9223372036854775808.0;
  if (rounded >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (rounded < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(rounded);
}

std::int64_t to_paise_saturating(Money amount) { return round_to_int64_saturating(amount * 100.0); }

Money round_to_paisa(Money amount) {
  // From 2^52 up every double is a whole number, so it has its two decimals already; and
  // amount * 100 would overflow to infinity near the top of the range.
  if (!(std::fabs(amount) < 0x1p52)) return amount;
  return std::round(amount * 100.0) / 100.0;
}

bool amounts_agree(Money a, Money b) { return std::fabs(a - b) < 0.01; }

bool is_present(Money amount) { return amount > 0.0; }

void append_paise(std::string& out, std::int64_t paise) {
  const std::uint64_t magnitude =
      paise < 0 ? 0 - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise);
  std::array<char, 24> text{};
  char* end = text.data();
  if (paise < 0) *end++ = '-';
  end = std::to_chars(end, text.data() + text.size(), magnitude / 100).ptr;
  const auto cents = static_cast<char>(magnitude % 100);
  *end++ = '.';
  *end++ = static_cast<char>('0' + cents / 10);
  *end++ = static_cast<char>('0' + cents % 10);
  out.append(text.data(), end);
}

void append_money(std::string& out, Money amount) {
  // The sign bit of a NaN says nothing about the amount (x86 sets it for inf - inf).
  if (std::isnan(amount)) {
    out += "nan";
    return;
  }
  // Rounded to whole paise first, as round_to_paisa rounds, so that the tie is decided as for
  // stored amounts. Below 10^15 paise (10^13 rupees) those paise, printed as integers, are
  // the text "{:.2f}" gives of the rounded amount (which is within a thousandth of a paisa of
  // them); reports of a large month print millions of amounts, and this way costs neither a
  // division back to rupees nor float formatting.
  const double whole_paise = std::round(amount * 100.0);
  if (std::fabs(whole_paise) < 1e15) {
    append_paise(out, static_cast<std::int64_t>(whole_paise));  // a zero of either sign is 0
    return;
  }
  Money shown = round_to_paisa(amount);
  if (shown == 0.0) shown = 0.0;  // drops the sign of a zero
  fmt::format_to(std::back_inserter(out), "{:.2f}", shown);
}

std::string format_money(Money amount) {
  std::string text;
  append_money(text, amount);
  return text;
}

}  // namespace pos_invoicing_engine
