// The `audit` subcommand: the trial balance and Schedule III balance sheet of a small
// built-in ledger, and the ledger of demonstration step 5.
//
// The audit is a pure function of the account list; nothing in the engine context is read
// or counted. The report's "Balance Sheet Liab" figure is liabilities plus equity and leaves
// the profit of the period out, so a sheet that balances through its profit still shows the
// two figures apart.
#ifndef TAXMIRLON_MAIN_AUDIT_COMMAND_H_
#define TAXMIRLON_MAIN_AUDIT_COMMAND_H_

#include <ostream>
#include <vector>

#include "main/commands.h"
#include "pos_invoicing_engine/books/financial_statements.h"

namespace taxmirlon {

// The `audit` ledger: two assets and the share capital that funds them.
std::vector<pos_invoicing_engine::books::LedgerAccount> audit_ledger_accounts();

// The demonstration's ledger: a bank balance and the equity behind it.
std::vector<pos_invoicing_engine::books::LedgerAccount> demo_ledger_accounts();

// The six report lines after the heading.
void print_audit_report(std::ostream& out,
                        const pos_invoicing_engine::books::FinancialStatements& statements);

// Prints the heading, audits `audit_ledger_accounts()` and prints the report.
void run_audit(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_AUDIT_COMMAND_H_
