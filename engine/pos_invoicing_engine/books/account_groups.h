// The groups accounting packages file ledgers under, and the head of the balance sheet each
// stands for: Tally's 28 predefined groups in the spellings its versions write, the heads'
// own names, and the groups users make under them.
//
// Pure functions and value types: nothing is printed, counted or rejected.
#ifndef POS_INVOICING_ENGINE_BOOKS_ACCOUNT_GROUPS_H_
#define POS_INVOICING_ENGINE_BOOKS_ACCOUNT_GROUPS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "pos_invoicing_engine/books/financial_statements.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::books {

// A group that is known, as its package names it.
struct AccountGroup {
  std::string_view name;  // "Sundry Debtors", "Loans (Liability)", "Suspense A/c", ...
  // The head its accounts fall under; nothing for a group whose balances are to be cleared
  // (Suspense A/c, Branch / Divisions): they may stand on either side, and a balance there
  // is an entry not yet put where it belongs.
  std::optional<AccountKind> kind;

  friend bool operator==(const AccountGroup&, const AccountGroup&) = default;
};

// The known group `group` names, or nothing. Letter case does not matter (ASCII letters
// only: "Stock-in-hand" is "Stock-in-Hand"), blanks around the name and around a '/' are
// ignored, and a run of blanks inside it counts as one; blanks are the ASCII white-space
// characters and the no-break space U+00A0.
//
//  - Equity: "Capital Account", "Reserves & Surplus" (also "Reserves and Surplus"), and
//    the ledger "Profit & Loss A/c" (the profit of earlier years).
//  - Liability: "Loans (Liability)" (also "Loans (Liabilities)", "Loans"),
//    "Secured Loans", "Unsecured Loans", "Bank OD A/c" (also "Bank OCC A/c"),
//    "Current Liabilities", "Duties & Taxes", "Provisions", "Sundry Creditors".
//  - Asset: "Fixed Assets", "Investments", "Current Assets", "Sundry Debtors",
//    "Bank Accounts", "Cash-in-Hand", "Stock-in-Hand", "Deposits (Asset)" (also
//    "Deposits"), "Loans & Advances (Asset)" (also "Loans & Advances"),
//    "Misc. Expenses (ASSET)" (also "Misc. Expenses": expenses carried forward).
//  - Income: "Sales Accounts", "Direct Incomes", "Indirect Incomes" (also singular).
//  - Expense: "Purchase Accounts", "Direct Expenses", "Indirect Expenses" (also singular).
//  - To clear: "Suspense A/c", "Branch / Divisions".
//  - The heads' own names, singular or plural: "Asset", "Assets", "Liability",
//    "Liabilities", "Equity", "Income", "Incomes", "Expense", "Expenses".
std::optional<AccountGroup> find_account_group(std::string_view group);

// The head an account of a group to clear is counted under, by the side its balance stands
// on: Asset when the debit is at least the credit (or either is not a number), else
// Liability. Either way the trial balance's totals are the same.
AccountKind kind_to_clear(Money debit, Money credit);

// The groups users make, each under a parent that is known or is itself such a group,
// resolved up to the known group at the top of the chain.
class GroupTree {
 public:
  // Records that `group` is under `parent`. Returns the parent recorded before when it is
  // another (compared as group names are); the first one stays.
  std::optional<std::string> add(std::string_view group, std::string_view parent);

  struct Resolution {
    std::optional<AccountGroup> group;  // the known group the chain reaches, if any
    // The names walked from `group` (as first written), at most `kShownChain` of them;
    // `chain_length` counts them all. For a cycle the last name shown is one met before.
    std::vector<std::string> chain;
    std::size_t chain_length = 0;
    bool cycle = false;
  };
  static constexpr std::size_t kShownChain = 8;

  // Walks up from `group`: a known group ends the walk; so does a group with no parent
  // (unknown), or one met again (a cycle). The first name is `group` itself. Each group's
  // end is remembered, so that resolving every group of a file costs as much as its chains.
  Resolution resolve(std::string_view group);

 private:
  struct Node {
    std::string name;         // as first written
    std::string parent;       // its key; empty when none is recorded
    std::string parent_name;  // as first written
  };
  struct End {
    std::optional<AccountGroup> group;
    std::size_t depth = 0;  // names from this one to the end, this one included
    bool cycle = false;
  };
  std::unordered_map<std::string, Node> nodes_;  // by key
  std::unordered_map<std::string, End> ends_;    // by key, filled as resolved
};

}  // namespace pos_invoicing_engine::books

#endif  // POS_INVOICING_ENGINE_BOOKS_ACCOUNT_GROUPS_H_
