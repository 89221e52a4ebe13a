#include "pos_invoicing_engine/money.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pos_invoicing_engine {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(RoundToInt64Saturating, RoundsHalfAwayFromZeroAndSaturates) {
  struct Case {
    double in;
    std::int64_t out;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {0.4, 0},
      {0.5, 1},
      {-0.5, -1},
      {2.5, 3},
      {-2.5, -3},
      {1.49999, 1},
      {kNaN, 0},
      {kInf, kMax},
      {-kInf, kMin},
      {9223372036854775808.0, kMax},                 // 2^63: one past the top
      {9223372036854774784.0, 9223372036854774784},  // largest double below 2^63
      {-9223372036854775808.0, kMin},                // -2^63 itself fits
      {-9223372036854777856.0, kMin},                // the next double below
      {1e300, kMax},
      {-1e300, kMin},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(round_to_int64_saturating(c.in), c.out) << "input " << c.in;
  }
}

TEST(ToPaiseSaturating, PaisaBoundaries) {
  EXPECT_EQ(to_paise_saturating(200000.004 - 200000.00), 0);
  EXPECT_EQ(to_paise_saturating(200000.01 - 200000.00), 1);
  EXPECT_EQ(to_paise_saturating(200000.00 - 200000.01), -1);
  EXPECT_EQ(to_paise_saturating(0.18), 18);
  EXPECT_EQ(to_paise_saturating(kNaN), 0);
  EXPECT_EQ(to_paise_saturating(1e17), kMax);
}

TEST(RoundToPaisa, HalfAwayFromZero) {
  EXPECT_EQ(round_to_paisa(10.125), 10.13);
  EXPECT_EQ(round_to_paisa(-10.125), -10.13);
  EXPECT_EQ(round_to_paisa(1000.004), 1000.00);
  EXPECT_EQ(round_to_paisa(4000000.0), 4000000.0);
  EXPECT_TRUE(std::isnan(round_to_paisa(kNaN)));
}

TEST(RoundToPaisa, HugeAmountsStayFinite) {
  // Times 100 these overflow; they are whole numbers, so they are their own rounding.
  const double largest = std::numeric_limits<double>::max();
  EXPECT_EQ(round_to_paisa(largest), largest);
  EXPECT_EQ(round_to_paisa(-largest), -largest);
  EXPECT_EQ(round_to_paisa(1e307), 1e307);
  EXPECT_EQ(round_to_paisa(0x1p52), 0x1p52);
  EXPECT_EQ(round_to_paisa(-kInf), -kInf);
}

TEST(AmountsAgree, StrictlyBelowOnePaisa) {
  EXPECT_TRUE(amounts_agree(100.0, 100.005));
  EXPECT_TRUE(amounts_agree(5.0, 5.0));
  EXPECT_FALSE(amounts_agree(100.00, 99.99));  // the double difference is just above 0.01
  EXPECT_FALSE(amounts_agree(100.00, 100.02));
  EXPECT_FALSE(amounts_agree(kNaN, kNaN));
  EXPECT_FALSE(amounts_agree(kInf, kInf));
}

TEST(IsPresent, OnlyPositiveAmounts) {
  EXPECT_TRUE(is_present(0.01));
  EXPECT_FALSE(is_present(0.0));
  EXPECT_FALSE(is_present(-5.0));
  EXPECT_FALSE(is_present(kNaN));
}

TEST(FormatMoney, TwoDecimalsNoGrouping) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {30000.0, "30000.00"},
      {0.0, "0.00"},
      {-0.0, "0.00"},
      {-400.0, "-400.00"},
      {10.126, "10.13"},
      {0.005, "0.01"},
      {1e15, "1000000000000000.00"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNaN, "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_money(c.in), c.out) << "input " << c.in;
}

