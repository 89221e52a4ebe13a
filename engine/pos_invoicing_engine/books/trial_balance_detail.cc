#include "pos_invoicing_engine/books/trial_balance_detail.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "pos_invoicing_engine/books/account_groups.h"

namespace pos_invoicing_engine::books {
namespace {

std::size_t kind_index(AccountKind kind) { return static_cast<std::size_t>(kind); }

Money amount_on(const LedgerAccount& account, LedgerSide side) {
  switch (side) {
    case LedgerSide::Debit:
      return account.debit;
    case LedgerSide::Credit:
      return account.credit;
  }
  return 0.0;
}

Money head_sum_on(const HeadTotals& head, LedgerSide side) {
  switch (side) {
    case LedgerSide::Debit:
      return head.debits;
    case LedgerSide::Credit:
      return head.credits;
  }
  return 0.0;
}

}  // namespace

std::string_view account_kind_name(AccountKind kind) {
  switch (kind) {
    case AccountKind::Asset:
      return "Asset";
    case AccountKind::Liability:
      return "Liability";
    case AccountKind::Equity:
      return "Equity";
    case AccountKind::Income:
      return "Income";
    case AccountKind::Expense:
      return "Expense";
  }
  return {};
}

std::optional<AccountKind> account_kind_of_group(std::string_view group) {
  const auto found = find_account_group(group);
  if (!found) return std::nullopt;
  return found->kind;
}

TrialBalanceDetail detail_financial_statements(std::span<const LedgerAccount> accounts,
                                               std::size_t top_n) {
  TrialBalanceDetail detail;
  for (const AccountKind kind : kAccountKinds) detail.heads[kind_index(kind)].kind = kind;

  // Kept to the paisa of each amount, as the balance sheet keeps its totals.
  struct Sums {
    MoneyTotal debits;
    MoneyTotal credits;
    MoneyTotal net;
  };
  Sums all;
  std::array<Sums, kAccountKinds.size()> by_head;
  for (const LedgerAccount& account : accounts) {
    all.debits.add(account.debit);
    all.credits.add(account.credit);
    Sums& head = by_head[kind_index(account.kind)];
    ++detail.heads[kind_index(account.kind)].account_count;
    head.debits.add(account.debit);
    head.credits.add(account.credit);
    // Taken the way the balance sheet takes it, so that the nets are its totals exactly.
    const Money net = account.debit - account.credit;
    switch (account.kind) {
      case AccountKind::Asset:
      case AccountKind::Expense:
        head.net.add(net);
        break;
      case AccountKind::Liability:
      case AccountKind::Equity:
      case AccountKind::Income:
        head.net.add(-net);
        break;
    }
  }
  for (std::size_t i = 0; i < by_head.size(); ++i) {
    detail.heads[i].debits = by_head[i].debits.value();
    detail.heads[i].credits = by_head[i].credits.value();
    detail.heads[i].net = by_head[i].net.value();
  }
  const Money debits = all.debits.value();
  const Money credits = all.credits.value();
  detail.difference = round_to_paisa(debits - credits) + 0.0;

  const auto [tb, bs] = audit_financial_statements(accounts);
  detail.out_of_balance = !tb.is_balanced || !bs.is_schedule_iii_compliant;
  if (!detail.out_of_balance) return detail;

  // The side the difference points to; the balance sheet's gap decides only when the trial
  // balance itself balances. Assets above the claims on them is a debit excess.
  const Money gap =
      tb.is_balanced ? bs.total_assets - ((bs.total_equity + bs.total_liabilities) + bs.net_profit)
                     : debits - credits;
  if (gap > 0.0) {
    detail.heavier_side = LedgerSide::Debit;
  } else if (gap < 0.0) {
    detail.heavier_side = LedgerSide::Credit;
  } else {
    return detail;  // NaN: no side is heavier
  }
  const LedgerSide side = *detail.heavier_side;

  const HeadTotals* heaviest = &detail.heads[0];
  for (const HeadTotals& head : detail.heads) {
    if (head_sum_on(head, side) > head_sum_on(*heaviest, side)) heaviest = &head;
  }
  detail.difference_head = heaviest->kind;

  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    if (accounts[i].kind == heaviest->kind && is_present(amount_on(accounts[i], side))) {
      candidates.push_back(i);
    }
  }
  const std::size_t listed = std::min(top_n, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(listed),
                    candidates.end(), [&](std::size_t a, std::size_t b) {
                      const Money x = amount_on(accounts[a], side);
                      const Money y = amount_on(accounts[b], side);
                      return x > y || (x == y && a < b);
                    });
  for (std::size_t k = 0; k < listed; ++k) {
    const LedgerAccount& account = accounts[candidates[k]];
    detail.accounts_to_check.push_back(
        {candidates[k], account.code, account.name, account.kind, account.debit, account.credit});
  }
  return detail;
}

}  // namespace pos_invoicing_engine::books
