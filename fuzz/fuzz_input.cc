#include "fuzz/fuzz_input.h"

#include <unicode/utf8.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace taxmirlon::fuzzing {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMin = std::numeric_limits<double>::min();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kDenorm = std::numeric_limits<double>::denorm_min();

// Thresholds and tolerances of the engines, the values just either side of them, and the
// values that overflow or poison a sum.
constexpr std::array kSpecialAmounts = {kNaN,
                                        -kNaN,
                                        kInf,
                                        -kInf,
                                        0.0,
                                        -0.0,
                                        kDenorm,
                                        -kDenorm,
                                        kMin,
                                        -kMin,
                                        kMax,
                                        -kMax,
                                        1e300,
                                        -1e300,
                                        1e15,
                                        -1e15,
                                        0.005,
                                        -0.005,
                                        0.01,
                                        -0.01,
                                        0.015,
                                        0.6,
                                        0.59,
                                        0.98,
                                        0.99,
                                        1.0,
                                        0.5,
                                        200000.004,
                                        200000.0,
                                        100.0,
                                        99.99,
                                        1000.004,
                                        1000.0,
                                        9.2233720368547758e16,
                                        -9.2233720368547758e16,
                                        9007199254740992.0,
                                        1e16,
                                        4.5e15,
                                        0.1,
                                        0.2,
                                        0.3,
                                        1e-300,
                                        -1e-300,
                                        36000.0,
                                        18000.0};

constexpr std::array kFiniteSpecialAmounts = {
    0.0,   -0.0, kDenorm, -kDenorm, kMin,       1e15,     -1e15, 0.005, -0.005,   0.01,   -0.01,
    0.015, 0.1,  0.2,     0.3,      200000.004, 200000.0, 100.0, 99.99, 1000.004, 1000.0, 1e-300};

// Steps of a fraction of a paisa: either side of the half paisa that the reconciler rounds
// at and of the 0.01 that the books engines compare with.
constexpr std::array kSteps = {1e-9,  0.001,     0.004, 0.0049999,           0.005, 0.0050001,
                               0.009, 0.0099999, 0.01,  0.0100001,           0.011, 0.02,
                               0.1,   1.0,       1e-12, 0.005000000000000001};

using namespace std::string_view_literals;

constexpr std::array kKeyPieces = {
    // Key-like ASCII.
    "27BBBBB1111B1Z2"sv, "27bbbbb1111b1z2"sv, "07CCCCC2222C1Z4"sv, "INV-101"sv, "inv-101"sv,
    "INV 101"sv, "V-PO-900"sv, "A"sv, "a"sv, "i"sv, "I"sv, "s"sv, "S"sv, "0"sv, "-"sv, ":"sv,
    // Every code point with the White_Space property.
    "\t"sv, "\n"sv, "\v"sv, "\f"sv, "\r"sv, " "sv, "\u0085"sv, "\u00a0"sv, "\u1680"sv, "\u2000"sv,
    "\u2001"sv, "\u2002"sv, "\u2003"sv, "\u2004"sv, "\u2005"sv, "\u2006"sv, "\u2007"sv, "\u2008"sv,
    "\u2009"sv, "\u200a"sv, "\u2028"sv, "\u2029"sv, "\u202f"sv, "\u205f"sv, "\u3000"sv,
    // Look-alikes without it, and the NUL byte.
    "\x1c"sv, "\x1d"sv, "\x1e"sv, "\x1f"sv, "\u180e"sv, "\u200b"sv, "\ufeff"sv, "\0"sv,
    // Characters whose upper case is longer, or shorter, or several code points.
    "\u00df"sv, "\u1e9e"sv, "\u0149"sv, "\u0390"sv, "\u03b0"sv, "\ufb03"sv, "\ufb01"sv, "\ufb00"sv,
    "\u0131"sv, "\u0130"sv, "\u01f0"sv, "\u03c2"sv, "\u03c3"sv, "\u03a3"sv, "\u01c5"sv, "\u1fb3"sv,
    "\u0345"sv, "\u0307"sv, "\ufb13"sv, "\u023a"sv, "\u2c65"sv, "\U00010428"sv, "\U0001f600"sv,
    "\u0917\u0938"sv,
    // Ill-formed UTF-8: lone continuation bytes, overlong forms, surrogates, beyond
    // U+10FFFF, bytes that never occur, and sequences cut short (some the start of a
    // white-space character).
    "\x80"sv, "\xbf"sv, "\xc0\xaf"sv, "\xc1\xbf"sv, "\xe0\x80\x80"sv, "\xed\xa0\x80"sv,
    "\xed\xbf\xbf"sv, "\xf4\x90\x80\x80"sv, "\xf5"sv, "\xfe"sv, "\xff"sv, "\xc3"sv, "\xc2"sv,
    "\xe2\x80"sv, "\xe3\x80"sv, "\xf0\x9f\x98"sv, "\xe1\x9a"sv};

}  // namespace

