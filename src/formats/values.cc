#include "formats/values.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>

#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";

bool is_ascii_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool starts_with_folded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// Removes a currency prefix and the blanks after it; true when there was one.
bool strip_currency(std::string_view& text) {
  static constexpr std::array<std::string_view, 4> kPrefixes = {"\xE2\x82\xB9", "rs.", "rs", "inr"};
  for (const std::string_view prefix : kPrefixes) {
    if (starts_with_folded(text, prefix)) {
      text = trim(text.substr(prefix.size()));
      return true;
    }
  }
  return false;
}

bool strip_sign(std::string_view& text, bool& negative) {
  if (text.empty() || (text.front() != '-' && text.front() != '+')) return false;
  negative = text.front() == '-';
  text = trim(text.substr(1));
  return true;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::optional<Date> make_date(int year, int month, int day) {
  if (year < 1900 || year > 2199 || month < 1 || month > 12 || day < 1) return std::nullopt;
  if (day > days_in_month(year, month)) return std::nullopt;
  return Date{year, month, day};
}

// Reads 1..max_digits decimal digits from the front of `text`.
std::optional<int> take_number(std::string_view& text, std::size_t min_digits,
                               std::size_t max_digits) {
  std::size_t n = 0;
  while (n < text.size() && n < max_digits + 1 && is_digit(text[n])) ++n;
  if (n < min_digits || n > max_digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < n; ++i) value = value * 10 + (text[i] - '0');
  text.remove_prefix(n);
  return value;
}

std::optional<int> take_month_name(std::string_view& text) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  std::size_t n = 0;
  while (n < text.size() &&
         ((text[n] >= 'a' && text[n] <= 'z') || (text[n] >= 'A' && text[n] <= 'Z'))) {
    ++n;
  }
  const std::string_view word = text.substr(0, n);
  for (std::size_t m = 0; m < kNames.size(); ++m) {
    const std::string_view name = kNames[m];
    // The three-letter abbreviation or the whole name.
    if (word.size() != 3 && word.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < word.size(); ++i) same = same && lower(word[i]) == name[i];
    if (same) {
      text.remove_prefix(n);
      return static_cast<int>(m) + 1;
    }
  }
  return std::nullopt;
}

// Up to this many digits, the integer they make together is below 2^53: it and a power of
// ten up to 10^15 are exact doubles, so one correctly rounded division gives the double
// nearest the decimal text, which is what from_chars gives too. Nearly every amount is this
// short.
constexpr std::size_t kExactDigits = 15;
constexpr std::array<double, kExactDigits + 1> kPowersOfTen = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::string_view trim(std::string_view text) {
  for (;;) {
    if (!text.empty() && is_ascii_blank(text.front())) {
      text.remove_prefix(1);
    } else if (text.starts_with(kNoBreakSpace)) {
      text.remove_prefix(kNoBreakSpace.size());
    } else {
      break;
    }
  }
  for (;;) {
    if (!text.empty() && is_ascii_blank(text.back())) {
      text.remove_suffix(1);
    } else if (text.ends_with(kNoBreakSpace)) {
      text.remove_suffix(kNoBreakSpace.size());
    } else {
      break;
    }
  }
  return text;
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

std::optional<double> parse_amount(std::string_view text) {
  // Most amounts are written plainly; those need none of the work below.
  if (double plain = 0.0; parse_plain_decimal(text, plain)) return plain;
  text = trim(text);
  bool negative = false;
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
    negative = true;
    text = trim(text.substr(1, text.size() - 2));
  }
  bool signed_once = negative;
  // The sign may stand before or after the currency prefix, not on both sides.
  if (!signed_once && strip_sign(text, negative)) signed_once = true;
  strip_currency(text);
  if (strip_sign(text, negative)) {
    if (signed_once) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;

  std::array<char, 24> digits{};
  std::size_t length = 0;
  std::size_t digit_count = 0;
  std::uint64_t integer = 0;  // of all digits, the point left out; below 10^18
  bool seen_point = false;
  std::size_t fraction_digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_digit(c)) {
      if (++digit_count > 18) return std::nullopt;
      digits[length++] = c;
      integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
      if (seen_point) ++fraction_digits;
    } else if (c == ',') {
      // Grouping commas stand between digits of the whole part.
      if (seen_point || i == 0 || !is_digit(text[i - 1]) || i + 1 == text.size() ||
          !is_digit(text[i + 1])) {
        return std::nullopt;
      }
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      digits[length++] = c;
    } else {
      return std::nullopt;
    }
  }
  if (digit_count == 0 || (seen_point && fraction_digits == 0)) return std::nullopt;

  double value = 0.0;
  if (digit_count <= kExactDigits) {
    value = static_cast<double>(integer) / kPowersOfTen[fraction_digits];
  } else {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + length, value);
    if (error != std::errc() || end != digits.data() + length) return std::nullopt;
  }
  return negative ? -value : value;
}

