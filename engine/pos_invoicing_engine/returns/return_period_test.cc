#include "pos_invoicing_engine/returns/return_period.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pos_invoicing_engine::returns
