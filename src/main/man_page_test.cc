// The manual page repeats the subcommand table in its COMMANDS section. These tests read the
// page's roff source (KT_MAN_PAGE, set by the build) and fail when the two drift apart: a
// command added, removed or reordered, a help text reworded, an option renamed or a default
// changed on one side only.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/master_key.h"
#include "main/cli.h"
#include "main/commands.h"

namespace taxmirlon {
namespace {

// The arguments of a macro line such as `.BR \-h ", " \-\-help`, with quotes removed.
std::vector<std::string> macro_arguments(std::string_view rest) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < rest.size()) {
    if (rest[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    if (rest[i] == '"') {
      for (++i; i < rest.size() && rest[i] != '"'; ++i) word += rest[i];
      ++i;
    } else {
      for (; i < rest.size() && rest[i] != ' '; ++i) word += rest[i];
    }
    words.push_back(word);
  }
  return words;
}

// Resolves the escapes the page uses into what a reader sees. Any other escape fails the
// test, so that the comparison never silently reads a text the page does not show.
std::string resolve_escapes(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    const std::string_view escape = text.substr(i + 1, 1);
    if (escape == "f") {
      i += 2;  // \fB, \fI, \fR, \fP: a change of font
    } else if (escape == "-") {
      plain += '-';
      ++i;
    } else if (escape == "%" || escape == "&") {
      ++i;  // no hyphenation here; a zero-width break of a leading period
    } else if (escape == "e") {
      plain += '\\';  // a backslash shown
      ++i;
    } else if (text.substr(i + 1, 3) == "(aq") {
      plain += '\'';  // an upright apostrophe
      i += 3;
    } else {
      ADD_FAILURE() << "escape \\" << escape << " in: " << text;
      ++i;
    }
  }
  return plain;
}

// One source line as a reader sees it. Font macros (.B, .BR, ...) become their text;
// other requests (.TP, .RS, .SH ...) stay as written, so that the structure can be read.
std::string plain_line(const std::string& line) {
  if (line.starts_with(".\\\"")) return line;
  const auto space = line.find(' ');
  const std::string macro = line.substr(0, space);
  static const std::vector<std::string> kFontMacros = {".B",  ".I",  ".BR", ".RB", ".IR",
                                                       ".RI", ".BI", ".IB", ".SM"};
  if (space == std::string::npos ||
      std::find(kFontMacros.begin(), kFontMacros.end(), macro) == kFontMacros.end()) {
    return resolve_escapes(line);
  }
  std::string text;
  const auto arguments = macro_arguments(std::string_view(line).substr(space + 1));
  if (macro == ".B" || macro == ".I" || macro == ".SM") {
    // These set all their arguments in one font, separated by blanks.
    for (std::size_t i = 0; i < arguments.size(); ++i) text += (i ? " " : "") + arguments[i];
  } else {
    // The alternating macros join their arguments without blanks.
    for (const auto& argument : arguments) text += argument;
  }
  return resolve_escapes(text);
}

std::vector<std::string> man_page_lines() {
  std::ifstream file(KT_MAN_PAGE);
  EXPECT_TRUE(file) << "cannot read " << KT_MAN_PAGE;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(plain_line(line));
  return lines;
}

bool is_section_heading(const std::string& line) { return line.starts_with(".SH "); }

// The lines of section `name`, between its .SH line and the next.
std::vector<std::string> section(const std::vector<std::string>& lines, std::string_view name) {
  std::vector<std::string> body;
  bool inside = false;
  for (const auto& line : lines) {
    if (is_section_heading(line)) {
      inside = line.substr(4) == name;
    } else if (inside) {
      body.push_back(line);
    }
  }
  return body;
}

// One tagged paragraph of a section: the tag line after .TP and the lines up to the next
// .TP at the same depth. `nested` holds the tagged paragraphs within .RS/.RE.
struct Entry {
  std::string tag;
  std::vector<std::string> text;  // the lines of the body that are not requests
  std::vector<Entry> nested;
};

std::vector<Entry> entries(const std::vector<std::string>& lines) {
  std::vector<Entry> top;
  int depth = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(".RS")) {
      ++depth;
    } else if (line.starts_with(".RE")) {
      --depth;
    } else if (line == ".TP" && i + 1 < lines.size()) {
      Entry entry{lines[++i], {}, {}};
      if (depth == 0) {
        top.push_back(entry);
      } else if (!top.empty()) {
        top.back().nested.push_back(entry);
      }
    } else if (!line.starts_with(".") && !top.empty()) {
      auto& owner = depth == 0 || top.back().nested.empty() ? top.back() : top.back().nested.back();
      owner.text.push_back(line);
    }
  }
  return top;
}

