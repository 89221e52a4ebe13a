// Tables with a header row, as accounting packages and banks export them: which column holds
// which field, found by the header's texts, with the user's `--map FIELD=COLUMN` for headers
// that are not recognised; then each row's fields as text, amounts and dates, every bad value
// reported with its line, column and text.
//
// A table is a delimited text (CSV, tab- or semicolon-separated) or a sheet of a workbook
// (workbook.h): `TableInput` tells them apart by the file's first bytes and `TableScanner`
// gives the records of either, so that a reader of tables reads both alike. A sheet's row is
// a record whose fields are its cells' texts (a number as its shortest decimal), and whose
// cells keep their kind: `Row` reads a number cell as an amount without parsing it (rounded
// to paise), and as a serial date in a date column; a field marked `text_only` refuses a
// number cell, since a workbook keeps no leading zeros of a number (a GSTIN or an invoice
// number stored as one is no longer what was typed). A problem in a sheet names its cell,
// "FILE: Register!C14: column 'igst': '12,x' is not an amount", where a CSV file's names its
// line.
//
// A reader describes the fields it wants in a `FieldSpec` table (its own name, the header
// texts that name it, whether it is required) and refers to them by their position in that
// table. Header texts are compared ignoring letter case (ASCII), blanks and no-break
// spaces, so "Taxable Value", "taxable value" and "TaxableValue" are one name.
#ifndef TAXMIRLON_FORMATS_TABLE_H_
#define TAXMIRLON_FORMATS_TABLE_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/csv.h"
#include "formats/problems.h"
#include "formats/values.h"
#include "formats/workbook.h"

namespace taxmirlon::formats {

struct FieldSpec {
  std::string_view name;                      // as `--map` names the field, e.g. "taxable_value"
  std::span<const std::string_view> headers;  // header texts that name it; `name` always does
  bool required = true;
  bool text_only = false;  // an identifier, which a workbook must hold as text, not a number
};

// How a workbook among the inputs is read.
struct TableOptions {
  std::string_view sheet;  // `--sheet NAME`; empty: the first sheet whose header is recognised
  // Bounds what a workbook's parts may inflate to (`--max-input-size`); absent, 1 GiB.
  std::optional<std::uint64_t> max_size;
};

// The user's `--map FIELD=COLUMN` pairs, in the order given.
using ColumnMapping = std::vector<std::pair<std::string, std::string>>;

// Parses "FIELD=COLUMN"; nothing when there is no '=' or either side is empty.
std::optional<std::pair<std::string, std::string>> parse_mapping(std::string_view text);

// Where each field stands in a file.
struct TableLayout {
  std::vector<std::string> header;                          // the header row's texts as written
  std::vector<std::optional<std::size_t>> column_of_field;  // per FieldSpec; absent if missing
  std::uint64_t header_line = 0;
  std::uint64_t preamble_records = 0;  // records before the header
  std::vector<bool> text_only;         // per FieldSpec, its `text_only`
  std::string sheet;                   // the sheet's name; empty for delimited text
};

// The header text compared with others: ASCII letters lower-cased, blanks dropped.
std::string header_key(std::string_view text);

// The document type a register's column gives, in any case and spacing: blank, "invoice"
// or "inv"; "credit_note", "Credit Note", "C" or "CN"; "debit_note", "Debit Note", "D" or
// "DN". `Type` is a reader's enum with Invoice, CreditNote and DebitNote.
template <typename Type>
std::optional<Type> parse_document_type(std::string_view text) {
  const std::string key = header_key(text);
  if (key.empty() || key == "invoice" || key == "inv") return Type::Invoice;
  if (key == "credit_note" || key == "creditnote" || key == "c" || key == "cn") {
    return Type::CreditNote;
  }
  if (key == "debit_note" || key == "debitnote" || key == "d" || key == "dn") {
    return Type::DebitNote;
  }
  return std::nullopt;
}

// A record of a table: a CSV record, or a sheet's row with its cells.
struct TableRecord : CsvRecord {
  std::string_view sheet;          // the sheet's name; empty for delimited text
  std::vector<const Cell*> cells;  // for a sheet, per field: its cell, or null when blank
  bool date1904 = false;           // the workbook's date system
};

// The records of a delimited text or of a sheet, in order. A sheet's rows that hold nothing
// (which a workbook does not store) are given as blank records, as a CSV file's blank lines
// are, so that the two count alike; a record's `line` is its row's number.
class TableScanner {
 public:
  // Over `scanner`, which must outlive this.
  explicit TableScanner(CsvScanner& scanner) : external_(&scanner) {}
  // Over `text` with `delimiter`.
  TableScanner(std::string_view text, char delimiter) : own_(std::in_place, text, delimiter) {}
  // Over `sheet` of a workbook whose dates are of the 1904 system when `date1904`.
  TableScanner(const Sheet& sheet, bool date1904) : sheet_(&sheet), date1904_(date1904) {}

