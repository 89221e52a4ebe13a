// The subcommand table: one row per subcommand, in the order in which they are defined,
// listed in help and dispatched. The command-line definition, the help text and the
// dispatcher all read this one table.
#ifndef TAXMIRLON_MAIN_COMMANDS_H_
#define TAXMIRLON_MAIN_COMMANDS_H_

#include <array>
#include <iostream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/engine_context.h"
#include "main/cli.h"

namespace taxmirlon {

// What a subcommand routine works with: the process's engine context, the stream that
// takes its report, and the stream for problems with the user's files.
struct Session {
  EngineContext& context;
  std::ostream& out;
  std::ostream& err = std::cerr;
};

// What the value of an option is to the run, where it names a file. No output may be an input,
// nor two outputs one file: the command line is refused when they are (see cli.h).
enum class FileRole {
  kNone,    // not a file
  kInput,   // a file the run reads
  kOutput,  // a file the run writes
};

// An option of a subcommand: one that carries a value, or a flag.
struct OptionSpec {
  std::string_view short_name;                    // "-s", or empty
  std::string_view long_name;                     // "--supplier-gstin"
  std::string_view value_name;                    // "SUPPLIER_GSTIN"
  std::string_view help;                          // one line for the help; may be empty
  std::optional<std::string_view> default_value;  // used when absent, and shown in the help
  bool repeatable = false;  // may be given several times; every value is kept, in order
  FileRole file = FileRole::kNone;
  // The values the option takes, where it takes only a few ("exact", "loose"); empty for any
  // text. The routine checks the value itself; tools and help read the list from here.
  std::span<const std::string_view> choices = {};
  // A flag takes no value: it is given or not (`OptionValues::given`), and `value_name` and
  // `default_value` are empty.
  bool flag = false;
};

// The values a command line gave a subcommand's options.
class OptionValues {
 public:
  OptionValues(std::vector<std::vector<std::string>> values, std::span<const OptionSpec> declared,
               std::vector<bool> given)
      : values_(std::move(values)), declared_(declared), given_(std::move(given)) {}

  // Every value given for the option named `long_name`, in order; its default alone when
  // it was not given and has one.
  const std::vector<std::string>& all(std::string_view long_name) const;
  // The value of a single option, or null when it was given no value and has no default.
  const std::string* get(std::string_view long_name) const;
  // The value, or the empty text.
  std::string text(std::string_view long_name) const;
  // Whether the command line named the option (its default does not count).
  bool given(std::string_view long_name) const;

 private:
  std::vector<std::vector<std::string>> values_;
  std::span<const OptionSpec> declared_;
  std::vector<bool> given_;
};

// What a row makes of its option values: the command, or a usage error's message.
using MadeCommand = std::variant<Commands, std::string>;

struct SubcommandRow {
  std::string_view name;
  std::string_view help;
  std::span<const OptionSpec> options;
  MadeCommand (*make)(const OptionValues& values);
  // The routine; returns the exit status (0, or 1 when the user's files could not be used).
  int (*run)(Session& session, const Commands& command);
};

inline constexpr std::string_view kProgramName = "kalmorith-taxmirlon";
inline constexpr std::string_view kProgramDescription =
    "Kalmorith 1-Second GSTR-2B Reconciler & ITC Fraud Radar (10-in-1, Tally Prime & Taxmann "
    "Killer) - Orlith Master Weapon 3";

// The eight subcommands, in order; row i makes alternative i of `Commands`.
const std::array<SubcommandRow, std::variant_size_v<Commands>>& subcommand_table();

// Runs the routine of `command`, or the status report when it is absent; returns its exit
// status.
int dispatch(Session& session, const std::optional<Commands>& command);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_COMMANDS_H_
