#include "main/mcp.h"

#include <unistd.h>

#include "mcp/serve.h"

namespace taxmirlon {

static_assert(kMcpAnnouncement.size() == 197);

int run_mcp(Session& session, const Mcp& command) {
  if (!command.serve) {
    session.out << kMcpAnnouncement << '\n';
    return 0;
  }
  return mcp::serve(session, command.root, STDIN_FILENO);
}

}  // namespace taxmirlon
