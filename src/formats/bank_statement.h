// Bank statements as banks export them, and the cash book they are reconciled with.
//
// A statement is a table under a header row that may follow lines of preamble (the account
// holder, the period, the branch). Its layout is recognised from the header, or named:
//
//   hdfc     Date, Narration, Chq./Ref.No., Value Dt, Withdrawal Amt., Deposit Amt.,
//            Closing Balance; or, as net banking's "Delimited" download (a .txt file, every
//            field padded with blanks, dates dd/mm/yy): Date, Narration, Value Dat,
//            Debit Amount, Credit Amount, Chq/Ref Number, Closing Balance
//   icici    Value Date, Transaction Date, Cheque Number, Transaction Remarks,
//            Withdrawal Amount(INR), Deposit Amount(INR), Balance (INR )
//   sbi      Txn Date, Value Date, Description, Ref No./Cheque No., Debit, Credit, Balance
//            (tab-separated, though the bank names the file .xls)
//   axis     Transaction Date, Particulars, Cheque No., Dr/Cr, Amount, Balance
//   kotak    Date, Description, Ref No., Debit, Credit, Balance
//   generic  date, description, reference, withdrawal, deposit, balance; or one signed
//            `amount` column (negative: money out) instead of withdrawal and deposit; or
//            `amount` with a `dr_cr` column ("Dr" or "Cr"); any of them through `--map`.
//            Other banks' names for them are known too: a date ("Txn Date", "Posting
//            Date"), a narration ("Particulars", "Remarks"), a reference or cheque number
//            ("Ref No.", "Chq No."), the two amount columns ("Debit" and "Credit",
//            "Withdrawal" and "Deposit", with or without "Amt.", "Amount" or "(INR)") or one
//            "Amount" with "Dr/Cr", and a balance ("Closing Balance", "Running Balance").
//
// A header is recognised as the generic layout when it names a date, a balance and an
// amount column by the fields' own names; else as the first bank's whose every column it
// names (in the order above); else as the generic layout by its other names. Either way it
// is then read as under that layout named.
//
// The delimiter (comma, tab or semicolon) is the one under which a header is found. The
// line's date is the transaction date.
//
// A statement may list its lines oldest first or newest first; one listed newest first is
// turned round. The running balance tells which: each line's balance is the one before
// plus its credits less its debits (in whole paise) in one order only. Where it fits both,
// the dates tell, by the most of the adjacent pairs; a statement that neither tells is a
// problem. A date out of the order so found is a warning, not a problem: the balance, not a
// mistyped date, says where a line stands.
//
// Blank rows and totals rows are left out and counted. A totals row is known by its shape:
// no date, and its amounts the sums of their columns above it; or a label ("Total", "Grand
// Total", "Closing Balance" and the like) standing alone in the date field, the narration
// or the row's first field, with those sums or with no reference. A word inside a field
// never makes a totals row: "NEFT CR-TOTALENERGIES" with a mistyped date is a bad date.
// The cash book's totals rows are known in the same way.
#ifndef TAXMIRLON_FORMATS_BANK_STATEMENT_H_
#define TAXMIRLON_FORMATS_BANK_STATEMENT_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problems.h"
#include "formats/table.h"
#include "pos_invoicing_engine/books/bank_reconciliation.h"

namespace taxmirlon::formats {

enum class BankLayout : std::uint8_t {
  Hdfc,
  Icici,
  Sbi,
  Axis,
  Kotak,
  Generic,
};

// "hdfc", "icici", "sbi", "axis", "kotak", "generic".
std::string_view bank_layout_name(BankLayout layout);
// "hdfc, icici, sbi, axis, kotak or generic", for help and messages.
std::string bank_layout_names();
// The layout a name spells (as `bank_layout_name` writes it), or nothing.
std::optional<BankLayout> bank_layout_of(std::string_view name);

// The fields of a statement, for `--map` and its messages.
std::span<const FieldSpec> bank_statement_fields();

struct BankStatement {
  std::vector<pos_invoicing_engine::books::BankStatementLine> lines;  // oldest first
  BankLayout layout = BankLayout::Generic;
  bool newest_first = false;      // the file listed the newest line first
  std::uint64_t blank_rows = 0;   // left out
  std::uint64_t totals_rows = 0;  // left out
  // What the caller should tell the user although the statement was read (a date out of
  // order, with its line), each to be written as "Warning: TEXT".
  std::vector<std::string> warnings;
};

// Reads a statement from `text`, the content of `file`, in `layout` or, when that is
// nothing, the layout its header shows. Every problem is reported to `problems`; the result
// is complete only when none was added. A statement without lines is a problem.
BankStatement read_bank_statement(std::string_view text, std::string_view file,
                                  const ColumnMapping& mapping, std::optional<BankLayout> layout,
                                  Problems& problems, const TableOptions& options = {});

// The cash book's fields: date, description, reference, voucher_number, payment, receipt
// (required: date, payment, receipt) and an optional running balance.
std::span<const FieldSpec> cash_book_fields();

struct CashBook {
  std::vector<pos_invoicing_engine::books::CashBookEntry> entries;  // in file order
  std::optional<double> closing_balance;  // the last value of the balance column
  std::uint64_t blank_rows = 0;
  std::uint64_t totals_rows = 0;
};

CashBook read_cash_book(std::string_view text, std::string_view file, const ColumnMapping& mapping,
                        Problems& problems, const TableOptions& options = {});

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_BANK_STATEMENT_H_