bool is_readable_amount(double amount) { return pos_invoicing_engine::is_exact_amount(amount); }

bool parse_plain_decimal(std::string_view text, double& value) {
  const std::size_t size = text.size();
  const bool negative = size > 0 && text[0] == '-';
  std::size_t i = negative ? 1 : 0;
  // The whole part, then the fraction, each in a loop of its own. The integer wraps around
  // only past 19 digits, which are refused below anyway.
  std::uint64_t integer = 0;
  const std::size_t whole = i;
  for (; i < size && is_digit(text[i]); ++i) {
    integer = integer * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  const std::size_t whole_digits = i - whole;
  if (whole_digits == 0) return false;
  std::size_t fraction_digits = 0;
  if (i < size && text[i] == '.') {
    const std::size_t fraction = ++i;
    for (; i < size && is_digit(text[i]); ++i) {
      integer = integer * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    fraction_digits = i - fraction;
    if (fraction_digits == 0) return false;
  }
  if (i != size || whole_digits + fraction_digits > kExactDigits) return false;
  const double quotient = static_cast<double>(integer) / kPowersOfTen[fraction_digits];
  value = negative ? -quotient : quotient;
  return true;
}

// Without a formatting library: a register or a download holds a million dates, and their
// formatting was a tenth of the reading time.
std::string to_iso(const Date& date) {
  if (date.year < 0 || date.year > 9999 || date.month < 0 || date.month > 99 || date.day < 0 ||
      date.day > 99) {
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
  }
  const auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
  const std::array<char, 10> text = {digit(date.year / 1000),
                                     digit(date.year / 100),
                                     digit(date.year / 10),
                                     digit(date.year),
                                     '-',
                                     digit(date.month / 10),
                                     digit(date.month),
                                     '-',
                                     digit(date.day / 10),
                                     digit(date.day)};
  return std::string(text.data(), text.size());
}

std::string to_portal(const Date& date) {
  return fmt::format("{:02}-{:02}-{:04}", date.day, date.month, date.year);
}

std::optional<Date> parse_date(std::string_view text) {
  // The two forms that nearly every date of a register or a download has, "2026-10-05" and
  // "05-10-2026" (or with / or .), are read at once; the reading below gives the same for
  // them, and reads every other form.
  if (text.size() == 10) {
    const auto digit = [text](std::size_t at) { return is_digit(text[at]); };
    const auto pair = [text](std::size_t at) {
      return (text[at] - '0') * 10 + (text[at + 1] - '0');
    };
    if (digit(0) && digit(1) && digit(2) && digit(3) && text[4] == '-' && digit(5) && digit(6) &&
        text[7] == '-' && digit(8) && digit(9)) {
      return make_date(pair(0) * 100 + pair(2), pair(5), pair(8));
    }
    const char separator = text[2];
    if ((separator == '-' || separator == '/' || separator == '.') && text[5] == separator &&
        digit(0) && digit(1) && digit(3) && digit(4) && digit(6) && digit(7) && digit(8) &&
        digit(9)) {
      return make_date(pair(6) * 100 + pair(8), pair(3), pair(0));
    }
  }
  text = trim(text);
  // ISO: four digits first.
  if (text.size() >= 4 && is_digit(text[0]) && is_digit(text[1]) && is_digit(text[2]) &&
      is_digit(text[3])) {
    std::string_view rest = text;
    const auto year = take_number(rest, 4, 4);
    if (!year || !take_char(rest, '-')) return std::nullopt;
    const auto month = take_number(rest, 1, 2);
    if (!month || !take_char(rest, '-')) return std::nullopt;
    const auto day = take_number(rest, 1, 2);
    if (!day || !rest.empty()) return std::nullopt;
    return make_date(*year, *month, *day);
  }

  std::string_view rest = text;
  const auto day = take_number(rest, 1, 2);
  if (!day || rest.empty()) return std::nullopt;
  const char separator = rest.front();
  if (separator != '-' && separator != '/' && separator != '.' && separator != ' ') {
    return std::nullopt;
  }
  rest.remove_prefix(1);
  std::optional<int> month;
  if (!rest.empty() && is_digit(rest.front())) {
    if (separator == ' ') return std::nullopt;
    month = take_number(rest, 1, 2);
  } else {
    month = take_month_name(rest);
  }
  if (!month || !take_char(rest, separator)) return std::nullopt;
  std::optional<int> year;
  if (rest.size() == 2) {
    year = take_number(rest, 2, 2);
    if (year) *year += 2000;
  } else {
    year = take_number(rest, 4, 4);
  }
  if (!year || !rest.empty()) return std::nullopt;
  return make_date(*year, *month, *day);
}

}  // namespace taxmirlon::formats
