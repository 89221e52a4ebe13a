#include "mcp/serve.h"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "formats/print.h"
#include "mcp/framer.h"
#include "mcp/root.h"
#include "mcp/server.h"

namespace taxmirlon::mcp {

int serve(Session& session, const std::string& root_folder, int input_fd) {
  auto opened = Root::open(root_folder);
  if (auto* reason = std::get_if<std::string>(&opened)) {
    formats::print(session.err, "Error: {}: {}\n", root_folder, *reason);
    return 1;
  }
  Root root = std::get<Root>(std::move(opened));
  if (::chdir(root.path().c_str()) != 0) {
    formats::print(session.err, "Error: {}: {}\n", root_folder, std::strerror(errno));
    return 1;
  }
  Server server(session.context, root);
  Framer framer;
  auto answer = [&](std::string_view text) {
    session.out << text << '\n';
    session.out.flush();
  };
  auto on_line = [&](std::string_view line) {
    if (auto reply = server.handle(line)) answer(*reply);
  };
  auto on_too_long = [&] {
    formats::print(session.err, "mcp: a message longer than {} bytes was refused\n",
                   kMaxMessageSize);
    session.err.flush();
    answer(Server::too_long_answer());
  };
  std::vector<char> buffer(std::size_t{1} << 16);
  while (session.out) {
    const ssize_t got = ::read(input_fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      formats::print(session.err, "Error: standard input: {}\n", std::strerror(errno));
      return 1;
    }
    if (got == 0) break;
    framer.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), on_line,
                on_too_long);
  }
  if (framer.in_message()) {
    formats::print(session.err,
                   "mcp: standard input ended inside a message, which is left unanswered\n");
  }
  return 0;
}

}  // namespace taxmirlon::mcp
