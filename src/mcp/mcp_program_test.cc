// `mcp --serve` through the real executable, byte for byte: the framing of messages on
// standard input and output, and the answers to messages that are no good.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

using testing::ProgramRun;
using testing::RunOptions;

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
    "\n";
constexpr std::string_view kInitialized =
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// The answer to kInitialize, up to its instructions.
constexpr std::string_view kInitializeAnswer =
    R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25",)"
    R"("capabilities":{"tools":{}},"serverInfo":{"name":"kalmorith_taxmirlon_mcp",)"
    R"("title":"Kalmorith Taxmirlon GST tools","version":"1.0.0"},"instructions":")";

ProgramRun serve(const std::string& input) {
  RunOptions options;
  options.standard_input = input;
  return testing::run_program({"mcp", "--serve", "--root", KT_TESTDATA}, options);
}

// The lines of `text`, each without its line feed.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> found;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    found.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size()) << "the output ends with a line feed";
  return found;
}

TEST(McpProgramTest, WithoutServeTheAnnouncementStays) {
  RunOptions options;
  options.standard_input = std::string(kInitialize);
  const ProgramRun run = testing::run_program({"mcp"}, options);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(run.standard_output.starts_with(R"({"jsonrpc":"2.0","result":{"name")"));
  EXPECT_EQ(lines(run.standard_output).size(), 1u);
}

TEST(McpProgramTest, RootNeedsServeAndAFolder) {
  const ProgramRun without = testing::run_program({"mcp", "--root", "."});
  EXPECT_EQ(without.exit_status, 2);
  EXPECT_TRUE(
      without.standard_error.starts_with("error: --root applies to --serve: give --serve too\n"))
      << without.standard_error;
  const ProgramRun missing =
      testing::run_program({"mcp", "--serve", "--root", "/nonexistent-kt-root"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.standard_error, "Error: /nonexistent-kt-root: No such file or directory\n");
  EXPECT_EQ(missing.standard_output, "");
}

TEST(McpProgramTest, ClosedInputEndsTheServerAtOnce) {
  const ProgramRun run = serve("");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "");
}

TEST(McpProgramTest, InitializeThenPingAndTheListAreAnswered) {
  const ProgramRun run = serve(std::string(kInitialize) + std::string(kInitialized) +
                               "{\"jsonrpc\":\"2.0\",\"id\":\"p\",\"method\":\"ping\"}\r\n"
                               "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"tools/list\"}\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error, "");
  const auto answers = lines(run.standard_output);
  ASSERT_EQ(answers.size(), 3u) << run.standard_output;
  EXPECT_TRUE(answers[0].starts_with(kInitializeAnswer)) << answers[0];
  EXPECT_EQ(answers[1], R"({"jsonrpc":"2.0","id":"p","result":{}})");
  EXPECT_TRUE(
      answers[2].starts_with(R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"status",)"))
      << answers[2];
}

TEST(McpProgramTest, AnUnknownVersionIsAnsweredWithTheLatest) {
  const ProgramRun run = serve(
      R"({"jsonrpc":"2.0","id":7,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":8,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
      "\n");
  const auto answers = lines(run.standard_output);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0].starts_with(
      R"({"jsonrpc":"2.0","id":7,"result":{"protocolVersion":"2025-11-25",)"));
  EXPECT_EQ(answers[1],
            R"({"jsonrpc":"2.0","id":8,"error":{"code":-32600,"message":"Already initialized"}})");
}

// Each message that is no good, alone after the handshake, and its answer (empty: none).
struct BadMessage {
  std::string name;
  std::string line;
  std::string answer;
};

