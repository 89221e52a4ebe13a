// Fuzz target of the workbook reader, its rows in the table layer and the reader of the
// portal's GSTR-2B download in a workbook, over any bytes.
//
// An input that begins as a zip archive does is read as a whole .xlsx file (the archive, its
// relationships, its parts). Any other input is taken as the XML of a sheet and put, stored,
// into a workbook made here around it, so that mutations reach the sheet reader rather than
// dying at the archive's checksums. Either way the reader returns and never crashes or reads
// out of bounds, under limits small enough that a zip bomb is refused at once, and:
//  - every record of every sheet has a cell (or null) for each of its fields, and its row
//    number is above the one before;
//  - the problems of the table layer and the purchase-register reader are as
//    fuzz/problem_checks.h has them: at most the limit kept, each naming the file, with a
//    message fit for a terminal;
//  - every amount the purchase-register reader takes from the workbook is finite;
//  - the reader of the portal's download keeps at most the limit of problems, and its
//    statement, when it gives one, has a recipient, a return period and as many documents
//    counted as it holds.
// The sheet made around a bare sheet's XML is called B2B, so that it is also read as a
// section of a download.
#include <zip.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/portal_workbook.h"
#include "formats/problems.h"
#include "formats/purchase_register.h"
#include "formats/table.h"
#include "formats/workbook.h"
#include "fuzz/invariant.h"
#include "fuzz/problem_checks.h"

namespace {

namespace formats = taxmirlon::formats;

constexpr std::string_view kWorkbook =
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="B2B" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr std::string_view kWorkbookRels =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
    R"(relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)";
constexpr std::string_view kSharedStrings =
    R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<si><t>supplier_gstin</t></si><si><t>invoice_number</t></si><si><t>invoice_date</t></si>)"
    R"(<si><t>taxable_value</t></si><si><t>igst</t></si><si><t>cgst</t></si><si><t>sgst</t></si>)"
    R"(<si><r><t>27BBBBB1111B1Z2</t></r><rPh><t>x</t></rPh></si></sst>)";

bool add(zip_t* archive, const char* name, std::string_view content) {
  zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
  if (source == nullptr) return false;
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
}

// A workbook of one sheet whose XML is `sheet`, or empty when libzip cannot make it.
std::string wrap(std::string_view sheet) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  if (buffer == nullptr) return {};
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  std::string made;
  if (archive != nullptr) {
    const bool added = add(archive, "xl/workbook.xml", kWorkbook) &&
                       add(archive, "xl/_rels/workbook.xml.rels", kWorkbookRels) &&
                       add(archive, "xl/sharedStrings.xml", kSharedStrings) &&
                       add(archive, "xl/worksheets/sheet1.xml", sheet);
    if (added && zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
      char chunk[1 << 14];
      for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) {
        made.append(chunk, static_cast<std::size_t>(got));
      }
      zip_source_close(buffer);
    } else if (!added) {
      zip_discard(archive);
    }
  }
  zip_source_free(buffer);
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string wrapped =
      formats::workbook_kind(input) == formats::WorkbookKind::Xlsx ? std::string() : wrap(input);
  const std::string_view text = wrapped.empty() ? input : std::string_view(wrapped);
  if (formats::workbook_kind(text) == formats::WorkbookKind::None) return 0;

  const formats::TableOptions options{{}, std::uint64_t{1} << 20};
  formats::Problems problems;
  formats::TableInput table(text, "fuzz.xlsx", options, problems);
  for (std::size_t i = 0; table.ok() && i < table.tables(); ++i) {
    auto scanner = table.scan(i);
    if (!scanner) continue;
    formats::TableRecord record;
    std::uint64_t last = 0;
    while (scanner->next(record)) {
      KT_INVARIANT(record.fields.size() == record.cells.size());
      KT_INVARIANT(record.line > last);
      last = record.line;
    }
  }
  taxmirlon::fuzzing::check_problems(problems, "fuzz.xlsx");

  formats::Problems register_problems;
  const auto reg =
      formats::read_purchase_register(text, "fuzz.xlsx", {}, register_problems, options);
  taxmirlon::fuzzing::check_problems(register_problems, "fuzz.xlsx");
  for (const auto& entry : reg.entries) {
    for (const double amount :
         {entry.taxable_value, entry.igst, entry.cgst, entry.sgst, entry.cess}) {
      KT_INVARIANT(std::isfinite(amount));
    }
  }

  formats::Problems portal_problems;
  const auto statement = formats::read_portal_workbook(
      text, "fuzz.xlsx", formats::kGstr2bDownload, {std::uint64_t{1} << 20, 64}, portal_problems);
  KT_INVARIANT(portal_problems.kept().size() <= formats::Problems::kKept);
  KT_INVARIANT(statement.has_value() == portal_problems.empty());
  if (statement) {
    KT_INVARIANT(!statement->gstin.empty() && statement->period.size() == 6);
    std::uint64_t documents = 0;
    for (const auto& sums : statement->read) documents += sums.documents;
    KT_INVARIANT(documents == statement->entries.size());
    for (const auto& entry : statement->entries) {
      for (const double amount :
           {entry.taxable_value, entry.igst, entry.cgst, entry.sgst, entry.cess}) {
        KT_INVARIANT(std::isfinite(amount));
      }
    }
  }
  return 0;
}
