#include "pos_invoicing_engine/money.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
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

std::int64_t add_paise(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) {
    return a > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return sum;
}

Money rupees(std::int64_t paise) { return static_cast<double>(paise) / 100.0; }

Money round_to_paisa(Money amount) {
  // From 2^52 up every double is a whole number, so it has its two decimals already; and
  // amount * 100 would overflow to infinity near the top of the range.
  if (!(std::fabs(amount) < 0x1p52)) return amount;
  return std::round(amount * 100.0) / 100.0;
}

bool is_exact_amount(Money amount) { return std::fabs(amount) < kExactAmountBound; }

bool amounts_agree(Money a, Money b) { return std::fabs(a - b) < 0.01; }

bool is_present(Money amount) { return amount > 0.0; }

char* write_paise(char* out, std::int64_t paise) {
  // Two digits at a time from the right, from a table, with the point after the first two:
  // a large report prints millions of amounts.
  static constexpr std::array<char, 200> kPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
  }();
  std::uint64_t rest =
      paise < 0 ? 0 - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise);
  std::array<char, kShortMoneyText> text;
  char* first = text.data() + text.size();
  const auto put_pair = [&](std::uint64_t pair) {
    first -= 2;
    std::memcpy(first, &kPairs[2 * pair], 2);
  };
  put_pair(rest % 100);
  *--first = '.';
  rest /= 100;
  while (rest >= 100) {
    put_pair(rest % 100);
    rest /= 100;
  }
  if (rest >= 10) {
    put_pair(rest);
  } else {
    *--first = static_cast<char>('0' + rest);
  }
  if (paise < 0) *--first = '-';
  const auto size = static_cast<std::size_t>(text.data() + text.size() - first);
  std::memcpy(out, first, size);
  return out + size;
}

void append_paise(std::string& out, std::int64_t paise) {
  std::array<char, kShortMoneyText> text;
  out.append(text.data(), write_paise(text.data(), paise));
}

char* write_short_money(char* out, Money amount) {
  // The sign bit of a NaN says nothing about the amount (x86 sets it for inf - inf).
  if (std::isnan(amount)) {
    *out++ = 'n';
    *out++ = 'a';
    *out++ = 'n';
    return out;
  }
  // Rounded to whole paise first, as round_to_paisa rounds, so that the tie is decided as for
  // stored amounts. Below 10^15 paise (10^13 rupees) those paise, printed as integers, are
  // the text "{:.2f}" gives of the rounded amount (which is within a thousandth of a paisa of
  // them); reports of a large month print millions of amounts, and this way costs neither a
  // division back to rupees nor float formatting. The rounding is std::round's, without the
  // call: below 10^15 (under 2^50) the product minus its truncation is exact.
  const double scaled = amount * 100.0;
  if (!(std::fabs(scaled) < 1e15)) return nullptr;
  auto whole_paise = static_cast<std::int64_t>(scaled);  // toward zero; a zero of either sign is 0
  const double fraction = scaled - static_cast<double>(whole_paise);
  if (fraction >= 0.5) {
    ++whole_paise;
  } else if (fraction <= -0.5) {
    --whole_paise;
  }
  constexpr std::int64_t kShortPaise = 1'000'000'000'000'000;
  if (whole_paise >= kShortPaise || whole_paise <= -kShortPaise) return nullptr;
  return write_paise(out, whole_paise);
}

void append_money(std::string& out, Money amount) {
  std::array<char, kShortMoneyText> text;
  if (char* end = write_short_money(text.data(), amount)) {
    out.append(text.data(), end);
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
