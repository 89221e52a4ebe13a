#include "formats/trial_balance.h"

#include <algorithm>
#include <optional>
#include <string>

#include "formats/csv.h"
#include "formats/files.h"
#include "formats/totals_label.h"
#include "formats/values.h"
#include "pos_invoicing_engine/books/trial_balance_detail.h"

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::books::AccountKind;
using pos_invoicing_engine::books::LedgerAccount;

enum Field : std::size_t {
  kCode,
  kName,
  kDebit,
  kCredit,
  kKind,
  kGroup,
};

constexpr std::string_view kCodeHeaders[] = {"Code", "Account Code", "Ledger Code"};
constexpr std::string_view kNameHeaders[] = {"Name",   "Account",     "Account Name",
                                             "Ledger", "Ledger Name", "Particulars"};
constexpr std::string_view kDebitHeaders[] = {"Debit", "Dr", "Debit Amount", "Closing Debit"};
constexpr std::string_view kCreditHeaders[] = {"Credit", "Cr", "Credit Amount", "Closing Credit"};
constexpr std::string_view kKindHeaders[] = {"Kind", "Head"};
constexpr std::string_view kGroupHeaders[] = {"Group", "Primary Group", "Under"};

constexpr FieldSpec kFields[] = {
    {"code", kCodeHeaders, false}, {"name", kNameHeaders},        {"debit", kDebitHeaders},
    {"credit", kCreditHeaders},    {"kind", kKindHeaders, false}, {"group", kGroupHeaders, false},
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

}  // namespace

std::span<const FieldSpec> trial_balance_fields() { return kFields; }

TrialBalanceFile read_trial_balance(std::string_view text, std::string_view file,
                                    const ColumnMapping& mapping, Problems& problems,
                                    const TableOptions& options) {
  TrialBalanceFile result;
  TableInput input(text, file, options, problems);
  auto found = find_table(input, kFields, mapping, kPreamble, file, problems);
  if (!found) return result;
  TableScanner& scanner = found->scanner;
  const TableLayout* table = &found->layout;
  const auto& columns = table->column_of_field;
  if (!columns[kKind] && !columns[kGroup]) {
    problems.add(file, table->header_line,
                 "no column for kind or group: each account needs its head (name it with --map "
                 "FIELD=COLUMN)");
    return result;
  }
  TableRecord record;
  ColumnSums sums;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (!check_shape(*table, record, file, problems)) continue;
    Row row(*table, record, file, problems);
    const std::string_view head = columns[kKind] ? row.text(kKind) : row.text(kGroup);
    if (head.empty() && is_totals_row(row, record, sums)) {
      ++result.totals_rows;
      continue;
    }
    LedgerAccount account;
    account.code = row.text(kCode);
    account.name = row.text(kName);
    account.debit = row.amount(kDebit);
    account.credit = row.amount(kCredit);
    if (columns[kKind]) {
      if (const auto kind = kind_of(head)) {
        account.kind = *kind;
      } else {
        row.bad_value(kKind, "is not a kind (Asset, Liability, Equity, Income, Expense)");
      }
    } else if (const auto kind = pos_invoicing_engine::books::account_kind_of_group(head)) {
      account.kind = *kind;
    } else {
      row.bad_value(kGroup, "is not a known group: give the account's head in a kind column");
    }
    if (!row.ok()) continue;
    sums.take(account.debit, account.credit);
    result.accounts.push_back(std::move(account));
    result.lines.push_back(record.line);
  }
  if (problems.empty() && result.accounts.empty()) {
    problems.add(file, table->header_line, "no accounts under the header");
  }
  return result;
}

}  // namespace taxmirlon::formats
