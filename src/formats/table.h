// Tables with a header row, as accounting packages and banks export them: which column holds
// which field, found by the header's texts, with the user's `--map FIELD=COLUMN` for headers
// that are not recognised; then each row's fields as text, amounts and dates, every bad value
// reported with its line, column and text.
//
// A reader describes the fields it wants in a `FieldSpec` table (its own name, the header
// texts that name it, whether it is required) and refers to them by their position in that
// table. Header texts are compared ignoring letter case (ASCII), blanks and no-break
// spaces, so "Taxable Value", "taxable value" and "TaxableValue" are one name.
#ifndef TAXMIRLON_FORMATS_TABLE_H_
#define TAXMIRLON_FORMATS_TABLE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/csv.h"
#include "formats/problems.h"
#include "formats/values.h"

namespace taxmirlon::formats {

struct FieldSpec {
  std::string_view name;                      // as `--map` names the field, e.g. "taxable_value"
  std::span<const std::string_view> headers;  // header texts that name it; `name` always does
  bool required = true;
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
  const TableLayout& layout_;
  const CsvRecord& record_;
  std::string_view file_;
  Problems& problems_;
  bool ok_ = true;
};

// Checks a record's shape against its layout: a scanner error, or a field count that differs
// from the header's (extra fields that are blank are allowed, as some packages end every
// line with a delimiter). Reports and returns false when it is wrong.
bool check_shape(const TableLayout& layout, const CsvRecord& record, std::string_view file,
                 Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_TABLE_H_
