#include "formats/bank_statement.h"

#include <algorithm>
#include <array>
#include <string>

#include "formats/csv.h"
#include "formats/files.h"

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::books::BankStatementLine;
using pos_invoicing_engine::books::CashBookEntry;

// One field list for every layout, so that `--map` names the same fields whatever the bank.
enum StatementField : std::size_t {
  kDate,
  kDescription,
  kReference,
  kWithdrawal,
  kDeposit,
  kBalance,
  kAmount,
  kDrCr,
};

// No header text beyond the field's own name.
constexpr std::span<const std::string_view> kNone;

constexpr std::string_view kHdfcDate[] = {"Date"};
constexpr std::string_view kHdfcDescription[] = {"Narration"};
constexpr std::string_view kHdfcReference[] = {"Chq./Ref.No."};
constexpr std::string_view kHdfcWithdrawal[] = {"Withdrawal Amt."};
constexpr std::string_view kHdfcDeposit[] = {"Deposit Amt."};
constexpr std::string_view kHdfcBalance[] = {"Closing Balance"};

constexpr std::string_view kIciciDate[] = {"Transaction Date"};
constexpr std::string_view kIciciDescription[] = {"Transaction Remarks"};
constexpr std::string_view kIciciReference[] = {"Cheque Number"};
constexpr std::string_view kIciciWithdrawal[] = {"Withdrawal Amount(INR)",
                                                 "Withdrawal Amount (INR)"};
constexpr std::string_view kIciciDeposit[] = {"Deposit Amount(INR)", "Deposit Amount (INR)"};
constexpr std::string_view kIciciBalance[] = {"Balance (INR )", "Balance(INR)"};

constexpr std::string_view kSbiDate[] = {"Txn Date"};
constexpr std::string_view kSbiDescription[] = {"Description"};
constexpr std::string_view kSbiReference[] = {"Ref No./Cheque No."};
constexpr std::string_view kSbiWithdrawal[] = {"Debit"};
constexpr std::string_view kSbiDeposit[] = {"Credit"};
constexpr std::string_view kSbiBalance[] = {"Balance"};

constexpr std::string_view kGenericDrCr[] = {"Dr/Cr", "Cr/Dr", "DrCr"};

constexpr FieldSpec kHdfc[] = {
    {"date", kHdfcDate},           {"description", kHdfcDescription},
    {"reference", kHdfcReference}, {"withdrawal", kHdfcWithdrawal},
    {"deposit", kHdfcDeposit},     {"balance", kHdfcBalance},
    {"amount", kNone, false},      {"dr_cr", kNone, false},
};
constexpr FieldSpec kIcici[] = {
    {"date", kIciciDate},           {"description", kIciciDescription},
    {"reference", kIciciReference}, {"withdrawal", kIciciWithdrawal},
    {"deposit", kIciciDeposit},     {"balance", kIciciBalance},
    {"amount", kNone, false},       {"dr_cr", kNone, false},
};
constexpr FieldSpec kSbi[] = {
    {"date", kSbiDate},           {"description", kSbiDescription},
    {"reference", kSbiReference}, {"withdrawal", kSbiWithdrawal},
    {"deposit", kSbiDeposit},     {"balance", kSbiBalance},
    {"amount", kNone, false},     {"dr_cr", kNone, false},
};
// The generic layout needs a date and a balance; which amount columns it has is checked
// once the header is found.
constexpr FieldSpec kGeneric[] = {
    {"date", kNone},
    {"description", kNone, false},
    {"reference", kNone, false},
    {"withdrawal", kNone, false},
    {"deposit", kNone, false},
    {"balance", kNone},
    {"amount", kNone, false},
    {"dr_cr", kGenericDrCr, false},
};

constexpr std::array<std::span<const FieldSpec>, 4> kLayouts = {kHdfc, kIcici, kSbi, kGeneric};
constexpr std::array<std::string_view, 4> kLayoutNames = {"hdfc", "icici", "sbi", "generic"};

// Statements put up to about twenty lines of account details above the header.
constexpr std::size_t kStatementPreamble = 30;
constexpr std::size_t kCashBookPreamble = 10;

