// The GST portal's Excel downloads of a return's documents (GSTR-2B, and in the same shape
// GSTR-2A), read into the statement that the JSON download gives (gstr2b_json.h), so that
// whatever reads a statement reads either alike.
//
// Such a download is a workbook with one sheet per section ("B2B", "B2B-CDNR", "IMPG", ...)
// and summary sheets ("Read me", "ITC Available", ...). A section's sheet opens with a title
// block and then a header of two rows, in which a name over several columns (merged across
// them) groups the names below it, and a name of a column of its own stands merged over both:
//
//   GSTIN of supplier | Trade/Legal name | Invoice Details                     | Place of supply
//   ...
//                     |                  | Invoice number | ... | Invoice Date |
//
// A column is known by its lower name, or by its upper one where nothing stands below, and
// by the group over it where that matters: in an amendment's sheet the numbers under
// "Original Details" are those amended. The group is read from the text of the upper row,
// which holds for every column right of it until a column of its own or a blank pair
// of cells, so that a workbook whose merged ranges were not kept (an .xls) reads the same.
// Names compare as table headers do (header_key), with a currency mark "(₹)" left out.
//
// Under the header each row is a document, or one rate of a document taxed at several:
// consecutive rows of one supplier, number, date and type are one document, their amounts
// added up; what belongs to the document as a whole (its value, place of supply, reverse
// charge, ITC availability) must then agree among them. Rows that hold nothing, and totals
// rows (a label such as "Total" and no document number), are left out. The summary sheets
// are read only for the recipient's GSTIN and the return period: a cell "GSTIN", "Financial
// Year" or "Tax Period" with its value to the right of it, within a sheet's first rows; a tax
// period that is a month's name takes its year from the financial year. A value that is none
// (a glossary's explanation beside the label) is passed over, and named when no sheet gives
// one that is. A sheet that is neither a section nor a
// summary is a warning, since its rows are not read.
//
// Cells are read as the table layer reads them (table.h): amounts as numbers or as text,
// dates as serial days or text, identifiers only as text. Every problem names the file, the
// sheet and the cell, "gstr2b.xlsx: B2B!C14: column 'Invoice Date': '31-02-2026' is not a
// date", and the reader goes on to report every one.
#ifndef TAXMIRLON_FORMATS_PORTAL_WORKBOOK_H_
#define TAXMIRLON_FORMATS_PORTAL_WORKBOOK_H_

#include <optional>
#include <span>
#include <string_view>

#include "formats/gstr2b_json.h"
#include "formats/problems.h"
#include "formats/workbook.h"

namespace taxmirlon::formats {

// A section's sheet of a download: its name (compared as a header is) and its section.
struct PortalSectionSheet {
  std::string_view name;
  Gstr2bSection section;
};

// What one kind of download holds.
struct PortalDownload {
  std::string_view title;  // "GSTR-2B", as messages name the download
  std::span<const PortalSectionSheet> sections;
  std::span<const std::string_view> summaries;  // sheets read for the recipient and period
};

// The GSTR-2B download: B2B, B2BA, B2B-CDNR, B2B-CDNRA, ECO, ECOA, ISD, ISDA, IMPG and
// IMPGSEZ; Read me, ITC Available, ITC not available, ITC Reversal and ITC Rejected.
extern const PortalDownload kGstr2bDownload;

// Reads the workbook `text` holds (the content of `file`) as a download of `download`'s kind.
// Returns the statement, or nothing when it reported at least one problem. The statement has
// no declared totals (`has_summary` false): the summary sheets are not read for their figures.
// REQUIRES: `workbook_kind(text)` is not None.
std::optional<Gstr2bStatement> read_portal_workbook(std::string_view text, std::string_view file,
                                                    const PortalDownload& download,
                                                    const WorkbookLimits& limits,
                                                    Problems& problems);

// A GSTR-2B download of either kind, told by its first bytes: the portal's workbook
// (read_portal_workbook) or its JSON (read_gstr2b).
std::optional<Gstr2bStatement> read_gstr2b_download(std::string_view text, std::string_view file,
                                                    const WorkbookLimits& limits,
                                                    Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_PORTAL_WORKBOOK_H_
