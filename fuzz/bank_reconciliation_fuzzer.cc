// Fuzz target of the bank reconciliation statement (`reconcile_brs` through the engine
// context).
//
// The engine finds references with an automaton and amounts by binary search; this target
// holds it to the plain rule, a loop over every line and every entry, and checks that the
// totals are those same sums taken in the same order. It also checks what holds for any
// input: the cash-book balance comes back unchanged, `uncleared_deposits` is 0.0, no
// adjustment is negative or NaN, the discrepancy is never negative, and for finite amounts
// up to 1e15 it is never NaN either. Each call counts one run.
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

namespace {

using pos_invoicing_engine::amounts_agree;
using pos_invoicing_engine::is_present;
using pos_invoicing_engine::books::BankStatementLine;
using pos_invoicing_engine::books::BrsResult;
using pos_invoicing_engine::books::CashBookEntry;
using taxmirlon::fuzzing::FuzzInput;
using taxmirlon::fuzzing::same_amount;

using namespace std::string_view_literals;

// Words the descriptions and references are made of: the bank-charge keyword in several
// cases, characters whose lower case is a letter of it or looks like one (long s, the
// Kelvin sign, dotted capital I), and references of the built-in data.
constexpr std::array kWords = {"CHARGES"sv, "charges"sv, "Charges"sv,   "CHARGE"sv,
                               "harges"sv,  "\u017f"sv,  "\u212a"sv,    "\u0130"sv,
                               "CHQ1"sv,    "chq1"sv,    "REF123456"sv, "NEFT-"sv,
                               "Bank "sv,   "SMS "sv,    "TXN1001"sv,   "CHQ-CLEARING-VENDOR"sv};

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
  for (const CashBookEntry& entry : entries) {
    if (!is_present(entry.payment)) continue;
    bool accounted = false;
    for (const BankStatementLine& line : lines) {
      accounted = accounted ||
                  (amounts_agree(line.withdrawal, entry.payment) && share_reference(line, entry));
    }
    if (!accounted) result.unpresented_payments += entry.payment;
  }
  for (const BankStatementLine& line : lines) {
    if (is_present(line.deposit)) {
      bool accounted = false;
      for (const CashBookEntry& entry : entries) {
        accounted = accounted ||
                    (amounts_agree(entry.receipt, line.deposit) && share_reference(line, entry));
      }
      if (!accounted) result.unrecorded_credits += line.deposit;
    }
    if (is_present(line.withdrawal) && is_bank_charge(line.description)) {
      bool accounted = false;
      for (const CashBookEntry& entry : entries) {
        accounted = accounted || amounts_agree(entry.payment, line.withdrawal);
      }
      if (!accounted) result.unrecorded_charges += line.withdrawal;
    }
  }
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
  return 0;
}