TEST(McpProgramTest, MessagesThatAreNoGoodAreAnsweredWithTheirCodes) {
  const std::vector<BadMessage> cases = {
      {"malformed", "{\"jsonrpc\":\"2.0\",\"id\":3,",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error at byte 24: Missing a name for object member."}})"},
      {"not UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"\xff\"}",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error at byte 34: Invalid encoding in string."}})"},
      {"batch", R"([{"jsonrpc":"2.0","id":3,"method":"ping"}])",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: batches are not supported"}})"},
      {"not an object", "42",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: not a JSON-RPC message"}})"},
      {"no version", R"({"id":3,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid request: jsonrpc must be \"2.0\""}})"},
      {"null id", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid request: the id must be a string or a whole number"}})"},
      {"unknown method", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: resources/list"}})"},
      {"params not an object", R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":[1]})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Invalid params: params must be an object"}})"},
      {"unknown tool", R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"demo"}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"Unknown tool: demo"}})"},
      {"unknown argument",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"status","arguments":{"x":1}}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"unknown argument 'x'"}})"},
      {"outside enumeration",
       R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"reconcile_2b","arguments":{"match_numbers":"fuzzy"}}})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"argument 'match_numbers' must be one of exact, loose"}})"},
      {"notification",
       R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", ""},
      {"unknown notification", R"({"jsonrpc":"2.0","method":"no/such"})", ""},
      {"a response", R"({"jsonrpc":"2.0","id":9,"result":{}})", ""},
  };
  for (const BadMessage& bad : cases) {
    SCOPED_TRACE(bad.name);
    const ProgramRun run = serve(std::string(kInitialize) + bad.line + "\n");
    EXPECT_EQ(run.exit_status, 0);
    const auto answers = lines(run.standard_output);
    ASSERT_EQ(answers.size(), bad.answer.empty() ? 1u : 2u) << run.standard_output;
    if (!bad.answer.empty()) {
      EXPECT_EQ(answers[1], bad.answer);
    }
  }
}

TEST(McpProgramTest, ARequestBeforeInitializeIsRefused) {
  const ProgramRun run =
      serve(R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"status"}})"
            "\n"
            R"({"jsonrpc":"2.0","id":6,"method":"ping"})"
            "\n");
  EXPECT_EQ(
      run.standard_output,
      R"({"jsonrpc":"2.0","id":5,"error":{"code":-32600,"message":"Server not initialized: send initialize before tools/call"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":6,"result":{}})"
      "\n");
}

TEST(McpProgramTest, ALineOverSixteenMebibytesIsRefusedAndTheNextIsRead) {
  std::string input = "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\",\"x\":\"";
  input.append((std::size_t{16} << 20) + 10, 'a');
  input += "\"}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n";
  const ProgramRun run = serve(input);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(
      run.standard_output,
      R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"message longer than 16777216 bytes"}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"result":{}})"
      "\n");
  EXPECT_EQ(run.standard_error, "mcp: a message longer than 16777216 bytes was refused\n");
}

TEST(McpProgramTest, InputClosedInsideAMessageLeavesItUnanswered) {
  const ProgramRun run = serve(std::string(kInitialize) + R"({"jsonrpc":"2.0","id":2,"meth)");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(lines(run.standard_output).size(), 1u);
  EXPECT_EQ(run.standard_error,
            "mcp: standard input ended inside a message, which is left unanswered\n");
}

// The folder of per-supplier workbooks is an output like any other: kept inside the root.
TEST(McpProgramTest, APerSupplierFolderStaysInsideTheRoot) {
  const ProgramRun run = serve(
      std::string(kInitialize) +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"reconcile_2b","arguments":{"gstr2b":["reconcile/month_a.json"],"register":"reconcile/register.csv","per_supplier":"/tmp/kt-outside","replace":true}}})"
      "\n");
  const auto answers = lines(run.standard_output);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(
      answers[1],
      std::string(R"({"jsonrpc":"2.0","id":2,"result":{"content":[)") +
          R"({"type":"text","text":"Error: argument 'per_supplier': '/tmp/kt-outside' is outside the root folder )" +
          KT_TESTDATA + R"("}],"isError":true}})");
}

// The reconciliation tool takes a GSTR-2A as the command does, and its report says so.
TEST(McpProgramTest, TheReconciliationToolTakesAGstr2a) {
  const ProgramRun run = serve(
      std::string(kInitialize) +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"reconcile_2b","arguments":{"gstr2a":["reconcile/gstr2a.json"],"register":"reconcile/gstr2a_register.csv"}}})"
      "\n");
  const auto answers = lines(run.standard_output);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(
      answers[1].find(
          R"("structuredContent":{"summary":{"recipient_gstin":"07AAAAA0000A1Z5","return_period":"102026","statement":"GSTR-2A","gstr2a_files":1,)"),
      std::string::npos)
      << answers[1];
  EXPECT_EQ(answers[1].find("isError"), std::string::npos) << answers[1];
}

