// Fuzz target of the trial balance and Schedule III balance sheet
// (`audit_financial_statements`).
//
// Checks, for any account list: `account_count` is the list's length; an empty list gives
// zero sums and both verdicts true; every figure is the in-order sum the rules describe,
// rounded to the paisa where they say so; a finite sum stays finite once rounded; and the
// two verdicts agree, unless floating-point error of the sums could put one of the two
// differences on the other side of the 0.01 tolerance.
//
// On the same list, `detail_financial_statements`: each head's count and sums are the
// in-order sums of its accounts and its net is the balance sheet's figure; the signed
// difference is the rounded gap; it is out of balance exactly when a verdict fails; the
// difference head is a head with the largest sum on the heavier side, and the accounts to
// check are exactly the largest of that head on that side, in order. And for a group name
// made of pieces of the known ones, `account_kind_of_group` gives the same head whatever
// the letter case and the blanks around and inside it.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/books/financial_statements.h"
#include "pos_invoicing_engine/books/trial_balance_detail.h"

namespace {

using pos_invoicing_engine::amounts_agree;
using pos_invoicing_engine::is_present;
using pos_invoicing_engine::MoneyTotal;
using pos_invoicing_engine::round_to_paisa;
using pos_invoicing_engine::books::account_kind_of_group;
using pos_invoicing_engine::books::AccountKind;
using pos_invoicing_engine::books::AccountToCheck;
using pos_invoicing_engine::books::FinancialStatements;
using pos_invoicing_engine::books::HeadTotals;
using pos_invoicing_engine::books::kAccountKinds;
using pos_invoicing_engine::books::LedgerAccount;
using pos_invoicing_engine::books::LedgerSide;
using pos_invoicing_engine::books::TrialBalanceDetail;
using taxmirlon::fuzzing::FuzzInput;
using taxmirlon::fuzzing::same_amount;

// The sums as the rules define them, taken in list order, each as a MoneyTotal.
struct Sums {
  double debits = 0.0, credits = 0.0, assets = 0.0, liabilities = 0.0, equity = 0.0, income = 0.0,
         expenses = 0.0;
  double magnitude = 0.0;  // sum of |debit| + |credit|: bounds the rounding error
};

Sums sum_by_rule(const std::vector<LedgerAccount>& accounts) {
  Sums s;
  MoneyTotal debits, credits, assets, liabilities, equity, income, expenses;
  for (const LedgerAccount& a : accounts) {
    debits.add(a.debit);
    credits.add(a.credit);
    s.magnitude += std::fabs(a.debit) + std::fabs(a.credit);
    switch (a.kind) {
      case AccountKind::Asset:
        assets.add(a.debit - a.credit);
        break;
      case AccountKind::Liability:
        liabilities.add(a.credit - a.debit);
        break;
      case AccountKind::Equity:
        equity.add(a.credit - a.debit);
        break;
      case AccountKind::Income:
        income.add(a.credit - a.debit);
        break;
      case AccountKind::Expense:
        expenses.add(a.debit - a.credit);
        break;
    }
  }
  s.debits = debits.value();
  s.credits = credits.value();
  s.assets = assets.value();
  s.liabilities = liabilities.value();
  s.equity = equity.value();
  s.income = income.value();
  s.expenses = expenses.value();
  return s;
}

using namespace std::string_view_literals;

// `gap` is the gap that decides the side: the balance sheet's when the trial balance
// balances, the trial balance's otherwise.
void check_detail(const std::vector<LedgerAccount>& accounts, std::size_t top_n,
                  bool out_of_balance, double gap, const TrialBalanceDetail& d) {
  KT_INVARIANT(d.out_of_balance == out_of_balance);
  std::uint64_t count = 0;
  MoneyTotal debit_total, credit_total;
  for (const LedgerAccount& a : accounts) {
    debit_total.add(a.debit);
    credit_total.add(a.credit);
  }
  const double debits = debit_total.value(), credits = credit_total.value();
  KT_INVARIANT(same_amount(d.difference, round_to_paisa(debits - credits) + 0.0));
  for (std::size_t k = 0; k < kAccountKinds.size(); ++k) {
    const HeadTotals& head = d.heads[k];
    KT_INVARIANT(head.kind == kAccountKinds[k]);
    HeadTotals sums{head.kind, 0, 0.0, 0.0, 0.0};
    MoneyTotal head_debits, head_credits, head_net;
    for (const LedgerAccount& a : accounts) {
      if (a.kind != head.kind) continue;
      ++sums.account_count;
      head_debits.add(a.debit);
      head_credits.add(a.credit);
      const bool debit_head = a.kind == AccountKind::Asset || a.kind == AccountKind::Expense;
      head_net.add(debit_head ? a.debit - a.credit : -(a.debit - a.credit));
    }
    sums.debits = head_debits.value();
    sums.credits = head_credits.value();
    sums.net = head_net.value();
    KT_INVARIANT(head.account_count == sums.account_count);
    KT_INVARIANT(same_amount(head.debits, sums.debits) && same_amount(head.credits, sums.credits) &&
                 same_amount(head.net, sums.net));
    count += head.account_count;
  }
  KT_INVARIANT(count == accounts.size());

  if (!d.heavier_side) {
    KT_INVARIANT(!d.difference_head && d.accounts_to_check.empty());
    // Out of balance without a side only when the deciding gap is not a number; the balance
    // sheet's can be NaN (an infinite net on each side) while the column totals are not.
    if (out_of_balance) KT_INVARIANT(std::isnan(gap));
    return;
  }
  KT_INVARIANT(out_of_balance && d.difference_head.has_value());
  const LedgerSide side = *d.heavier_side;
  if (!std::isnan(debits - credits) && std::fabs(debits - credits) >= 0.01) {
    KT_INVARIANT((side == LedgerSide::Debit) == (debits > credits));
  }
  const auto on_side = [&](double debit, double credit) {
    return side == LedgerSide::Debit ? debit : credit;
  };
  const HeadTotals& chosen = d.heads[static_cast<std::size_t>(*d.difference_head)];
  for (const HeadTotals& head : d.heads) {
    const double sum = on_side(head.debits, head.credits);
    const double best = on_side(chosen.debits, chosen.credits);
    KT_INVARIANT(!(sum > best));
    if (sum == best) KT_INVARIANT(head.kind >= chosen.kind);
  }
  // The listed accounts: the head's, present on the side, largest first, then in list
  // order, and no account left out that should rank before the last one listed.
  std::vector<std::size_t> ranked;
  for (std::size_t i = 0; i < accounts.size(); ++i) {
    if (accounts[i].kind == chosen.kind &&
        is_present(on_side(accounts[i].debit, accounts[i].credit))) {
      ranked.push_back(i);
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(), [&](std::size_t a, std::size_t b) {
    return on_side(accounts[a].debit, accounts[a].credit) >
           on_side(accounts[b].debit, accounts[b].credit);
  });
  ranked.resize(std::min(ranked.size(), top_n));
  KT_INVARIANT(d.accounts_to_check.size() == ranked.size());
  for (std::size_t k = 0; k < ranked.size(); ++k) {
    const AccountToCheck& listed = d.accounts_to_check[k];
    const LedgerAccount& source = accounts[ranked[k]];
    KT_INVARIANT(listed.position == ranked[k]);
    KT_INVARIANT(listed.code == source.code && listed.name == source.name &&
                 listed.kind == source.kind && same_amount(listed.debit, source.debit) &&
                 same_amount(listed.credit, source.credit));
  }
}

// Pieces of group names: whole names, parts of them, blanks of every kind that counts and
// some that do not, and letters in both cases.
constexpr std::array kGroupPieces = {"Capital Account"sv,
                                     "Sundry Debtors"sv,
                                     "Loans (Liability)"sv,
                                     "Duties & Taxes"sv,
                                     "Cash-in-Hand"sv,
                                     "Misc. Expenses (ASSET)"sv,
                                     "Sundry"sv,
                                     "Debtors"sv,
                                     "Expenses"sv,
                                     "Assets"sv,
                                     "Equity"sv,
                                     "Income"sv,
                                     " "sv,
                                     "\t"sv,
                                     "\xC2\xA0"sv,
                                     "\xC2"sv,
                                     "\xE2\x80\x83"sv,
                                     "  "sv,
                                     "s"sv,
                                     "S"sv};

std::string ascii_upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
  return text;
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

  const std::size_t top_n = input.below(8);
  check_detail(accounts, top_n, !tb.is_balanced || !bs.is_schedule_iii_compliant,
               tb.is_balanced ? bs_gap : tb_gap,
               pos_invoicing_engine::books::detail_financial_statements(accounts, top_n));

  std::string group = input.text_with(kGroupPieces);
  const auto kind = account_kind_of_group(group);
  KT_INVARIANT(account_kind_of_group(ascii_upper(group)) == kind);
  KT_INVARIANT(account_kind_of_group(" \xC2\xA0" + group + "\r\n") == kind);
  if (const std::size_t blank = group.find(' '); blank != std::string::npos) {
    std::string wider = group;
    wider.insert(blank, "\t ");
    KT_INVARIANT(account_kind_of_group(wider) == kind);
  }
  return 0;
}
