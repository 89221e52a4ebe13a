#include "main/commands.h"

#include <utility>

#include "main/audit_command.h"
#include "main/brs_match_command.h"
#include "main/demo.h"
#include "main/itc_radar_command.h"
#include "main/mcp.h"
#include "main/package_command.h"
#include "main/reconcile_command.h"
#include "main/status_report.h"

namespace taxmirlon {

const std::array<SubcommandRow, std::variant_size_v<Commands>>& subcommand_table() {
  static const std::array<SubcommandRow, std::variant_size_v<Commands>> table{{
      {"status", "Display GST audit radar telemetry, active taxpayer GSTIN, and audit metrics",
       std::nullopt, [](std::string) -> Commands { return Status{}; },
       [](Session& s, const Commands&) { run_status(s); }},
      {"reconcile", "Run 1-second GSTR-2B vs purchase register reconciliation", std::nullopt,
       [](std::string) -> Commands { return Reconcile{}; },
       [](Session& s, const Commands&) { run_reconcile(s); }},
      {"itc-radar",
       "Audit supplier compliance dossier for Rule 37A ITC reversal and canceled GSTIN fraud",
       ValueOption{"-s", "--supplier-gstin", "SUPPLIER_GSTIN", "07ROGUE9999Z1Z0", "supplier_gstin"},
       [](std::string v) -> Commands { return ItcRadar{std::move(v)}; },
       [](Session& s, const Commands& c) {
         run_itc_radar(s, std::get<ItcRadar>(c).supplier_gstin);
       }},
      {"brs-match", "Reconcile Bank Statement against Cash Book (Automated BRS)", std::nullopt,
       [](std::string) -> Commands { return BrsMatch{}; },
       [](Session& s, const Commands&) { run_brs_match(s); }},
      {"audit", "Verify Trial Balance and compile Schedule-III Balance Sheet", std::nullopt,
       [](std::string) -> Commands { return Audit{}; },
       [](Session& s, const Commands&) { run_audit(s); }},
      {"package", "Package 1-Click cryptographically signed GSTR-1 and GSTR-3B JSON returns",
       ValueOption{"-p", "--period", "PERIOD", "102026", "period"},
       [](std::string v) -> Commands { return Package{std::move(v)}; },
       [](Session& s, const Commands& c) { run_package(s, std::get<Package>(c).period); }},
      {"demo",
       "Run comprehensive human-verifiable demonstration across all 10 Taxmirlon sub-engines",
       std::nullopt, [](std::string) -> Commands { return Demo{}; },
       [](Session& s, const Commands&) { run_demo(s); }},
      {"mcp", "Launch Stdio JSON-RPC 2.0 AI MCP Bridge", std::nullopt,
       [](std::string) -> Commands { return Mcp{}; },
       [](Session& s, const Commands&) { run_mcp(s); }},
  }};
  return table;
}

void dispatch(Session& session, const std::optional<Commands>& command) {
  if (!command) {
    run_status(session);
    return;
  }
  subcommand_table()[command->index()].run(session, *command);
}

}  // namespace taxmirlon
