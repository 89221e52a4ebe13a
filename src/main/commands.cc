#include "main/commands.h"

#include <fmt/format.h>

#include <utility>

#include "main/audit_command.h"
#include "main/audit_files.h"
#include "main/brs_match_command.h"
#include "main/brs_match_files.h"
#include "main/demo.h"
#include "main/itc_radar_command.h"
#include "main/itc_radar_workspace.h"
#include "main/mcp.h"
#include "main/package_command.h"
#include "main/reconcile_command.h"
#include "main/status_report.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace taxmirlon {
namespace {

constexpr OptionSpec kMcpOptions[] = {
    {.short_name = "",
     .long_name = "--serve",
     .value_name = "",
     .help = "Answer MCP requests on standard input and output (JSON-RPC 2.0, one per line)",
     .default_value = {},
     .flag = true},
    {.short_name = "",
     .long_name = "--root",
     .value_name = "DIR",
     .help = "With --serve: the only folder the tools read files from or write them to",
     .default_value = "."},
};

MadeCommand make_mcp(const OptionValues& values) {
  if (!values.given("--serve")) {
    if (values.given("--root")) return std::string("--root applies to --serve: give --serve too");
    return Mcp{};
  }
  Mcp command{.serve = true, .root = values.text("--root")};
  if (command.root.empty())
    return std::string("invalid value '' for '--root DIR': a folder is needed");
  return command;
}

constexpr OptionSpec kItcRadarOptions[] = {
    {"-s", "--supplier-gstin", "SUPPLIER_GSTIN", "", "07ROGUE9999Z1Z0"},
    {"",
     "--workspace",
     "DIR",
     "Audit the suppliers from what the workspace holds (one, with --supplier-gstin)",
     {}},
    {"",
     "--as-of",
     "YYYY-MM-DD",
     "With --workspace: the date of the audit and of its Rule 37A test (default: today)",
     {}},
};

MadeCommand make_itc_radar(const OptionValues& values) {
  ItcRadar command;
  command.supplier_gstin = values.text("--supplier-gstin");
  if (values.get("--workspace") == nullptr) {
    if (values.given("--as-of")) {
      return std::string("--as-of applies to a workspace: give --workspace too");
    }
    return command;
  }
  command.workspace = values.text("--workspace");
  if (command.workspace.empty()) {
    return std::string("invalid value '' for '--workspace DIR': a path is needed");
  }
  command.supplier_given = values.given("--supplier-gstin");
  command.as_of = values.text("--as-of");
  if (values.given("--as-of") &&
      !pos_invoicing_engine::returns::days_between(command.as_of, command.as_of)) {
    return fmt::format("invalid value '{}' for '--as-of YYYY-MM-DD': a date, such as 2026-12-31",
                       command.as_of);
  }
  return command;
}

const OptionSpec* find_declared(std::span<const OptionSpec> declared, std::string_view long_name,
                                std::size_t& index) {
  for (index = 0; index < declared.size(); ++index) {
    if (declared[index].long_name == long_name) return &declared[index];
  }
  return nullptr;
}

}  // namespace

const std::vector<std::string>& OptionValues::all(std::string_view long_name) const {
  static const std::vector<std::string> kNone;
  std::size_t index = 0;
  if (find_declared(declared_, long_name, index) == nullptr || index >= values_.size())
    return kNone;
  return values_[index];
}

const std::string* OptionValues::get(std::string_view long_name) const {
  const auto& values = all(long_name);
  return values.empty() ? nullptr : &values.back();
}

bool OptionValues::given(std::string_view long_name) const {
  std::size_t index = 0;
  return find_declared(declared_, long_name, index) != nullptr && index < given_.size() &&
         given_[index];
}

std::string OptionValues::text(std::string_view long_name) const {
  const std::string* value = get(long_name);
  return value == nullptr ? std::string() : *value;
}

const std::array<SubcommandRow, std::variant_size_v<Commands>>& subcommand_table() {
  static const std::array<SubcommandRow, std::variant_size_v<Commands>> table{{
      {"status",
       "Display GST audit radar telemetry, active taxpayer GSTIN, and audit metrics",
       {},
       [](const OptionValues&) -> MadeCommand { return Status{}; },
       [](Session& s, const Commands&) {
         run_status(s);
         return 0;
       }},
      {"reconcile", "Run 1-second GSTR-2B vs purchase register reconciliation", reconcile_options(),
       make_reconcile,
       [](Session& s, const Commands& c) { return run_reconcile(s, std::get<Reconcile>(c)); }},
      {"itc-radar",
       "Audit supplier compliance dossier for Rule 37A ITC reversal and canceled GSTIN fraud",
       kItcRadarOptions, make_itc_radar,
       [](Session& s, const Commands& c) {
         const auto& command = std::get<ItcRadar>(c);
         if (!command.workspace.empty()) return run_itc_radar_workspace(s, command);
         run_itc_radar(s, command.supplier_gstin);
         return 0;
       }},
      {"brs-match", "Reconcile Bank Statement against Cash Book (Automated BRS)",
       brs_match_options(), make_brs_match,
       [](Session& s, const Commands& c) {
         return run_brs_match_command(s, std::get<BrsMatch>(c));
       }},
      {"audit", "Verify Trial Balance and compile Schedule-III Balance Sheet", audit_options(),
       make_audit,
       [](Session& s, const Commands& c) { return run_audit_command(s, std::get<Audit>(c)); }},
      {"package", "Package 1-Click cryptographically signed GSTR-1 and GSTR-3B JSON returns",
       package_options(), make_package,
       [](Session& s, const Commands& c) { return run_package(s, std::get<Package>(c)); }},
      {"demo",
       "Run comprehensive human-verifiable demonstration across all 10 Taxmirlon sub-engines",
       {},
       [](const OptionValues&) -> MadeCommand { return Demo{}; },
       [](Session& s, const Commands&) {
         run_demo(s);
         return 0;
       }},
      {"mcp", "Launch Stdio JSON-RPC 2.0 AI MCP Bridge", kMcpOptions, make_mcp,
       [](Session& s, const Commands& c) { return run_mcp(s, std::get<Mcp>(c)); }},
  }};
  return table;
}

int dispatch(Session& session, const std::optional<Commands>& command) {
  if (!command) {
    run_status(session);
    return 0;
  }
  return subcommand_table()[command->index()].run(session, *command);
}

}  // namespace taxmirlon
