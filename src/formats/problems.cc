#include "formats/problems.h"

#include <fmt/format.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/print.h"

namespace taxmirlon::formats {

std::string to_string(const Problem& problem) {
  if (problem.line == 0) return fmt::format("{}: {}", problem.file, problem.message);
  return fmt::format("{}:{}: {}", problem.file, problem.line, problem.message);
}

void Problems::add(std::string_view file, std::uint64_t line, std::string message) {
  ++count_;
  if (kept_.size() < kKept) kept_.push_back({std::string(file), line, std::move(message)});
}

void Problems::append(Problems other) {
  const std::uint64_t unkept = other.count_ - other.kept_.size();
  for (Problem& problem : other.kept_) add(problem.file, problem.line, std::move(problem.message));
  count_ += unkept;
}

void Problems::write(std::ostream& out) const {
  for (const Problem& problem : kept_) print(out, "{}\n", to_string(problem));
  if (count_ > kept_.size()) {
    print(out, "{}: {} more problems not shown ({} in all)\n", kept_.back().file,
          count_ - kept_.size(), count_);
  }
}

namespace {

// Whether a byte is printed as it stands without a look at its neighbours: printable ASCII.
bool plain_byte(char c) { return static_cast<unsigned char>(c) - 0x20U < 0x5FU; }

// Appends `text` to `out` as `escape_text` shows it, but at most `most` characters of it (a
// character being one well-formed UTF-8 sequence, or the bytes of one ill-formed sequence);
// returns the number of bytes of `text` taken.
std::size_t append_escaped(std::string& out, std::string_view text, std::size_t most) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t at = 0;
  for (std::size_t shown = 0; at < text.size() && shown < most; ++shown) {
    if (plain_byte(text[at])) {
      out += text[at++];
      continue;
    }
    // ICU's index is 32 bits wide; a sequence is at most four bytes long, so a window of
    // four reads it as the whole text would, however long that is.
    const auto window = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4));
    std::int32_t length = 0;
    UChar32 c = 0;
    U8_NEXT(bytes + at, length, window, c);
    const auto taken = static_cast<std::size_t>(length);
    if (c < 0) {
      for (std::size_t k = at; k < at + taken; ++k) out += fmt::format("\\x{:02X}", bytes[k]);
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
    } else {
      out.append(text.substr(at, taken));
    }
    at += taken;
  }
  return at;
}

}  // namespace

std::string quote_text(std::string_view text) {
  constexpr std::size_t kShown = 60;
  std::string quoted = "'";
  if (append_escaped(quoted, text, kShown) < text.size()) quoted += "...";
  quoted += "'";
  return quoted;
}

std::string escape_text(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  append_escaped(escaped, text, text.size());
  return escaped;
}

}  // namespace taxmirlon::formats

fmt::format_context::iterator fmt::formatter<taxmirlon::formats::Escaped>::format(
    taxmirlon::formats::Escaped escaped, fmt::format_context& context) const {
  const std::string_view text = escaped.text;
  if (std::all_of(text.begin(), text.end(), taxmirlon::formats::plain_byte)) {
    return fmt::formatter<std::string_view>::format(text, context);
  }
  return fmt::formatter<std::string_view>::format(taxmirlon::formats::escape_text(text), context);
}
