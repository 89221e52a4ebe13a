#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/umachine.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization_internal.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// The UTF-8 form of a scalar value.
std::string utf8(UChar32 c) {
  const auto byte = [](UChar32 b) { return static_cast<char>(static_cast<unsigned char>(b)); };
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xC0 | c >> 6), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000)
    return {byte(0xE0 | c >> 12), byte(0x80 | (c >> 6 & 0x3F)), byte(0x80 | (c & 0x3F))};
  return {byte(0xF0 | c >> 18), byte(0x80 | (c >> 12 & 0x3F)), byte(0x80 | (c >> 6 & 0x3F)),
          byte(0x80 | (c & 0x3F))};
}

// Every code point with the White_Space property (Unicode 15).
const std::vector<UChar32> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

std::string hex(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) out += fmt::format("{:02x} ", static_cast<unsigned char>(c));
  return out;
}

TEST(KeyNormalization, TrimsEveryWhiteSpaceCodePointAtEitherEndAndKeepsInnerOnes) {
  for (const UChar32 c : kWhiteSpace) {
    const std::string ws = utf8(c);
    SCOPED_TRACE(fmt::format("U+{:04X}", c));
    EXPECT_EQ(normalize_key_part(ws + "inv-1"), "INV-1");
    EXPECT_EQ(normalize_key_part("inv-1" + ws), "INV-1");
    EXPECT_EQ(normalize_key_part(ws + ws + "inv 1" + ws + " "), "INV 1");
    EXPECT_EQ(normalize_key_part("inv" + ws + "1"), "INV" + ws + "1");
    EXPECT_EQ(normalize_key_part(ws + "é" + ws), "É");  // the ICU path as well
    EXPECT_EQ(normalize_key_part(ws), "");
  }
}

TEST(KeyNormalization, TrimsWhiteSpaceAndNothingElseAmongAllCodePoints) {
  // Information separators, zero-width space, the byte-order mark, the Mongolian vowel
  // separator and NUL look blank to some tests but are not White_Space.
  std::vector<UChar32> trimmed;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string ch = utf8(c);
    if (normalize_key_part(ch + "7" + ch) == "7") trimmed.push_back(c);
  }
  EXPECT_EQ(trimmed, kWhiteSpace);
}

TEST(KeyNormalization, FullUpperCaseMappingThatMayChangeTheLength) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"inv/2026-27/000123", "INV/2026-27/000123"},
      {"INV-101", "INV-101"},
      {"27bbbbb1111b1z2", "27BBBBB1111B1Z2"},
      {"straße", "STRASSE"},
      {"/groß", "/GROSS"},
      {"café", "CAFÉ"},
      {"ﬁle", "FILE"},              // U+FB01 ligature -> two letters
      {"ı", "I"},                   // dotless i
      {"iç", "IÇ"},                 // root locale, never Turkish İ
      {"ŉ", "ʼN"},                  // U+0149 -> U+02BC U+004E
      {"ΐ", "\u0399\u0308\u0301"},  // one code point -> three
      {"ς σ", "Σ Σ"},               // final sigma as well
      {"ǆ ǅ", "Ǆ Ǆ"},               // title case maps too
      {"привет", "ПРИВЕТ"},
      {"हिन्दी ७", "हिन्दी ७"},          // no case: unchanged
      {"😀a", "😀A"},                    // four-byte sequences
      {"\x1cinv\x1f", "\x1cINV\x1f"},  // U+001C..U+001F stay
      {"\u200binv\ufeff", "\u200bINV\ufeff"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_key_part(c.in), c.out) << "input " << c.in;
  }
  // NUL is an ordinary character, inside a key and at its ends.
  EXPECT_EQ(normalize_key_part(std::string("\0a\0b\0", 5)), std::string("\0A\0B\0", 5));
}

TEST(KeyNormalization, IgnoresTheProcessLocale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale previous = icu::Locale::getDefault();
  icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
  ASSERT_TRUE(U_SUCCESS(status));
  const std::string turkish_default = normalize_key_part("iç inv");
  const std::string ascii = normalize_key_part("inv");
  icu::Locale::setDefault(previous, status);
  EXPECT_EQ(turkish_default, "IÇ INV");
  EXPECT_EQ(ascii, "INV");
}

