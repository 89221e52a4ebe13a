// The server's tools: one per subcommand that does a piece of GST work, generated from the
// subcommand table (main/commands.h), so that an option added there appears here too.
//
// A tool call runs the subcommand exactly as the command line would: its arguments become the
// words of a command line (`reconcile_2b` with {"register": "r.csv", "tolerance": "1"} is
// `reconcile --register r.csv --tolerance 1`), which goes through the same parse, the same
// checks and the same routine, with the report and the problems caught in memory instead of
// written to standard output and error. Without file arguments a tool works on the built-in
// example, as the subcommand does.
//
// The result:
// - `structuredContent`: the JSON report (`--format json`) where the run has one (a subcommand
//   with a JSON report, given its files); otherwise {"report": TEXT}, the text report.
// - `content`: the text report, then any warnings. When a list of the JSON report holds more
//   than `limit` items (argument, default 200), every such list is cut to its first `limit`,
//   `structuredContent.truncated` gives each cut list's JSON pointer with the items shown and
//   the total, and `content` says so and carries the cut JSON report instead of the text (which
//   is not built for so large a run).
// - `isError: true`, with no `structuredContent`, when the run fails: `content` holds every
//   problem the command line would write to standard error (a usage error, an unreadable file,
//   each malformed row), or names each path argument that leads outside the root.
// The whole report goes only to the `output` argument's file, when given: the JSON report
// where there is one, else the text; written through a temporary file renamed into place.
//
// Arguments that do not fit the tool's `inputSchema` (an unknown name, a number where a text
// belongs, a value outside an enumeration) are a protocol error, invalid params, as is an
// unknown tool.
#ifndef TAXMIRLON_MCP_TOOLS_H_
#define TAXMIRLON_MCP_TOOLS_H_

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string>
#include <variant>

#include "lib/engine_context.h"
#include "mcp/root.h"

namespace taxmirlon::mcp {

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

// The standard JSON-RPC error codes.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kMethodNotFound = -32601;
inline constexpr int kInvalidParams = -32602;
inline constexpr int kInternalError = -32603;

struct ProtocolError {
  int code = kInternalError;
  std::string message;
};

inline constexpr std::size_t kDefaultLimit = 200;

// Writes the array of tool definitions of a `tools/list` result.
void write_tool_list(JsonWriter& writer);

// Runs the `tools/call` whose params are `params`, against `context` (whose run counts rise as
// on the command line), with paths taken from `root` (the working directory must be the root,
// see serve.h). Returns the result object as JSON text, or the protocol error.
std::variant<std::string, ProtocolError> call_tool(EngineContext& context, const Root& root,
                                                   const rapidjson::Value& params);

}  // namespace taxmirlon::mcp

#endif  // TAXMIRLON_MCP_TOOLS_H_
