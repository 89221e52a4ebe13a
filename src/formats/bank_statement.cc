// The statement and cash-book readers. Each finds its header (for a statement, under the
// layout its header shows), then reads row by row: a blank row or a totals row is counted
// and left out (`TotalsRows` tells a total by its shape), any other row is a transaction
// whose every bad value is reported. A statement is then put oldest first by its running
// balance (`first_break`), and its dates checked against that order.
#include "formats/bank_statement.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "formats/csv.h"
#include "formats/files.h"
#include "formats/totals_label.h"
#include "pos_invoicing_engine/money.h"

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
// The first spelling is the statement's, the second the net-banking "Delimited" download's.
constexpr std::string_view kHdfcReference[] = {"Chq./Ref.No.", "Chq/Ref Number"};
constexpr std::string_view kHdfcWithdrawal[] = {"Withdrawal Amt.", "Debit Amount"};
constexpr std::string_view kHdfcDeposit[] = {"Deposit Amt.", "Credit Amount"};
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

constexpr std::string_view kAxisDate[] = {"Transaction Date", "Tran Date"};
constexpr std::string_view kAxisDescription[] = {"Particulars"};
constexpr std::string_view kAxisReference[] = {"Cheque No.", "Chq No."};
constexpr std::string_view kAxisAmount[] = {"Amount", "Amount(INR)"};
constexpr std::string_view kAxisDrCr[] = {"Dr/Cr", "DR/CR"};
constexpr std::string_view kAxisBalance[] = {"Balance", "Balance(INR)"};

constexpr std::string_view kKotakDate[] = {"Date"};
constexpr std::string_view kKotakDescription[] = {"Description"};
constexpr std::string_view kKotakReference[] = {"Ref No.", "Chq/Ref No."};
constexpr std::string_view kKotakWithdrawal[] = {"Debit"};
constexpr std::string_view kKotakDeposit[] = {"Credit"};
constexpr std::string_view kKotakBalance[] = {"Balance"};

// The generic layout's spellings: what statements of other banks call each field. The
// amount columns come as "Debit", "Debit Amt.", "Debit Amount", "Debit (INR)" and so on.
// The transaction date, never the value date.
constexpr std::string_view kGenericDate[] = {
    "Date", "Transaction Date", "Txn Date", "Tran Date", "Trans Date", "Posting Date", "Post Date"};
constexpr std::string_view kGenericDescription[] = {"Narration",
                                                    "Particulars",
                                                    "Remarks",
                                                    "Transaction Remarks",
                                                    "Details",
                                                    "Transaction Details",
                                                    "Transaction Description"};
constexpr std::string_view kGenericReference[] = {
    "Ref No.",        "Ref No",         "Reference No.", "Reference Number", "Ref. No.",
    "Cheque No.",     "Cheque No",      "Chq No.",       "Chq No",           "Cheque Number",
    "Chq./Ref.No.",   "Chq/Ref Number", "Chq/Ref No.",   "Instrument No.",   "Ref No./Cheque No.",
    "Cheque/Ref No.", "Transaction Id", "UTR No."};
constexpr std::string_view kGenericWithdrawal[] = {"Debit",
                                                   "Debit Amt.",
                                                   "Debit Amt",
                                                   "Debit Amount",
                                                   "Debit (INR)",
                                                   "Debit Amt. (INR)",
                                                   "Debit Amount (INR)",
                                                   "Debits",
                                                   "Withdrawal",
                                                   "Withdrawal Amt.",
                                                   "Withdrawal Amt",
                                                   "Withdrawal Amount",
                                                   "Withdrawal (INR)",
                                                   "Withdrawal Amt. (INR)",
                                                   "Withdrawal Amount (INR)",
                                                   "Withdrawals"};
