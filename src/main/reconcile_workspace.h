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

#include "main/cli.h"
#include "main/commands.h"

namespace taxmirlon {

int reconcile_workspace(Session& session, const Reconcile& command);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_
