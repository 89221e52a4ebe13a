// Fuzz target of the bank reconciliation statements (`reconcile_brs` and
// `reconcile_brs_itemised` through the engine context).
//
// The engine finds references with an automaton and amounts by binary search; this target
// holds it to the plain rule, a loop over every line and every entry, and checks that the
// totals are those same sums taken in the same order. It also checks what holds for any
// input: the cash-book balance comes back unchanged, `uncleared_deposits` is 0.0, no
// adjustment is negative or NaN, the discrepancy is never negative, and for finite amounts
// up to 1e15 it is never NaN either. Each call counts one run.
//
// The itemised statement is checked on the same books, then on a variant whose references
// are padded with zeros and whose narrations name charges the short way: every present
// amount is either in exactly one pair or in exactly one section; each pair obeys the rule
// it names and its amounts agree; each item is its line's or entry's amount and texts,
// sections are in list order and sum to their totals; the reconciled balance and the
// discrepancy follow their formulas; and nothing left unpaired could still have been
// paired by any of the rules.
#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "lib/engine_context.h"
#include "pos_invoicing_engine/books/bank_reconciliation.h"
#include "pos_invoicing_engine/books/bank_reference.h"
#include "pos_invoicing_engine/books/itemised_reconciliation.h"

namespace {

using pos_invoicing_engine::amounts_agree;
using pos_invoicing_engine::is_present;
using pos_invoicing_engine::MoneyTotal;
using pos_invoicing_engine::round_to_paisa;
using pos_invoicing_engine::books::BankStatementLine;
using pos_invoicing_engine::books::BrsAmbiguity;
using pos_invoicing_engine::books::BrsItem;
using pos_invoicing_engine::books::BrsPair;
using pos_invoicing_engine::books::BrsPairing;
using pos_invoicing_engine::books::BrsResult;
using pos_invoicing_engine::books::BrsSection;
using pos_invoicing_engine::books::BrsSide;
using pos_invoicing_engine::books::BrsStatement;
using pos_invoicing_engine::books::CashBookEntry;
using pos_invoicing_engine::books::channel_reference;
using pos_invoicing_engine::books::is_bank_charge_narration;
using taxmirlon::fuzzing::FuzzInput;
using taxmirlon::fuzzing::same_amount;

using namespace std::string_view_literals;

// Words the descriptions and references are made of: the bank-charge keyword in several
// cases, characters whose lower case is a letter of it or looks like one (long s, the
// Kelvin sign, dotted capital I), references of the built-in data and channels' prefixes.
constexpr std::array kWords = {"CHARGES"sv, "charges"sv, "Charges"sv,   "CHARGE"sv,
                               "harges"sv,  "\u017f"sv,  "\u212a"sv,    "\u0130"sv,
                               "CHQ1"sv,    "chq1"sv,    "REF123456"sv, "NEFT-"sv,
                               "Bank "sv,   "SMS "sv,    "TXN1001"sv,   "CHQ-CLEARING-VENDOR"sv,
                               "UPI/"sv,    "CHQ 00"sv};

// The bank-charge test as written: the full Unicode lower case of the description contains
// "charges". ICU maps ill-formed bytes to U+FFFD, which is no letter of the keyword.
bool is_bank_charge(const std::string& description) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(description);
  std::string lower;
  text.toLower(icu::Locale::getRoot()).toUTF8String(lower);
  return lower.find("charges") != std::string::npos;
}

bool share_reference(const BankStatementLine& line, const CashBookEntry& entry) {
  return line.reference == entry.reference ||
         line.description.find(entry.reference) != std::string::npos;
}

