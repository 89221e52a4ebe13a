#include "formats/trial_balance.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "formats/csv.h"
#include "formats/files.h"
#include "formats/totals_label.h"
#include "formats/values.h"
#include "pos_invoicing_engine/books/account_groups.h"

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::books::AccountGroup;
using pos_invoicing_engine::books::AccountKind;
using pos_invoicing_engine::books::find_account_group;
using pos_invoicing_engine::books::GroupTree;
using pos_invoicing_engine::books::LedgerAccount;

enum Field : std::size_t {
  kCode,
  kName,
  kDebit,
  kCredit,
  kKind,
  kGroup,
  kParent,
};

constexpr std::string_view kCodeHeaders[] = {"Code", "Account Code", "Ledger Code"};
constexpr std::string_view kNameHeaders[] = {"Name",   "Account",     "Account Name",
                                             "Ledger", "Ledger Name", "Particulars"};
constexpr std::string_view kDebitHeaders[] = {"Debit", "Dr", "Debit Amount", "Closing Debit"};
constexpr std::string_view kCreditHeaders[] = {"Credit", "Cr", "Credit Amount", "Closing Credit"};
constexpr std::string_view kKindHeaders[] = {"Kind", "Head"};
constexpr std::string_view kGroupHeaders[] = {"Group", "Primary Group", "Under"};
constexpr std::string_view kParentHeaders[] = {"Parent", "Parent Group"};

constexpr FieldSpec kFields[] = {
    {"code", kCodeHeaders, false},     {"name", kNameHeaders},
    {"debit", kDebitHeaders},          {"credit", kCreditHeaders},
    {"kind", kKindHeaders, false},     {"group", kGroupHeaders, false},
    {"parent", kParentHeaders, false},
};

// Beside a "Group" column, "Under" names the group's parent, as Tally's list of groups
// does; alone, it names the account's group.
constexpr std::string_view kGroupBesideUnder[] = {"Group", "Primary Group"};
constexpr std::string_view kParentAsUnder[] = {"Parent", "Parent Group", "Under"};
constexpr std::string_view kUnder[] = {"Under"};

constexpr FieldSpec kFieldsWithUnder[] = {
    {"code", kCodeHeaders, false},     {"name", kNameHeaders},
    {"debit", kDebitHeaders},          {"credit", kCreditHeaders},
    {"kind", kKindHeaders, false},     {"group", kGroupBesideUnder, false},
    {"parent", kParentAsUnder, false},
};

// A header with both: the fields its name, amounts, group and "Under" columns.
constexpr FieldSpec kUnderProbe[] = {
    {"name", kNameHeaders},       {"debit", kDebitHeaders}, {"credit", kCreditHeaders},
    {"group", kGroupBesideUnder}, {"parent", kUnder},
};

constexpr std::size_t kPreamble = 10;

std::optional<AccountKind> kind_of(std::string_view text) {
  const std::string key = header_key(text);
  if (key == "asset" || key == "assets") return AccountKind::Asset;
  if (key == "liability" || key == "liabilities") return AccountKind::Liability;
  if (key == "equity") return AccountKind::Equity;
  if (key == "income" || key == "incomes") return AccountKind::Income;
  if (key == "expense" || key == "expenses") return AccountKind::Expense;
  return std::nullopt;
}

// The debit and credit columns summed over the accounts read so far, in whole paise, so
// that a row that repeats them can be told for a totals row.
// Sums that would leave the int64_t range are no sums: no row repeats them.
struct ColumnSums {
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  bool known = true;

  void take(double debit_amount, double credit_amount) {
    known = known &&
            !__builtin_add_overflow(debit, pos_invoicing_engine::to_paise_saturating(debit_amount),
                                    &debit) &&
            !__builtin_add_overflow(
                credit, pos_invoicing_engine::to_paise_saturating(credit_amount), &credit);
  }
};

// The row's amount in whole paise, or nothing when it is not a plain amount (a blank is 0).
std::optional<std::int64_t> paise_of(const Row& row, std::size_t field) {
  const std::string_view text = row.text(field);
  if (text.empty()) return 0;
  const auto amount = parse_amount(text);
  if (!amount) return std::nullopt;
  return pos_invoicing_engine::to_paise_saturating(*amount);
}

