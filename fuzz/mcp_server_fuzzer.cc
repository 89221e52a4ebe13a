// Fuzz target of the MCP server's message reader and dispatcher (mcp/framer.h,
// mcp/server.h), in process.
//
// The input's first byte sets the size of the chunks the rest is fed to the framer in (1 to
// 256 bytes), with a bound of 4 KiB on a line so that long lines are met; every line goes to
// one server, which was initialised by the input's own messages or not at all. Whatever the
// bytes, the framer and the server never crash or throw, and every answer is one line of
// JSON: an object with "jsonrpc":"2.0", an id, and exactly one of result and error, an error
// having an integer code and a message. The root is an empty temporary folder that the
// process works in, so tool calls find no files and write only there.
#include <rapidjson/document.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz/invariant.h"
#include "lib/engine_context.h"
#include "mcp/framer.h"
#include "mcp/root.h"
#include "mcp/server.h"

namespace {

taxmirlon::mcp::Root& fuzz_root() {
  static taxmirlon::mcp::Root root = [] {
    std::string folder = (std::filesystem::temp_directory_path() / "kt-mcp-fuzz-XXXXXX").string();
    KT_INVARIANT(::mkdtemp(folder.data()) != nullptr);
    KT_INVARIANT(::chdir(folder.c_str()) == 0);
    auto opened = taxmirlon::mcp::Root::open(folder);
    KT_INVARIANT(std::holds_alternative<taxmirlon::mcp::Root>(opened));
    return std::get<taxmirlon::mcp::Root>(std::move(opened));
  }();
  return root;
}

void check_answer(const std::string& answer) {
  KT_INVARIANT(answer.find('\n') == std::string::npos);
  rapidjson::Document document;
  document.Parse(answer.data(), answer.size());
  KT_INVARIANT(!document.HasParseError() && document.IsObject());
  KT_INVARIANT(document.HasMember("jsonrpc") && document["jsonrpc"] == "2.0");
  KT_INVARIANT(document.HasMember("id"));
  const bool result = document.HasMember("result");
  const bool error = document.HasMember("error");
  KT_INVARIANT(result != error);
  if (result) KT_INVARIANT(document["result"].IsObject());
  if (error) {
    const auto& e = document["error"];
    KT_INVARIANT(e.IsObject() && e.HasMember("code") && e["code"].IsInt());
    KT_INVARIANT(e.HasMember("message") && e["message"].IsString());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  taxmirlon::mcp::Root& root = fuzz_root();
  static taxmirlon::EngineContext context = taxmirlon::EngineContext::build_from_environment();
  const std::size_t chunk = std::size_t{data[0]} + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  taxmirlon::mcp::Server server(context, root);
  taxmirlon::mcp::Framer framer(4096);
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    framer.feed(
        bytes.substr(at, chunk),
        [&](std::string_view line) {
          if (const std::optional<std::string> answer = server.handle(line)) check_answer(*answer);
        },
        [] { check_answer(taxmirlon::mcp::Server::too_long_answer()); });
  }
  return 0;
}