  bool next(TableRecord& record);

  // The scanner of delimited text, or null for a sheet.
  CsvScanner* csv() {
    if (sheet_ != nullptr) return nullptr;
    return external_ != nullptr ? external_ : &*own_;
  }
  const Sheet* sheet() const { return sheet_; }

 private:
  CsvScanner* external_ = nullptr;
  std::optional<CsvScanner> own_;
  const Sheet* sheet_ = nullptr;
  bool date1904_ = false;
  std::size_t next_row_ = 0;       // index into the sheet's rows
  std::uint32_t next_number_ = 1;  // the row number the next record has
  std::string shown_;              // the texts of the current record's numbers
  std::vector<std::pair<std::size_t, std::size_t>> shown_spans_;  // per number: offset, size
};

// A table input: delimited text, or a workbook (by its first bytes) whose sheets are read
// as they are needed. Its problems (an unreadable workbook, a sheet not found, text that is
// not UTF-8) go to the `Problems` given, which must outlive it.
class TableInput {
 public:
  TableInput(std::string_view text, std::string_view file, const TableOptions& options,
             Problems& problems);

  // False when the workbook could not be opened (its problems reported).
  bool ok() const { return ok_; }
  bool is_workbook() const { return workbook_kind_ != WorkbookKind::None; }
  std::string_view text() const { return text_; }

  // The sheets to look at, in order: every sheet, or the one `--sheet` names; one table for
  // delimited text.
  std::size_t tables() const { return candidates_.size(); }
  // A scanner over table `index` (with `delimiter`, for delimited text), or nothing when the
  // sheet cannot be read (its problems reported).
  std::optional<TableScanner> scan(std::size_t index, char delimiter);
  // The same, with the delimiter `CsvScanner::guess_delimiter` finds.
  std::optional<TableScanner> scan(std::size_t index);

