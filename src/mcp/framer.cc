#include "mcp/framer.h"

#include <cstring>

namespace taxmirlon::mcp {
namespace {

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

void Framer::feed(std::string_view bytes, const std::function<void(std::string_view)>& on_line,
                  const std::function<void()>& on_too_long) {
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    const std::size_t end =
        found == nullptr ? bytes.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found) - bytes.data());
    const std::string_view piece = bytes.substr(0, end);
    if (!discarding_ && partial_.size() + piece.size() > max_size_) {
      // Past the bound: what is held goes, and the rest of the line with it as it comes.
      discarding_ = true;
      std::string().swap(partial_);
    }
    if (found == nullptr) {
      if (!discarding_) partial_.append(piece);
      return;
    }
    if (discarding_) {
      discarding_ = false;
      on_too_long();
    } else if (partial_.empty()) {
      // The usual case: a whole line inside one chunk is handed on without a copy.
      if (const auto line = without_carriage_return(piece); !line.empty()) on_line(line);
    } else {
      partial_.append(piece);
      if (const auto line = without_carriage_return(partial_); !line.empty()) on_line(line);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

}  // namespace taxmirlon::mcp
