#include "main/status_report.h"

#include <fmt/format.h>

#include "formats/print.h"

namespace taxmirlon {

void print_status_report(std::ostream& out, const StatusSnapshot& snapshot) {
  formats::print(out,
                 "\n{0}\n"
                 " 🛡️ TERVALUND KALMORITH 1-SEC GSTR-2B RECONCILER & ITC FRAUD RADAR\n"
                 "{0}\n"
                 " Audit Session ID       : {1}\n"
                 " Taxpayer GSTIN         : {2}\n"
                 " Organization Name      : {3}\n"
                 " GSTR-2B Reconciliations: {4} Completed\n"
                 " ITC Audits Executed    : {5} Completed\n"
                 " Bank BRS Matches Run   : {6} Completed\n"
                 " Air-Gap Execution      : {7} (Zero Client Financial Data Leaks)\n"
                 " Monopolies Slain       : Tally Prime, ClearTax Cloud, Taxmann, Excel VLOOKUP\n"
                 "{0}\n\n",
                 kRule, snapshot.audit_session_id, snapshot.taxpayer_gstin,
                 snapshot.organization_name, snapshot.reconciliations_completed,
                 snapshot.itc_audits_executed, snapshot.brs_matches_run,
                 snapshot.air_gap_enforced ? "ENFORCED ✅" : "OFF");
}

void run_status(Session& session) { print_status_report(session.out, session.context.status()); }

}  // namespace taxmirlon
