#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"

#include <fmt/format.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pos_invoicing_engine/fatal.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization_internal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// The White_Space code points below U+0080: tab, line feed, vertical tab, form feed,
// carriage return and the blank. U+001C..U+001F are not among them.
bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Whether a text has a byte of 0x80 or above, and whether it has a small letter a..z
// (looked for among the ASCII bytes; with a byte above, the general path decides anyway).
struct ByteClasses {
  bool high = false;
  bool small_letter = false;
};

// Eight bytes at a time: a key is looked at twice or more for every invoice of a month.
ByteClasses classify(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHigh = kOnes * 0x80;
  std::uint64_t high = 0;
  std::uint64_t small = 0;
  const auto add = [&](std::uint64_t word) {
    high |= word;
    // For a byte b below 0x80, b + 0x1f reaches 0x80 when b is 'a' (0x61) or above, and
    // b + 0x05 when b is above 'z' (0x7a); neither sum carries into the next byte.
    const std::uint64_t ascii = word & ~kHigh;
    small |= (ascii + kOnes * 0x1f) & ~(ascii + kOnes * 0x05);
  };
  std::size_t i = 0;
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, sizeof word);
    add(word);
  }
  if (i < text.size()) {
    std::uint64_t word = 0;  // zero bytes are neither
    std::memcpy(&word, text.data() + i, text.size() - i);
    add(word);
  }
  return ByteClasses{(high & kHigh) != 0, (small & kHigh) != 0};
}

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

// The code points are decoded through a window of at most four bytes (the longest UTF-8
// sequence) so that ICU's 32-bit offsets suffice for a text of any length.
std::size_t trimmed_begin(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - begin));
    const std::uint8_t* s = bytes_of(text) + begin;
    std::int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(s, i, window, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;  // c < 0: an ill-formed byte, kept
    begin += static_cast<std::size_t>(i);
  }
  return begin;
}

std::size_t trimmed_end(std::string_view text, std::size_t begin) {
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t window_start = end - std::min<std::size_t>(4, end - begin);
    const std::uint8_t* s = bytes_of(text) + window_start;
    auto i = static_cast<std::int32_t>(end - window_start);
    UChar32 c = 0;
    U8_PREV(s, 0, i, c);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = window_start + static_cast<std::size_t>(i);
  }
  return end;
}

}  // namespace

std::string normalize_key_part(std::string_view text) {
  std::string out;
  append_normalized_key_part(text, out);
  return out;
}

bool append_normalized_key_part(std::string_view text, std::string& out) {
  // Most keys are ASCII already in normal form: no small letter anywhere and no white space
  // at either end. Such a key is copied as it stands.
  const ByteClasses classes = classify(text);
  if (!classes.high && !classes.small_letter &&
      (text.empty() ||
       (!is_ascii_white_space(text.front()) && !is_ascii_white_space(text.back())))) {
    out.append(text);
    return true;
  }
  const std::size_t start = out.size();
  if (classes.high) {
    detail::append_normalized_key_part_unicode(text, out);
    return std::string_view(out).substr(start) == text;
  }
  // ASCII alone: White_Space is the six bytes above, and the root upper-case mapping of
  // ASCII changes a..z and nothing else. Same bytes as the general path, without ICU.
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_ascii_white_space(text[begin])) ++begin;
  while (end > begin && is_ascii_white_space(text[end - 1])) --end;
  bool unchanged = begin == 0 && end == text.size();
  out.append(text.data() + begin, end - begin);
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] >= 'a' && out[i] <= 'z') {
      out[i] = static_cast<char>(out[i] - 'a' + 'A');
      unchanged = false;
    }
  }
  return unchanged;
}

namespace detail {

void append_normalized_key_part_unicode(std::string_view text, std::string& out,
                                        std::size_t max_piece) {
  const std::size_t begin = trimmed_begin(text);
  const std::size_t end = trimmed_end(text, begin);
  icu::StringByteSink<std::string> sink(&out);
  for (std::size_t pos = begin; pos < end;) {
    std::size_t piece_end = end;
    if (end - pos > max_piece) {
      // Upper-casing in the root locale looks at one code point at a time, so pieces that
      // end on a code point boundary map exactly as the whole text would. The cut moves
      // back to a lead byte only when it falls inside a well-formed sequence: trail bytes
      // that belong to no sequence stay where they are, since stepping back over them
      // would split the code point before them.
      piece_end = pos + max_piece;
      const std::size_t window_start = piece_end - 3;
      auto at = static_cast<std::int32_t>(piece_end - window_start);
      U8_SET_CP_START(bytes_of(text) + window_start, 0, at);
      piece_end = window_start + static_cast<std::size_t>(at);
    }
    UErrorCode status = U_ZERO_ERROR;
    // The root locale "", never a null locale: a null locale means the process's default,
    // under which a Turkish setting maps "i" to "İ".
    icu::CaseMap::utf8ToUpper(
        "", 0, icu::StringPiece(text.data() + pos, static_cast<std::int32_t>(piece_end - pos)),
        sink, nullptr, status);
    if (U_FAILURE(status)) {
      fatal(fmt::format("upper-case mapping failed: {}", u_errorName(status)));
    }
    pos = piece_end;
  }
}

}  // namespace detail

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
