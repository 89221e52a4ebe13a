#include "main/mcp.h"

namespace taxmirlon {

static_assert(kMcpAnnouncement.size() == 197);

void run_mcp(Session& session) { session.out << kMcpAnnouncement << '\n'; }

}  // namespace taxmirlon
