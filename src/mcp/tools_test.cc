#include "mcp/tools.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "main/commands.h"

namespace taxmirlon::mcp {
namespace {

rapidjson::Document tool_list() {
  rapidjson::StringBuffer buffer;
  JsonWriter writer(buffer);
  write_tool_list(writer);
  rapidjson::Document list;
  list.Parse(buffer.GetString());
  EXPECT_FALSE(list.HasParseError());
  return list;
}

const SubcommandRow* row_named(std::string_view name) {
  for (const SubcommandRow& row : subcommand_table()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// The tools stand in the announcement's order, one per subcommand, and each offers exactly the
// options of its row (less --format and --output, which the server sets), so that an option
// added to the table appears in the tool.
TEST(ToolsTest, TheListFollowsTheSubcommandTable) {
  const rapidjson::Document list = tool_list();
  ASSERT_TRUE(list.IsArray());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"status", "status"},
      {"reconcile_2b", "reconcile"},
      {"audit_supplier_itc", "itc-radar"},
      {"reconcile_brs", "brs-match"},
      {"audit_financial_statements", "audit"},
      {"package_returns", "package"}};
  ASSERT_EQ(list.Size(), expected.size());
  for (rapidjson::SizeType i = 0; i < list.Size(); ++i) {
    const auto& tool = list[i];
    SCOPED_TRACE(expected[i].first);
    EXPECT_EQ(std::string(tool["name"].GetString()), expected[i].first);
    const SubcommandRow* row = row_named(expected[i].second);
    ASSERT_NE(row, nullptr);
    std::set<std::string> offered;
    for (const auto& property : tool["inputSchema"]["properties"].GetObject())
      offered.insert(property.name.GetString());
    std::set<std::string> options = {"limit"};
    for (const OptionSpec& option : row->options) {
      if (option.long_name == "--format") continue;
      std::string name(option.long_name.substr(2));
      for (char& c : name) c = c == '-' ? '_' : c;
      options.insert(name);
    }
    EXPECT_EQ(offered, options);
    for (const OptionSpec& option : row->options) {
      if (option.choices.empty() || option.long_name == "--format") continue;
      std::string name(option.long_name.substr(2));
      for (char& c : name) c = c == '-' ? '_' : c;
      const auto& schema = tool["inputSchema"]["properties"][name.c_str()];
      ASSERT_TRUE(schema.HasMember("enum")) << name;
      EXPECT_EQ(schema["enum"].Size(), option.choices.size());
    }
  }
}

}  // namespace
}  // namespace taxmirlon::mcp
