#include "main/cli.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "main/commands.h"

namespace taxmirlon {
namespace {

ParseOutcome parse(std::vector<std::string_view> words) {
  words.insert(words.begin(), "/usr/bin/kalmorith-taxmirlon");
  return parse_command_line(words);
}

std::string describe(const std::vector<std::string_view>& words) {
  std::string text;
  for (auto w : words) text += "[" + std::string(w) + "]";
  return text;
}

TEST(ParseCommandLine, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string_view> words;
    std::size_t index;  // alternative of Commands
    std::string value;  // the option value, where the subcommand has one
  } cases[] = {
      {{"status"}, 0, ""},
      {{"reconcile"}, 1, ""},
      {{"itc-radar"}, 2, "07ROGUE9999Z1Z0"},
      {{"itc-radar", "-s", "27ABCDE1234F1Z5"}, 2, "27ABCDE1234F1Z5"},
      {{"itc-radar", "--supplier-gstin", "27ABCDE1234F1Z5"}, 2, "27ABCDE1234F1Z5"},
      {{"itc-radar", "--supplier-gstin=27ABCDE1234F1Z5"}, 2, "27ABCDE1234F1Z5"},
      {{"itc-radar", "-s", ""}, 2, ""},
      {{"itc-radar", "--supplier-gstin", ""}, 2, ""},
      {{"itc-radar", "--supplier-gstin="}, 2, ""},
      {{"itc-radar", "-s", "status"}, 2, "status"},  // a subcommand name is just a value here
      {{"itc-radar", "-s", "-x"}, 2, "-x"},
      // The word after a value-carrying option is its value, even when it looks like
      // "--long=", which is split only where an option stands.
      {{"itc-radar", "-s", "--x="}, 2, "--x="},
      {{"itc-radar", "--supplier-gstin", "--period="}, 2, "--period="},
      {{"package", "-p", "--x="}, 5, "--x="},
      {{"itc-radar", "-s", "a b\tc\x01"}, 2, "a b\tc\x01"},
      {{"itc-radar", "--supplier-gstin=a=b"}, 2, "a=b"},
      {{"itc-radar", "-s", "\xe0\xa4\x97\xe0\xa4\xb8"}, 2, "\xe0\xa4\x97\xe0\xa4\xb8"},
      {{"brs-match"}, 3, ""},
      {{"audit"}, 4, ""},
      {{"package"}, 5, "102026"},
      {{"package", "-p", "042027"}, 5, "042027"},
      {{"package", "--period", "abc"}, 5, "abc"},
      {{"package", "--period="}, 5, ""},
      {{"demo"}, 6, ""},
      {{"mcp"}, 7, ""},
  };
  for (const auto& c : cases) {
    const ParseOutcome outcome = parse(c.words);
    const Cli* cli = std::get_if<Cli>(&outcome);
    ASSERT_NE(cli, nullptr) << describe(c.words)
                            << " was not accepted: " << std::get<EarlyExit>(outcome).standard_error;
    ASSERT_TRUE(cli->command.has_value()) << describe(c.words);
    EXPECT_EQ(cli->command->index(), c.index) << describe(c.words);
    if (const auto* radar = std::get_if<ItcRadar>(&*cli->command)) {
      EXPECT_EQ(radar->supplier_gstin, c.value) << describe(c.words);
    }
    if (const auto* package = std::get_if<Package>(&*cli->command)) {
      EXPECT_EQ(package->period, c.value) << describe(c.words);
    }
  }
}

TEST(ParseCommandLine, NoSubcommandMeansNoCommand) {
  const ParseOutcome outcome = parse({});
  ASSERT_TRUE(std::holds_alternative<Cli>(outcome));
  EXPECT_FALSE(std::get<Cli>(outcome).command.has_value());
}

TEST(ParseCommandLine, RejectionsGoToStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string_view> words;
    std::string_view message;
    std::string_view usage;
  } cases[] = {
      {{"--version"}, "unexpected argument '--version'", "Usage: kalmorith-taxmirlon [OPTIONS]"},
      {{"status", "extra"}, "unexpected argument 'extra'", "Usage: kalmorith-taxmirlon status"},
      {{"status", "one", "two"}, "unexpected argument 'one'", "status [OPTIONS]"},
      {{"reconcile", "--sales", "s.csv"}, "unexpected argument '--sales'", "reconcile"},
      {{"package", "--period"}, "--period", "Usage: kalmorith-taxmirlon package"},
      {{"package", "-p", "1", "-p", "2"}, "--period", "package [OPTIONS]"},
      {{"itc-radar", "-s", "A", "--supplier-gstin=B"}, "--supplier-gstin", "itc-radar"},
      {{"frobnicate"}, "unrecognized subcommand 'frobnicate'", "[SUBCOMMAND]"},
      {{"help", "frobnicate"}, "unrecognized subcommand 'frobnicate'", "[SUBCOMMAND]"},
      {{"-s", "X", "itc-radar"},
       "unexpected argument '-s'",
       "Usage: kalmorith-taxmirlon [OPTIONS]"},
      {{"status", "reconcile"}, "unexpected argument 'reconcile'", "status"},
      {{"itc-radar", "-s", "\xff"}, "argument 3 is not valid UTF-8", "itc-radar"},
      {{"\xc3\x28"}, "argument 1 is not valid UTF-8", "[SUBCOMMAND]"},
      {{"package", "-p", "\xed\xa0\x80"}, "not valid UTF-8", "package"},  // a surrogate
  };
  for (const auto& c : cases) {
    const ParseOutcome outcome = parse(c.words);
    const EarlyExit* exit = std::get_if<EarlyExit>(&outcome);
    ASSERT_NE(exit, nullptr) << describe(c.words) << " was accepted";
    EXPECT_EQ(exit->status, 2) << describe(c.words);
    EXPECT_EQ(exit->standard_output, "") << describe(c.words);
    const std::string& err = exit->standard_error;
    EXPECT_TRUE(err.starts_with("error: ")) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << describe(c.words) << "\n" << err;
    EXPECT_NE(err.find(c.usage), std::string::npos) << describe(c.words) << "\n" << err;
    EXPECT_TRUE(err.ends_with("For more information, try '--help'.\n")) << err;
  }
}

