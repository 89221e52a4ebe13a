// Trial balance and Schedule III balance sheet: from the closing balances of the ledger
// accounts, the sum of debits against the sum of credits, and the balance sheet by heads
// (assets, liabilities, equity and the profit of the period), each with its verdict.
//
// `audit_financial_statements` is a pure function: it reads the account list, returns a new
// record, prints nothing, counts nothing and rejects nothing.
#ifndef POS_INVOICING_ENGINE_BOOKS_FINANCIAL_STATEMENTS_H_
#define POS_INVOICING_ENGINE_BOOKS_FINANCIAL_STATEMENTS_H_

#include <cstdint>
#include <span>
#include <string>

#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::books {

// The head an account falls under, and so the sign of its balance.
enum class AccountKind : std::uint8_t {
  Asset = 0,      // debit minus credit, to assets
  Liability = 1,  // credit minus debit, to liabilities
  Equity = 2,     // credit minus debit, to equity (share capital and reserves)
  Income = 3,     // credit minus debit, adds to the profit
  Expense = 4,    // debit minus credit, reduces the profit
};

// One ledger account with its closing balance. An account may carry both a debit and a
// credit: both count in the trial balance, and their net goes to the account's head.
struct LedgerAccount {
  std::string code;  // e.g. "CA1"; carried, never read by the audit
  std::string name;  // e.g. "HDFC Current Account"; carried, never read by the audit
  Money debit = 0.0;
  Money credit = 0.0;
  AccountKind kind = AccountKind::Asset;
};

struct TrialBalance {
  Money total_debits = 0.0;   // sum of debits, rounded to the paisa
  Money total_credits = 0.0;  // sum of credits, rounded to the paisa
  Money difference = 0.0;     // |debit sum - credit sum| of the unrounded sums, then rounded
  std::uint64_t account_count = 0;
  bool is_balanced = true;  // the unrounded sums agree (differ by strictly less than 0.01)
};

// The four amounts are the sums as they stand, not rounded.
struct BalanceSheet {
  Money total_assets = 0.0;
  Money total_liabilities = 0.0;
  Money total_equity = 0.0;
  Money net_profit = 0.0;  // income less expenses
  // total_assets agrees with (total_equity + total_liabilities) + net_profit.
  bool is_schedule_iii_compliant = true;
};

// The result; callers name its parts `tb` and `bs`:
//   const auto [tb, bs] = audit_financial_statements(accounts);
struct FinancialStatements {
  TrialBalance tb;
  BalanceSheet bs;
};

// One pass over `accounts` in list order; every sum is taken in that order, as a
// MoneyTotal (it does not drift from the sum of the amounts as printed). `code`, `name`
// and the position of an account matter to nothing but that order. An empty list gives
// zero sums, a count of 0 and both verdicts true.
//
// The two verdicts agree for every list, since assets less (equity + liabilities + profit)
// is the debit sum less the credit sum, except where floating-point rounding near the 0.01
// tolerance separates them.
FinancialStatements audit_financial_statements(std::span<const LedgerAccount> accounts);

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_FINANCIAL_STATEMENTS_H_
