// Money: an amount in Indian rupees held as a 64-bit float, and the one place that decides
// how such amounts are rounded, compared and written as text.
//
// Two comparisons live side by side on purpose. The books engines call two amounts equal
// when they differ by strictly less than 0.01 (`amounts_agree`); the purchase reconciler
// compares whole paise after rounding (`to_paise_saturating`), because a supplier's figure
// and the books' figure are both meant to be exact to the paisa and any rounding residue
// below half a paisa is noise. Every rounding goes half away from zero, and printing
// rounds as storing does (`format_money`).
//
// Nothing here fails: NaN and infinities have defined results everywhere.
#ifndef POS_INVOICING_ENGINE_MONEY_H_
#define POS_INVOICING_ENGINE_MONEY_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pos_invoicing_engine {

// Rupees. 30000.0 is thirty thousand rupees.
using Money = double;

// Rounds `value` to the nearest integer, halves away from zero, and converts it to a signed
// 64-bit integer without undefined behaviour: NaN gives 0, anything at or beyond the range
// (including the infinities) gives the nearest bound.
std::int64_t round_to_int64_saturating(double value);

// `amount` times 100, rounded and converted as above: the amount in whole paise.
std::int64_t to_paise_saturating(Money amount);

// a + b in whole paise, saturating at the 64-bit bounds instead of overflowing.
std::int64_t add_paise(std::int64_t a, std::int64_t b);

// Paise back to rupees: 12345 gives 123.45, the nearest double.
Money rupees(std::int64_t paise);

// `amount` brought to two decimals: times 100, rounded half away from zero, divided by 100.
// 10.125 becomes 10.13. NaN, infinities and amounts of 2^52 and more in magnitude (whole
// rupees all) come back unchanged; a finite amount never becomes infinite.
Money round_to_paisa(Money amount);

// The books' tolerance: true when |a - b| is strictly less than 0.01. False when either
// side is NaN.
bool amounts_agree(Money a, Money b);

// The books' notion of an amount that is there at all: strictly greater than 0.00.
// Zero, negatives and NaN are not present.
bool is_present(Money amount);

// The amount in fixed-point notation with exactly two decimals, no digit grouping and a
// minus sign only for a negative value ("30000.00", "-400.00"). Infinities print as "inf"
// and "-inf", and every NaN, whatever its sign bit, as "nan".
//
// The two decimals are those of round_to_paisa(amount): the amount times 100, as the
// double arithmetic gives it, rounded to whole paise with halves away from zero. So the
// tie is judged on that product, not on the decimal text the amount was written as nor on
// the exact binary value alone: 0.125 (12.5 paise exactly) prints "0.13"; 2.675, held as
// 2.67499999999999982..., gives exactly 267.5 and prints "2.68"; 0.145, held as
// 0.14499999999999999..., gives 14.499999999999998 and prints "0.14". One rule for every
// printed amount: a total kept through round_to_paisa and the same sum printed directly
// read the same, for every amount below 2^44 rupees (where a double still holds every
// paisa). An amount that rounds to zero prints "0.00", without a sign.
std::string format_money(Money amount);

// The bound, exclusive, on the magnitude of an amount whose every paisa a double holds:
// below 2^44 rupees two amounts a paisa apart are distinct doubles, format_money of a total
// kept through round_to_paisa reads as the total printed directly, and the paise of a
// difference of two such amounts fit an int64_t many times over. Readers of amounts refuse
// what lies beyond it.
inline constexpr Money kExactAmountBound = 0x1p44;

// True when |amount| < kExactAmountBound; false for NaN and the infinities.
bool is_exact_amount(Money amount);

// A running total of amounts that does not drift from the sum of its lines as printed,
// however many there are.
//
// It is the plain running sum of the terms in the order they came, added in doubles, with
// one correction: while every term is a whole number of paise (within a thousandth of a
// paisa, which covers the residue of adding a few two-decimal amounts in doubles, as a tax
// total does) and below kExactAmountBound, the whole paise are added as integers as well,
// and where the roundings of many additions have carried the running sum to another paisa
// than that sum of the printed lines, the total is that sum instead. So the total of the
// amounts a file gives prints as the sum of its lines as printed, for ten million lines as
// for two, and a total the additions have not moved keeps every bit of the running sum.
// A term with a fraction of a paisa has no printed line that the total could agree with
// (0.005 prints as 0.01, and so does 0.005 + 0.005): from such a term on, as from a term at
// or beyond the bound (NaN and the infinities included) or once the paise would leave the
// int64_t range, the total is the running sum alone.
class MoneyTotal {
 public:
  void add(Money amount) {
    running_ += amount;
    if (!whole_) return;
    if (!(std::fabs(amount) < kExactAmountBound)) {
      whole_ = false;
      return;
    }
    // Below the bound the product is under 2^51, so it minus its truncation is exact.
    const double scaled = amount * 100.0;
    auto paise = static_cast<std::int64_t>(scaled);
    double residue = scaled - static_cast<double>(paise);
    if (residue >= 0.5) {
      ++paise;
      residue -= 1.0;
    } else if (residue <= -0.5) {
      --paise;
      residue += 1.0;
    }
    if (!(std::fabs(residue) < kWholeResidue) || __builtin_add_overflow(paise_, paise, &paise_)) {
      whole_ = false;
    }
  }

  // The total: the running sum, or the sum of the whole paise where the running sum has
  // drifted to another paisa.
  Money value() const {
    if (whole_ && to_paise_saturating(running_) != paise_) {
      return static_cast<Money>(paise_) / 100.0;
    }
    return running_;
  }

 private:
  // The most, in paise, by which a term that counts as whole paise is off them.
  static constexpr double kWholeResidue = 1e-3;

  Money running_ = 0.0;     // the terms added one by one
  std::int64_t paise_ = 0;  // the sum of the terms' whole paise; meaningful while whole_
  bool whole_ = true;       // every term so far a whole number of paise below the bound
};

// format_money's text, appended to `out`: for writers of millions of amounts.
void append_money(std::string& out, Money amount);

// Whole paise as rupees with two decimals and a minus sign only when negative ("-0.40",
// "1180.00"), appended to `out`; every int64_t value, the least included.
void append_paise(std::string& out, std::int64_t paise);

// The most characters write_paise and write_short_money write: a minus sign, the 17 digits
// of the rupees of the least int64_t paise, the point and two decimals.
inline constexpr std::size_t kShortMoneyText = 21;

// append_paise's text, written at `out`, which has room for kShortMoneyText characters;
// returns the end of what it wrote.
char* write_paise(char* out, std::int64_t paise);

// format_money's text written at `out` (room for kShortMoneyText characters), for the amounts
// whose text is short: below 10^13 rupees in magnitude, and NaN. Returns the end of what it
// wrote, or nullptr, writing nothing, for an amount that needs append_money.
char* write_short_money(char* out, Money amount);

}  // namespace pos_invoicing_engine

#endif  // POS_INVOICING_ENGINE_MONEY_H_
