// Fuzz target of match-key normalisation (`normalize_key_part` and its variants).
//
// For any byte string: normalising twice gives what normalising once gave; the result
// neither starts nor ends with a White_Space code point; well-formed UTF-8 stays well-formed;
// ASCII text comes out as its ASCII trim in ASCII capitals; well-formed text comes out as
// ICU's own trim of White_Space followed by the root locale's full upper-case mapping; and
// ill-formed bytes are kept as they are, the well-formed runs between them mapped on their
// own. The fast ASCII path, the general path cut into small pieces, and the "unchanged"
// answer of `append_normalized_key_part` all agree with that.
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization_internal.h"

namespace {

namespace keys = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using taxmirlon::fuzzing::is_valid_utf8;

std::string icu_upper(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

// One code point or one ill-formed sequence of `text`, starting at `at`.
struct Unit {
  std::size_t end = 0;
  UChar32 c = -1;  // negative when ill-formed
};

Unit unit_at(std::string_view text, std::size_t at) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  auto i = static_cast<std::int64_t>(at);
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  return {static_cast<std::size_t>(i), c};
}

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// The normalisation as written: trim White_Space code points at both ends, stopping at any
// ill-formed byte, then map each well-formed run with ICU and keep the ill-formed bytes.
std::string normalize_by_rule(std::string_view text) {
  std::vector<Unit> units;
  for (std::size_t at = 0; at < text.size(); at = units.back().end) {
    units.push_back(unit_at(text, at));
  }
  std::size_t first = 0, last = units.size();
  while (first < last && is_white_space(units[first].c)) ++first;
  while (last > first && is_white_space(units[last - 1].c)) --last;
  std::string out, run;
  std::size_t start = first == 0 ? 0 : units[first - 1].end;
  for (std::size_t u = first; u < last; ++u) {
    const std::string_view bytes = text.substr(start, units[u].end - start);
    if (units[u].c >= 0) {
      run += bytes;
    } else {
      out += icu_upper(run);
      run.clear();
      out += bytes;
    }
    start = units[u].end;
  }
  out += icu_upper(run);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taxmirlon::fuzzing::FuzzInput input(data, size);
  const std::size_t piece = 4 + input.byte() % 16;
  const std::string text = input.rest();

  const std::string normal = keys::normalize_key_part(text);
  KT_INVARIANT(keys::normalize_key_part(normal) == normal);
  KT_INVARIANT(normal == normalize_by_rule(text));

  if (!normal.empty()) {
    KT_INVARIANT(!is_white_space(unit_at(normal, 0).c));
    // The last unit: step back over continuation bytes to the start of a code point.
    std::size_t back = normal.size() - 1;
    while (back > 0 && normal.size() - back < 4 && (normal[back] & 0xC0) == 0x80) --back;
    const Unit last = unit_at(normal, back);
    if (last.end == normal.size()) KT_INVARIANT(!is_white_space(last.c));
  }
  if (is_valid_utf8(text)) {
    KT_INVARIANT(is_valid_utf8(normal));
    icu::UnicodeString wide = icu::UnicodeString::fromUTF8(text);
    int32_t begin = 0, end = wide.length();
    while (begin < end && is_white_space(wide.char32At(begin))) begin = wide.moveIndex32(begin, 1);
    while (end > begin && is_white_space(wide.char32At(wide.moveIndex32(end, -1)))) {
      end = wide.moveIndex32(end, -1);
    }
    std::string expected;
    wide.tempSubStringBetween(begin, end).toUpper(icu::Locale::getRoot()).toUTF8String(expected);
    KT_INVARIANT(normal == expected);
  }
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    std::string expected = text.substr(begin, end - begin);
    for (char& c : expected) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    KT_INVARIANT(normal == expected);
  }

  std::string appended = "prefix";
  const bool unchanged = keys::append_normalized_key_part(text, appended);
  KT_INVARIANT(appended == "prefix" + normal);
  KT_INVARIANT(unchanged == (normal == text));
  std::string pieced;
  keys::detail::append_normalized_key_part_unicode(text, pieced, piece);
  KT_INVARIANT(pieced == normal);
  return 0;
}
