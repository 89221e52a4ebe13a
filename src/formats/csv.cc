#include "formats/csv.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/values.h"

namespace taxmirlon::formats {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUnterminated = "a quoted field is not closed";
constexpr std::string_view kAfterQuote = "text follows the closing quote of a field";

// The first delimiter or line end (LF or CR) at or after `i`, or `size`. Most fields are
// unquoted and ten bytes or more long: sixteen bytes are looked at at once where they can.
std::size_t unquoted_end(const char* data, std::size_t i, std::size_t size, char delimiter) {
#if defined(__SSE2__)
  const __m128i delimiters = _mm_set1_epi8(delimiter);
  const __m128i line_feeds = _mm_set1_epi8('\n');
  const __m128i returns = _mm_set1_epi8('\r');
  while (size - i >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i stops = _mm_or_si128(
        _mm_cmpeq_epi8(chunk, delimiters),
        _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feeds), _mm_cmpeq_epi8(chunk, returns)));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  while (i < size && data[i] != delimiter && data[i] != '\n' && data[i] != '\r') ++i;
  return i;
}

}  // namespace

bool CsvRecord::blank() const {
  for (const std::string_view field : fields) {
    if (!is_blank(field)) return false;
  }
  return true;
}

CsvScanner::CsvScanner(std::string_view text, char delimiter)
    : text_(text), end_(text.size()), delimiter_(delimiter) {
  if (text_.starts_with(kByteOrderMark)) position_ = kByteOrderMark.size();
}

void CsvScanner::set_end(std::size_t end) { end_ = std::min(end, text_.size()); }

char CsvScanner::guess_delimiter(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  text = text.substr(0, kGuessBytes);
  std::array<std::size_t, 3> counts{};
  constexpr std::array<char, 3> kCandidates = {',', '\t', ';'};
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') break;
    for (std::size_t i = 0; i < kCandidates.size(); ++i) counts[i] += c == kCandidates[i];
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < counts.size(); ++i) {
    if (counts[i] > counts[best]) best = i;
  }
  return kCandidates[best];
}

bool CsvScanner::next(CsvRecord& record) {
  stopped_at_end_ = false;
  if (position_ >= text_.size()) return false;
  if (position_ >= end_) {
    stopped_at_end_ = true;
    return false;
  }
  record.fields.clear();
  record.error = {};
  record.error_field = 0;
  record.line = line_;
  unescaped_.clear();

  // Under a limit the text seems to end there, and a record that reaches that end is cut.
  const char* const data = text_.data();
  const std::size_t size = end_;
  const bool limited = end_ < text_.size();
  const std::size_t start_position = position_;
  const std::uint64_t start_line = line_;
  auto cut = [&] {
    position_ = start_position;
    line_ = start_line;
    stopped_at_end_ = true;
    return false;
  };
  std::size_t i = position_;
  for (;;) {
    // One field starts at i.
    if (i < size && data[i] == '"') {
      ++i;
      const std::size_t start = i;
      bool doubled = false;
      bool closed = false;
      while (i < size) {
        const void* quote = std::memchr(data + i, '"', size - i);
        const std::size_t end =
            quote == nullptr ? size
                             : static_cast<std::size_t>(static_cast<const char*>(quote) - data);
        for (std::size_t k = i; k < end; ++k) {
          // Line ends inside quotes belong to the field, but still count as lines.
          if (data[k] == '\n' || (data[k] == '\r' && (k + 1 == size || data[k + 1] != '\n'))) {
            ++line_;
          }
        }
        if (quote == nullptr) {
          i = size;
          break;
        }
        if (end + 1 < size && data[end + 1] == '"') {
          doubled = true;
          i = end + 2;
          continue;
        }
        i = end + 1;
        closed = true;
        break;
      }
      if (!closed) {
        if (limited) return cut();
        record.error = kUnterminated;
        record.error_field = record.fields.size();
        record.fields.push_back(text_.substr(start, size - start));
        position_ = size;
        return true;
      }
      std::string_view field = text_.substr(start, i - 1 - start);
      if (doubled) {
        std::string& copy = unescaped_.emplace_back();
        copy.reserve(field.size());
        for (std::size_t k = 0; k < field.size(); ++k) {
          copy.push_back(field[k]);
          if (field[k] == '"') ++k;  // the second quote of a pair
        }
        field = copy;
      }
      record.fields.push_back(field);
      if (i < size && data[i] != delimiter_ && data[i] != '\n' && data[i] != '\r') {
        if (record.error.empty()) {
          record.error = kAfterQuote;
          record.error_field = record.fields.size() - 1;
        }
        // Skip to the end of the field, as if it were unquoted.
        i = unquoted_end(data, i, size, delimiter_);
      }
    } else {
      const std::size_t start = i;
      i = unquoted_end(data, i, size, delimiter_);
      record.fields.push_back(text_.substr(start, i - start));
    }

    if (i >= size) {
      if (limited) return cut();
      position_ = size;
      return true;
    }
    if (data[i] == delimiter_) {
      ++i;
      continue;
    }
    // A line end: CRLF, LF or a lone CR; under a limit, the LF of a CRLF may lie past it.
    if (data[i] == '\r' && i + 1 < text_.size() && data[i + 1] == '\n') ++i;
    if (i >= size) return cut();
    ++i;
    ++line_;
    position_ = i;
    return true;
  }
}

}  // namespace taxmirlon::formats
