// The MCP bridge announcement: one constant JSON-RPC 2.0 line naming the tool list.
// Standard input is never read.
#ifndef TAXMIRLON_MAIN_MCP_H_
#define TAXMIRLON_MAIN_MCP_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

inline constexpr std::string_view kMcpAnnouncement =
    R"({"jsonrpc":"2.0","result":{"name":"kalmorith_taxmirlon_mcp","version":"1.0.0",)"
    R"("tools":["status","reconcile_2b","audit_supplier_itc","reconcile_brs",)"
    R"("audit_financial_statements","package_returns"]}})";

void run_mcp(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_MCP_H_
