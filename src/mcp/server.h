// The MCP server's dispatcher: takes one message (one line of standard input) and gives the
// line to answer it with, if any. JSON-RPC 2.0, no batches.
//
// - A line that is not JSON (or not UTF-8): parse error, -32700, with a null id.
// - A batch (an array), or JSON that is no request: invalid request, -32600, with a null id
//   when the id cannot be read.
// - A notification (no id) gets no answer, whatever its method; a response (a result or an
//   error, which this server never asked for) neither.
// - Before `initialize`, only `ping` is answered; any other request is refused, -32600.
//   `initialize` answers the client's protocol version when the server speaks it, else its
//   latest; a second `initialize` is refused.
// - Unknown methods: -32601; params of the wrong shape, an unknown tool, arguments that do not
//   fit a tool's schema: -32602; a fault in the server: -32603.
// The handshake-free form of the 2026-07-28 revision is answered too: `server/discover` at any
// time, and a request whose `params._meta` names that revision
// ("io.modelcontextprotocol/protocolVersion") without `initialize`, its result marked
// "resultType":"complete"; a request naming a revision this server does not speak there gets
// the unsupported-version error, -32022, with the versions it does.
// Requests are handled one at a time in the order they come. `notifications/cancelled` needs
// nothing: the call it names has been answered before the notice is read.
#ifndef TAXMIRLON_MCP_SERVER_H_
#define TAXMIRLON_MCP_SERVER_H_

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "lib/engine_context.h"
#include "mcp/root.h"

namespace taxmirlon::mcp {

inline constexpr std::string_view kServerName = "kalmorith_taxmirlon_mcp";
inline constexpr std::string_view kServerVersion = "1.0.0";
// The protocol revisions spoken, oldest first; the last is the one offered.
inline constexpr std::array<std::string_view, 2> kProtocolVersions = {"2025-06-18", "2025-11-25"};
// The revision spoken without a handshake, its version in every request.
inline constexpr std::string_view kStatelessVersion = "2026-07-28";
inline constexpr int kUnsupportedProtocolVersion = -32022;

class Server {
 public:
  Server(EngineContext& context, Root root) : context_(context), root_(std::move(root)) {}

  // The answer to the message `line`, without its line feed; nothing for a notification.
  std::optional<std::string> handle(std::string_view line);

  // The answer to a line longer than the framer takes (see framer.h).
  static std::string too_long_answer();

 private:
  EngineContext& context_;
  Root root_;
  bool initialized_ = false;
};

}  // namespace taxmirlon::mcp

#endif  // TAXMIRLON_MCP_SERVER_H_
