// Itemised bank reconciliation statement: the standard statement an auditor signs, with
// every item behind each adjustment listed.
//
// `reconcile_brs_itemised` pairs the bank's statement lines with the cash book's entries one
// to one, then lists what stays unpaired under the five standard headings: payments booked
// but not yet presented, receipts booked but not yet credited by the bank, credits by the
// bank not in the books, bank charges not in the books, and other bank debits not in the
// books (direct debits, EMIs, TDS). What none of these explains is the discrepancy.
//
// It stands beside `reconcile_brs` (bank_reconciliation.h) and shares its record types, but
// not its rules: that function lets one line account for any number of entries and leaves
// uncleared receipts and non-charge debits out. Both stay as they are.
//
// The engine only reads its inputs and returns a new record; it prints nothing, keeps no
// state and rejects nothing. The engine context wraps it to count runs.
#ifndef POS_INVOICING_ENGINE_BOOKS_ITEMISED_RECONCILIATION_H_
#define POS_INVOICING_ENGINE_BOOKS_ITEMISED_RECONCILIATION_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/books/bank_reconciliation.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::books {

// One item of an adjustment: a statement line or a cash-book entry that nothing on the
// other side accounts for. The texts are copies of the input's.
struct BrsItem {
  std::size_t position = 0;    // index of the line or entry in its input list, from 0
  std::string date;            // as given
  std::string reference;       // as given
  std::string voucher_number;  // the cash-book voucher; empty for statement items
  std::string description;     // the narration of the line or entry
  Money amount = 0.0;          // the unpaired amount, always present (above 0.00)

  friend bool operator==(const BrsItem&, const BrsItem&) = default;
};

// The items of one adjustment, in the order of their input list, and their sum.
struct BrsSection {
  std::vector<BrsItem> items;
  // The item amounts summed in list order, as a MoneyTotal; 0.00 when there are none.
  Money total = 0.0;

  friend bool operator==(const BrsSection&, const BrsSection&) = default;
};

// Which side of the account a pair moved: a statement withdrawal with a cash-book payment,
// or a statement deposit with a cash-book receipt.
enum class BrsSide : std::uint8_t {
  Withdrawal,
  Deposit,
};

// Why a line and an entry were paired; the rules are tried in this order.
enum class BrsPairing : std::uint8_t {
  Reference,             // equal references (up to the zero padding of numbers)
  ChannelReference,      // equal once a channel's prefix is dropped ("UPI/123456", "123456")
  ReferenceInNarration,  // the entry's reference occurs in the line's narration
  BankCharge,            // a bank charge and a payment under any reference
  AmountOnly,            // an entry booked without a reference and any line
};

// A statement line and a cash-book entry that account for each other.
struct BrsPair {
  std::size_t statement_position = 0;  // index in the statement list
  std::size_t cash_book_position = 0;  // index in the cash book
  BrsSide side = BrsSide::Withdrawal;
  BrsPairing pairing = BrsPairing::Reference;

  friend bool operator==(const BrsPair&, const BrsPair&) = default;
};

// Cash-book entries and statement lines of one side that the channel round (round 2 of
// `reconcile_brs_itemised`) left unpaired because the reference fits more than one: the
// references stand for `key`, and the entries and lines (positions in their lists,
// ascending) are every open one under that key of which some other could be the pair.
struct BrsAmbiguity {
  BrsSide side = BrsSide::Withdrawal;
  std::string key;
  std::vector<std::size_t> cash_book_positions;
  std::vector<std::size_t> statement_positions;

  friend bool operator==(const BrsAmbiguity&, const BrsAmbiguity&) = default;
};

struct BrsStatement {
  Money cashbook_balance = 0.0;  // as passed in
  // The `balance` of the last statement line in list order; 0.00 for an empty statement.
  Money closing_balance = 0.0;

  // Added: cash-book payments no withdrawal accounts for (cheques issued, not presented).
  BrsSection unpresented_payments;
  // Subtracted: cash-book receipts no deposit accounts for (paid in, not yet credited).
  BrsSection uncleared_receipts;
  // Added: deposits no receipt accounts for (credited by the bank, not in the books).
  BrsSection unrecorded_credits;
  // Subtracted: bank charges no payment accounts for.
  BrsSection unrecorded_charges;
  // Subtracted: every other withdrawal no payment accounts for (direct debits, EMIs, TDS).
  BrsSection unrecorded_debits;