TEST(ParseCommandLine, ProgramHelpListsTheSubcommandsInOrder) {
  for (const auto& words : {std::vector<std::string_view>{"-h"}, {"--help"}, {"help"}}) {
    const ParseOutcome outcome = parse(words);
    const EarlyExit* exit = std::get_if<EarlyExit>(&outcome);
    ASSERT_NE(exit, nullptr) << describe(words);
    EXPECT_EQ(exit->status, 0);
    EXPECT_EQ(exit->standard_error, "");
    const std::string& help = exit->standard_output;
    EXPECT_TRUE(help.starts_with(std::string(kProgramDescription) + "\n")) << help;
    EXPECT_NE(help.find("Usage: kalmorith-taxmirlon [OPTIONS] [SUBCOMMAND]"), std::string::npos);
    std::size_t at = 0;
    for (const auto& row : subcommand_table()) {
      const auto found = help.find("  " + std::string(row.name) + " ", at);
      ASSERT_NE(found, std::string::npos) << row.name << " missing or out of order:\n" << help;
      EXPECT_NE(help.find(row.help, found), std::string::npos) << row.name;
      at = found;
    }
    EXPECT_NE(help.find("  help ", at), std::string::npos) << "help comes last:\n" << help;
  }
}

TEST(ParseCommandLine, SubcommandHelpShowsOptionValueNameAndDefault) {
  struct Case {
    std::vector<std::string_view> words;
    std::string_view shown;
  } cases[] = {
      {{"help", "itc-radar"}, "-s, --supplier-gstin SUPPLIER_GSTIN [default: 07ROGUE9999Z1Z0]"},
      {{"itc-radar", "-h"}, "-s, --supplier-gstin SUPPLIER_GSTIN [default: 07ROGUE9999Z1Z0]"},
      {{"itc-radar", "--help"}, "Usage: kalmorith-taxmirlon itc-radar [OPTIONS]"},
      {{"help", "package"}, "-p, --period PERIOD [default: 102026]"},
      {{"package", "-h"}, "-p, --period PERIOD [default: 102026]"},
      {{"help", "status"}, "Usage: kalmorith-taxmirlon status [OPTIONS]"},
      {{"help", "help"}, "Usage: kalmorith-taxmirlon help [OPTIONS] [SUBCOMMAND]"},
  };
  for (const auto& c : cases) {
    const ParseOutcome outcome = parse(c.words);
    const EarlyExit* exit = std::get_if<EarlyExit>(&outcome);
    ASSERT_NE(exit, nullptr) << describe(c.words);
    EXPECT_EQ(exit->status, 0);
    EXPECT_NE(exit->standard_output.find(c.shown), std::string::npos) << describe(c.words) << "\n"
                                                                      << exit->standard_output;
  }
}

TEST(ParseCommandLine, HelpOfHelpIsWhatHelpDashHPrints) {
  const ParseOutcome by_name = parse({"help", "help"});
  const ParseOutcome by_flag = parse({"help", "-h"});
  ASSERT_TRUE(std::holds_alternative<EarlyExit>(by_name));
  ASSERT_TRUE(std::holds_alternative<EarlyExit>(by_flag));
  EXPECT_EQ(std::get<EarlyExit>(by_name).status, 0);
  EXPECT_EQ(std::get<EarlyExit>(by_name).standard_output,
            std::get<EarlyExit>(by_flag).standard_output);
}

TEST(ProgramName, BaseNameOrBuiltInName) {
  EXPECT_EQ(program_name("/usr/local/bin/taxtool"), "taxtool");
  EXPECT_EQ(program_name("taxtool"), "taxtool");
  EXPECT_EQ(program_name(""), "kalmorith-taxmirlon");
  EXPECT_EQ(program_name("/odd/dir/"), "kalmorith-taxmirlon");
}

}  // namespace
}  // namespace taxmirlon