 private:
  std::string_view text_;
  std::string_view file_;
  Problems& problems_;
  bool ok_ = true;
  WorkbookKind workbook_kind_;
  std::unique_ptr<Workbook> workbook_;
  std::vector<std::size_t> candidates_;  // sheet indices
};

struct FoundTable {
  TableScanner scanner;  // after the header
  TableLayout layout;
};

// The header of the first of `input`'s tables that has one (find_header below); nothing,
// with the problems of the first table looked at, when none has. Under `--sheet` only that
// sheet is looked at.
std::optional<FoundTable> find_table(TableInput& input, std::span<const FieldSpec> fields,
                                     const ColumnMapping& mapping, std::size_t max_preamble,
                                     std::string_view file, Problems& problems, char delimiter = 0);

// A header and the lines above it end within this many bytes of the start of a file; a
// search goes no further, so that a line of gigabytes costs neither that memory nor the time
// to split it.
inline constexpr std::size_t kHeaderSearchBytes = std::size_t{1} << 20;

// Looks for the header among the first `max_preamble + 1` records of `scanner`: the first
// record that names every required field (by `--map` or by a recognised header text). With
// `max_preamble` 0 the first record must be it. Reports, and returns nothing, when no record
// is: the missing fields and the columns the file has; also a header that names one column
// twice (each repeat once, against the first column of that name), and a search that reaches
// `kHeaderSearchBytes` past where the scan stood, with the line and column where it stopped.
// A mapping must name a field of `fields` (the caller checks that when it parses the command
// line) and a column of the header. The work grows with the number of columns, not with its
// square.
std::optional<TableLayout> find_header(CsvScanner& scanner, std::span<const FieldSpec> fields,
                                       const ColumnMapping& mapping, std::size_t max_preamble,
                                       std::string_view file, Problems& problems);
std::optional<TableLayout> find_header(TableScanner& scanner, std::span<const FieldSpec> fields,
                                       const ColumnMapping& mapping, std::size_t max_preamble,
                                       std::string_view file, Problems& problems);

// Whether a header row names every required field; used to recognise a file's layout.
bool names_required_fields(const CsvRecord& record, std::span<const FieldSpec> fields,
                           const ColumnMapping& mapping);

// One data row under a layout. Each accessor that finds a bad value reports it as
// "column 'HEADER': 'TEXT' is not an amount" (or "a date", ...) on the row's line and
// returns a neutral value; `ok()` then turns false.
class Row {
 public:
  Row(const TableLayout& layout, const CsvRecord& record, std::string_view file,
      Problems& problems);
  // A sheet's row also reports, at once, each `text_only` field that holds a number.
  Row(const TableLayout& layout, const TableRecord& record, std::string_view file,
      Problems& problems);

  // Whether the file has the field's column at all.
  bool has(std::size_t field) const;
  // The field's text, blanks at either end removed; empty when the column is absent.
  std::string_view text(std::size_t field) const;
  // The field's text as written.
  std::string_view raw(std::size_t field) const;
  // An amount; a blank or absent field is 0.
  double amount(std::size_t field);
  // An amount, or nothing for a blank or absent field.
  std::optional<double> optional_amount(std::size_t field);
  // A date; nothing (and a problem) for a bad one, nothing without a problem when blank and
  // not `required`.
  std::optional<Date> date(std::size_t field, bool required = true);
  // Reports a problem with the field's value: "column 'HEADER': 'TEXT' WHAT".
  void bad_value(std::size_t field, std::string_view what);
  // Reports a problem with the row as a whole.
  void bad_row(std::string message);

  std::uint64_t line() const { return record_.line; }
  bool ok() const { return ok_; }

 private:
  const Cell* cell(std::size_t field) const;
  void report(std::optional<std::size_t> column, std::string message);

  const TableLayout& layout_;
  const CsvRecord& record_;
  const TableRecord* table_record_ = nullptr;  // for a sheet's row
  std::string_view file_;
  Problems& problems_;
  bool ok_ = true;
};

// Reports a problem at line `line` of the table `layout` describes, such as its header's
// (`header_line`): "FILE:LINE: MESSAGE" for delimited text, "FILE: SHEET row LINE: MESSAGE"
// for a sheet, as the problems of a row are named.
void report_at_line(const TableLayout& layout, std::uint64_t line, std::string_view file,
                    Problems& problems, std::string message);

// Checks a record's shape against its layout: a scanner error, or a field count that differs
// from the header's (extra fields that are blank are allowed, as some packages end every
// line with a delimiter). Reports and returns false when it is wrong.
bool check_shape(const TableLayout& layout, const CsvRecord& record, std::string_view file,
                 Problems& problems);
// The same for a table's record: for a sheet's row, a cell right of the header's last column
// that holds something.
bool check_shape(const TableLayout& layout, const TableRecord& record, std::string_view file,
                 Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_TABLE_H_
