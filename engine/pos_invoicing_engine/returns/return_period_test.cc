#include "pos_invoicing_engine/returns/return_period.h"

#include <gtest/gtest.h>

#include <compare>
#include <optional>
#include <string_view>

namespace pos_invoicing_engine::returns {
namespace {

TEST(ReturnPeriod, SixDigitsOfAMonthAndAYear) {
  static const struct {
    std::string_view text;
    bool period;
  } kCases[] = {
      {"102026", true},   {"012026", true},     {"122026", true},   {"010000", true},
      {"002026", false},  {"132026", false},    {"992026", false},  {"10202", false},
      {"1020261", false}, {"", false},          {"10-2026", false}, {" 02026", false},
      {"1o2026", false},  {"10202\xd9", false}, {"2026-10", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(is_return_period(c.text), c.period) << "'" << c.text << "'";
  }
}

TEST(ReturnPeriod, ADateAgainstThePeriodByItsMonth) {
  static const struct {
    std::string_view date;
    std::string_view period;
    std::optional<std::strong_ordering> order;
  } kCases[] = {
      {"2026-10-01", "102026", std::strong_ordering::equal},
      {"2026-10-31", "102026", std::strong_ordering::equal},
      {"2026-11-01", "102026", std::strong_ordering::greater},
      {"2026-09-30", "102026", std::strong_ordering::less},
      {"2025-12-31", "012026", std::strong_ordering::less},
      {"2027-01-01", "122026", std::strong_ordering::greater},
      {"2026-10-05", "10-2026", std::nullopt},
      {"05/10/2026", "102026", std::nullopt},
      {"2026-13-01", "102026", std::nullopt},
      {"2026-1-05", "102026", std::nullopt},
      {"", "102026", std::nullopt},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(compare_with_period(c.date, c.period), c.order) << c.date << " " << c.period;
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