// The reconciliation exactly as the rules read, every line against every entry.
BrsResult reconcile_by_rule(double cashbook_balance, const std::vector<BankStatementLine>& lines,
                            const std::vector<CashBookEntry>& entries) {
  BrsResult result;
  result.cashbook_balance = cashbook_balance;
  MoneyTotal unpresented_payments, unrecorded_credits, unrecorded_charges;
  for (const CashBookEntry& entry : entries) {
    if (!is_present(entry.payment)) continue;
    bool accounted = false;
    for (const BankStatementLine& line : lines) {
      accounted = accounted ||
                  (amounts_agree(line.withdrawal, entry.payment) && share_reference(line, entry));
    }
    if (!accounted) unpresented_payments.add(entry.payment);
  }
  for (const BankStatementLine& line : lines) {
    if (is_present(line.deposit)) {
      bool accounted = false;
      for (const CashBookEntry& entry : entries) {
        accounted = accounted ||
                    (amounts_agree(entry.receipt, line.deposit) && share_reference(line, entry));
      }
      if (!accounted) unrecorded_credits.add(line.deposit);
    }
    if (is_present(line.withdrawal) && is_bank_charge(line.description)) {
      bool accounted = false;
      for (const CashBookEntry& entry : entries) {
        accounted = accounted || amounts_agree(entry.payment, line.withdrawal);
      }
      if (!accounted) unrecorded_charges.add(line.withdrawal);
    }
  }
  result.unpresented_payments = unpresented_payments.value();
  result.unrecorded_credits = unrecorded_credits.value();
  result.unrecorded_charges = unrecorded_charges.value();
  result.reconciled_balance =
      ((result.cashbook_balance + result.unpresented_payments) + result.unrecorded_credits) -
      result.unrecorded_charges;
  const double closing = lines.empty() ? 0.0 : lines.back().balance;
  result.discrepancy = std::fabs(closing - result.reconciled_balance);
  return result;
}

bool same_result(const BrsResult& a, const BrsResult& b) {
  return same_amount(a.cashbook_balance, b.cashbook_balance) &&
         same_amount(a.unpresented_payments, b.unpresented_payments) &&
         same_amount(a.uncleared_deposits, b.uncleared_deposits) &&
         same_amount(a.unrecorded_credits, b.unrecorded_credits) &&
         same_amount(a.unrecorded_charges, b.unrecorded_charges) &&
         same_amount(a.reconciled_balance, b.reconciled_balance) &&
         same_amount(a.discrepancy, b.discrepancy);
}

std::string describe(const BrsResult& r) {
  return fmt::format(
      "cashbook {} unpresented {} uncleared {} credits {} charges {} reconciled {} "
      "discrepancy {}",
      r.cashbook_balance, r.unpresented_payments, r.uncleared_deposits, r.unrecorded_credits,
      r.unrecorded_charges, r.reconciled_balance, r.discrepancy);
}

// A reference as the itemised statement compares it: all digits lose their leading zeros.
std::string itemised_key(const std::string& reference) {
  if (reference.empty() || reference.find_first_not_of("0123456789") != std::string::npos) {
    return reference;
  }
  const std::size_t first = reference.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : reference.substr(first);
}

double line_amount(const BankStatementLine& line, BrsSide side) {
  return side == BrsSide::Withdrawal ? line.withdrawal : line.deposit;
}
double entry_amount(const CashBookEntry& entry, BrsSide side) {
  return side == BrsSide::Withdrawal ? entry.payment : entry.receipt;
}

// Whether a line and an entry could pair under `pairing`, amounts aside.
bool pairing_allows(BrsPairing pairing, BrsSide side, const BankStatementLine& line,
                    const CashBookEntry& entry) {
  switch (pairing) {
    case BrsPairing::Reference:
      return !entry.reference.empty() && !line.reference.empty() &&
             itemised_key(line.reference) == itemised_key(entry.reference);
    case BrsPairing::ChannelReference: {
      const auto a = channel_reference(line.reference);
      const auto b = channel_reference(entry.reference);
      return !a.key.empty() && a.key == b.key && (a.prefixed || b.prefixed);
    }
    case BrsPairing::ReferenceInNarration:
      return !entry.reference.empty() &&
             line.description.find(itemised_key(entry.reference)) != std::string::npos;
    case BrsPairing::BankCharge:
      return side == BrsSide::Withdrawal && !entry.reference.empty() &&
             is_bank_charge_narration(line.description);
    case BrsPairing::AmountOnly:
      return entry.reference.empty();
  }
  return false;
}

