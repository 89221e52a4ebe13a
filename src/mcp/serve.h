// `mcp --serve`: the MCP server over standard input and output (the stdio transport).
//
// Makes the root the working directory, so that relative paths in tool calls and the messages
// about them read as the client wrote them, then reads messages line by line (framer.h),
// answers each through the dispatcher (server.h) and writes every answer as one line,
// flushed at once. Only protocol messages go to standard output; diagnostics (a line too
// long, input ending inside a message) go to standard error. Ends with status 0 when
// standard input closes, 1 when the root cannot be used ("Error: DIR: reason") or standard
// input cannot be read. The server starts no other program and opens no connection.
#ifndef TAXMIRLON_MCP_SERVE_H_
#define TAXMIRLON_MCP_SERVE_H_

#include <string>

#include "main/commands.h"

namespace taxmirlon::mcp {

int serve(Session& session, const std::string& root, int input_fd);

}  // namespace taxmirlon::mcp

#endif  // TAXMIRLON_MCP_SERVE_H_