constexpr std::string_view kGenericDeposit[] = {
    "Credit",        "Credit Amt.",        "Credit Amt",           "Credit Amount",
    "Credit (INR)",  "Credit Amt. (INR)",  "Credit Amount (INR)",  "Credits",
    "Deposit",       "Deposit Amt.",       "Deposit Amt",          "Deposit Amount",
    "Deposit (INR)", "Deposit Amt. (INR)", "Deposit Amount (INR)", "Deposits"};
constexpr std::string_view kGenericBalance[] = {"Closing Balance", "Running Balance",
                                                "Balance (INR)",   "Balance Amt.",
                                                "Balance Amount",  "Available Balance"};
constexpr std::string_view kGenericAmount[] = {"Amount", "Amount (INR)", "Transaction Amount",
                                               "Txn Amount"};
constexpr std::string_view kGenericDrCr[] = {"Dr/Cr", "Cr/Dr", "DrCr", "Dr / Cr", "Debit/Credit"};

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
// One amount and a Dr/Cr column instead of withdrawal and deposit.
constexpr FieldSpec kAxis[] = {
    {"date", kAxisDate},           {"description", kAxisDescription},
    {"reference", kAxisReference}, {"withdrawal", kNone, false},
    {"deposit", kNone, false},     {"balance", kAxisBalance},
    {"amount", kAxisAmount},       {"dr_cr", kAxisDrCr},
};
constexpr FieldSpec kKotak[] = {
    {"date", kKotakDate},           {"description", kKotakDescription},
    {"reference", kKotakReference}, {"withdrawal", kKotakWithdrawal},
    {"deposit", kKotakDeposit},     {"balance", kKotakBalance},
    {"amount", kNone, false},       {"dr_cr", kNone, false},
};
// The generic layout needs a date and a balance; which amount columns it has is checked
// once the header is found.
constexpr FieldSpec kGeneric[] = {
    {"date", kGenericDate},
    {"description", kGenericDescription, false},
    {"reference", kGenericReference, false},
    {"withdrawal", kGenericWithdrawal, false},
    {"deposit", kGenericDeposit, false},
    {"balance", kGenericBalance},
    {"amount", kGenericAmount, false},
    {"dr_cr", kGenericDrCr, false},
};

// The headers that are the generic layout's by their fields' own names alone: a date, a
// balance and an amount column. They are tried before any bank's, since every layout also
// knows the fields by their own names and would take "date,...,withdrawal,deposit,balance"
// for its own.
constexpr FieldSpec kPlainWithdrawal[] = {
    {"date", kNone}, {"balance", kNone}, {"withdrawal", kNone}};
constexpr FieldSpec kPlainDeposit[] = {{"date", kNone}, {"balance", kNone}, {"deposit", kNone}};
constexpr FieldSpec kPlainAmount[] = {{"date", kNone}, {"balance", kNone}, {"amount", kNone}};

struct LayoutSpec {
  std::string_view name;
  std::span<const FieldSpec> fields;
};

// In the order of BankLayout. A header is tried against the plain names first, then the
// banks' layouts in this order, then the generic layout's spellings, the most lenient.
constexpr std::array<LayoutSpec, 6> kLayouts = {{
    {"hdfc", kHdfc},
    {"icici", kIcici},
    {"sbi", kSbi},
    {"axis", kAxis},
    {"kotak", kKotak},
    {"generic", kGeneric},
}};

// Statements put up to about twenty lines of account details above the header.
constexpr std::size_t kStatementPreamble = 30;
constexpr std::size_t kCashBookPreamble = 10;

constexpr char kDelimiters[] = {',', '\t', ';'};

std::span<const FieldSpec> fields_of(BankLayout layout) {
  return kLayouts[static_cast<std::size_t>(layout)].fields;
}

// A header the recognition looks for, and the layout it stands for.
struct Candidate {
  BankLayout layout;
  std::span<const FieldSpec> fields;
};