void check_itemised(double cashbook_balance, const std::vector<BankStatementLine>& lines,
                    const std::vector<CashBookEntry>& entries, const BrsStatement& r) {
  KT_INVARIANT(same_amount(r.cashbook_balance, cashbook_balance));
  KT_INVARIANT(same_amount(r.closing_balance, lines.empty() ? 0.0 : lines.back().balance));

  // Where each present amount went: 0 nowhere yet, 1 once. Index [side][position].
  std::vector<int> line_uses[2] = {std::vector<int>(lines.size()), std::vector<int>(lines.size())};
  std::vector<int> entry_uses[2] = {std::vector<int>(entries.size()),
                                    std::vector<int>(entries.size())};
  const auto side_index = [](BrsSide side) { return side == BrsSide::Withdrawal ? 0 : 1; };

  for (std::size_t k = 0; k < r.pairs.size(); ++k) {
    const BrsPair& pair = r.pairs[k];
    KT_INVARIANT(pair.statement_position < lines.size());
    KT_INVARIANT(pair.cash_book_position < entries.size());
    if (k > 0) {
      const BrsPair& before = r.pairs[k - 1];
      KT_INVARIANT(before.statement_position < pair.statement_position ||
                   (before.statement_position == pair.statement_position &&
                    before.side == BrsSide::Withdrawal && pair.side == BrsSide::Deposit));
    }
    const BankStatementLine& line = lines[pair.statement_position];
    const CashBookEntry& entry = entries[pair.cash_book_position];
    const double a = line_amount(line, pair.side);
    const double b = entry_amount(entry, pair.side);
    KT_INVARIANT(is_present(a) && is_present(b) && amounts_agree(a, b));
    KT_INVARIANT(pairing_allows(pair.pairing, pair.side, line, entry));
    ++line_uses[side_index(pair.side)][pair.statement_position];
    ++entry_uses[side_index(pair.side)][pair.cash_book_position];
  }

  const auto check_section = [&](const BrsSection& section, bool from_statement, BrsSide side,
                                 int charges /* 1 all, 0 none, -1 any */) {
    MoneyTotal total;
    for (std::size_t k = 0; k < section.items.size(); ++k) {
      const BrsItem& item = section.items[k];
      if (k > 0) KT_INVARIANT(section.items[k - 1].position < item.position);
      if (from_statement) {
        KT_INVARIANT(item.position < lines.size());
        const BankStatementLine& line = lines[item.position];
        KT_INVARIANT(same_amount(item.amount, line_amount(line, side)));
        KT_INVARIANT(item.date == line.date && item.reference == line.reference &&
                     item.description == line.description && item.voucher_number.empty());
        if (charges >= 0)
          KT_INVARIANT(is_bank_charge_narration(line.description) == (charges == 1));
        ++line_uses[side_index(side)][item.position];
      } else {
        KT_INVARIANT(item.position < entries.size());
        const CashBookEntry& entry = entries[item.position];
        KT_INVARIANT(same_amount(item.amount, entry_amount(entry, side)));
        KT_INVARIANT(item.date == entry.date && item.reference == entry.reference &&
                     item.description == entry.description &&
                     item.voucher_number == entry.voucher_number);
        ++entry_uses[side_index(side)][item.position];
      }
      KT_INVARIANT(is_present(item.amount));
      total.add(item.amount);
    }
    KT_INVARIANT(same_amount(section.total, total.value()));
  };
  check_section(r.unpresented_payments, false, BrsSide::Withdrawal, -1);
  check_section(r.uncleared_receipts, false, BrsSide::Deposit, -1);
  check_section(r.unrecorded_credits, true, BrsSide::Deposit, -1);
  check_section(r.unrecorded_charges, true, BrsSide::Withdrawal, 1);
  check_section(r.unrecorded_debits, true, BrsSide::Withdrawal, 0);

  // Every present amount in exactly one place; no other amount anywhere.
  for (const BrsSide side : {BrsSide::Withdrawal, BrsSide::Deposit}) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      KT_INVARIANT(line_uses[side_index(side)][i] ==
                   (is_present(line_amount(lines[i], side)) ? 1 : 0));
    }
    for (std::size_t j = 0; j < entries.size(); ++j) {
      KT_INVARIANT(entry_uses[side_index(side)][j] ==
                   (is_present(entry_amount(entries[j], side)) ? 1 : 0));
    }
  }

  // Nothing left could have paired: an unpaired entry amount and an unpaired line amount
  // of the same side that agree allow no rule at all.
  // Held by an ambiguity: each of its entries and lines once per side, under its key.
  std::vector<bool> entry_held[2] = {std::vector<bool>(entries.size()),
                                     std::vector<bool>(entries.size())};
  std::vector<bool> line_held[2] = {std::vector<bool>(lines.size()),
                                    std::vector<bool>(lines.size())};
  for (const BrsAmbiguity& ambiguity : r.ambiguities) {
    const int s = side_index(ambiguity.side);
    KT_INVARIANT(!ambiguity.cash_book_positions.empty() && !ambiguity.statement_positions.empty());
    for (const std::size_t j : ambiguity.cash_book_positions) {
      KT_INVARIANT(j < entries.size() && !entry_held[s][j]);
      KT_INVARIANT(channel_reference(entries[j].reference).key == ambiguity.key);
      entry_held[s][j] = true;
    }
    for (const std::size_t i : ambiguity.statement_positions) {
      KT_INVARIANT(i < lines.size() && !line_held[s][i]);
      KT_INVARIANT(channel_reference(lines[i].reference).key == ambiguity.key);
      line_held[s][i] = true;
    }
  }
  for (const BrsPair& pair : r.pairs) {
    const int s = side_index(pair.side);
    KT_INVARIANT(!entry_held[s][pair.cash_book_position] && !line_held[s][pair.statement_position]);
  }

  for (const BrsSide side : {BrsSide::Withdrawal, BrsSide::Deposit}) {
    for (const BrsItem& left :
         side == BrsSide::Withdrawal ? r.unpresented_payments.items : r.uncleared_receipts.items) {
      if (entry_held[side_index(side)][left.position]) continue;
      const CashBookEntry& entry = entries[left.position];
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (line_held[side_index(side)][i]) continue;
        const double amount = line_amount(lines[i], side);
        if (!is_present(amount) || !amounts_agree(amount, left.amount)) continue;
        bool line_paired = false;
        for (const BrsPair& pair : r.pairs) {
          line_paired = line_paired || (pair.statement_position == i && pair.side == side);
        }
        if (line_paired) continue;
        for (const BrsPairing pairing :
             {BrsPairing::Reference, BrsPairing::ChannelReference, BrsPairing::ReferenceInNarration,
              BrsPairing::BankCharge, BrsPairing::AmountOnly}) {
          KT_INVARIANT(!pairing_allows(pairing, side, lines[i], entry));
        }
      }
    }
  }

  const double reconciled =
      ((((r.cashbook_balance + r.unpresented_payments.total) - r.uncleared_receipts.total) +
        r.unrecorded_credits.total) -
       r.unrecorded_charges.total) -
      r.unrecorded_debits.total;
  KT_INVARIANT(same_amount(r.reconciled_balance, reconciled));
  KT_INVARIANT(same_amount(r.discrepancy, round_to_paisa(r.closing_balance - reconciled) + 0.0));
  KT_INVARIANT(!(r.discrepancy == 0.0 && std::signbit(r.discrepancy)));
}

