// Fuzz target of the trial balance and Schedule III balance sheet
// (`audit_financial_statements`).
//
// Checks, for any account list: `account_count` is the list's length; an empty list gives
// zero sums and both verdicts true; every figure is the in-order sum the rules describe,
// rounded to the paisa where they say so; a finite sum stays finite once rounded; and the
// two verdicts agree, unless floating-point error of the sums could put one of the two
// differences on the other side of the 0.01 tolerance.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/books/financial_statements.h"

namespace {

using pos_invoicing_engine::amounts_agree;
using pos_invoicing_engine::round_to_paisa;
using pos_invoicing_engine::books::AccountKind;
using pos_invoicing_engine::books::FinancialStatements;
using pos_invoicing_engine::books::LedgerAccount;
using taxmirlon::fuzzing::FuzzInput;
using taxmirlon::fuzzing::same_amount;

// The sums as the rules define them, taken in list order.
struct Sums {
  double debits = 0.0, credits = 0.0, assets = 0.0, liabilities = 0.0, equity = 0.0, income = 0.0,
         expenses = 0.0;
  double magnitude = 0.0;  // sum of |debit| + |credit|: bounds the rounding error
};

Sums sum_by_rule(const std::vector<LedgerAccount>& accounts) {
  Sums s;
  for (const LedgerAccount& a : accounts) {
    s.debits += a.debit;
    s.credits += a.credit;
    s.magnitude += std::fabs(a.debit) + std::fabs(a.credit);
    switch (a.kind) {
      case AccountKind::Asset:
        s.assets += a.debit - a.credit;
        break;
      case AccountKind::Liability:
        s.liabilities += a.credit - a.debit;
        break;
      case AccountKind::Equity:
        s.equity += a.credit - a.debit;
        break;
      case AccountKind::Income:
        s.income += a.credit - a.debit;
        break;
      case AccountKind::Expense:
        s.expenses += a.debit - a.credit;
        break;
    }
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const bool bounded = input.flag();
  std::vector<LedgerAccount> accounts(input.below(33));
  for (LedgerAccount& account : accounts) {
    account.code = input.text(3);
    account.name = input.text(3);
    account.debit = bounded ? input.finite_amount() : input.amount();
    if (input.flag()) input.aim_at(account.debit);
    account.credit = bounded ? input.finite_amount() : input.amount();
    account.kind = static_cast<AccountKind>(input.byte() % 5);
  }

  const auto [tb, bs] = pos_invoicing_engine::books::audit_financial_statements(accounts);

  KT_INVARIANT(tb.account_count == accounts.size());
  if (accounts.empty()) {
    KT_INVARIANT(tb.is_balanced && bs.is_schedule_iii_compliant);
    KT_INVARIANT(tb.total_debits == 0.0 && tb.total_credits == 0.0 && tb.difference == 0.0);
    KT_INVARIANT(bs.total_assets == 0.0 && bs.total_liabilities == 0.0 && bs.total_equity == 0.0 &&
                 bs.net_profit == 0.0);
  }

  // Subtracting debit - credit, as the engine does, and adding credit - debit give the same
  // number: IEEE subtraction is exactly antisymmetric.
  const Sums s = sum_by_rule(accounts);
  const double profit = s.income - s.expenses;
  const double tb_gap = std::fabs(s.debits - s.credits);
  const double bs_gap = std::fabs(s.assets - ((s.equity + s.liabilities) + profit));
  KT_INVARIANT(same_amount(tb.total_debits, round_to_paisa(s.debits)));
  KT_INVARIANT(same_amount(tb.total_credits, round_to_paisa(s.credits)));
  KT_INVARIANT(same_amount(tb.difference, round_to_paisa(tb_gap)));
  KT_INVARIANT(same_amount(bs.total_assets, s.assets));
  KT_INVARIANT(same_amount(bs.total_liabilities, s.liabilities));
  KT_INVARIANT(same_amount(bs.total_equity, s.equity));
  KT_INVARIANT(same_amount(bs.net_profit, profit));
  KT_INVARIANT(tb.is_balanced == amounts_agree(s.debits, s.credits));
  KT_INVARIANT(bs.is_schedule_iii_compliant ==
               amounts_agree(s.assets, (s.equity + s.liabilities) + profit));

  // Two decimals of a finite sum are a finite number.
  if (std::isfinite(s.debits)) KT_INVARIANT(std::isfinite(tb.total_debits));
  if (std::isfinite(s.credits)) KT_INVARIANT(std::isfinite(tb.total_credits));
  if (std::isfinite(tb_gap)) KT_INVARIANT(std::isfinite(tb.difference));

  // The two gaps are one number, assets - (equity + liabilities + profit) = debits -
  // credits, computed along two roads; each road's rounding error is at most a few units
  // in the last place of the largest amount per addition.
  if (std::isfinite(s.magnitude) && tb.is_balanced != bs.is_schedule_iii_compliant) {
    const double slack = 4.0 * static_cast<double>(accounts.size() + 8) *
                             std::numeric_limits<double>::epsilon() * s.magnitude +
                         std::numeric_limits<double>::denorm_min();
    if (!(std::fabs(tb_gap - 0.01) <= slack && std::fabs(bs_gap - 0.01) <= slack)) {
      pos_invoicing_engine::fatal(fmt::format(
          "the verdicts disagree far from the tolerance: balanced {} (gap {}), compliant {} "
          "(gap {}), slack {}",
          tb.is_balanced, tb_gap, bs.is_schedule_iii_compliant, bs_gap, slack));
    }
  }
  return 0;
}
