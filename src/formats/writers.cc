#include "formats/writers.h"

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace taxmirlon::formats {

using pos_invoicing_engine::format_money;
using pos_invoicing_engine::Money;

void CsvWriter::spill() {
  text_->append(row_.data(), used_);
  used_ = 0;
}

void CsvWriter::put_long(std::string_view piece) {
  spill();
  if (piece.size() > kRowBuffer) {
    text_->append(piece);
    return;
  }
  put(piece);
}

namespace {

// Whether a spreadsheet would take a cell that begins as `text` does for a formula. One look
// at the first byte, which is all a field that is not guarded costs: about 10 instructions
// an identifier, some 3 % of the writer's work on the rows of bench/csv_writer_benchmark.cc
// (instructions counted with cachegrind).
bool looks_like_formula(std::string_view text) {
  if (text.empty()) return false;
  switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return true;
    default:
      return false;
  }
}

}  // namespace

CsvWriter& CsvWriter::field(std::string_view text) {
  separator();
  if (looks_like_formula(text)) return quoted(text, true);
  // One pass over the text (find_first_of would search the four characters for each of its
  // characters in turn): a large report writes millions of fields.
  const bool plain = std::none_of(text.begin(), text.end(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) {
    put(text);
    return *this;
  }
  return quoted(text, false);
}

CsvWriter& CsvWriter::plain(std::string_view text) {
  separator();
  put(text);
  return *this;
}

CsvWriter& CsvWriter::text(std::string_view text) {
  separator();
  return quoted(text, looks_like_formula(text));
}

namespace {

// Whether `text` holds a quote. Identifiers are short and seldom hold one, and a report writes
// millions of them: they are looked at eight or sixteen bytes at a time, never past their end.
bool has_quote(std::string_view text) {
  const char* p = text.data();
  const std::size_t size = text.size();
  if (size >= 16) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const auto any = [quote](const char* at) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      return _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, quote)) != 0;
    };
    for (std::size_t at = 0; at + 16 <= size; at += 16) {
      if (any(p + at)) return true;
    }
    return any(p + size - 16);
#else
    return std::find(text.begin(), text.end(), '"') != text.end();
#endif
  }
  if (size >= 8) {
    // A word's byte is zero where the text has a quote; the test for a zero byte is exact.
    const auto any = [](const char* at) {
      std::uint64_t word = 0;
      std::memcpy(&word, at, sizeof word);
      word ^= 0x2222222222222222ULL;
      return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
    };
    return any(p) || any(p + size - 8);
  }
  return std::find(text.begin(), text.end(), '"') != text.end();
}

}  // namespace

CsvWriter& CsvWriter::quoted(std::string_view text, bool guarded) {
  put('"');
  if (guarded) put('\'');
  if (!has_quote(text)) {
    put(text);
    put('"');
    return *this;
  }
  for (auto quote = std::find(text.begin(), text.end(), '"'); quote != text.end();
       quote = std::find(text.begin(), text.end(), '"')) {
    const auto through = static_cast<std::size_t>(quote - text.begin()) + 1;
    put(text.substr(0, through));
    put('"');
    text.remove_prefix(through);
  }
  put(text);
  put('"');
  return *this;
}

CsvWriter& CsvWriter::money(std::optional<Money> amount) {
  separator();
  if (!amount) return *this;
  char* const at = room(pos_invoicing_engine::kShortMoneyText);
  if (const char* end = pos_invoicing_engine::write_short_money(at, *amount)) {
    used_ += static_cast<std::size_t>(end - at);
    return *this;
  }
  std::string text;
  pos_invoicing_engine::append_money(text, *amount);
  put(text);
  return *this;
}

CsvWriter& CsvWriter::paise(std::optional<std::int64_t> paise) {
  separator();
  if (!paise) return *this;
  char* const at = room(pos_invoicing_engine::kShortMoneyText);
  used_ += static_cast<std::size_t>(pos_invoicing_engine::write_paise(at, *paise) - at);
  return *this;
}

CsvWriter& CsvWriter::number(std::int64_t value) {
  separator();
  const fmt::format_int digits(value);
  put(std::string_view(digits.data(), digits.size()));
  return *this;
}

CsvWriter& CsvWriter::number(std::uint64_t value) {
  separator();
  const fmt::format_int digits(value);
  put(std::string_view(digits.data(), digits.size()));
  return *this;
}

void CsvWriter::end_row() {
  put("\r\n");
  spill();
  if (out_ != nullptr) {
    out_->write(own_.data(), static_cast<std::streamsize>(own_.size()));
    own_.clear();
  }
  first_ = true;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  writer_.Key(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
  writer_.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return *this;
}

JsonWriter& JsonWriter::money(std::optional<Money> amount) {
  if (!amount || !std::isfinite(*amount)) {
    writer_.Null();
    return *this;
  }
  const std::string text = format_money(*amount);
  writer_.RawValue(text.data(), text.size(), rapidjson::kNumberType);
  return *this;
}

JsonWriter& JsonWriter::number(std::int64_t value) {
  writer_.Int64(value);
  return *this;
}

JsonWriter& JsonWriter::number(std::uint64_t value) {
  writer_.Uint64(value);
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  writer_.Bool(value);
  return *this;
}

JsonWriter& JsonWriter::null() {
  writer_.Null();
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  writer_.StartObject();
  return *this;
}

JsonWriter& JsonWriter::end_object() {
  writer_.EndObject();
  return *this;
}

JsonWriter& JsonWriter::begin_array() {
  writer_.StartArray();
  return *this;
}

JsonWriter& JsonWriter::end_array() {
  writer_.EndArray();
  return *this;
}

void JsonWriter::finish() {
  stream_.Put('\n');
  stream_.Flush();
}

}  // namespace taxmirlon::formats
