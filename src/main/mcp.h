// The MCP bridge: without --serve, the announcement of old, one constant JSON-RPC 2.0 line
// naming the tool list, and standard input is never read. With --serve, the server of
// mcp/server.h over standard input and output.
#ifndef TAXMIRLON_MAIN_MCP_H_
#define TAXMIRLON_MAIN_MCP_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

inline constexpr std::string_view kMcpAnnouncement =
    R"({"jsonrpc":"2.0","result":{"name":"kalmorith_taxmirlon_mcp","version":"1.0.0",)"
    R"("tools":["status","reconcile_2b","audit_supplier_itc","reconcile_brs",)"
    R"("audit_financial_statements","package_returns"]}})";

// Returns the exit status: 0, or 1 when the root cannot be used.
int run_mcp(Session& session, const Mcp& command);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_MCP_H_