std::string_view first_text(const CsvRecord& record) {
  for (const std::string_view field : record.fields) {
    if (!is_blank(field)) return trim(field);
  }
  return {};
}

// Tells the rows that total the accounts above them by their shape, never by a word inside
// a field: an account named "Total Gas Ltd" or "Subtotal Traders" is an account. A row with
// no head is a totals row when
//  - a label (is_totals_label) stands alone in its name, its code or its first field that
//    is not blank, and either its debit and credit are the sums of their columns above it
//    or it has no code (a total carries none); or
//  - it has neither code nor name, and its debit and credit are the sums of their columns
//    above it, not both zero.
// Every other row is read as an account, so that its missing head is reported with its line.
bool is_totals_row(const Row& row, const CsvRecord& record, const ColumnSums& sums) {
  const auto debit = paise_of(row, kDebit);
  const auto credit = paise_of(row, kCredit);
  const bool repeats_sums = sums.known && debit && credit && *debit == sums.debit &&
                            *credit == sums.credit && (*debit != 0 || *credit != 0);
  const bool labelled = is_totals_label(row.text(kName)) || is_totals_label(row.text(kCode)) ||
                        is_totals_label(first_text(record));
  if (labelled) return repeats_sums || row.text(kCode).empty();
  return row.text(kCode).empty() && row.text(kName).empty() && repeats_sums;
}

// Whether the header (among the first records of a table of `input`) has a group column and
// an "Under" column.
bool has_group_and_under(TableInput& input, const ColumnMapping& mapping) {
  for (std::size_t table = 0; table < input.tables(); ++table) {
    auto scanner = input.scan(table);
    if (!scanner) return false;
    if (CsvScanner* csv = scanner->csv()) csv->set_end(kHeaderSearchBytes);
    TableRecord record;
    for (std::size_t seen = 0; seen <= kPreamble && scanner->next(record); ++seen) {
      if (record.blank()) continue;
      if (names_required_fields(record, kUnderProbe, mapping)) return true;
    }
  }
  return false;
}

// A parent that contradicts the one an earlier row gave for the same group.
struct ParentConflict {
  std::uint64_t line;
  std::string earlier;  // the parent given first
};

// The field's text in a record, blanks at either end removed; empty when absent.
std::string_view field_text(const TableLayout& table, const CsvRecord& record, std::size_t field) {
  const auto& column = table.column_of_field[field];
  return column && *column < record.fields.size() ? trim(record.fields[*column])
                                                  : std::string_view{};
}

// "'North Zone' → 'Delhi Debtors' → 'Regional'", with the count of groups when the chain is
// longer than what is shown.
std::string chain_text(const GroupTree::Resolution& resolution) {
  std::string text;
  for (const std::string& name : resolution.chain) {
    if (!text.empty()) text += " → ";
    text += quote_text(name);
  }
  if (resolution.chain_length > resolution.chain.size()) {
    text += fmt::format(" → ... ({} groups in all)", resolution.chain_length);
  }
  return text;
}

}  // namespace

std::span<const FieldSpec> trial_balance_fields() { return kFields; }