TEST(FormatMoney, EveryNanPrintsAsNan) {
  // x86 gives infinity minus infinity the sign bit; computed at run time here on purpose.
  volatile double infinity = kInf;
  const double difference = infinity - infinity;
  const double nans[] = {kNaN,
                         std::copysign(kNaN, -1.0),
                         -kNaN,
                         difference,
                         std::numeric_limits<double>::signaling_NaN(),
                         std::nan("0x2a")};
  for (const double nan : nans) {
    EXPECT_EQ(format_money(nan), "nan") << "sign bit " << std::signbit(nan);
  }
}

// A printed amount reads as its stored rounding would: the tie is judged on the amount
// times 100 as the arithmetic gives it, and goes away from zero.
TEST(FormatMoney, RoundsAsStoredAmountsAreRounded) {
  struct Case {
    double in;
    const char* out;
  } cases[] = {
      {0.125, "0.13"},    // exactly half a paisa over 0.12
      {-0.125, "-0.13"},  //
      {0.625, "0.63"},    //
      {10.125, "10.13"},  //
      {2.675, "2.68"},    // just below 2.675, but times 100 it is 267.5 exactly
      {0.015, "0.02"},    // likewise: 1.5
      {0.145, "0.14"},    // just below 0.145, and times 100 still below 14.5
      {1.005, "1.00"},    // 100.49999999999999
      {0.004999, "0.00"}, {-0.005, "-0.01"}, {-0.001, "0.00"},  // rounds to zero: no sign
      {-0.0049, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_money(c.in), c.out) << "input " << c.in;
}

// A total kept through round_to_paisa and the same sum printed directly read the same,
// for every amount whose paise a double still holds (below 2^44 rupees).
TEST(FormatMoney, AgreesWithTheStoredRounding) {
  for (const double base : {0.0, -0.0, 1000.0, -250000.0, 1e9, 0x1p43, -0x1p43}) {
    for (int thousandths = -20000; thousandths <= 20000; ++thousandths) {
      const double amount = base + thousandths / 1000.0;
      ASSERT_EQ(format_money(amount), format_money(round_to_paisa(amount)))
          << std::setprecision(17) << "input " << amount;
    }
  }
}

// The paise printed as integers read exactly as the rounded amount printed with two
// decimals, on every scale up to where the integer form ends and well beyond, where a double
// no longer holds every paisa.
TEST(FormatMoney, ReadsAsTheRoundedAmountWithTwoDecimals) {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (double scale = 1e-4; scale < 1e17; scale *= 3.7) {
    for (int i = 0; i < 20000; ++i) {
      const double amount = unit(random) * scale;
      const double rounded = round_to_paisa(amount);
      ASSERT_EQ(format_money(amount), fmt::format("{:.2f}", rounded == 0.0 ? 0.0 : rounded))
          << std::setprecision(17) << "input " << amount;
    }
  }
  for (const double edge : {9999999999999.99, -9999999999999.99, 1e13, -1e13, 1e13 - 0.005}) {
    EXPECT_EQ(format_money(edge), fmt::format("{:.2f}", round_to_paisa(edge))) << edge;
  }
}

// Every length of rupees, each side of each power of ten, and both ends of the range, read
// as the quotient and remainder by 100 printed by fmt.
TEST(AppendPaise, EveryLengthAndBothEnds) {
  std::vector<std::int64_t> cases = {0,
                                     1,
                                     9,
                                     10,
                                     99,
                                     100,
                                     101,
                                     999,
                                     std::numeric_limits<std::int64_t>::max(),
                                     std::numeric_limits<std::int64_t>::min()};
  for (std::int64_t power = 1000; power <= std::numeric_limits<std::int64_t>::max() / 10;
       power *= 10) {
    for (const std::int64_t near : {power - 1, power, power + 1, power + 57}) {
      cases.push_back(near);
      cases.push_back(-near);
    }
  }
  for (const std::int64_t paise : cases) {
    const std::uint64_t magnitude =
        paise < 0 ? 0 - static_cast<std::uint64_t>(paise) : static_cast<std::uint64_t>(paise);
    std::string text = "x";
    append_paise(text, paise);
    EXPECT_EQ(text,
              fmt::format("x{}{}.{:02}", paise < 0 ? "-" : "", magnitude / 100, magnitude % 100));
  }
}

TEST(IsExactAmount, BelowTwoToThe44RupeesEitherSide) {
  for (const double amount : {0.0, -0.0, 17592186044415.99, -17592186044415.99, 1e-300}) {
    EXPECT_TRUE(is_exact_amount(amount)) << std::setprecision(17) << amount;
  }
  for (const double amount : {0x1p44, -0x1p44, 1e17, kInf, -kInf, kNaN}) {
    EXPECT_FALSE(is_exact_amount(amount)) << std::setprecision(17) << amount;
  }
}

Money total_of(const std::vector<Money>& terms) {
  MoneyTotal total;
  for (const Money term : terms) total.add(term);
  return total.value();
}

bool same_money(Money a, Money b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(MoneyTotal, IsTheRunningSumWhereThatHasNotDrifted) {
  struct Case {
    const char* name;
    std::vector<Money> terms;
    Money total;
  } cases[] = {
      {"nothing", {}, 0.0},
      {"one term, to the bit", {0.30000000000000004}, 0.30000000000000004},
      {"a fraction of a paisa counts as it is", {35999.996}, 35999.996},
      {"half paise are not rounded line by line", {0.005, 0.005, 0.005}, 0.015},
      {"the running sum's residue stays", {0.1, 0.2}, 0.1 + 0.2},
      // 1e16 + 1 rounds back to 1e16, so the order gives 0.00; beyond the bound nothing
      // else is attempted.
      {"beyond the bound, the running sum", {1e16, 1.0, -1e16}, 0.0},
      {"a NaN stays", {1.0, kNaN, 2.0}, kNaN},
      {"an infinity stays", {1.0, kInf}, kInf},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_money(total_of(c.terms), c.total))
        << c.name << ": " << std::setprecision(17) << total_of(c.terms);
  }
}

TEST(MoneyTotal, TakesTheWholePaiseWhereTheRunningSumDrifted) {
  // Ten million lines of 1234.56 run to 12345599999.66 in doubles, 34 paise short.
  std::vector<Money> terms(10'000'000, 1234.56);
  Money running = 0.0;
  for (const Money term : terms) running += term;
  ASSERT_NE(to_paise_saturating(running), 1'234'560'000'000) << "the sum no longer drifts";
  EXPECT_EQ(total_of(terms), 12345600000.0);
  EXPECT_EQ(format_money(total_of(terms)), "12345600000.00");
}

// The property a report relies on: for a million amounts of whole paise as a reader gives
// them, and tax totals made of them, the printed total is the sum of the printed lines.
TEST(MoneyTotal, PrintsAsTheSumOfThePrintedLines) {
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<std::int64_t> paise(-100'000'000, 1'000'000'000);
  MoneyTotal amounts;
  MoneyTotal taxes;
  std::int64_t printed_amounts = 0;
  std::int64_t printed_taxes = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    const Money amount = static_cast<Money>(paise(random)) / 100.0;
    amounts.add(amount);
    printed_amounts += to_paise_saturating(amount);
    // igst + cgst, then + sgst, as a tax total is taken.
    const Money tax = (static_cast<Money>(paise(random) / 10) / 100.0 +
                       static_cast<Money>(paise(random) / 20) / 100.0) +
                      static_cast<Money>(paise(random) / 20) / 100.0;
    taxes.add(tax);
    printed_taxes += to_paise_saturating(tax);
  }
  std::string expected;
  append_paise(expected, printed_amounts);
  EXPECT_EQ(format_money(amounts.value()), expected);
  expected.clear();
  append_paise(expected, printed_taxes);
  EXPECT_EQ(format_money(taxes.value()), expected);
}

}  // namespace
}  // namespace pos_invoicing_engine
