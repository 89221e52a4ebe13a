#include "formats/values.h"

#include <gtest/gtest.h>

#include <optional>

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
