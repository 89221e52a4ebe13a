#include "pos_invoicing_engine/returns/itc_time_limit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace pos_invoicing_engine::returns {
namespace {

TEST(ItcTimeLimit, ThirtiethNovemberAfterTheFinancialYear) {
  static const struct {
    std::string_view date;
    std::optional<std::string> last;
  } kCases[] = {
      {"2026-10-05", "2027-11-30"},  // October: the year ends next March
      {"2027-02-10", "2027-11-30"},  // February: the same financial year
      {"2026-03-31", "2026-11-30"},  // the last day of 2025-26
      {"2026-04-01", "2027-11-30"},  // the first of 2026-27
      {"2028-02-29", "2028-11-30"},  // a leap day
      {"2027-02-29", std::nullopt},  // no such day
      {"05-10-2026", std::nullopt}, {"2026-1-05", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(itc_last_date(c.date), c.last) << c.date;
}

TEST(ItcTimeLimit, PeriodsAndDays) {
  EXPECT_EQ(return_period_of("2026-10-05"), "102026");
  EXPECT_EQ(return_period_of("2026-13-05"), std::nullopt);
  EXPECT_EQ(days_between("2026-12-31", "2027-01-01"), 1);
  EXPECT_EQ(days_between("2027-11-30", "2027-11-01"), -29);
  EXPECT_EQ(days_between("2024-02-28", "2024-03-01"), 2);
  EXPECT_EQ(days_between("x", "2024-03-01"), std::nullopt);
  EXPECT_LT(*period_ordinal("122026"), *period_ordinal("012027"));
  EXPECT_EQ(*period_ordinal("012027") - *period_ordinal("102026"), 3);
  EXPECT_EQ(period_ordinal("132026"), std::nullopt);
}

}  // namespace
}  // namespace pos_invoicing_engine::returns

namespace pos_invoicing_engine::returns {
namespace {

TEST(DayNumber, RoundTrips) {
  for (const char* date : {"1970-01-01", "2026-02-28", "2028-02-29", "0001-01-01", "9998-12-31"}) {
    const auto day = day_number(date);
    ASSERT_TRUE(day) << date;
    EXPECT_EQ(iso_date_of_day(*day), date);
  }
  EXPECT_EQ(day_number("1970-01-02"), 1);
  EXPECT_EQ(day_number("1969-12-31"), -1);
  EXPECT_EQ(day_number("2026-02-29"), std::nullopt);
  EXPECT_EQ(period_of_ordinal(*period_ordinal("102026")), "102026");
  EXPECT_EQ(period_of_ordinal(-1), std::nullopt);
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
