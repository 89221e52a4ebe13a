// Trial balance in detail: the totals of each head, and, when the books do not balance,
// the accounts an accountant should check first. Also the heads of the primary groups that
// Indian accounting packages export, so that a ledger exported by group can be audited.
//
// Everything here is a pure function over the account list or a text: nothing is printed,
// counted or rejected. `audit_financial_statements` (financial_statements.h) stays the one
// that gives the verdicts; `detail_financial_statements` explains them.
#ifndef POS_INVOICING_ENGINE_BOOKS_TRIAL_BALANCE_DETAIL_H_
#define POS_INVOICING_ENGINE_BOOKS_TRIAL_BALANCE_DETAIL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/books/financial_statements.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::books {

// Every head, in the order of its value: Asset, Liability, Equity, Income, Expense.
inline constexpr std::array<AccountKind, 5> kAccountKinds = {
    AccountKind::Asset, AccountKind::Liability, AccountKind::Equity, AccountKind::Income,
    AccountKind::Expense};

// The head's name as written in reports: "Asset", "Liability", "Equity", "Income",
// "Expense".
std::string_view account_kind_name(AccountKind kind);

// The head of an account group (`find_account_group`, account_groups.h), or nullopt for a
// group that is not known or whose balances are to be cleared ("Suspense A/c", "Branch /
// Divisions"): those can fall under either side, so the caller decides.
std::optional<AccountKind> account_kind_of_group(std::string_view group);

// The totals of one head, each summed in list order as a MoneyTotal.
struct HeadTotals {
  AccountKind kind = AccountKind::Asset;
  std::uint64_t account_count = 0;
  Money debits = 0.0;   // sum of the debit amounts of the head's accounts
  Money credits = 0.0;  // sum of the credit amounts
  // The head's balance with its own sign: debit minus credit for Asset and Expense, credit
  // minus debit for the others. For Asset, Liability and Equity it is the balance sheet's
  // total for the head, to the last bit; Income less Expense is its net profit.
  Money net = 0.0;

  friend bool operator==(const HeadTotals&, const HeadTotals&) = default;
};

// The side of the trial balance whose total is the larger.
enum class LedgerSide : std::uint8_t {
  Debit,
  Credit,
};

// One account as listed for checking.
struct AccountToCheck {
  std::size_t position = 0;  // index in the account list, from 0
  std::string code;
  std::string name;
  AccountKind kind = AccountKind::Asset;
  Money debit = 0.0;
  Money credit = 0.0;

  friend bool operator==(const AccountToCheck&, const AccountToCheck&) = default;
};

struct TrialBalanceDetail {
  std::array<HeadTotals, 5> heads;  // in the order of kAccountKinds

  // The debit sum less the credit sum, unrounded sums in list order (MoneyTotals), then
  // rounded to the paisa (never negative zero). Positive: the debits are the larger.
  Money difference = 0.0;

  // True when the trial balance or the balance sheet fails its check, exactly when
  // `audit_financial_statements` on the same list gives `!tb.is_balanced ||
  // !bs.is_schedule_iii_compliant`.
  bool out_of_balance = false;

  // Where the difference lies, when `out_of_balance` and the sums are numbers: the larger
  // side, and on it the head that carries the most.
  std::optional<LedgerSide> heavier_side;
  std::optional<AccountKind> difference_head;

  // The accounts of `difference_head` with the largest amounts on `heavier_side`, largest
  // first (equal amounts in list order), at most `top_n` of them; only amounts above 0.00
  // count. Empty when there is no difference head.
  std::vector<AccountToCheck> accounts_to_check;

  friend bool operator==(const TrialBalanceDetail&, const TrialBalanceDetail&) = default;
};

// The totals per head and, for books out of balance, where to look.
//
// The trial balance's difference and the balance sheet's gap (assets less equity,
// liabilities and profit) are one number reached along two roads, so one rule serves both:
// the difference lies on the side whose sum is the larger (debits when debit sum > credit
// sum; credits when it is smaller; when the sums agree and only the balance sheet fails,
// the side the sheet's gap points to: assets above the rest is the debit side). An
// error that makes one side heavy (an amount posted twice, a posting on the wrong side, a
// transposed figure) shows, in rupees, most often in the head that carries the most on
// that side, and there in its largest accounts; so `difference_head` is the head with the
// largest sum on the heavier side (the earlier in kAccountKinds on a tie), and
// `accounts_to_check` its accounts with the largest amounts on that side.
//
// When a sum is NaN (a NaN amount, or infinities on both sides) the books are out of
// balance but no side is heavier: `heavier_side` and `difference_head` stay nullopt and no
// account is listed.
TrialBalanceDetail detail_financial_statements(std::span<const LedgerAccount> accounts,
                                               std::size_t top_n);

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_TRIAL_BALANCE_DETAIL_H_