// The `output` argument and the file arguments are checked as the command line checks its
// options: no output replaces an input, no two outputs are one file; named as arguments.
TEST(McpProgramTest, AnOutputThatIsAnotherFileArgumentIsRefused) {
  const struct {
    std::string_view call;
    std::string_view text;
  } cases[] = {
      {R"("audit_financial_statements","arguments":{"trial_balance":"books/tb_balanced.csv","output":"./books/tb_balanced.csv"})",
       "Error: arguments 'trial_balance' and 'output' name the same file "
       "'./books/tb_balanced.csv': an output must not replace an input"},
      {R"("package_returns","arguments":{"period":"102026","sales":"returns/b2b.csv","gstin":"07AAAAA0000A1Z4","gstr1":"kt-mcp-new.json","output":"./kt-mcp-new.json"})",
       "Error: arguments 'gstr1' and 'output' name the same file './kt-mcp-new.json': give each "
       "output a file of its own"},
      {R"("package_returns","arguments":{"period":"102026","sales":"returns/b2b.csv","gstin":"07AAAAA0000A1Z4","gstr1":"returns/b2b.csv"})",
       "Error: arguments 'sales' and 'gstr1' name the same file 'returns/b2b.csv': an output "
       "must not replace an input"},
  };
  for (const auto& c : cases) {
    const ProgramRun run =
        serve(std::string(kInitialize) +
              R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":)" +
              std::string(c.call) + "}}\n");
    const auto answers = lines(run.standard_output);
    ASSERT_EQ(answers.size(), 2u) << c.call;
    EXPECT_EQ(
        answers[1],
        std::string(R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":")") +
            std::string(c.text) + R"("}],"isError":true}})")
        << c.call;
  }
}

TEST(McpProgramTest, AToolCallRunsTheCommand) {
  const ProgramRun run = serve(
      std::string(kInitialize) +
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"audit_financial_statements","arguments":{"trial_balance":"books/tb_bad.csv"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"reconcile_brs","arguments":{"statement":"/etc/passwd","cash_book":"../CMakeLists.txt"}}})"
      "\n");
  const auto answers = lines(run.standard_output);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_TRUE(answers[1].starts_with(
      R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"books/tb_bad.csv:)"))
      << answers[1];
  EXPECT_TRUE(answers[1].ends_with(R"("}],"isError":true}})")) << answers[1];
  EXPECT_EQ(
      answers[2],
      std::string(R"({"jsonrpc":"2.0","id":3,"result":{"content":[)") +
          R"({"type":"text","text":"Error: argument 'statement': '/etc/passwd' is outside the root folder )" +
          KT_TESTDATA +
          R"("},{"type":"text","text":"Error: argument 'cash_book': '../CMakeLists.txt' is outside the root folder )" +
          KT_TESTDATA + R"("}],"isError":true}})");
}

}  // namespace
}  // namespace taxmirlon

namespace taxmirlon {
namespace {

TEST(McpProgramTest, TheHandshakeFreeRevisionIsAnswered) {
  const ProgramRun run = serve(
      R"({"jsonrpc":"2.0","id":"d","method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"status","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2099-01-01"}}})"
      "\n");
  const auto answers = lines(run.standard_output);
  ASSERT_EQ(answers.size(), 4u) << run.standard_output;
  EXPECT_TRUE(answers[0].starts_with(
      R"({"jsonrpc":"2.0","id":"d","result":{"resultType":"complete","supportedVersions":["2026-07-28","2025-11-25","2025-06-18"],"capabilities":{"tools":{}},"serverInfo":{"name":"kalmorith_taxmirlon_mcp",)"))
      << answers[0];
  EXPECT_EQ(answers[1], R"({"jsonrpc":"2.0","id":1,"result":{"resultType":"complete"}})");
  EXPECT_TRUE(answers[2].starts_with(
      R"({"jsonrpc":"2.0","id":2,"result":{"resultType":"complete","structuredContent":{"report":")"))
      << answers[2];
  EXPECT_EQ(
      answers[3],
      R"({"jsonrpc":"2.0","id":3,"error":{"code":-32022,"message":"Unsupported protocol version","data":{"supported":["2026-07-28"],"requested":"2099-01-01"}}})");
}

}  // namespace
}  // namespace taxmirlon