constexpr char kDelimiters[] = {',', '\t', ';'};

std::span<const FieldSpec> fields_of(BankLayout layout) {
  return kLayouts[static_cast<std::size_t>(layout)];
}

// The first layout (of `candidates`) and delimiter under which one of the first records
// names every required field.
std::optional<std::pair<BankLayout, char>> recognise(std::string_view text,
                                                     std::span<const BankLayout> candidates,
                                                     const ColumnMapping& mapping) {
  for (const char delimiter : kDelimiters) {
    CsvScanner scanner(text, delimiter);
    scanner.set_end(kHeaderSearchBytes);
    CsvRecord record;
    for (std::size_t seen = 0; seen <= kStatementPreamble && scanner.next(record); ++seen) {
      if (record.blank() || record.fields.size() < 2) continue;
      for (const BankLayout layout : candidates) {
        if (names_required_fields(record, fields_of(layout), mapping)) {
          return std::pair{layout, delimiter};
        }
      }
    }
  }
  return std::nullopt;
}

bool contains_total(std::string_view text) {
  const std::string key = header_key(text);
  return key.find("total") != std::string::npos;
}

// A row that sums the rows above it rather than recording a transaction: its date field
// holds no date, and one of its fields speaks of a total.
bool is_totals_row(const CsvRecord& record, std::optional<std::size_t> date_column) {
  if (date_column && *date_column < record.fields.size() &&
      parse_date(record.fields[*date_column])) {
    return false;
  }
  return std::any_of(record.fields.begin(), record.fields.end(), contains_total);
}

std::optional<bool> is_debit(std::string_view text) {
  const std::string key = header_key(text);
  if (key == "dr" || key == "d" || key == "debit" || key == "withdrawal") return true;
  if (key == "cr" || key == "c" || key == "credit" || key == "deposit") return false;
  return std::nullopt;
}

}  // namespace

std::string_view bank_layout_name(BankLayout layout) {
  return kLayoutNames[static_cast<std::size_t>(layout)];
}

std::optional<BankLayout> bank_layout_of(std::string_view name) {
  for (std::size_t i = 0; i < kLayoutNames.size(); ++i) {
    if (kLayoutNames[i] == name) return static_cast<BankLayout>(i);
  }
  return std::nullopt;
}

std::span<const FieldSpec> bank_statement_fields() { return kGeneric; }

BankStatement read_bank_statement(std::string_view text, std::string_view file,
                                  const ColumnMapping& mapping, std::optional<BankLayout> layout,
                                  Problems& problems) {
  BankStatement result;
  check_utf8(text, file, problems);
  // Every layout also knows the fields by their own names, so the generic one goes first:
  // no bank's header has both a plain "date" and a plain "balance".
  static constexpr BankLayout kAll[] = {BankLayout::Generic, BankLayout::Hdfc, BankLayout::Icici,
                                        BankLayout::Sbi};
  const auto found =
      layout ? recognise(text, std::span(&*layout, 1), mapping) : recognise(text, kAll, mapping);
  // Without a match, the header search below explains what is missing.
  result.layout = found ? found->first : layout.value_or(BankLayout::Generic);
  const char delimiter = found ? found->second : CsvScanner::guess_delimiter(text);
  const auto fields = fields_of(result.layout);
  CsvScanner scanner(text, delimiter);
  const auto table = find_header(scanner, fields, mapping, kStatementPreamble, file, problems);
  if (!table) return result;

  const auto& columns = table->column_of_field;
  const bool two_columns = columns[kWithdrawal] || columns[kDeposit];
  if (!two_columns && !columns[kAmount]) {
    problems.add(file, table->header_line,
                 "no amount columns: a statement needs withdrawal and deposit, or a signed "
                 "amount, or an amount with dr_cr (name them with --map FIELD=COLUMN)");
    return result;
  }

  std::vector<Date> dates;
  CsvRecord record;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (is_totals_row(record, columns[kDate])) {
      ++result.totals_rows;
      continue;
    }
    if (!check_shape(*table, record, file, problems)) continue;
    Row row(*table, record, file, problems);
    BankStatementLine line;
    const auto date = row.date(kDate);
    if (date) line.date = to_iso(*date);
    line.description = row.text(kDescription);
    line.reference = row.text(kReference);
    if (two_columns) {
      line.withdrawal = row.amount(kWithdrawal);
      line.deposit = row.amount(kDeposit);
    } else {
      const double amount = row.amount(kAmount);
      bool debit = amount < 0;
      if (columns[kDrCr]) {
        if (const auto side = is_debit(row.text(kDrCr))) {
          debit = *side;
        } else {
          row.bad_value(kDrCr, "is not Dr or Cr");
        }
      }
      const double magnitude = amount < 0 ? -amount : amount;
      (debit ? line.withdrawal : line.deposit) = magnitude;
    }
    if (const auto balance = row.optional_amount(kBalance)) {
      line.balance = *balance;
    } else if (row.ok()) {
      row.bad_value(kBalance, "is blank: a balance is needed");
    }
    if (row.ok() && date) {
      dates.push_back(*date);
      result.lines.push_back(std::move(line));
    }
  }
  if (problems.empty() && result.lines.empty()) {
    problems.add(file, table->header_line, "no statement lines under the header");
  }

  bool rises = false;
  bool falls = false;
  for (std::size_t i = 1; i < dates.size(); ++i) {
    rises = rises || dates[i - 1] < dates[i];
    falls = falls || dates[i] < dates[i - 1];
  }
  if (falls && !rises) {
    result.newest_first = true;
    std::reverse(result.lines.begin(), result.lines.end());
  }
  return result;
}