std::uint8_t FuzzInput::byte() {
  if (bytes_.empty()) return 0;
  const std::uint8_t b = bytes_.front();
  bytes_ = bytes_.subspan(1);
  return b;
}

std::uint32_t FuzzInput::u32() {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = (value << 8) | byte();
  return value;
}

std::size_t FuzzInput::below(std::size_t bound) {
  if (bound == 0) return 0;
  const std::uint32_t raw = bound <= 256 ? byte() : u32();
  return static_cast<std::size_t>(raw) % bound;
}

double FuzzInput::amount() {
  double value = 0.0;
  switch (byte() % 8) {
    case 0:
    case 1:
      value = kSpecialAmounts[below(kSpecialAmounts.size())];
      break;
    case 2:  // whole rupees, so that amounts drawn twice are often equal
      value = static_cast<double>(static_cast<std::int8_t>(byte()));
      break;
    case 3:  // paise
      value = static_cast<double>(static_cast<std::int32_t>(u32())) / 100.0;
      break;
    case 4: {
      const double step = kSteps[below(kSteps.size())];
      value = flag() ? previous_amount_ + step : previous_amount_ - step;
      break;
    }
    case 5:
      value = previous_amount_;
      break;
    case 6: {
      std::uint64_t bits = 0;
      for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
      value = std::bit_cast<double>(bits);
      break;
    }
    case 7:  // large paise amounts, up to about 1.4e12 rupees
      value = static_cast<double>(static_cast<std::int64_t>(u32()) << 16) / 100.0;
      if (flag()) value = -value;
      break;
  }
  previous_amount_ = value;
  return value;
}

double FuzzInput::finite_amount() {
  double value = 0.0;
  switch (byte() % 4) {
    case 0:
      value = kFiniteSpecialAmounts[below(kFiniteSpecialAmounts.size())];
      break;
    case 1:
      value = static_cast<double>(static_cast<std::int8_t>(byte()));
      break;
    case 2:
      value = static_cast<double>(static_cast<std::int32_t>(u32())) / 100.0;
      break;
    case 3: {
      const double step = kSteps[below(kSteps.size())];
      value = flag() ? previous_amount_ + step : previous_amount_ - step;
      if (!(std::fabs(value) <= 1e15)) value = 0.0;
      break;
    }
  }
  previous_amount_ = value;
  return value;
}

std::string FuzzInput::text(std::size_t max_length) {
  const std::size_t wanted = below(max_length + 1);
  const std::size_t length = std::min(wanted, bytes_.size());
  std::string out(reinterpret_cast<const char*>(bytes_.data()), length);
  bytes_ = bytes_.subspan(length);
  return out;
}

std::string FuzzInput::rest() { return text(bytes_.size()); }

std::string FuzzInput::key_text() { return text_with({}); }

std::string FuzzInput::text_with(std::span<const std::string_view> words) {
  std::string out;
  for (std::size_t pieces = byte() % 6; pieces > 0; --pieces) {
    switch (byte() % 4) {
      case 0:
        out += text(6);
        break;
      case 1:
        if (!words.empty()) {
          out += words[below(words.size())];
          break;
        }
        [[fallthrough]];
      case 2:
      case 3:
        out += kKeyPieces[below(kKeyPieces.size())];
        break;
    }
  }
  return out;
}

std::span<const std::string_view> key_pieces() { return kKeyPieces; }

bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  for (std::int64_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

bool same_amount(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

}  // namespace taxmirlon::fuzzing
