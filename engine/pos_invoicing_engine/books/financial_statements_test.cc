#include "pos_invoicing_engine/books/financial_statements.h"

#include <gtest/gtest.h>

#include <vector>

namespace pos_invoicing_engine::books {
namespace {

static_assert(sizeof(AccountKind) == 1);

LedgerAccount account(AccountKind kind, Money debit, Money credit) {
  return {"X1", "Ledger", debit, credit, kind};
}

constexpr auto kAsset = AccountKind::Asset;
constexpr auto kLiability = AccountKind::Liability;
constexpr auto kEquity = AccountKind::Equity;
constexpr auto kIncome = AccountKind::Income;
constexpr auto kExpense = AccountKind::Expense;

struct Case {
  const char* name;
  std::vector<LedgerAccount> accounts;
  TrialBalance tb;
  BalanceSheet bs;
};

TEST(AuditFinancialStatements, TrialBalanceAndBalanceSheet) {
  const Case cases[] = {
      {"audit command's ledger",
       {{"CA1", "HDFC Current Account", 1500000.00, 0.00, kAsset},
        {"FA1", "Plant & Hardware Servers", 2500000.00, 0.00, kAsset},
        {"EQ1", "Shareholders Capital", 0.00, 4000000.00, kEquity}},
       {4000000.00, 4000000.00, 0.00, 3, true},
       {4000000.00, 0.00, 4000000.00, 0.00, true}},
      {"demonstration ledger",
       {{"A1", "Bank", 1000000.00, 0.00, kAsset}, {"L1", "Equity", 0.00, 1000000.00, kEquity}},
       {1000000.00, 1000000.00, 0.00, 2, true},
       {1000000.00, 0.00, 1000000.00, 0.00, true}},
      {"empty ledger", {}, {0.00, 0.00, 0.00, 0, true}, {0.00, 0.00, 0.00, 0.00, true}},
      // The floating-point difference of 100.00 and 99.99 is slightly above 0.01.
      {"one paisa apart is out of balance",
       {account(kAsset, 100.00, 0.00), account(kEquity, 0.00, 99.99)},
       {100.00, 99.99, 0.01, 2, false},
       {100.00, 0.00, 99.99, 0.00, false}},
      {"less than half a paisa apart balances",
       {account(kAsset, 1000.004, 0.00), account(kEquity, 0.00, 1000.00)},
       {1000.00, 1000.00, 0.00, 2, true},
       {1000.004, 0.00, 1000.00, 0.00, true}},
      {"ten rupees apart",
       {account(kAsset, 100.00, 0.00), account(kEquity, 0.00, 90.00)},
       {100.00, 90.00, 10.00, 2, false},
       {100.00, 0.00, 90.00, 0.00, false}},
      // The profit balances the sheet without being part of liabilities or equity.
      {"income is profit",
       {account(kAsset, 1000.00, 0.00), account(kIncome, 0.00, 1000.00)},
       {1000.00, 1000.00, 0.00, 2, true},
       {1000.00, 0.00, 0.00, 1000.00, true}},
      {"expenses reduce the profit",
       {account(kAsset, 600.00, 0.00), account(kExpense, 400.00, 0.00),
        account(kEquity, 0.00, 1000.00)},
       {1000.00, 1000.00, 0.00, 3, true},
       {600.00, 0.00, 1000.00, -400.00, true}},
      {"both sides on one account count in both totals and net to the head",
       {account(kLiability, 300.00, 100.00)},
       {300.00, 100.00, 200.00, 1, false},
       {0.00, -200.00, 0.00, 0.00, false}},
      {"totals round half away from zero",
       {account(kAsset, 10.125, 0.00), account(kEquity, 0.00, 10.125),
        account(kAsset, -20.25, 0.00), account(kEquity, 0.00, -20.25)},
       {-10.13, -10.13, 0.00, 4, true},
       {-10.125, 0.00, -10.125, 0.00, true}},
      // 1e16 + 1 rounds back to 1e16, so the list order gives 0.00; a reordered or
      // compensated sum would give 1.00.
      {"sums run in list order",
       {account(kAsset, 1e16, 0.00), account(kAsset, 1.00, 0.00), account(kAsset, -1e16, 0.00)},
       {0.00, 0.00, 0.00, 3, true},
       {0.00, 0.00, 0.00, 0.00, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [tb, bs] = audit_financial_statements(c.accounts);
    EXPECT_EQ(tb.total_debits, c.tb.total_debits);
    EXPECT_EQ(tb.total_credits, c.tb.total_credits);
    EXPECT_EQ(tb.difference, c.tb.difference);
    EXPECT_EQ(tb.account_count, c.tb.account_count);
    EXPECT_EQ(tb.is_balanced, c.tb.is_balanced);
    EXPECT_EQ(bs.total_assets, c.bs.total_assets);
    EXPECT_EQ(bs.total_liabilities, c.bs.total_liabilities);
    EXPECT_EQ(bs.total_equity, c.bs.total_equity);
    EXPECT_EQ(bs.net_profit, c.bs.net_profit);
    EXPECT_EQ(bs.is_schedule_iii_compliant, c.bs.is_schedule_iii_compliant);
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::books