namespace {

enum CashBookField : std::size_t {
  kBookDate,
  kBookDescription,
  kBookReference,
  kBookVoucher,
  kBookPayment,
  kBookReceipt,
  kBookBalance,
};

constexpr std::string_view kBookDateHeaders[] = {"Date", "Voucher Date"};
constexpr std::string_view kBookDescriptionHeaders[] = {"Narration", "Particulars"};
constexpr std::string_view kBookReferenceHeaders[] = {"Ref No.", "Chq./Ref.No.", "Cheque Number",
                                                      "Instrument No."};
constexpr std::string_view kBookVoucherHeaders[] = {"Voucher No.", "Voucher Number", "Vch No."};
constexpr std::string_view kBookPaymentHeaders[] = {"Payments", "Credit"};
constexpr std::string_view kBookReceiptHeaders[] = {"Receipts", "Debit"};
constexpr std::string_view kBookBalanceHeaders[] = {"Closing Balance"};

constexpr FieldSpec kCashBook[] = {
    {"date", kBookDateHeaders},
    {"description", kBookDescriptionHeaders, false},
    {"reference", kBookReferenceHeaders, false},
    {"voucher_number", kBookVoucherHeaders, false},
    {"payment", kBookPaymentHeaders},
    {"receipt", kBookReceiptHeaders},
    {"balance", kBookBalanceHeaders, false},
};

}  // namespace

std::span<const FieldSpec> cash_book_fields() { return kCashBook; }

CashBook read_cash_book(std::string_view text, std::string_view file, const ColumnMapping& mapping,
                        Problems& problems) {
  CashBook result;
  check_utf8(text, file, problems);
  CsvScanner scanner(text, CsvScanner::guess_delimiter(text));
  const auto table = find_header(scanner, kCashBook, mapping, kCashBookPreamble, file, problems);
  if (!table) return result;
  result.entries.reserve(text.size() / 80);
  CsvRecord record;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (is_totals_row(record, table->column_of_field[kBookDate])) {
      ++result.totals_rows;
      continue;
    }
    if (!check_shape(*table, record, file, problems)) continue;
    Row row(*table, record, file, problems);
    CashBookEntry entry;
    if (const auto date = row.date(kBookDate)) entry.date = to_iso(*date);
    entry.description = row.text(kBookDescription);
    entry.reference = row.text(kBookReference);
    entry.voucher_number = row.text(kBookVoucher);
    entry.payment = row.amount(kBookPayment);
    entry.receipt = row.amount(kBookReceipt);
    const auto balance = row.optional_amount(kBookBalance);
    if (!row.ok()) continue;
    if (balance) result.closing_balance = *balance;
    result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace taxmirlon::formats
