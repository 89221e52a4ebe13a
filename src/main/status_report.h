// The status report: the taxpayer, the audit session and the run counts of the engine
// context, between two rules.
#ifndef TAXMIRLON_MAIN_STATUS_REPORT_H_
#define TAXMIRLON_MAIN_STATUS_REPORT_H_

#include <ostream>

#include "lib/engine_context.h"
#include "main/commands.h"

namespace taxmirlon {

// A frame rule: 80 equals signs.
inline constexpr std::string_view kRule =
    "================================================================================";

void print_status_report(std::ostream& out, const StatusSnapshot& snapshot);

// Takes a snapshot of the session's context and prints it.
void run_status(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_STATUS_REPORT_H_
