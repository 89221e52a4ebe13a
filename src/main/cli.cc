#include "main/cli.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "formats/files.h"
#include "main/commands.h"
#include "main/options.h"

namespace taxmirlon {
namespace {

const SubcommandRow* find_row(std::string_view name) {
  for (const auto& row : subcommand_table()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// Shows "-s, --supplier-gstin SUPPLIER_GSTIN" and "[default: X]", the layout users of
// other command-line tools know.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* opt, bool positional) const override {
    if (positional) return opt->get_name(true, false);
    std::vector<std::string> names;
    for (const auto& s : opt->get_snames()) names.push_back("-" + s);
    for (const auto& l : opt->get_lnames()) names.push_back("--" + l);
    return fmt::format("{}", fmt::join(names, ", "));
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    if (opt->get_type_size() == 0) return {};
    std::string text = " " + opt->get_type_name();
    if (!opt->get_default_str().empty()) text += " [default: " + opt->get_default_str() + "]";
    return text;
  }
};

std::string usage_line(const std::string& program, const SubcommandRow* row) {
  if (row == nullptr) return fmt::format("Usage: {} [OPTIONS] [SUBCOMMAND]", program);
  return fmt::format("Usage: {} {} [OPTIONS]", program, row->name);
}

EarlyExit reject(const std::string& program, const SubcommandRow* row, std::string_view message) {
  return EarlyExit{2, "",
                   fmt::format("error: {}\n\n{}\n\nFor more information, try '--help'.\n", message,
                               usage_line(program, row))};
}

}  // namespace

std::string program_name(std::string_view argv0) {
  const auto slash = argv0.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  return base.empty() ? std::string(kProgramName) : std::string(base);
}

ParseOutcome parse_command_line(std::span<const std::string_view> arguments) {
  const std::string program = program_name(arguments.empty() ? "" : arguments.front());
  const auto words = arguments.empty() ? arguments : arguments.subspan(1);
  // The subcommand whose usage a rejection shows: the first word, if it names one.
  const SubcommandRow* named = words.empty() ? nullptr : find_row(words.front());

  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!formats::is_valid_utf8(words[i])) {
      return reject(program, named, fmt::format("argument {} is not valid UTF-8", i + 1));
    }
  }

  CLI::App app{std::string(kProgramDescription), program};
  auto formatter = std::make_shared<HelpFormatter>();
  formatter->column_width(40);
  app.formatter(formatter);
  app.set_help_flag("-h,--help", "Print help");
  // Unexpected words are collected rather than thrown, so that the message can name the
  // first of them in the order given.
  app.allow_extras();
  app.require_subcommand(0, 1);

  const auto& table = subcommand_table();
  // values[i][k]: what the command line gave option k of subcommand i.
  std::array<std::vector<std::vector<std::string>>, std::variant_size_v<Commands>> values;
  // A single option is bound to a text of its own, so that CLI11 refuses it given twice.
  std::array<std::vector<std::string>, std::variant_size_v<Commands>> singles;
  std::array<std::vector<CLI::Option*>, std::variant_size_v<Commands>> options;
  std::array<CLI::App*, std::variant_size_v<Commands>> subcommands{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const SubcommandRow& row = table[i];
    CLI::App* sub = app.add_subcommand(std::string(row.name), std::string(row.help));
    sub->set_help_flag("-h,--help", "Print help");
    values[i].resize(row.options.size());
    singles[i].resize(row.options.size());
    for (std::size_t k = 0; k < row.options.size(); ++k) {
      const OptionSpec& declared = row.options[k];
      const std::string names = declared.short_name.empty()
                                    ? std::string(declared.long_name)
                                    : fmt::format("{},{}", declared.short_name, declared.long_name);
      if (declared.flag) {
        // Given twice is refused as for an option with a value.
        options[i].push_back(sub->add_flag(names)
                                 ->description(std::string(declared.help))
                                 ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
                                 // "--replace=no" must not replace: no value at all.
                                 ->disable_flag_override());
        continue;
      }
      CLI::Option* option = declared.repeatable
                                ? sub->add_option(names, values[i][k], std::string(declared.help))
                                      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
                                : sub->add_option(names, singles[i][k], std::string(declared.help));
      option->type_name(std::string(declared.value_name))->allow_extra_args(false);
      if (declared.default_value) option->default_str(std::string(*declared.default_value));
      options[i].push_back(option);
    }
    subcommands[i] = sub;
  }
  std::string help_target;
  CLI::App* help =
      app.add_subcommand("help", "Print this message or the help of the given subcommand");
  help->add_option("SUBCOMMAND", help_target);

  // CLI11 takes "--long=" (an empty joined value) for a missing value; split it into two
  // words so that the empty text reaches the routine as the other spellings do. Only a word
  // in an option's place is split: the word after a value-carrying option is its value,
  // whatever it looks like.
  std::vector<std::string> args;
  args.reserve(words.size() + 1);
  const SubcommandRow* current = nullptr;
  bool value_next = false;
  for (const auto word : words) {
    if (value_next) {
      args.emplace_back(word);
      value_next = false;
      continue;
    }
    if (current == nullptr && !word.starts_with("-")) current = find_row(word);
    if (word.size() > 3 && word.starts_with("--") && word.back() == '=' &&
        word.find('=') == word.size() - 1) {
      args.emplace_back(word.substr(0, word.size() - 1));
      args.emplace_back();
      continue;
    }
    if (current != nullptr) {
      for (const OptionSpec& declared : current->options) {
        value_next = value_next || (!declared.flag &&
                                    (word == declared.long_name || word == declared.short_name));
      }
    }
    args.emplace_back(word);
  }
  std::reverse(args.begin(), args.end());  // CLI11 consumes its vector from the back

  try {
    app.parse(args);
  } catch (const CLI::CallForHelp&) {
    return EarlyExit{0, app.help(), ""};
  } catch (const CLI::ParseError& e) {
    return reject(program, named, e.what());
  }

  for (CLI::App* sub : app.get_subcommands()) {
    const auto extra = sub->remaining();
    if (!extra.empty()) {
      return reject(program, named, fmt::format("unexpected argument '{}'", extra.front()));
    }
  }
  if (const auto extra = app.remaining(); !extra.empty()) {
    const char* what =
        extra.front().starts_with("-") ? "unexpected argument" : "unrecognized subcommand";
    return reject(program, named, fmt::format("{} '{}'", what, extra.front()));
  }

  if (help->parsed()) {
    if (help->count("SUBCOMMAND") == 0) {
      // App::help would describe the selected subcommand, here `help` itself.
      return EarlyExit{0, formatter->make_help(&app, program, CLI::AppFormatMode::Normal), ""};
    }
    if (help_target == "help") return EarlyExit{0, help->help(program), ""};
    const SubcommandRow* row = find_row(help_target);
    if (row == nullptr) {
      return reject(program, nullptr, fmt::format("unrecognized subcommand '{}'", help_target));
    }
    return EarlyExit{0, app.get_subcommand(std::string(row->name))->help(program), ""};
  }

  Cli cli;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!subcommands[i]->parsed()) continue;
    std::vector<bool> given(table[i].options.size());
    for (std::size_t k = 0; k < table[i].options.size(); ++k) {
      const OptionSpec& declared = table[i].options[k];
      given[k] = options[i][k]->count() > 0;
      if (options[i][k]->count() == 0) {
        if (declared.default_value) values[i][k] = {std::string(*declared.default_value)};
      } else if (declared.flag) {
        values[i][k].clear();
      } else if (!declared.repeatable) {
        values[i][k] = {std::move(singles[i][k])};
      }
    }
    const OptionValues given_values(std::move(values[i]), table[i].options, std::move(given));
    MadeCommand made = table[i].make(given_values);
    if (auto* message = std::get_if<std::string>(&made)) {
      return reject(program, &table[i], *message);
    }
    // Every command's files are checked here, from the roles in its option table, before any
    // file is read.
    if (auto message = check_distinct_files(given_values, table[i].options)) {
      return reject(program, &table[i], *message);
    }
    cli.command = std::move(std::get<Commands>(made));
  }
  return cli;
}

}  // namespace taxmirlon
