// Workbooks as spreadsheet programs save them, read into sheets of cells for the table layer
// (table.h), which reads a sheet's rows as it reads the records of a CSV file.
//
// The kind of a file is told by its first bytes, never by its name: a zip archive
// ("PK\x03\x04") is an Office Open XML workbook (.xlsx), read with libzip and expat; an OLE2
// compound file (D0 CF 11 E0 A1 B1 1A E1) is a BIFF workbook (.xls), read with FreeXL.
//
// What is read of an .xlsx: the package's relationships, to find the workbook part; the
// workbook (its sheets' names, and `date1904`); the workbook's relationships, to find each
// sheet's part and the shared strings; the shared strings; and each sheet asked for, cell by
// cell (`<c>` under `<sheetData>`: numbers, shared strings, inline strings, formula strings,
// booleans and error values; a formula's cached value stands for it) with its merged ranges.
// Styles are not read: a number is a number whatever its format, and a column that needs a
// date reads a number as a serial date of the workbook's date system (`date_of_serial`).
// A merged range takes its value from its first (top-left) cell; anything stored in its
// other cells is not read.
//
// A workbook is hostile until read. Every part is inflated under `WorkbookLimits`: no part
// may hold more than `max_uncompressed` bytes, nor all parts read together, however small
// the archive (a zip bomb stops at the limit, with a problem); no XML element may be nested
// deeper than `max_depth`; a document type declaration (which OOXML never has, and through
// which entities would expand) is refused. Each problem names the file and the part or the
// sheet, and within a sheet the cell (`Register!C14`).
#ifndef TAXMIRLON_FORMATS_WORKBOOK_H_
#define TAXMIRLON_FORMATS_WORKBOOK_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problems.h"
#include "formats/values.h"

namespace taxmirlon::formats {

enum class WorkbookKind : std::uint8_t { None, Xlsx, Xls };

// What the first bytes of `text` say it is.
WorkbookKind workbook_kind(std::string_view text);

enum class CellKind : std::uint8_t { Text, Number, Boolean, Error };

struct Cell {
  std::uint32_t column = 0;  // 0-based: column A is 0
  CellKind kind = CellKind::Text;
  double number = 0.0;    // a Number's value; a Boolean's 1 or 0
  std::string_view text;  // a Text's or an Error's text ("#N/A"), viewing the workbook
};

struct SheetRow {
  std::uint32_t number = 0;  // 1-based, as the sheet numbers it
  std::vector<Cell> cells;   // the cells that hold something, in column order
};

struct Sheet {
  std::string name;
  std::vector<SheetRow> rows;  // the rows the sheet stores (perhaps without cells), in order
};

struct WorkbookLimits {
  std::uint64_t max_uncompressed = std::uint64_t{1} << 30;  // per part and for all together
  std::size_t max_depth = 64;                               // XML elements within elements
};

// "C", "AA": the letters of a 0-based column.
std::string column_letters(std::uint32_t column);
// "Register!C14"
std::string cell_reference(std::string_view sheet, std::uint32_t column, std::uint32_t row);

// The day a serial number of the 1900 date system (day 1 is 1900-01-01; day 60 is the
// 1900-02-29 that never was, and is no date; from day 61 on, days since 1899-12-30) or of the
// 1904 system (day 0 is 1904-01-01) stands for. A fraction (a time of day) is left out.
// Nothing for a day before the first, a day 60 of 1900, or a date past 2199.
std::optional<Date> date_of_serial(double serial, bool date1904);

// An open workbook: its sheets' names at once, each sheet's cells when first asked for.
class Workbook {
 public:
  // Opens the workbook `text` holds (the content of `file`), or reports why it cannot be
  // read and returns null. REQUIRES: `workbook_kind(text)` is not None; `text` outlives the
  // workbook.
  static std::unique_ptr<Workbook> open(std::string_view text, std::string_view file,
                                        const WorkbookLimits& limits, Problems& problems);
  virtual ~Workbook() = default;

  // Texts kept for the workbook's life, in blocks that never move, so that views stay put.
  class TextStore {
   public:
    std::string_view keep(std::string_view text);

   private:
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = 0;  // of the last block
    std::size_t size_ = 0;  // of the last block
  };

  const std::vector<std::string>& sheet_names() const { return names_; }
  bool date1904() const { return date1904_; }

  // Sheet `index`'s cells, read at the first call; null, with its problems reported, when
  // the sheet cannot be read (again null, without reporting anew, at later calls).
  const Sheet* sheet(std::size_t index, Problems& problems);

 protected:
  Workbook() = default;
  // Reads sheet `index` into `sheet`; false after reporting why it cannot be read.
  virtual bool load(std::size_t index, Sheet& sheet, Problems& problems) = 0;

  std::vector<std::string> names_;
  bool date1904_ = false;
  TextStore texts_;  // the cells' texts

 private:
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<bool> failed_;
};

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_WORKBOOK_H_
