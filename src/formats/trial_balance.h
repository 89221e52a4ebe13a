// The trial balance of a ledger as accounting packages export it: one row per account with
// its closing debit or credit, and its head, either named (`kind`: Asset, Liability,
// Equity, Income, Expense) or given as the primary group the package files it under
// (`group`: "Sundry Debtors", "Duties & Taxes", ...).
//
// Recognised columns (and each field's own name):
//   code    Code, Account Code, Ledger Code                        (optional)
//   name    Name, Account, Account Name, Ledger, Ledger Name, Particulars
//   debit   Debit, Dr, Debit Amount, Closing Debit
//   credit  Credit, Cr, Credit Amount, Closing Credit
//   kind    Kind, Head                                             (this or group)
//   group   Group, Primary Group, Under
// A group that is not known is a problem naming it. Blank rows and a totals row ("Grand
// Total") are left out and counted.
#ifndef TAXMIRLON_FORMATS_TRIAL_BALANCE_H_
#define TAXMIRLON_FORMATS_TRIAL_BALANCE_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/problems.h"
#include "formats/table.h"
#include "pos_invoicing_engine/books/financial_statements.h"

namespace taxmirlon::formats {

std::span<const FieldSpec> trial_balance_fields();

struct TrialBalanceFile {
  std::vector<pos_invoicing_engine::books::LedgerAccount> accounts;  // in file order
  std::vector<std::uint64_t> lines;  // the file line of each account
  std::uint64_t blank_rows = 0;
  std::uint64_t totals_rows = 0;
};

// Reads a trial balance from `text`, the content of `file`. A file without accounts is a
// problem.
TrialBalanceFile read_trial_balance(std::string_view text, std::string_view file,
                                    const ColumnMapping& mapping, Problems& problems,
                                    const TableOptions& options = {});

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_TRIAL_BALANCE_H_