TrialBalanceFile read_trial_balance(std::string_view text, std::string_view file,
                                    const ColumnMapping& mapping, Problems& problems,
                                    const TableOptions& options) {
  TrialBalanceFile result;
  TableInput input(text, file, options, problems);
  if (!input.ok()) return result;
  const std::span<const FieldSpec> fields = has_group_and_under(input, mapping)
                                                ? std::span<const FieldSpec>(kFieldsWithUnder)
                                                : std::span<const FieldSpec>(kFields);
  auto found = find_table(input, fields, mapping, kPreamble, file, problems);
  if (!found) return result;
  TableScanner& scanner = found->scanner;
  const TableLayout* table = &found->layout;
  const auto& columns = table->column_of_field;
  if (!columns[kKind] && !columns[kGroup]) {
    report_at_line(*table, table->header_line, file, problems,
                   "no column for kind or group: each account needs its head (name it with --map "
                   "FIELD=COLUMN)");
    return result;
  }

  // The user's groups first, from every row that names its group's parent, so that a row
  // may use a group whose parent a later row gives.
  GroupTree groups;
  std::vector<ParentConflict> conflicts;  // in line order
  const bool with_parents = columns[kGroup] && columns[kParent];
  if (with_parents) {
    TableScanner ahead = scanner;
    TableRecord record;
    while (ahead.next(record)) {
      const std::string_view group = field_text(*table, record, kGroup);
      const std::string_view parent = field_text(*table, record, kParent);
      if (group.empty() || parent.empty()) continue;
      if (auto earlier = groups.add(group, parent)) {
        conflicts.push_back({record.line, std::move(*earlier)});
      }
    }
  }
  std::size_t next_conflict = 0;

  TableRecord record;
  ColumnSums sums;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (!check_shape(*table, record, file, problems)) continue;
    Row row(*table, record, file, problems);
    const std::string_view kind_text = columns[kKind] ? row.text(kKind) : std::string_view{};
    const std::string_view group_text = columns[kGroup] ? row.text(kGroup) : std::string_view{};
    const std::string_view head = columns[kKind] ? kind_text : group_text;
    if (head.empty() && is_totals_row(row, record, sums)) {
      ++result.totals_rows;
      continue;
    }
    LedgerAccount account;
    account.code = row.text(kCode);
    account.name = row.text(kName);
    account.debit = row.amount(kDebit);
    account.credit = row.amount(kCredit);
    while (next_conflict < conflicts.size() && conflicts[next_conflict].line < record.line) {
      ++next_conflict;
    }
    if (next_conflict < conflicts.size() && conflicts[next_conflict].line == record.line) {
      row.bad_value(kParent,
                    fmt::format("is not the parent given for {} above ({})", quote_text(group_text),
                                quote_text(conflicts[next_conflict].earlier)));
    }
    std::optional<AccountGroup> group;
    if (!kind_text.empty() || !columns[kGroup]) {
      // A kind given, or no group to fall back to.
      if (const auto kind = kind_of(kind_text)) {
        account.kind = *kind;
      } else {
        row.bad_value(kKind, "is not a kind (Asset, Liability, Equity, Income, Expense)");
      }
    } else if (group_text.empty() && (group = find_account_group(account.name))) {
      // A ledger standing at the top, as "Profit & Loss A/c" does: its name is its group.
    } else if (!with_parents) {
      group = find_account_group(group_text);
      if (!group) {
        row.bad_value(kGroup, "is not a known group: give the account's head in a kind column");
      }
    } else {
      const GroupTree::Resolution resolution = groups.resolve(group_text);
      group = resolution.group;
      if (group) {
        // Resolved up its chain.
      } else if (resolution.cycle) {
        row.bad_value(kGroup, fmt::format("is not a known group: the chain of parents {} goes "
                                          "round in a cycle",
                                          chain_text(resolution)));
      } else if (resolution.chain_length > 1) {
        row.bad_value(kGroup,
                      fmt::format("is not a known group: the chain of parents {} ends in a group "
                                  "that is neither known nor under another (name its parent, or "
                                  "give the account's head in a kind column)",
                                  chain_text(resolution)));
      } else {
        row.bad_value(kGroup, "is not a known group: give the account's head in a kind column");
      }
    }
    if (group) {
      if (group->kind) {
        account.kind = *group->kind;
      } else {
        account.kind = pos_invoicing_engine::books::kind_to_clear(account.debit, account.credit);
      }
    }
    if (!row.ok()) continue;
    if (group && !group->kind &&
        pos_invoicing_engine::round_to_paisa(account.debit - account.credit) != 0.0) {
      result.to_clear.push_back({result.accounts.size(), group->name});
    }
    sums.take(account.debit, account.credit);
    result.accounts.push_back(std::move(account));
    result.lines.push_back(record.line);
  }
  if (problems.empty() && result.accounts.empty()) {
    report_at_line(*table, table->header_line, file, problems, "no accounts under the header");
  }
  return result;
}

}  // namespace taxmirlon::formats
