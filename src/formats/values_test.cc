#include "formats/values.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace taxmirlon::formats {
namespace {

TEST(ParseAmountTest, ReadsWhatRegistersAndStatementsWrite) {
  struct Case {
    std::string_view text;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"1180.5", 1180.5},
      {"1,18,000.00", 118000.00},
      {"118,000.00", 118000.00},
      {"  42 ", 42.0},
      {"\xE2\x82\xB9"
       "1,000",
       1000.0},
      {"\xE2\x82\xB9 1,000.25", 1000.25},
      {"Rs. 1,000", 1000.0},
      {"rs 1000", 1000.0},
      {"INR 99.99", 99.99},
      {"-250.00", -250.0},
      {"+250", 250.0},
      {"\xE2\x82\xB9-250", -250.0},
      {"-\xE2\x82\xB9"
       "250",
       -250.0},
      {"(250.00)", -250.0},
      {"0.1", 0.1},
      {"123456789012345678", 123456789012345678.0},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"12,x", std::nullopt},
      {",100", std::nullopt},
      {"100,", std::nullopt},
      {"1,,000", std::nullopt},
      {"1.000,5", std::nullopt},
      {"1e5", std::nullopt},
      {"nan", std::nullopt},
      {"inf", std::nullopt},
      {"0x10", std::nullopt},
      {"--5", std::nullopt},
      {"-(5)", std::nullopt},
      {"-\xE2\x82\xB9-5", std::nullopt},
      {"5.", std::nullopt},
      {".", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1234567890123456789", std::nullopt},
      {"Rs.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_amount(c.text), c.expected) << "'" << c.text << "'";
}

TEST(ParseAmountTest, GivesTheDoubleNearestTheDecimalText) {
  // The same double the compiler makes of the literal: no drift from digit-by-digit sums.
  EXPECT_EQ(parse_amount("200000.01"), 200000.01);
  EXPECT_EQ(parse_amount("1,23,45,678.91"), 12345678.91);
}

// from_chars's reading of `text`, which the quick paths must equal bit for bit.
std::optional<double> general_reading(std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::uint64_t bits_of(double value) { return std::bit_cast<std::uint64_t>(value); }

TEST(ParsePlainDecimalTest, GivesFromCharsDoubleOrLeavesTheTextToIt) {
  struct Case {
    std::string_view text;
    bool plain;  // read here; otherwise nullopt, for from_chars
  };
  const Case cases[] = {
      {"0", true},
      {"-0", true},  // negative zero, as from_chars reads it
      {"-0.00", true},
      {"317813.53", true},
      {"0.1", true},
      {"999999999999999", true},    // 15 digits: the most read here
      {"0.00000000000001", true},   // 15 digits, 14 after the point
      {"9007199254740993", false},  // 16 digits: 2^53 + 1, rounded by from_chars
      {"1234567890.123456", false},
      {"1e5", false},
      {"1E-2", false},
      {"+5", false},
      {"5.", false},
      {".5", false},
      {"-", false},
      {"", false},
      {"1.2.3", false},
      {"--1", false},
  };
  for (const Case& c : cases) {
    std::optional<double> plain;
    if (double value = 0.0; parse_plain_decimal(c.text, value)) plain = value;
    ASSERT_EQ(plain.has_value(), c.plain) << "'" << c.text << "'";
    if (plain) {
      EXPECT_EQ(bits_of(*plain), bits_of(*general_reading(c.text))) << "'" << c.text << "'";
    }
  }
}

TEST(ParsePlainDecimalTest, EqualsFromCharsOnManyNumbers) {
  // Random numbers of every length up to 17 digits and every place of the point, through
  // both quick paths: each must give from_chars's double to the bit, or (beyond 15 digits)
  // leave the text to it.
  std::mt19937_64 random(20261217);
  for (int n = 0; n < 200000; ++n) {
    const std::size_t digits = 1 + random() % 17;
    const std::size_t point = random() % (digits + 1);  // digits before it; == digits: none
    std::string text = random() % 4 == 0 ? "-" : "";
    for (std::size_t i = 0; i < digits; ++i) {
      if (i == point && point > 0) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    const auto expected = general_reading(text);
    ASSERT_TRUE(expected.has_value()) << text;
    if (double plain = 0.0; parse_plain_decimal(text, plain)) {
      ASSERT_EQ(bits_of(plain), bits_of(*expected)) << text;
    } else {
      ASSERT_GT(digits, 15U) << text;
    }
    const auto amount = parse_amount(text);
    ASSERT_TRUE(amount.has_value()) << text;
    ASSERT_EQ(bits_of(*amount), bits_of(*expected)) << text;
  }
}

TEST(ParseDateTest, ReadsTheFormsIndianSoftwareWrites) {
  struct Case {
    std::string_view text;
    std::optional<Date> expected;
  };
  const Case cases[] = {
      {"2026-10-05", Date{2026, 10, 5}},
      {"05-10-2026", Date{2026, 10, 5}},
      {"05/10/2026", Date{2026, 10, 5}},
      {"5/10/2026", Date{2026, 10, 5}},
      {"05.10.2026", Date{2026, 10, 5}},
      {"05/10/26", Date{2026, 10, 5}},
      {"5 Oct 2026", Date{2026, 10, 5}},
      {"05-OCT-2026", Date{2026, 10, 5}},
      {"05-Oct-26", Date{2026, 10, 5}},
      {"05 October 2026", Date{2026, 10, 5}},
      {" 29-02-2028 ", Date{2028, 2, 29}},
      {"29-02-2027", std::nullopt},
      {"31-04-2026", std::nullopt},
      {"00-10-2026", std::nullopt},
      {"05-13-2026", std::nullopt},
      {"2026/10/05", std::nullopt},
      {"05-10/2026", std::nullopt},
      {"5 Okt 2026", std::nullopt},
      {"05-10-202", std::nullopt},
      {"05-10-2026x", std::nullopt},
      {"", std::nullopt},
      {"1899-12-31", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_date(c.text), c.expected) << "'" << c.text << "'";
}

// Ten-character dates are read at once; with a space before them (which the reading trims)
// they take the reading of every other form, and must read the same.
TEST(ParseDateTest, TenCharacterFormsReadAsEveryOtherForm) {
  int read = 0;
  for (const std::string_view year : {"0000", "1899", "1900", "2026", "2028", "2199", "2200"}) {
    for (const std::string_view month : {"00", "01", "02", "12", "13", "1a"}) {
      for (const std::string_view day : {"00", "01", "28", "29", "31", "32"}) {
        for (const char first : {'-', '/', '.', ' ', 'x'}) {
          for (const char second : {'-', '/'}) {
            for (const std::string& text :
                 {fmt::format("{}{}{}{}{}", year, first, month, second, day),
                  fmt::format("{}{}{}{}{}", day, first, month, second, year)}) {
              ASSERT_EQ(parse_date(text), parse_date(" " + text)) << "'" << text << "'";
              read += parse_date(text).has_value() ? 1 : 0;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(read, 0);
}

TEST(DateTest, WritesIsoAndPortalForms) {
  EXPECT_EQ(to_iso(Date{2026, 4, 1}), "2026-04-01");
  EXPECT_EQ(to_iso(Date{1900, 12, 31}), "1900-12-31");
  EXPECT_EQ(to_iso(Date{2199, 10, 9}), "2199-10-09");
  // Dates no file gives still come out as the format string writes them.
  EXPECT_EQ(to_iso(Date{-5, 1, 1}), "-005-01-01");
  EXPECT_EQ(to_iso(Date{12345, 100, 7}), "12345-100-07");
  EXPECT_EQ(to_portal(Date{2026, 4, 1}), "01-04-2026");
  EXPECT_LT((Date{2026, 3, 31}), (Date{2026, 4, 1}));
}

}  // namespace
}  // namespace taxmirlon::formats