// The name, then each option as "[-s VALUE]" (short form where there is one; "[--flag]" for
// one without a value), "..." after a repeatable one.
std::string synopsis_of(const SubcommandRow& row) {
  std::string text(row.name);
  for (const OptionSpec& option : row.options) {
    const std::string_view name = option.short_name.empty() ? option.long_name : option.short_name;
    text += option.flag ? " [" + std::string(name) + "]"
                        : " [" + std::string(name) + " " + std::string(option.value_name) + "]";
    if (option.repeatable) text += "...";
  }
  return text;
}

// "-s, --supplier-gstin SUPPLIER_GSTIN", or "--map FIELD=COLUMN" without a short form.
std::string option_tag(const OptionSpec& option) {
  std::string names = option.short_name.empty()
                          ? std::string(option.long_name)
                          : std::string(option.short_name) + ", " + std::string(option.long_name);
  return option.flag ? names : names + " " + std::string(option.value_name);
}

TEST(ManPageTest, CommandsFollowTheSubcommandTable) {
  const std::vector<Entry> commands = entries(section(man_page_lines(), "COMMANDS"));
  const auto& table = subcommand_table();
  ASSERT_EQ(commands.size(), table.size() + 1) << "the eight subcommands, then help";

  for (std::size_t i = 0; i < table.size(); ++i) {
    const SubcommandRow& row = table[i];
    const Entry& entry = commands[i];
    SCOPED_TRACE(std::string(row.name));
    EXPECT_EQ(entry.tag, synopsis_of(row));
    ASSERT_FALSE(entry.text.empty());
    EXPECT_EQ(entry.text.front(), row.help) << "the help text, verbatim, opens the entry";

    ASSERT_EQ(entry.nested.size(), row.options.size()) << "one entry per option, in order";
    for (std::size_t k = 0; k < row.options.size(); ++k) {
      const OptionSpec& option = row.options[k];
      const Entry& described = entry.nested[k];
      EXPECT_EQ(described.tag, option_tag(option));
      if (!option.help.empty()) {
        ASSERT_FALSE(described.text.empty());
        EXPECT_EQ(described.text.front(), option.help) << "the option's help, verbatim";
      }
      if (option.default_value) {
        const std::string default_line = "Default: " + std::string(*option.default_value) + ".";
        EXPECT_NE(std::find(described.text.begin(), described.text.end(), default_line),
                  described.text.end())
            << "missing: " << default_line;
      }
    }
  }
  EXPECT_EQ(commands.back().tag, "help [COMMAND]");
}

// The help entry repeats the program's own help line for `help`, which is not in the table.
TEST(ManPageTest, HelpEntryMatchesTheProgramsHelp) {
  const std::vector<Entry> commands = entries(section(man_page_lines(), "COMMANDS"));
  ASSERT_FALSE(commands.empty());
  ASSERT_FALSE(commands.back().text.empty());
  const std::string& help_line = commands.back().text.front();

  const std::vector<std::string_view> arguments = {"kalmorith-taxmirlon", "--help"};
  const ParseOutcome outcome = parse_command_line(arguments);
  const auto* early = std::get_if<EarlyExit>(&outcome);
  ASSERT_NE(early, nullptr);
  EXPECT_NE(early->standard_output.find(help_line + "\n"), std::string::npos)
      << "not in --help: " << help_line;
}

TEST(ManPageTest, HeadSectionsNameTheProgramAndItsDescription) {
  const std::vector<std::string> lines = man_page_lines();
  const std::vector<std::string> name = section(lines, "NAME");
  ASSERT_FALSE(name.empty());
  EXPECT_TRUE(name.front().starts_with(std::string(kProgramName) + " - ")) << name.front();

  const std::vector<std::string> description = section(lines, "DESCRIPTION");
  ASSERT_FALSE(description.empty());
  EXPECT_EQ(description.front(), kProgramDescription);

  std::vector<std::string> titles;
  for (const auto& line : lines) {
    if (is_section_heading(line)) titles.push_back(line.substr(4));
  }
  const std::vector<std::string> expected = {"NAME",        "SYNOPSIS", "DESCRIPTION",
                                             "OPTIONS",     "COMMANDS", "EXIT STATUS",
                                             "ENVIRONMENT", "FILES",    "EXAMPLES"};
  EXPECT_EQ(titles, expected);
}

TEST(ManPageTest, ExitStatusesAndEnvironment) {
  const std::vector<std::string> lines = man_page_lines();
  std::vector<std::string> statuses;
  for (const auto& entry : entries(section(lines, "EXIT STATUS"))) statuses.push_back(entry.tag);
  EXPECT_EQ(statuses, (std::vector<std::string>{"0", "1", "2", "abnormal termination"}));

  const std::vector<Entry> environment = entries(section(lines, "ENVIRONMENT"));
  ASSERT_EQ(environment.size(), 1u);
  EXPECT_EQ(environment[0].tag, MasterKey::kEnvironmentVariable);
}

}  // namespace
}  // namespace taxmirlon