constexpr Candidate kRecognised[] = {
    {BankLayout::Generic, kPlainWithdrawal},
    {BankLayout::Generic, kPlainDeposit},
    {BankLayout::Generic, kPlainAmount},
    {BankLayout::Hdfc, kHdfc},
    {BankLayout::Icici, kIcici},
    {BankLayout::Sbi, kSbi},
    {BankLayout::Axis, kAxis},
    {BankLayout::Kotak, kKotak},
    {BankLayout::Generic, kGeneric},
};

struct Recognised {
  BankLayout layout;
  char delimiter;     // for delimited text
  std::size_t table;  // the sheet, for a workbook
};

// The first table of `input`, and in it the first layout (of `candidates`) and delimiter,
// under which one of the first records names every required field. A sheet is looked at
// once: it has no delimiter.
std::optional<Recognised> recognise(TableInput& input, std::span<const Candidate> candidates,
                                    const ColumnMapping& mapping) {
  for (std::size_t table = 0; table < input.tables(); ++table) {
    for (const char delimiter : kDelimiters) {
      auto scanner = input.scan(table, delimiter);
      if (!scanner) return std::nullopt;
      if (CsvScanner* csv = scanner->csv()) csv->set_end(kHeaderSearchBytes);
      TableRecord record;
      for (std::size_t seen = 0; seen <= kStatementPreamble && scanner->next(record); ++seen) {
        if (record.blank() || record.fields.size() < 2) continue;
        for (const Candidate& candidate : candidates) {
          if (names_required_fields(record, candidate.fields, mapping)) {
            return Recognised{candidate.layout, delimiter, table};
          }
        }
      }
      if (input.is_workbook()) break;
    }
  }
  return std::nullopt;
}

// Tells the rows that total the rows above them from transactions, by their shape, never by
// a word inside a field: a narration such as "NEFT CR-TOTALENERGIES" or "Cash deposited
// TOTAL" is a transaction's, and leaving its row out would lose the amount and still let
// the books balance. A row whose date field holds a date is a transaction. Any other is a
// totals row when
//  - a label (`kTotalsLabels`) stands alone in its date field, its narration or its first
//    field that is not blank, and either its amounts are the sums of their columns above
//    it or it has no reference (a total carries none); or
//  - its date field is blank and its amounts are the sums of their columns above it, not
//    all zero.
// Every other row goes on to be read as a transaction, so that its bad or missing date is
// reported with its line, as any bad value is.
class TotalsRows {
 public:
  // The fields (positions in the reader's FieldSpec table) of a row's date, narration and
  // references, and of the amount columns that a totals row sums.
  struct Fields {
    std::size_t date;
    std::size_t narration;
    std::vector<std::size_t> references;
    std::vector<std::size_t> amounts;
  };

  TotalsRows(const TableLayout& table, Fields fields)
      : table_(table), fields_(std::move(fields)), sums_(fields_.amounts.size(), 0) {}

  bool is_totals_row(const CsvRecord& record) const {
    const std::string_view date = text(record, fields_.date);
    if (!date.empty() && parse_date(date)) return false;
    const bool labelled = is_totals_label(date) ||
                          is_totals_label(text(record, fields_.narration)) ||
                          is_totals_label(first_text(record));
    if (!labelled && !date.empty()) return false;
    if (repeats_sums(record)) return true;
    return labelled && std::all_of(fields_.references.begin(), fields_.references.end(),
                                   [&](std::size_t field) { return text(record, field).empty(); });
  }

  // Adds a transaction's amounts, in the order of `Fields::amounts`, to the sums.
  void take(std::initializer_list<double> amounts) {
    std::size_t i = 0;
    for (const double amount : amounts) {
      sums_[i] = plus(sums_[i], pos_invoicing_engine::to_paise_saturating(amount));
      ++i;
    }
  }

 private:
  std::string_view text(const CsvRecord& record, std::size_t field) const {
    const auto& column = table_.column_of_field[field];
    return column && *column < record.fields.size() ? trim(record.fields[*column])
                                                    : std::string_view{};
  }