  // Every pair made, ordered by statement line, a line's withdrawal before its deposit. Each
  // line's withdrawal and deposit, and each entry's payment and receipt, is in at most one
  // pair, and a paired amount is in no section.
  std::vector<BrsPair> pairs;

  // The references that fit more than one, in the order of their first cash-book entry;
  // their items stay in the sections. Empty unless some reference carries a channel's prefix.
  std::vector<BrsAmbiguity> ambiguities;

  // ((((cashbook_balance + unpresented) - uncleared) + credits) - charges) - debits, each
  // a section total, evaluated in that order.
  Money reconciled_balance = 0.0;
  // closing_balance - reconciled_balance, rounded to the paisa (never negative zero).
  // Positive: the bank holds more than the adjusted books explain; negative: less. Books
  // that agree with their statement give exactly 0.00.
  Money discrepancy = 0.0;

  friend bool operator==(const BrsStatement&, const BrsStatement&) = default;
};

// True when the narration names a bank charge: it holds "charges" in any letter case, or
// one of the words banks abbreviate it to, "CHG", "CHGS", "CHRG" or "CHRGS", in any letter
// case and standing alone (between characters that are not ASCII letters, as in "SMS CHG",
// "IMPS-CHGS-0042"). The bare word "charge" is no charge ("CARD CHARGE" may be a
// purchase), and neither is "RECHG" nor "EXCHGS".
bool is_bank_charge_narration(std::string_view description);

// Reconciles `cash_book` against `bank_statement`, one to one.
//
// Amounts are compared as everywhere in the books: they agree when they differ by strictly
// less than 0.01; an amount is there only when strictly above 0.00, so zero, negative and
// NaN amounts are neither paired nor listed. Each line's withdrawal and deposit, and each
// entry's payment and receipt, are separate amounts: a withdrawal pairs only with a
// payment, a deposit only with a receipt, and each amount pairs at most once. A line with
// both amounts can so pair with two entries, one per side.
//
// References are compared byte for byte and case-sensitively, except that a reference made
// only of the digits 0-9 loses its leading zeros first ("000123" and "123" are one
// reference, "000" is "0"): banks pad cheque numbers to a fixed width and books do not.
// Pairs are made in four rounds, each over what the rounds before it left unpaired:
//
//  1. Reference: the line's and the entry's non-empty references are equal.
//  2. Channel reference: the two references stand for the same key once a channel's prefix
//     is dropped (`channel_reference`, bank_reference.h: "UPI/123456" and "123456", "CHQ
//     000452" and "452"), at least one of them carrying the prefix. Here a line and an
//     entry pair only when each is the other's one candidate (same key, amounts agreeing);
//     where one has several, none of them pairs, in this round or later, and the key is
//     listed in `ambiguities`: a wrong pair would hide a payment.
//  3. Reference in narration: the entry's non-empty reference occurs in the line's
//     description (the zero-stripped form of a numeric reference, so "000123" is found in
//     "CLG CHQ 123"). It is a plain search of bytes: "123" occurs in "CHQ 51234" too, which
//     is why this round comes after the first.
//  4. Amount only, in two steps. First a payment booked under a reference pairs with a
//     withdrawal whose description names a bank charge (`is_bank_charge_narration`),
//     whatever the references, since books seldom carry the bank's reference for charges.
//     Then an entry booked with an empty reference pairs with any line.
//
// Within a round (and each step of round 3) the cash-book entries take their turn in list
// order, and each takes, among the lines still unpaired that qualify and agree in amount,
// the one of lowest amount, then the earliest in the statement. For amounts on the paisa
// grid, where agreeing means equal, rounds 1 and 4 so pair as many of what they are given
// as any assignment could; round 3, where one narration may name several references, takes
// the first fit. Whatever stays unpaired, apart from what `ambiguities` lists, could not
// have been paired by any rule: no such unpaired entry amount and unpaired line amount of
// one side agree and qualify.
//
// What stays unpaired fills the five sections: unpresented payments and uncleared receipts
// from the cash book, then unrecorded credits and, split by their narration, unrecorded
// charges and other unrecorded debits from the statement. Dates are carried, never
// compared; lines are taken in list order whatever their dates.
//
// The cost grows with n log n of the input sizes and the references found in narrations,
// not with their product: 100,000 lines against 100,000 entries take a fraction of a second.
BrsStatement reconcile_brs_itemised(Money cashbook_balance,
                                    std::span<const BankStatementLine> bank_statement,
                                    std::span<const CashBookEntry> cash_book);

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_ITEMISED_RECONCILIATION_H_
