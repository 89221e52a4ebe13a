// A writer of Excel workbooks (.xlsx) through libxlsxwriter, at the level of values: sheets
// of typed cells, laid out the way an accountant expects to open them.
//
// Every list sheet begins with a bold header row that stays in view (frozen) and carries an
// autofilter over the list; its columns are as wide as their contents. Cells keep their kind:
// text (every identifier: GSTIN, invoice, voucher and reference numbers, HSN codes) is always
// a text cell, so "0739" keeps its zero and "1E5" stays what it says; amounts are numbers in
// the Indian grouping "#,##,##0.00", written from whole paise so the cell holds what the
// reports print; dates are real dates (Excel serial numbers shown as dd-mm-yyyy), and a date
// that is not one of the forms formats/values.h reads stays text rather than being lost.
//
// The workbook is written in the library's constant-memory mode: each row goes to a
// scratch file as it is added, so a list of millions of rows costs no more memory than one
// row. A list longer than a sheet can hold (1,048,576 rows with its header) continues on
// another sheet, "NAME (2)", with the same header. Sheets appear in the order begun, and
// rows of one sheet in the order added.
//
// The library writes the file only on `close`, to the path given, which the caller has made
// (see OutputFile::path_for_library); a failure there is the reason `close` returns, and the
// caller throws the file away.
#ifndef TAXMIRLON_FORMATS_WORKBOOK_WRITER_H_
#define TAXMIRLON_FORMATS_WORKBOOK_WRITER_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats {

// One cell's value and how it is written. Texts are viewed, not copied: they need to live
// only until the row is added.
struct SheetCell {
  enum class Kind {
    kBlank,
    kText,    // a text cell; every identifier is one
    kAmount,  // `paise` as rupees, in the money format
    kCount,   // `count`, a whole number
    kNumber,  // `number` as it stands (a rate, a quantity)
    kDate,    // `text` as a date when it reads as one, else as text
  };
  Kind kind = Kind::kBlank;
  std::string_view text;
  std::int64_t paise = 0;
  std::uint64_t count = 0;
  double number = 0.0;

  static SheetCell blank() { return {}; }
  static SheetCell of_text(std::string_view text) { return {Kind::kText, text, 0, 0, 0.0}; }
  // Rounded to the paisa as the reports round it; blank for an absent or non-finite amount.
  static SheetCell of_money(std::optional<pos_invoicing_engine::Money> amount);
  // Blank for an absent amount.
  static SheetCell of_paise(std::optional<std::int64_t> paise);
  static SheetCell of_count(std::uint64_t count) { return {Kind::kCount, {}, 0, count, 0.0}; }
  static SheetCell of_number(double number) { return {Kind::kNumber, {}, 0, 0, number}; }
  static SheetCell of_date(std::string_view text) { return {Kind::kDate, text, 0, 0, 0.0}; }
};

// What the workbook's document properties (File > Info in Excel) and every sheet's printed
// header say about it.
struct WorkbookProperties {
  std::string title;     // "GSTR-2B reconciliation"
  std::string taxpayer;  // a GSTIN; may be empty
  std::string period;    // MMYYYY; may be empty
};

class WorkbookWriter {
 public:
  // The most rows one sheet holds, its header among them.
  static constexpr std::uint32_t kSheetRows = 1048576;

  // A workbook that `close` writes to `path`. `sheet_rows` (at least 2) is kSheetRows but in
  // tests of a list that continues on another sheet.
  WorkbookWriter(const std::string& path, const WorkbookProperties& properties,
                 std::uint32_t sheet_rows = kSheetRows);
  WorkbookWriter(const WorkbookWriter&) = delete;
  WorkbookWriter& operator=(const WorkbookWriter&) = delete;
  ~WorkbookWriter();  // closes the workbook if `close` was not called (its file is the caller's)

  // A sheet of labelled figures, a label in column A and its value in column B, without a
  // header. REQUIRES: `name` of at most 31 characters (Excel's limit), none of []:*?/\.
  void begin_figures(std::string_view name);
  void add_figure(std::string_view label, const SheetCell& value);

  // A list sheet under `headers`. REQUIRES: a name as for begin_figures, short enough for
  // " (N)" after it, and at least one header.
  void begin_list(std::string_view name, std::span<const std::string_view> headers);
  // A row of the list begun last; cells past the headers are not written.
  void add_row(std::span<const SheetCell> cells);

  // Finishes the last sheet and writes the file; the reason on failure. Call once.
  std::optional<std::string> close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_WORKBOOK_WRITER_H_
