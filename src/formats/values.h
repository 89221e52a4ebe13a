// Amounts and dates as accounting packages, banks and the GST portal write them.
//
// Each parser takes one field's text and either returns the value or nothing; it never
// throws and never reads past the text. Deciding what a blank field means (zero, absent, an
// error) is the caller's business: `is_blank` tells.
#ifndef TAXMIRLON_FORMATS_VALUES_H_
#define TAXMIRLON_FORMATS_VALUES_H_

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace taxmirlon::formats {

// True for text made only of blanks, tabs, line ends and no-break spaces (or nothing).
bool is_blank(std::string_view text);

// `text` without the blanks, tabs, line ends and no-break spaces at either end.
std::string_view trim(std::string_view text);

// An amount in rupees, as written in registers and statements:
//   "1180.5", "1,18,000.00" and "118,000.00" (commas only between digits, any grouping),
//   "₹1,000", "₹ 1,000", "Rs. 1,000", "Rs 1000", "INR 1000" (the prefix in any letter case),
//   "-250.00", "+250", "₹-250", "-₹250" and "(250.00)" for a negative amount.
// Blanks around the text are ignored. Refused: blank text, exponents, "nan", "inf", hex,
// more than one sign, a decimal point without digits after it, and more than 18 digits.
// The value is the double nearest to the decimal text. (A reader takes only an amount
// whose paise the double holds: `is_readable_amount`.)
std::optional<double> parse_amount(std::string_view text);

// True for an amount that a reader of files takes: one whose every paisa a double holds,
// below pos_invoicing_engine::kExactAmountBound (2^44 rupees) in magnitude. Beyond it a
// difference of two amounts is no longer exact to the paisa and its paise soon leave the
// 64-bit range, so every reader, of CSV and of JSON, refuses such an amount with
// kAmountTooLarge after the text.
bool is_readable_amount(double amount);
inline constexpr std::string_view kAmountTooLarge =
    "is too large an amount (paise are exact below 17592186044416)";

// A number of the plain form "[-]DIGITS[.DIGITS]" with at most 15 digits in all, e.g. "-0.5"
// or "317813.53": true, with `value` the double nearest to it, the double from_chars gives.
// False, leaving `value` alone, for any other text (an exponent, a sign "+", more digits),
// which the caller reads the general way. A quick path for the numbers of a download and a
// register, which are nearly all of this form; the answer comes back in registers, where an
// optional would make the caller wait on memory.
bool parse_plain_decimal(std::string_view text, double& value);

// A calendar date.
struct Date {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31, valid for the month

  friend auto operator<=>(const Date&, const Date&) = default;
};

// "2026-10-05"
std::string to_iso(const Date& date);
// "05-10-2026", the GST portal's form
std::string to_portal(const Date& date);

// A date in any of the forms Indian software writes, the day always before the month:
//   "2026-10-05" (ISO), "05-10-2026", "05/10/2026", "05.10.2026", "5/10/2026",
//   "05/10/26", "05-10-26" (two-digit years are 2000 + YY),
//   "5 Oct 2026", "05-Oct-2026", "05-Oct-26", "05 October 2026" (month names in any case).
// Refused: anything else, and dates that do not exist (31-04-2026, 29-02-2027). Years run
// from 1900 to 2199.
std::optional<Date> parse_date(std::string_view text);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_VALUES_H_