  static std::string_view first_text(const CsvRecord& record) {
    for (const std::string_view field : record.fields) {
      if (!is_blank(field)) return trim(field);
    }
    return {};
  }

  // Whether every amount column holds the sum of the column above (a blank field counts
  // as 0.00), not every one of them zero. Compared in whole paise, as the file writes them.
  bool repeats_sums(const CsvRecord& record) const {
    bool any = false;
    for (std::size_t i = 0; i < fields_.amounts.size(); ++i) {
      const std::string_view value = text(record, fields_.amounts[i]);
      std::int64_t paise = 0;
      if (!value.empty()) {
        const auto amount = parse_amount(value);
        if (!amount) return false;
        paise = pos_invoicing_engine::to_paise_saturating(*amount);
      }
      if (paise != sums_[i]) return false;
      any = any || paise != 0;
    }
    return any;
  }

  static std::int64_t plus(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
      return b < 0 ? std::numeric_limits<std::int64_t>::min()
                   : std::numeric_limits<std::int64_t>::max();
    }
    return sum;
  }

  const TableLayout& table_;
  Fields fields_;
  std::vector<std::int64_t> sums_;  // whole paise, per amount field
};

// The order of a statement's lines. Banks list them oldest first or newest first, and a
// mistyped date must not decide which: the closing balance is the newest line's. The
// running balance decides where it can: each balance is the one before it plus the line's
// credits less its debits, in whole paise, in one order and not in the other. Only where
// the balances fit both orders (a statement whose amounts cancel line by line) do the
// dates decide, by the majority of adjacent pairs that rise or fall. Lines whose dates
// still disagree with the order are then the fewest whose removal leaves the rest in date
// order (the complement of a longest non-decreasing run), each reported as a warning.

// Whether `line`'s balance is `before`'s plus `line`'s credits less its debits.
bool follows(const BankStatementLine& line, const BankStatementLine& before) {
  using pos_invoicing_engine::to_paise_saturating;
  std::int64_t expected = 0;
  if (__builtin_add_overflow(to_paise_saturating(before.balance), to_paise_saturating(line.deposit),
                             &expected) ||
      __builtin_sub_overflow(expected, to_paise_saturating(line.withdrawal), &expected)) {
    return false;
  }
  return expected == to_paise_saturating(line.balance);
}

// Where the balances stop following from the amounts when the lines (in file order) are
// read oldest first, or newest first: the index of the first line whose balance does not
// follow, and of the line it should follow; nothing when every balance follows.
struct BalanceBreak {
  std::size_t line;
  std::size_t before;
};

std::optional<BalanceBreak> first_break(std::span<const BankStatementLine> lines,
                                        bool newest_first) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const BalanceBreak pair = newest_first ? BalanceBreak{i - 1, i} : BalanceBreak{i, i - 1};
    if (!follows(lines[pair.line], lines[pair.before])) return pair;
  }
  return std::nullopt;
}

// The lines (indices into `dates`, which are in time order) whose dates are out of order:
// those outside one longest non-decreasing run of dates, found as patience sorting finds it.
std::vector<std::size_t> dates_out_of_order(std::span<const Date> dates) {
  if (std::is_sorted(dates.begin(), dates.end())) return {};
  constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);
  std::vector<std::size_t> tails;  // tails[k]: the last line of the best run of length k + 1
  std::vector<std::size_t> previous(dates.size(), kNoLine);
  for (std::size_t i = 0; i < dates.size(); ++i) {
    const auto at =
        std::upper_bound(tails.begin(), tails.end(), dates[i],
                         [&](const Date& date, std::size_t t) { return date < dates[t]; });
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> in_run(dates.size(), false);
  for (std::size_t i = tails.back(); i != kNoLine; i = previous[i]) in_run[i] = true;
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < dates.size(); ++i) {
    if (!in_run[i]) out.push_back(i);
  }
  return out;
}

// At most this many dates out of order are told line by line; the rest are counted.
constexpr std::size_t kOrderWarnings = 20;

