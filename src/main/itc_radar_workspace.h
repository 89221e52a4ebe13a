// `itc-radar --workspace DIR`: the supplier audit from what a client's workspace holds rather
// than from the built-in profile. Each supplier's `SupplierProfile` is filled from the
// statements and the books held (supplier_facts.h) and scored by the engine context's audit,
// unchanged.
//
// With --supplier-gstin the report is that supplier's: the lines of the built-in audit, then
// the facts each figure came from; without it, one line per supplier, highest risk first,
// with its ITC. Both end with the Rule 37A test (rule_37a.h) of the ITC claimed on the
// suppliers' documents, on the --as-of date: what is to be reversed by 30 November, and what
// cannot be told because no statement held says whether the supplier filed its GSTR-3B.
//
// The workspace is read, never written. A workspace that cannot be opened or holds no
// statement ends the run with status 1 and the reason on `session.err`.
#ifndef TAXMIRLON_MAIN_ITC_RADAR_WORKSPACE_H_
#define TAXMIRLON_MAIN_ITC_RADAR_WORKSPACE_H_

#include <string>
#include <vector>

#include "main/cli.h"
#include "main/commands.h"
#include "main/reconcile_workspace.h"
#include "pos_invoicing_engine/returns/rule_37a.h"

namespace taxmirlon {

int run_itc_radar_workspace(Session& session, const ItcRadar& command);

// A claimed document with its Rule 37A test.
struct Rule37aLine {
  const ClaimedDocument* document = nullptr;
  pos_invoicing_engine::returns::Rule37aTest test;
};

// The Rule 37A test of each document `holdings` counts as claimed whose supplier is
// `supplier_key` (normalised, key_normalization.h; empty for every supplier), on `as_of`,
// in the order claimed.
std::vector<Rule37aLine> rule_37a_lines(const WorkspaceHoldings& holdings,
                                        const std::string& supplier_key, const std::string& as_of);

// The Rule 37A reversals that fall to the GSTR-3B of `period` (rule_37a_due_in_return): each
// claimed document to reverse, or whose supplier's GSTR-3B is not known, in the order claimed.
std::vector<Rule37aLine> rule_37a_due(const WorkspaceHoldings& holdings, const std::string& period);

// The ITC to reverse under Rule 37A by head, from `lines`: the documents whose outcome is
// Reverse.
pos_invoicing_engine::TaxHeads rule_37a_reversal(const std::vector<Rule37aLine>& lines);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_ITC_RADAR_WORKSPACE_H_
