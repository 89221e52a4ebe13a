#include "formats/problems.h"

#include <fmt/format.h>
#include <fmt/ostream.h>
#include <unicode/utf8.h>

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
  for (const Problem& problem : kept_) fmt::print(out, "{}\n", to_string(problem));
  if (count_ > kept_.size()) {
    fmt::print(out, "{}: {} more problems not shown ({} in all)\n", kept_.back().file,
               count_ - kept_.size(), count_);
  }
}

std::string quote_text(std::string_view text) {
  constexpr std::size_t kShown = 60;
  std::string quoted = "'";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::size_t shown = 0;
  for (std::int32_t i = 0; i < length;) {
    if (shown == kShown) {
      quoted += "...";
      break;
    }
    const std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      for (std::int32_t k = start; k < i; ++k) quoted += fmt::format("\\x{:02X}", bytes[k]);
    } else if (c < 0x20 || c == 0x7F) {
      quoted += fmt::format("\\x{:02X}", static_cast<unsigned>(c));
    } else {
      quoted.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    ++shown;
  }
  quoted += "'";
  return quoted;
}

}  // namespace taxmirlon::formats