std::optional<bool> is_debit(std::string_view text) {
  const std::string key = header_key(text);
  if (key == "dr" || key == "d" || key == "debit" || key == "withdrawal") return true;
  if (key == "cr" || key == "c" || key == "credit" || key == "deposit") return false;
  return std::nullopt;
}

}  // namespace

std::string_view bank_layout_name(BankLayout layout) {
  return kLayouts[static_cast<std::size_t>(layout)].name;
}

std::optional<BankLayout> bank_layout_of(std::string_view name) {
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    if (kLayouts[i].name == name) return static_cast<BankLayout>(i);
  }
  return std::nullopt;
}

std::string bank_layout_names() {
  std::string names;
  for (std::size_t i = 0; i < kLayouts.size(); ++i) {
    if (i != 0) names += i + 1 == kLayouts.size() ? " or " : ", ";
    names += kLayouts[i].name;
  }
  return names;
}

std::span<const FieldSpec> bank_statement_fields() { return kGeneric; }

BankStatement read_bank_statement(std::string_view text, std::string_view file,
                                  const ColumnMapping& mapping, std::optional<BankLayout> layout,
                                  Problems& problems, const TableOptions& options) {
  BankStatement result;
  TableInput input(text, file, options, problems);
  if (!input.ok()) return result;
  // The recognition only chooses the layout: the statement is then read as under that
  // layout named, so that a layout recognised and the same layout named read alike.
  if (!layout) {
    if (const auto recognised = recognise(input, kRecognised, mapping)) {
      layout = recognised->layout;
    }
  }
  std::optional<Recognised> found;
  if (layout) {
    const Candidate named{*layout, fields_of(*layout)};
    found = recognise(input, std::span(&named, 1), mapping);
  }
  // Without a match, the header search below explains what is missing.
  result.layout = found ? found->layout : layout.value_or(BankLayout::Generic);
  const char delimiter = found                 ? found->delimiter
                         : input.is_workbook() ? ','
                                               : CsvScanner::guess_delimiter(text);
  const auto fields = fields_of(result.layout);
  std::optional<FoundTable> located;
  if (found) {
    auto scanner = input.scan(found->table, delimiter);
    if (!scanner) return result;
    auto header = find_header(*scanner, fields, mapping, kStatementPreamble, file, problems);
    if (!header) return result;
    located.emplace(FoundTable{std::move(*scanner), std::move(*header)});
  } else {
    located = find_table(input, fields, mapping, kStatementPreamble, file, problems, delimiter);
  }
  if (!located) return result;
  TableScanner& scanner = located->scanner;
  const TableLayout* table = &located->layout;

  const auto& columns = table->column_of_field;
  const bool two_columns = columns[kWithdrawal] || columns[kDeposit];
  if (!two_columns && !columns[kAmount]) {
    report_at_line(*table, table->header_line, file, problems,
                   "no amount columns: a statement needs withdrawal and deposit, or a signed "
                   "amount, or an amount with dr_cr (name them with --map FIELD=COLUMN)");
    return result;
  }

  TotalsRows totals(*table, {kDate,
                             kDescription,
                             {kReference},
                             two_columns ? std::vector<std::size_t>{kWithdrawal, kDeposit}
                                         : std::vector<std::size_t>{kAmount}});
  const std::uint64_t problems_before = problems.count();
  std::vector<Date> dates;                // per line, in file order
  std::vector<std::uint64_t> file_lines;  // per line, in file order
  TableRecord record;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (totals.is_totals_row(record)) {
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
    double written = 0.0;  // the amount column's value as the file writes it
    if (two_columns) {
      line.withdrawal = row.amount(kWithdrawal);
      line.deposit = row.amount(kDeposit);
    } else {
      const double amount = row.amount(kAmount);
      written = amount;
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
      if (two_columns) {
        totals.take({line.withdrawal, line.deposit});
      } else {
        totals.take({written});
      }
      dates.push_back(*date);
      file_lines.push_back(record.line);
      result.lines.push_back(std::move(line));
    }
  }
  if (problems.empty() && result.lines.empty()) {
    report_at_line(*table, table->header_line, file, problems,
                   "no statement lines under the header");
  }
  // The order of lines read with problems is left alone: it would be judged on part of
  // the statement.
  if (problems.count() != problems_before || result.lines.size() < 2) return result;

  const auto oldest_first_break = first_break(result.lines, false);
  const auto newest_first_break = first_break(result.lines, true);
  if (oldest_first_break && newest_first_break) {
    report_at_line(
        *table, file_lines[oldest_first_break->line], file, problems,
        fmt::format("the order of the lines cannot be decided: read oldest first, the "
                    "balance on line {} is not line {}'s plus its credits less its "
                    "debits; read newest first, the balance on line {} is not line "
                    "{}'s plus its credits less its debits",
                    file_lines[oldest_first_break->line], file_lines[oldest_first_break->before],
                    file_lines[newest_first_break->line], file_lines[newest_first_break->before]));
    return result;
  }
  if (!oldest_first_break && !newest_first_break) {
    std::size_t rises = 0;
    std::size_t falls = 0;
    for (std::size_t i = 1; i < dates.size(); ++i) {
      rises += dates[i - 1] < dates[i] ? 1U : 0U;
      falls += dates[i] < dates[i - 1] ? 1U : 0U;
    }
    if (rises == falls) {
      report_at_line(*table, table->header_line, file, problems,
                     "the order of the lines cannot be decided: the balances follow from the "
                     "amounts read oldest first and newest first, and the dates rise as often as "
                     "they fall");
      return result;
    }
    result.newest_first = falls > rises;
  } else {
    result.newest_first = static_cast<bool>(oldest_first_break);
  }
  if (result.newest_first) {
    std::reverse(result.lines.begin(), result.lines.end());
    std::reverse(dates.begin(), dates.end());
    std::reverse(file_lines.begin(), file_lines.end());
  }

  const std::vector<std::size_t> out_of_order = dates_out_of_order(dates);
  const std::string_view listed = result.newest_first ? "newest first" : "oldest first";
  for (std::size_t k = 0; k < out_of_order.size() && k < kOrderWarnings; ++k) {
    const std::size_t i = out_of_order[k];
    // The lines beside it in the file, in file order.
    std::vector<std::size_t> beside;
    if (i > 0) beside.push_back(i - 1);
    if (i + 1 < dates.size()) beside.push_back(i + 1);
    if (result.newest_first) std::reverse(beside.begin(), beside.end());
    std::vector<std::string> neighbours;
    for (const std::size_t j : beside) {
      neighbours.push_back(fmt::format("line {}: {}", file_lines[j], result.lines[j].date));
    }
    result.warnings.push_back(
        fmt::format("{}:{}: date {} is out of order in a statement listed {} ({})", file,
                    file_lines[i], result.lines[i].date, listed, fmt::join(neighbours, ", ")));
  }
  if (out_of_order.size() > kOrderWarnings) {
    result.warnings.push_back(fmt::format("{}: {} more lines out of date order not shown", file,
                                          out_of_order.size() - kOrderWarnings));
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
                        Problems& problems, const TableOptions& options) {
  CashBook result;
  TableInput input(text, file, options, problems);
  auto found = find_table(input, kCashBook, mapping, kCashBookPreamble, file, problems);
  if (!found) return result;
  TableScanner& scanner = found->scanner;
  const TableLayout* table = &found->layout;
  result.entries.reserve(text.size() / 80);
  TotalsRows totals(
      *table,
      {kBookDate, kBookDescription, {kBookReference, kBookVoucher}, {kBookPayment, kBookReceipt}});
  TableRecord record;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (totals.is_totals_row(record)) {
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
    totals.take({entry.payment, entry.receipt});
    result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace taxmirlon::formats
