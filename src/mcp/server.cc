#include "mcp/server.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <exception>
#include <variant>

#include "mcp/framer.h"
#include "mcp/tools.h"

namespace taxmirlon::mcp {
namespace {

constexpr std::string_view kInstructions =
    "The GST compliance tools of kalmorith-taxmirlon for one taxpayer (GSTIN 07AAAAA0000A1Z5). "
    "Each tool runs one of its commands: without file arguments on a small built-in example, "
    "with them on your files, which must lie inside the server's root folder (paths relative "
    "to it; nothing outside it is read or written). structuredContent is the command's JSON "
    "report where it has one, else {\"report\": text}; a bad file gives isError with every "
    "problem found. Lists longer than `limit` (default 200) are cut, and `truncated` gives "
    "their totals; name an `output` file to have the whole report written there.";

using rapidjson::Value;

// The id of a request as it came, to be copied into the answer: a string or a number.
void write_id(JsonWriter& w, const Value* id) {
  if (id == nullptr) {
    w.Null();
  } else if (id->IsString()) {
    w.String(id->GetString(), id->GetStringLength());
  } else if (id->IsInt64()) {
    w.Int64(id->GetInt64());
  } else if (id->IsUint64()) {
    w.Uint64(id->GetUint64());
  } else {
    w.Double(id->GetDouble());
  }
}

std::string error_answer(const Value* id, int code, std::string_view message,
                         std::string_view data = {}) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("jsonrpc");
  w.String("2.0");
  w.Key("id");
  write_id(w, id);
  w.Key("error");
  w.StartObject();
  w.Key("code");
  w.Int(code);
  w.Key("message");
  w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  if (!data.empty()) {
    w.Key("data");
    w.RawValue(data.data(), data.size(), rapidjson::kObjectType);
  }
  w.EndObject();
  w.EndObject();
  return buffer.GetString();
}

// A result of the handshake-free revision: `result` marked complete.
std::string complete(std::string_view result) {
  if (result == "{}") return R"({"resultType":"complete"})";
  return std::string(R"({"resultType":"complete",)").append(result.substr(1));
}

// The answer with `result`, a JSON object's text.
std::string result_answer(const Value* id, std::string_view result) {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("jsonrpc");
  w.String("2.0");
  w.Key("id");
  write_id(w, id);
  w.Key("result");
  w.RawValue(result.data(), result.size(), rapidjson::kObjectType);
  w.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

void write_server_info(JsonWriter& w) {
  w.StartObject();
  w.Key("name");
  w.String(kServerName.data(), static_cast<rapidjson::SizeType>(kServerName.size()));
  w.Key("title");
  w.String("Kalmorith Taxmirlon GST tools");
  w.Key("version");
  w.String(kServerVersion.data(), static_cast<rapidjson::SizeType>(kServerVersion.size()));
  w.EndObject();
}

std::string discover_result() {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("resultType");
  w.String("complete");
  w.Key("supportedVersions");
  w.StartArray();
  w.String(kStatelessVersion.data(), static_cast<rapidjson::SizeType>(kStatelessVersion.size()));
  for (auto version = kProtocolVersions.rbegin(); version != kProtocolVersions.rend(); ++version)
    w.String(version->data(), static_cast<rapidjson::SizeType>(version->size()));
  w.EndArray();
  w.Key("capabilities");
  w.StartObject();
  w.Key("tools");
  w.StartObject();
  w.EndObject();
  w.EndObject();
  w.Key("serverInfo");
  write_server_info(w);
  w.Key("instructions");
  w.String(kInstructions.data(), static_cast<rapidjson::SizeType>(kInstructions.size()));
  w.Key("_meta");
  w.StartObject();
  w.Key("io.modelcontextprotocol/serverInfo");
  write_server_info(w);
  w.EndObject();
  w.EndObject();
  return buffer.GetString();
}

std::string initialize_result(std::string_view asked) {
  std::string_view version = kProtocolVersions.back();
  for (const std::string_view spoken : kProtocolVersions) {
    if (spoken == asked) version = spoken;
  }
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("protocolVersion");
  w.String(version.data(), static_cast<rapidjson::SizeType>(version.size()));
  w.Key("capabilities");
  w.StartObject();
  w.Key("tools");
  w.StartObject();
  w.EndObject();
  w.EndObject();
  w.Key("serverInfo");
  write_server_info(w);
  w.Key("instructions");
  w.String(kInstructions.data(), static_cast<rapidjson::SizeType>(kInstructions.size()));
  w.EndObject();
  return buffer.GetString();
}

std::string tools_list_result() {
  rapidjson::StringBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  w.Key("tools");
  write_tool_list(w);
  w.EndObject();
  return buffer.GetString();
}

bool is_valid_id(const Value& id) {
  // JSON-RPC allows a string or a number; MCP rules out null, and a fraction is no one's id.
  return id.IsString() || id.IsInt64() || id.IsUint64();
}

}  // namespace

std::string Server::too_long_answer() {
  return error_answer(nullptr, kInvalidRequest,
                      fmt::format("message longer than {} bytes", kMaxMessageSize));
}

std::optional<std::string> Server::handle(std::string_view line) {
  rapidjson::Document message;
  // Iterative: a message nested a million levels deep must not use up the stack.
  message.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag>(
      line.data(), line.size());
  if (message.HasParseError()) {
    return error_answer(nullptr, kParseError,
                        fmt::format("Parse error at byte {}: {}", message.GetErrorOffset(),
                                    rapidjson::GetParseError_En(message.GetParseError())));
  }
  if (message.IsArray()) {
    return error_answer(nullptr, kInvalidRequest, "Invalid request: batches are not supported");
  }
  if (!message.IsObject()) {
    return error_answer(nullptr, kInvalidRequest, "Invalid request: not a JSON-RPC message");
  }
  const Value& request = message;  // const: its iterators compare without ambiguity
  const auto id_member = request.FindMember("id");
  const bool has_id = id_member != request.MemberEnd();
  const Value* id = has_id && is_valid_id(id_member->value) ? &id_member->value : nullptr;
  const auto jsonrpc = request.FindMember("jsonrpc");
  if (jsonrpc == request.MemberEnd() || !jsonrpc->value.IsString() ||
      std::string_view(jsonrpc->value.GetString()) != "2.0") {
    return error_answer(id, kInvalidRequest, "Invalid request: jsonrpc must be \"2.0\"");
  }
  if (has_id && id == nullptr) {
    return error_answer(nullptr, kInvalidRequest,
                        "Invalid request: the id must be a string or a whole number");
  }
  const auto method_member = request.FindMember("method");
  if (method_member == request.MemberEnd()) {
    // A response to a request of ours; this server sends none, so there is nothing to do.
    if (has_id && (request.HasMember("result") || request.HasMember("error"))) return std::nullopt;
    return error_answer(id, kInvalidRequest, "Invalid request: no method");
  }
  if (!method_member->value.IsString()) {
    return error_answer(id, kInvalidRequest, "Invalid request: the method must be a string");
  }
  const std::string_view method(method_member->value.GetString(),
                                method_member->value.GetStringLength());
  const auto params_member = request.FindMember("params");
  const Value* params = params_member == request.MemberEnd() ? nullptr : &params_member->value;

  if (!has_id) {
    // Notifications: `notifications/initialized` and `notifications/cancelled` need nothing
    // more (see server.h), and the rest are not acted on.
    return std::nullopt;
  }
  if (params != nullptr && !params->IsObject()) {
    return error_answer(id, kInvalidParams, "Invalid params: params must be an object");
  }
  // The revision a request names in its _meta: the handshake-free one, or none.
  bool stateless = false;
  if (params != nullptr) {
    const auto meta = params->FindMember("_meta");
    if (meta != params->MemberEnd() && meta->value.IsObject()) {
      const auto named = meta->value.FindMember("io.modelcontextprotocol/protocolVersion");
      if (named != meta->value.MemberEnd()) {
        const std::string_view version =
            named->value.IsString()
                ? std::string_view(named->value.GetString(), named->value.GetStringLength())
                : std::string_view();
        if (version != kStatelessVersion) {
          rapidjson::StringBuffer data;
          JsonWriter w(data);
          w.StartObject();
          w.Key("supported");
          w.StartArray();
          w.String(kStatelessVersion.data(),
                   static_cast<rapidjson::SizeType>(kStatelessVersion.size()));
          w.EndArray();
          w.Key("requested");
          if (named->value.IsString()) {
            w.String(version.data(), static_cast<rapidjson::SizeType>(version.size()));
          } else {
            w.Null();
          }
          w.EndObject();
          return error_answer(id, kUnsupportedProtocolVersion, "Unsupported protocol version",
                              data.GetString());
        }
        stateless = true;
      }
    }
  }
  auto answer = [&](std::string_view result) {
    return result_answer(id, stateless ? complete(result) : std::string(result));
  };
  try {
    if (method == "server/discover") return result_answer(id, discover_result());
    if (method == "ping") return answer("{}");
    if (method == "initialize") {
      if (initialized_) return error_answer(id, kInvalidRequest, "Already initialized");
      const Value* asked = nullptr;
      if (params != nullptr) {
        const auto member = params->FindMember("protocolVersion");
        if (member != params->MemberEnd() && member->value.IsString()) asked = &member->value;
      }
      if (asked == nullptr) {
        return error_answer(id, kInvalidParams, "Invalid params: initialize needs protocolVersion");
      }
      initialized_ = true;
      return result_answer(id, initialize_result(asked->GetString()));
    }
    if (!initialized_ && !stateless) {
      return error_answer(id, kInvalidRequest,
                          fmt::format("Server not initialized: send initialize before {}", method));
    }
    if (method == "tools/list") return answer(tools_list_result());
    if (method == "tools/call") {
      if (params == nullptr) {
        return error_answer(id, kInvalidParams, "Invalid params: tools/call needs params");
      }
      auto called = call_tool(context_, root_, *params);
      if (auto* error = std::get_if<ProtocolError>(&called)) {
        return error_answer(id, error->code, error->message);
      }
      return answer(std::get<std::string>(called));
    }
    return error_answer(id, kMethodNotFound, fmt::format("Method not found: {}", method));
  } catch (const std::exception& fault) {
    return error_answer(id, kInternalError, fmt::format("Internal error: {}", fault.what()));
  }
}

}  // namespace taxmirlon::mcp
