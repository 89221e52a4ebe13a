#include "pos_invoicing_engine/books/bank_reconciliation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <vector>

#include "pos_invoicing_engine/books/substring_finder.h"

namespace pos_invoicing_engine::books {
namespace {

// Amounts filed under reference texts, answering "is there an amount under this key that
// agrees with this one?" by binary search.
//
// Under one key, the amounts that agree with x form one run of the sorted amounts around x:
// floating-point subtraction is monotonic, so if the nearest amount at or above x does not
// agree, no larger one does, and likewise below. Two probes settle the question. NaN
// agrees with nothing and would break the order, so it is never filed.
class AmountsByKey {
 public:
  void add(std::string_view key, Money amount) {
    if (!std::isnan(amount)) items_.push_back({key, amount});
  }

  void seal() { std::sort(items_.begin(), items_.end(), less); }

  // REQUIRES: `seal` has been called after the last `add`.
  bool any_agrees(std::string_view key, Money amount) const {
    if (std::isnan(amount)) return false;
    const Item probe{key, amount};
    const auto it = std::lower_bound(items_.begin(), items_.end(), probe, less);
    if (it != items_.end() && it->key == key && amounts_agree(it->amount, amount)) return true;
    if (it == items_.begin()) return false;
    const Item& below = *std::prev(it);
    return below.key == key && amounts_agree(below.amount, amount);
  }

 private:
  struct Item {
    std::string_view key;
    Money amount;
  };
  static bool less(const Item& a, const Item& b) {
    return std::tie(a.key, a.amount) < std::tie(b.key, b.amount);
  }

  std::vector<Item> items_;
};

// Bank charges are told apart by the word "charges" in any letter case. Only ASCII letters
// are folded: no other character lower-cases to a letter of this keyword, so the result is
// the one a full Unicode lower-casing of the description would give.
bool is_bank_charge(std::string_view description) {
  constexpr std::string_view kKeyword = "charges";
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::search(description.begin(), description.end(), kKeyword.begin(), kKeyword.end(),
                     [&](char text, char key) { return fold(text) == key; }) != description.end();
}

}  // namespace

BrsResult reconcile_brs(Money cashbook_balance, std::span<const BankStatementLine> bank_statement,
                        std::span<const CashBookEntry> cash_book) {
  // The written rule asks, for every line and every entry, whether they share a
  // reference. Turned around: a line answers to its own reference and to every entry
  // reference that occurs in its description (the automaton finds those in one scan), and
  // an entry answers only to its own reference. Amounts filed under those keys then answer
  // each question with a lookup.
  std::vector<std::string_view> entry_references;
  entry_references.reserve(cash_book.size());
  AmountsByKey receipts_by_reference;
  AmountsByKey all_payments;  // one key: charges ignore references
  for (const CashBookEntry& entry : cash_book) {
    entry_references.push_back(entry.reference);
    receipts_by_reference.add(entry.reference, entry.receipt);
    all_payments.add({}, entry.payment);
  }
  receipts_by_reference.seal();
  all_payments.seal();
  SubstringFinder finder(entry_references);

  BrsResult result;
  result.cashbook_balance = cashbook_balance;

  // The totals are kept to the paisa of each amount, so that no number of lines makes them
  // drift from the sum of the amounts as printed.
  MoneyTotal unrecorded_credits;
  MoneyTotal unrecorded_charges;
  MoneyTotal unpresented_payments;
  AmountsByKey withdrawals_by_reference;
  std::vector<std::size_t> found;
  for (const BankStatementLine& line : bank_statement) {
    finder.find_in(line.description, found);
    withdrawals_by_reference.add(line.reference, line.withdrawal);
    for (const std::size_t id : found) {
      withdrawals_by_reference.add(finder.needle(id), line.withdrawal);
    }

    if (is_present(line.deposit)) {
      bool accounted = receipts_by_reference.any_agrees(line.reference, line.deposit);
      for (std::size_t i = 0; i < found.size() && !accounted; ++i) {
        accounted = receipts_by_reference.any_agrees(finder.needle(found[i]), line.deposit);
      }
      if (!accounted) unrecorded_credits.add(line.deposit);
    }
    if (is_present(line.withdrawal) && is_bank_charge(line.description) &&
        !all_payments.any_agrees({}, line.withdrawal)) {
      unrecorded_charges.add(line.withdrawal);
    }
  }
  withdrawals_by_reference.seal();

  for (const CashBookEntry& entry : cash_book) {
    if (is_present(entry.payment) &&
        !withdrawals_by_reference.any_agrees(entry.reference, entry.payment)) {
      unpresented_payments.add(entry.payment);
    }
  }

  result.unrecorded_credits = unrecorded_credits.value();
  result.unrecorded_charges = unrecorded_charges.value();
  result.unpresented_payments = unpresented_payments.value();
  result.uncleared_deposits = 0.0;
  result.reconciled_balance =
      ((result.cashbook_balance + result.unpresented_payments) + result.unrecorded_credits) -
      result.unrecorded_charges;
  const Money closing_balance = bank_statement.empty() ? 0.0 : bank_statement.back().balance;
  result.discrepancy = std::fabs(closing_balance - result.reconciled_balance);
  return result;
}

}  // namespace pos_invoicing_engine::books
