// FuzzInput: turns the fuzzer's byte string into the values a fuzz target feeds an engine.
//
// Every draw consumes bytes from the front and never fails: once the bytes run out each
// draw returns its zero (0, false, 0.0, the empty text), so any byte string, the empty one
// included, decodes to some input. Small changes of the bytes give small changes of the
// decoded values, which is what lets the fuzzer's mutations steer.
//
// Amounts and key texts are not drawn uniformly: they come mostly from tables of the values
// that break money and text code (NaN, the infinities, signed zeros, subnormals, 1e300,
// half-paisa steps; every White_Space code point, case mappings that change length,
// ill-formed UTF-8), with raw bytes as the fallback that reaches everything else.
//
// A FuzzInput views the caller's bytes; it owns nothing and must not outlive them.
#ifndef TAXMIRLON_FUZZ_FUZZ_INPUT_H_
#define TAXMIRLON_FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace taxmirlon::fuzzing {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

  bool exhausted() const { return bytes_.empty(); }

  std::uint8_t byte();
  bool flag() { return (byte() & 1) != 0; }
  std::uint32_t u32();
  // A number in [0, bound); 0 when `bound` is 0.
  std::size_t below(std::size_t bound);

  // An amount in rupees: a special value, a point of the paise grid, a value a fraction of a
  // paisa beside the previous amount drawn, that previous amount again, or raw bits.
  double amount();
  // An amount on the paise grid within ±1e15 rupees, or one of the finite special values;
  // never NaN or infinite.
  double finite_amount();
  // Makes `amount` the previous amount, so that the next draw may land on it or beside it:
  // how a target makes a second list whose amounts nearly match the first's.
  void aim_at(double amount) { previous_amount_ = amount; }

  // Up to `max_length` raw bytes.
  std::string text(std::size_t max_length);
  // Every byte left.
  std::string rest();
  // A short text made of pieces: key-like ASCII words, White_Space code points, characters
  // whose upper case has another length, look-alikes of white space, ill-formed UTF-8 and
  // raw bytes.
  std::string key_text();
  // A text made as `key_text` is, but also from the words `words` (e.g. "CHARGES").
  std::string text_with(std::span<const std::string_view> words);

 private:
  std::span<const std::uint8_t> bytes_;
  double previous_amount_ = 0.0;
};

// The pieces `key_text` draws from, for dictionaries and tests.
std::span<const std::string_view> key_pieces();

// True when `text` is well-formed UTF-8 (no surrogates, no overlong forms, nothing above
// U+10FFFF, no truncated sequence).
bool is_valid_utf8(std::string_view text);

// Equal as amounts are kept: both NaN, or equal with the same sign (so 0.0 and -0.0 differ).
bool same_amount(double a, double b);

}  // namespace taxmirlon::fuzzing

#endif  // TAXMIRLON_FUZZ_FUZZ_INPUT_H_
