// The demonstration run: five numbered steps, each exercising one part of the system on a
// small built-in data set, printing its result lines and checking the outcome; then a pass
// banner.
//
// A failed check ends the process through the fatal path: every line already written stays
// written (standard output is flushed first), the step's pass line and everything after it
// are not written, and the process aborts. Each step takes its data set as an argument so
// that a test can hand it one that fails.
#ifndef TAXMIRLON_MAIN_DEMO_H_
#define TAXMIRLON_MAIN_DEMO_H_

#include <span>
#include <string_view>

#include "main/commands.h"
#include "pos_invoicing_engine/books/financial_statements.h"

namespace taxmirlon {

// The return period the demonstration packages.
inline constexpr std::string_view kDemoPeriod = "102026";

// Step 1: the status snapshot, taken before any engine runs. No check.
void demo_status_step(Session& session);

// Step 5: the trial balance and balance sheet of `accounts` (both must hold), then the
// GSTR-1 package of the context's taxpayer for the demonstration period.
void demo_books_and_returns_step(
    Session& session, std::span<const pos_invoicing_engine::books::LedgerAccount> accounts);

// The whole run with the built-in data sets.
void run_demo(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_DEMO_H_
