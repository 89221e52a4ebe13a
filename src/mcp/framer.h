// The stdio framing of MCP: one message per line, each line ended by a line feed (a carriage
// return before it is dropped), no line feed inside a message.
//
// The framer is fed the bytes of standard input as they arrive, in chunks of any size, and
// hands on each complete line. A line longer than the bound is never held whole: once it passes
// the bound its bytes are dropped as they come, and when its line feed arrives the caller is
// told once that a line was too long. Empty lines are skipped.
#ifndef TAXMIRLON_MCP_FRAMER_H_
#define TAXMIRLON_MCP_FRAMER_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace taxmirlon::mcp {

// The longest message taken: 16 MiB, line feed not counted.
inline constexpr std::size_t kMaxMessageSize = std::size_t{16} << 20;

class Framer {
 public:
  explicit Framer(std::size_t max_size = kMaxMessageSize) : max_size_(max_size) {}

  // For each complete line of `bytes` (with what came before), in order: `on_line` with its
  // text, or `on_too_long` for a line past the bound. The text passed is valid only during the
  // call.
  void feed(std::string_view bytes, const std::function<void(std::string_view)>& on_line,
            const std::function<void()>& on_too_long);

  // Whether input ended inside a line: part of a message came without its line feed.
  bool in_message() const { return discarding_ || !partial_.empty(); }

 private:
  std::size_t max_size_;
  std::string partial_;      // the start of the current line, when it came in earlier chunks
  bool discarding_ = false;  // the current line has passed the bound
};

}  // namespace taxmirlon::mcp

#endif  // TAXMIRLON_MCP_FRAMER_H_
