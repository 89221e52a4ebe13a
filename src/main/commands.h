// The subcommand table: one row per subcommand, in the order in which they are defined,
// listed in help and dispatched. The command-line definition, the help text and the
// dispatcher all read this one table.
#ifndef TAXMIRLON_MAIN_COMMANDS_H_
#define TAXMIRLON_MAIN_COMMANDS_H_

#include <array>
#include <optional>
#include <ostream>
#include <string_view>

#include "lib/engine_context.h"
#include "main/cli.h"

namespace taxmirlon {

// What a subcommand routine works with: the process's engine context and the stream that
// takes its report.
struct Session {
  EngineContext& context;
  std::ostream& out;
};

// The one value-carrying option a subcommand may have.
struct ValueOption {
  std::string_view short_name;     // "-s"
  std::string_view long_name;      // "--supplier-gstin"
  std::string_view value_name;     // "SUPPLIER_GSTIN"
  std::string_view default_value;  // used when the option is absent
  std::string_view field;          // the payload field it fills, for messages
};

struct SubcommandRow {
  std::string_view name;
  std::string_view help;
  std::optional<ValueOption> option;
  Commands (*make)(std::string value);                     // the variant, with the option's value
  void (*run)(Session& session, const Commands& command);  // the routine
};

inline constexpr std::string_view kProgramName = "kalmorith-taxmirlon";
inline constexpr std::string_view kProgramDescription =
    "Kalmorith 1-Second GSTR-2B Reconciler & ITC Fraud Radar (10-in-1, Tally Prime & Taxmann "
    "Killer) - Orlith Master Weapon 3";

// The eight subcommands, in order; row i makes alternative i of `Commands`.
const std::array<SubcommandRow, std::variant_size_v<Commands>>& subcommand_table();

// Runs the routine of `command`, or the status report when it is absent.
void dispatch(Session& session, const std::optional<Commands>& command);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_COMMANDS_H_
