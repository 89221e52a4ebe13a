#include "pos_invoicing_engine/books/financial_statements.h"

#include <cmath>

namespace pos_invoicing_engine::books {

FinancialStatements audit_financial_statements(std::span<const LedgerAccount> accounts) {
  // Every total is kept to the paisa of each account's amount, so that it is the sum of the
  // accounts as printed however many there are.
  MoneyTotal debit_total;
  MoneyTotal credit_total;
  MoneyTotal asset_total;
  MoneyTotal liability_total;
  MoneyTotal equity_total;
  MoneyTotal income_total;
  MoneyTotal expense_total;
  for (const LedgerAccount& account : accounts) {
    debit_total.add(account.debit);
    credit_total.add(account.credit);
    // Credit-balance heads subtract the debit-side net, so they hold credits as positive
    // amounts.
    const Money net = account.debit - account.credit;
    switch (account.kind) {
      case AccountKind::Asset:
        asset_total.add(net);
        break;
      case AccountKind::Liability:
        liability_total.add(-net);
        break;
      case AccountKind::Equity:
        equity_total.add(-net);
        break;
      case AccountKind::Income:
        income_total.add(-net);
        break;
      case AccountKind::Expense:
        expense_total.add(net);
        break;
    }
  }

  const Money debits = debit_total.value();
  const Money credits = credit_total.value();
  const Money assets = asset_total.value();
  const Money liabilities = liability_total.value();
  const Money equity = equity_total.value();
  const Money income = income_total.value();
  const Money expenses = expense_total.value();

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