// Words that narrations of bank charges are written with, in their short forms.
constexpr std::array kChargeWords = {" CHG"sv,      " CHGS"sv, "-chrg-"sv,
                                     " SMS CHGS"sv, "RECHG"sv, " Charges"sv};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  // Half of the inputs keep every amount finite and within 1e15, where the discrepancy must
  // be a number.
  const bool bounded = input.flag();
  const auto amount = [&] { return bounded ? input.finite_amount() : input.amount(); };

  const double cashbook_balance = amount();
  std::vector<BankStatementLine> lines(input.below(13));
  for (BankStatementLine& line : lines) {
    line.date = input.text(3);
    line.description = input.text_with(kWords);
    line.reference = input.text_with(kWords);
    line.withdrawal = amount();
    line.deposit = amount();
    line.balance = amount();
  }
  std::vector<CashBookEntry> entries(input.below(13));
  for (CashBookEntry& entry : entries) {
    const BankStatementLine* line = lines.empty() ? nullptr : &lines[input.below(lines.size())];
    switch (input.byte() % 4) {
      case 0:  // the reference of a line
        if (line != nullptr) {
          entry.reference = line->reference;
          break;
        }
        [[fallthrough]];
      case 1:  // a piece of a line's description, often found inside other descriptions too
        if (line != nullptr) {
          const std::size_t from = input.below(line->description.size() + 1);
          entry.reference = line->description.substr(from, input.below(8));
          break;
        }
        [[fallthrough]];
      case 2:
      case 3:
        entry.reference = input.text_with(kWords);
        break;
    }
    entry.voucher_number = input.text(3);
    if (line != nullptr && input.flag()) input.aim_at(line->withdrawal);
    entry.payment = amount();
    if (line != nullptr && input.flag()) input.aim_at(line->deposit);
    entry.receipt = amount();
  }

  taxmirlon::EngineContext context =
      taxmirlon::EngineContext::build(std::chrono::system_clock::from_time_t(0), {});
  const BrsResult result = context.reconcile_brs(cashbook_balance, lines, entries);
  KT_INVARIANT(context.status().brs_matches_run == 1);

  KT_INVARIANT(same_amount(result.cashbook_balance, cashbook_balance));
  KT_INVARIANT(same_amount(result.uncleared_deposits, 0.0));
  for (const double adjustment :
       {result.unpresented_payments, result.unrecorded_credits, result.unrecorded_charges}) {
    KT_INVARIANT(adjustment >= 0.0);
  }
  KT_INVARIANT(!(result.discrepancy < 0.0) && !std::signbit(result.discrepancy));
  if (bounded) KT_INVARIANT(!std::isnan(result.discrepancy));

  const BrsResult expected = reconcile_by_rule(cashbook_balance, lines, entries);
  if (!same_result(result, expected)) {
    pos_invoicing_engine::fatal(fmt::format(
        "reconcile_brs differs from the rule applied line by line\n  found: {}\n   rule: {}",
        describe(result), describe(expected)));
  }

  check_itemised(cashbook_balance, lines, entries,
                 context.reconcile_brs_itemised(cashbook_balance, lines, entries));
  KT_INVARIANT(context.status().brs_matches_run == 2);

  // The variant: cheque numbers padded as banks pad them, and short charge words.
  for (BankStatementLine& line : lines) {
    switch (input.byte() % 4) {
      case 0:
        line.reference = std::string(input.below(4), '0') + std::to_string(input.below(200));
        break;
      case 1:
        line.description += kChargeWords[input.below(kChargeWords.size())];
        break;
      default:
        break;
    }
  }
  for (CashBookEntry& entry : entries) {
    switch (input.byte() % 4) {
      case 0:
        entry.reference = std::string(input.below(4), '0') + std::to_string(input.below(200));
        break;
      case 1:
        entry.reference.clear();
        break;
      default:
        break;
    }
  }
  check_itemised(
      cashbook_balance, lines, entries,
      pos_invoicing_engine::books::reconcile_brs_itemised(cashbook_balance, lines, entries));
  return 0;
}
