#include "pos_invoicing_engine/books/financial_statements.h"

#include <cmath>

namespace pos_invoicing_engine::books {

FinancialStatements audit_financial_statements(std::span<const LedgerAccount> accounts) {
  Money debits = 0.0;
  Money credits = 0.0;
  Money assets = 0.0;
  Money liabilities = 0.0;
  Money equity = 0.0;
  Money income = 0.0;
  Money expenses = 0.0;
  for (const LedgerAccount& account : accounts) {
    debits += account.debit;
    credits += account.credit;
    // Credit-balance heads subtract the debit-side net, so they hold credits as positive
    // amounts.
    const Money net = account.debit - account.credit;
    switch (account.kind) {
      case AccountKind::Asset:
        assets += net;
        break;
      case AccountKind::Liability:
        liabilities -= net;
        break;
      case AccountKind::Equity:
        equity -= net;
        break;
      case AccountKind::Income:
        income -= net;
        break;
      case AccountKind::Expense:
        expenses += net;
        break;
    }
  }

  FinancialStatements result;
  result.tb.total_debits = round_to_paisa(debits);
  result.tb.total_credits = round_to_paisa(credits);
  result.tb.difference = round_to_paisa(std::fabs(debits - credits));
  result.tb.account_count = accounts.size();
  result.tb.is_balanced = amounts_agree(debits, credits);

  result.bs.total_assets = assets;
  result.bs.total_liabilities = liabilities;
  result.bs.total_equity = equity;
  result.bs.net_profit = income - expenses;
  result.bs.is_schedule_iii_compliant =
      amounts_agree(assets, (equity + liabilities) + result.bs.net_profit);
  return result;
}

}  // namespace pos_invoicing_engine::books
