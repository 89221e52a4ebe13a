// Bank reconciliation statement (BRS): explains the gap between the taxpayer's cash book
// and the bank's statement of the same account.
//
// Starting from the cash-book balance, `reconcile_brs` adds the cash-book payments that no
// statement withdrawal accounts for (cheques not yet presented), adds the statement
// deposits that no cash-book receipt accounts for (credits not yet booked), subtracts the
// bank charges that no cash-book payment accounts for, and compares the result with the
// statement's closing balance.
//
// The engine only reads its inputs and returns a new record; it prints nothing, keeps no
// state and rejects nothing. The engine context wraps it to count runs (lib/engine_context.h).
#ifndef POS_INVOICING_ENGINE_BOOKS_BANK_RECONCILIATION_H_
#define POS_INVOICING_ENGINE_BOOKS_BANK_RECONCILIATION_H_

#include <span>
#include <string>

#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::books {

// One line of the bank's statement. A line normally has either a withdrawal or a deposit
// and 0.00 in the other.
struct BankStatementLine {
  std::string date;         // value date, e.g. "2026-10-15"; carried, never compared
  std::string description;  // the bank's narration, e.g. "NEFT-APEX-LOGISTICS"
  std::string reference;    // the bank's transaction or cheque number
  Money withdrawal = 0.0;   // debited by the bank (money out)
  Money deposit = 0.0;      // credited by the bank (money in)
  Money balance = 0.0;      // running balance after this line
};

// One bank transaction as booked in the taxpayer's cash book.
struct CashBookEntry {
  std::string date;            // booking date; carried, never compared
  std::string description;     // the booking's narration; carried, never compared
  std::string reference;       // the transaction reference as booked
  std::string voucher_number;  // the cash book's own voucher, e.g. "V-101"; carried
  Money payment = 0.0;         // paid out; compared with statement withdrawals
  Money receipt = 0.0;         // received; compared with statement deposits
};

struct BrsResult {
  Money cashbook_balance = 0.0;      // as passed in
  Money unpresented_payments = 0.0;  // payments no withdrawal accounts for
  // Always 0.00: receipts the bank has not yet credited are not looked for, and take no
  // part in the reconciled balance.
  Money uncleared_deposits = 0.0;
  Money unrecorded_credits = 0.0;  // deposits no receipt accounts for
  Money unrecorded_charges = 0.0;  // bank charges no payment accounts for
  // ((cashbook_balance + unpresented_payments) + unrecorded_credits) - unrecorded_charges
  Money reconciled_balance = 0.0;
  Money discrepancy = 0.0;  // |closing balance - reconciled_balance|; never negative

  friend bool operator==(const BrsResult&, const BrsResult&) = default;
};

// Reconciles `cash_book` against `bank_statement` (oldest line first).
//
// Two amounts agree when they differ by strictly less than 0.01 (`amounts_agree`); an
// amount is present when it is strictly above 0.00 (`is_present`), so zero, negative and
// NaN amounts never need accounting for. A line and an entry share a reference when their
// references are equal, or when the entry's reference occurs in the line's description;
// both comparisons are byte for byte and case-sensitive, and the empty reference occurs in
// every description.
//
//  - An entry's present payment is accounted for by any line whose withdrawal agrees with
//    it and that shares a reference with the entry.
//  - A line's present deposit is accounted for by any entry whose receipt agrees with it
//    and that shares a reference with the line.
//  - A line's present withdrawal is a bank charge when its description holds "charges" in
//    any letter case; a charge is accounted for by any entry whose payment agrees with it,
//    whatever the references. Other withdrawals are taken to be in the cash book and are
//    never counted: if one is not, it shows in the discrepancy.
//
// A match uses nothing up: one entry may account for any number of lines and the reverse.
// Each total is summed in list order, as a MoneyTotal (it does not drift from the sum of
// its amounts as printed). The closing balance is the `balance` of the last
// line in list order; dates are never looked at.
//
// An empty statement has no closing balance; it is taken as 0.00, so the discrepancy is
// then |reconciled_balance|. The adjustments are computed as for any other statement.
//
// The cost grows with the sizes of the inputs and the references found in descriptions,
// not with their product: thousands of lines and entries take milliseconds
// (engine_benchmarks --benchmark_filter=BM_ReconcileBrs, bench/brs_benchmark.cc).
BrsResult reconcile_brs(Money cashbook_balance, std::span<const BankStatementLine> bank_statement,
                        std::span<const CashBookEntry> cash_book);

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_BANK_RECONCILIATION_H_
