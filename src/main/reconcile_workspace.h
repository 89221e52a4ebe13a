// `reconcile --workspace DIR`: the client's year in one place. The files given are imported
// into the workspace (workspace/store.h), then every register entry held is reconciled
// against every statement document held, whatever their periods, and the report is for one
// return period: what was matched and can be claimed in it, what was claimed before, what it
// reported that was booked in another month, what is still pending with its section 16(4)
// last date, and what has lapsed.
//
// Bad input stops the run before the workspace is touched, as in `reconcile` over files. A
// statement of another taxpayer than the workspace's is refused, naming both GSTINs. What the
// import did goes to `session.err`, one line per file ("... imported", "... is held already:
// nothing changed"), so that the report itself is the same for the same data held.
#ifndef TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_
#define TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_

#include <optional>
#include <string>

#include "main/cli.h"
#include "main/commands.h"
#include "pos_invoicing_engine/tax_heads.h"

namespace taxmirlon {

int reconcile_workspace(Session& session, const Reconcile& command);

// The ITC claimable in `period` from what the workspace in `dir` holds, by head, after its
// decisions (a credit note's counting negative): for GSTR-3B. Imports nothing. Nothing, with
// the reason written to `session.err`, when the workspace cannot be used or holds no
// statement of the period.
std::optional<pos_invoicing_engine::TaxHeads> workspace_claimable_itc(
    Session& session, const std::string& dir, const std::string& period,
    const MatchingOptions& matching);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_