TEST(KeyNormalization, KeepsIllFormedBytesAsTheyAre) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\xff", "\xff"},
      {"a\xff"
       "b",
       "A\xff"
       "B"},
      {" \xc2", "\xc2"},                         // a lead byte cut off at the end
      {"\xc2 x", "\xc2 X"},                      // ... and at the start
      {"x\xe2\x80", "X\xe2\x80"},                // U+2000 cut short is not white space
      {"\xa0x\xa0", "\xa0X\xa0"},                // a lone trail byte is not U+00A0
      {" \xc0\xa0 ", "\xc0\xa0"},                // overlong blank
      {"\xed\xa0\x80z", "\xed\xa0\x80Z"},        // encoded surrogate
      {"x\xe2\xc2\xa0", "X\xe2"},                // U+00A0 after a broken sequence still goes
      {"\xf4\x90\x80\x80", "\xf4\x90\x80\x80"},  // beyond U+10FFFF
      {"\x80\x80\x80\x80\x80", "\x80\x80\x80\x80\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(normalize_key_part(c.in)), hex(c.out)) << "input " << hex(c.in);
  }
}

TEST(KeyNormalization, AsciiPathGivesTheBytesOfTheUnicodePath) {
  const auto expect_same = [](const std::string& text) {
    std::string fast;
    std::string general;
    const bool unchanged = append_normalized_key_part(text, fast);
    detail::append_normalized_key_part_unicode(text, general);
    EXPECT_EQ(hex(fast), hex(general)) << "input " << hex(text);
    EXPECT_EQ(unchanged, fast == text) << "input " << hex(text);
  };
  for (int a = 0; a < 0x80; ++a) {
    const std::string c(1, static_cast<char>(a));
    for (const std::string& text : {c, c + "x", "x" + c, c + c + "q" + c, "k" + c + "y"}) {
      expect_same(text);
    }
  }
  // Longer keys are looked at eight bytes at a time: every byte value at every place of a
  // key in capitals and of one in small letters, 16 bytes long (two whole words) and 17 (a
  // byte left over).
  for (int a = 0; a < 0x100; ++a) {
    for (const char fill : {'Q', 'q'}) {
      for (const std::size_t size : {std::size_t{16}, std::size_t{17}}) {
        for (std::size_t at = 0; at < size; ++at) {
          std::string text(size, fill);
          text[at] = static_cast<char>(a);
          expect_same(text);
        }
      }
    }
  }
}

TEST(KeyNormalization, PiecewiseMappingMatchesTheWholeText) {
  const std::string text = "\u3000 straße ﬁ ΐ 😀 café \xff\xc2 x ǆ😀😀 \u00a0";
  std::string whole;
  detail::append_normalized_key_part_unicode(text, whole);
  EXPECT_EQ(whole, "STRASSE FI \u0399\u0308\u0301 😀 CAFÉ \xff\xc2 X Ǆ😀😀");
  for (std::size_t piece = 4; piece <= 9; ++piece) {
    std::string pieces;
    detail::append_normalized_key_part_unicode(text, pieces, piece);
    EXPECT_EQ(hex(pieces), hex(whole)) << "pieces of " << piece;
  }
}

TEST(KeyNormalization, PiecesNeverSplitACodePointBeforeStrayTrailBytes) {
  // A two-byte letter followed by trail bytes that belong to nothing: a cut among the stray
  // bytes must not step back into the letter.
  const std::string text =
      " \u021d\x9d\xa2\x9d"
      "b\u021d\x80\x80\x80\x80z";
  std::string whole;
  detail::append_normalized_key_part_unicode(text, whole);
  EXPECT_EQ(hex(whole), hex("\u021c\x9d\xa2\x9d"
                            "B\u021c\x80\x80\x80\x80Z"));
  for (std::size_t piece = 4; piece <= 9; ++piece) {
    std::string pieces;
    detail::append_normalized_key_part_unicode(text, pieces, piece);
    EXPECT_EQ(hex(pieces), hex(whole)) << "pieces of " << piece;
  }
}

TEST(KeyNormalization, AppendsAndTellsWhetherTheTextWasAlreadyNormal) {
  struct Case {
    std::string in;
    bool unchanged;
  } cases[] = {
      {"", true},     {"INV-101", true}, {"inv-101", false},    {" INV", false}, {"INV\t", false},
      {"CAFÉ", true}, {"café", false},   {"CAFÉ\u00a0", false}, {"A\xff", true}, {"\u200bX", true},
  };
  for (const Case& c : cases) {
    std::string out = "prefix|";
    EXPECT_EQ(append_normalized_key_part(c.in, out), c.unchanged) << "input " << hex(c.in);
    EXPECT_EQ(out, "prefix|" + normalize_key_part(c.in));
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
