// The `brs-match` subcommand and step 4 of the demonstration: bank reconciliation of a
// small built-in statement and cash book through the engine context, which counts the run.
//
// Each routine builds (or is handed) its data set, runs `reconcile_brs` once and prints from
// the result; the data and the result are released before it returns. The `brs-match`
// report prints no verdict; the demonstration step checks that the discrepancy is exactly
// 0.0 and ends the process through the fatal path when it is not.
#ifndef TAXMIRLON_MAIN_BRS_MATCH_COMMAND_H_
#define TAXMIRLON_MAIN_BRS_MATCH_COMMAND_H_

#include <vector>

#include "main/commands.h"
#include "pos_invoicing_engine/books/bank_reconciliation.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon {

// The inputs of one reconciliation.
struct BrsDataSet {
  pos_invoicing_engine::Money cashbook_balance = 0.0;
  std::vector<pos_invoicing_engine::books::BankStatementLine> bank_statement;
  std::vector<pos_invoicing_engine::books::CashBookEntry> cash_book;
};

// The `brs-match` data: a matched NEFT deposit and a vendor cheque the cash book lacks.
BrsDataSet brs_match_data();

// The demonstration's data: one deposit matched by its reference, nothing to adjust.
BrsDataSet demo_brs_data();

// Prints the heading, reconciles `brs_match_data()`, prints the three balances.
void run_brs_match(Session& session);

// Demonstration step 4 over `data`: heading, result line, the exact-zero discrepancy check
// (an equality failure showing the discrepancy found), pass line.
void demo_brs_step(Session& session, const BrsDataSet& data);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_BRS_MATCH_COMMAND_H_
