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
//   parent  Parent, Parent Group; Under beside a Group column      (optional)
// The groups known are Tally's predefined ones in the spellings its versions write, and the
// heads' own names (find_account_group, account_groups.h). A row whose kind is blank takes
// its group's head; one whose group is blank and whose name is a known group's (the ledger
// "Profit & Loss A/c") takes that. A `parent` names the parent of the row's group, so
// that groups users make resolve up a chain to a known group, whichever row gives each
// link; a group no chain resolves, a chain that goes round, and a parent that contradicts
// an earlier row's are problems, each naming what it found. An account under "Suspense
// A/c" or "Branch / Divisions" is read under the head its balance stands on (Asset for a
// debit, Liability for a credit) and listed in `to_clear`. Blank rows and a totals row
// ("Grand Total") are left out and counted.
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

// An account whose balance is to be cleared, and the group it stands under.
struct AccountToClear {
  std::size_t position = 0;  // index in `accounts`
  std::string_view group;    // "Suspense A/c" or "Branch / Divisions"
};

struct TrialBalanceFile {
  std::vector<pos_invoicing_engine::books::LedgerAccount> accounts;  // in file order
  std::vector<std::uint64_t> lines;  // the file line of each account
  // The accounts under a group to clear whose balance is not zero, in file order.
  std::vector<AccountToClear> to_clear;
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
