// Workbooks as table inputs, through the executable: a register, a bank statement with its
// cash book and a trial balance written as workbooks (by make_workbooks.py, from the CSV
// fixtures) give the reports of the CSV files byte for byte; each kind of bad workbook gives
// its exact problem.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

const fs::path kData = fs::path(KT_TESTDATA);
const fs::path kWorkbooks = fs::path(KT_WORKBOOKS);

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

ProgramRun run_on_workbooks(const std::vector<std::string>& arguments) {
  return testing::run_in_directory(kWorkbooks.string(), arguments);
}

std::string reconcile_data(const std::string& name) {
  return (kData / "reconcile" / name).string();
}

TEST(WorkbookFiles, GiveTheReportsOfTheSameTablesAsCsv) {
  struct Case {
    std::vector<std::string> csv;                            // run in the fixtures' folder
    std::vector<std::string> workbook;                       // run in the workbooks' folder
    std::string folder;                                      // under testdata
    std::vector<std::pair<std::string, std::string>> names;  // workbook file, CSV file
  };
  const std::vector<std::string> month = {"reconcile",
                                          "--gstr2b",
                                          reconcile_data("month_a.json"),
                                          "--gstr2b",
                                          reconcile_data("month_b.json"),
                                          "--tolerance",
                                          "1",
                                          "--match-numbers",
                                          "loose"};
  auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
  };
  const Case cases[] = {
      // Numbers as numbers, dates as dates, shared strings, a blank row.
      {with(month, {"--register", "register.csv"}),
       with(month, {"--register", "register.xlsx"}),
       "reconcile",
       {}},
      // The 1904 date system, on the second sheet, found by its header or named.
      {with(month, {"--register", "register.csv"}),
       with(month, {"--register", "register_1904.xlsx"}),
       "reconcile",
       {}},
      {with(month, {"--register", "register.csv"}),
       with(month, {"--register", "register_1904.xlsx", "--sheet", "register"}),
       "reconcile",
       {}},
      {with(month, {"--register", "register.csv", "--format", "csv"}),
       with(month, {"--register", "register.xlsx", "--format", "csv"}),
       "reconcile",
       {}},
      // Lines of account details above the header, newest first.
      {{"brs-match", "--statement", "icici.csv", "--cash-book", "cash_book.csv"},
       {"brs-match", "--statement", "icici.xlsx", "--cash-book", "cash_book.xlsx"},
       "books",
       {{"icici.xlsx", "icici.csv"}, {"cash_book.xlsx", "cash_book.csv"}}},
      // The sales register: state codes, HSN codes and GSTINs as text, rates as numbers.
      {{"package", "--period", "102026", "--gstin", "07AAAAA0000A1Z4", "--sales", "b2b.csv"},
       {"package", "--period", "102026", "--gstin", "07AAAAA0000A1Z4", "--sales", "b2b.xlsx"},
       "returns",
       {}},
      // A title merged across the columns above the header; a totals row.
      {{"audit", "--trial-balance", "tb_unbalanced.csv"},
       {"audit", "--trial-balance", "tb_unbalanced.xlsx"},
       "books",
       {{"tb_unbalanced.xlsx", "tb_unbalanced.csv"}}},
  };
  for (const Case& c : cases) {
    const ProgramRun from_csv = testing::run_in_directory((kData / c.folder).string(), c.csv);
    const ProgramRun from_workbook = run_on_workbooks(c.workbook);
    ASSERT_EQ(from_csv.exit_status, 0) << from_csv.standard_error;
    EXPECT_EQ(from_workbook.exit_status, 0) << c.workbook.back();
    std::string shown = from_workbook.standard_output;
    for (const auto& [workbook, csv] : c.names) shown = replaced(shown, workbook, csv);
    EXPECT_EQ(shown, from_csv.standard_output) << c.workbook.back();
    EXPECT_EQ(from_workbook.standard_error, from_csv.standard_error);
  }
}

TEST(WorkbookFiles, EachBadWorkbookIsAProblemWithItsPlace) {
  struct Case {
    std::string file;
    std::vector<std::string> more;
    std::string expected;  // standard error
  };
  const Case cases[] = {
      {"not_a_zip.xlsx", {}, "not_a_zip.xlsx: not a readable .xlsx workbook: Not a zip archive\n"},
      {"damaged.xlsx",
       {},
       "damaged.xlsx: Register (xl/worksheets/sheet1.xml): damaged in the archive: CRC error\n"},
      {"not_xml.xlsx",
       {},
       "not_xml.xlsx: Register (xl/worksheets/sheet1.xml): not a readable XML part: mismatched "
       "tag at line 1, column 140\n"},
      {"deep.xlsx",
       {},
       "deep.xlsx: Register (xl/worksheets/sheet1.xml): not a readable XML part: XML nested more "
       "than 64 levels deep at line 1, column 308\n"},
      {"bomb.xlsx",
       {"--max-input-size", "1000000"},
       "bomb.xlsx: Register (xl/worksheets/sheet1.xml): the workbook's parts inflate to more than "
       "1000000 bytes: refused (a zip bomb, or a workbook larger than --max-input-size allows)\n"},
      {"no_header.xlsx",
       {},
       "no_header.xlsx: Register row 1: no column for supplier_gstin, invoice_number, "
       "invoice_date, taxable_value, igst, cgst, sgst (name it with --map FIELD=COLUMN); the "
       "columns are 'Party', 'Bill', 'Amount'\n"},
      {"bad_cells.xlsx",
       {},
       "bad_cells.xlsx: Register!A3: column 'supplier_gstin': '123000' is a number in the "
       "workbook, which keeps no leading zeros and rounds long numbers (1.23E+05): it must be "
       "stored as text\n"
       "bad_cells.xlsx: Register!D4: column 'taxable_value': '12,x' is not an amount\n"
       "bad_cells.xlsx: Register!B5: column 'invoice_number': '739' is a number in the "
       "workbook, which keeps no leading zeros and rounds long numbers (1.23E+05): it must be "
       "stored as text\n"
       "bad_cells.xlsx: Register!C5: column 'invoice_date': '60' is not a date (a serial day "
       "of the 1900 system)\n"},
      {"beyond_header.xlsx",
       {},
       "beyond_header.xlsx: Register!I2: '5' stands right of the header's last column, G\n"},
      {"register.xlsx",
       {"--sheet", "Purchases"},
       "register.xlsx: --sheet 'Purchases': the workbook has no such sheet; its sheets are "
       "'Sheet1'\n"},
      // The signature of a compound file over nothing else (xls_files_test reads real ones).
      {"bad.xls",
       {},
       "bad.xls: not a readable .xls workbook: the compound file is damaged (FreeXL error -11)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"reconcile", "--gstr2b", reconcile_data("month_a.json"),
                                          "--register", c.file};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const ProgramRun run = run_on_workbooks(arguments);
    EXPECT_EQ(run.exit_status, 1) << c.file;
    EXPECT_EQ(run.standard_output, "") << c.file;
    EXPECT_EQ(run.standard_error, c.expected) << c.file;
  }
}

// The portal's Excel download of a month's GSTR-2B gives the reconciliation its JSON
// download gives, byte for byte, whatever the report: the current layout with the dates as
// the portal's text and a totals row, and the older one with its Rate(%) column, real dates,
// an invoice of two rates on two rows, an amendment, a credit note and an ISD credit; a
// January (its year from the financial year 2026-27) with a debit note, an ISD credit note, a
// bill of entry and a place of supply named with '&'.
TEST(WorkbookFiles, PortalDownloadReconcilesAsItsJson) {
  struct Month {
    std::vector<std::string> json;      // under testdata/reconcile
    std::vector<std::string> workbook;  // the workbooks made of them
    std::string register_file;
    std::string json_warnings;  // what the JSON's own summary makes the reader say
  };
  const Month months[] = {
      {{"month_a.json", "month_b.json"},
       {"gstr2b_a.xlsx", "gstr2b_b.xlsx"},
       "register.csv",
       // The workbook's summary sheets are read for the recipient and period alone.
       "Warning: month_a.json: the file's summary (itcsumm) gives b2b igst 18000.00 but its "
       "documents add up to 27000.00 (all 2 files: 30180.00)\n"},
      {{"january.json"}, {"gstr2b_january.xlsx"}, "january_register.csv", ""},
  };
  const std::vector<std::vector<std::string>> reports = {
      {},
      {"--tolerance", "1", "--match-numbers", "loose"},
      {"--format", "json", "--match-rules", "full"},
      {"--format", "csv"},
  };
  for (const Month& month : months) {
    for (const auto& options : reports) {
      std::vector<std::string> from_json = {"reconcile"};
      std::vector<std::string> from_workbook = {"reconcile"};
      for (const auto& file : month.json) from_json.insert(from_json.end(), {"--gstr2b", file});
      for (const auto& file : month.workbook) {
        from_workbook.insert(from_workbook.end(), {"--gstr2b", file});
      }
      from_json.insert(from_json.end(), {"--register", month.register_file});
      from_workbook.insert(from_workbook.end(),
                           {"--register", reconcile_data(month.register_file)});
      from_json.insert(from_json.end(), options.begin(), options.end());
      from_workbook.insert(from_workbook.end(), options.begin(), options.end());
      const ProgramRun json = testing::run_in_directory((kData / "reconcile").string(), from_json);
      const ProgramRun workbook = run_on_workbooks(from_workbook);
      const std::string context = month.json.front() + " " + from_workbook.back();
      ASSERT_EQ(json.exit_status, 0) << json.standard_error;
      EXPECT_EQ(workbook.exit_status, 0) << workbook.standard_error;
      EXPECT_EQ(workbook.standard_output, json.standard_output) << context;
      EXPECT_EQ(json.standard_error, month.json_warnings) << context;
      EXPECT_EQ(workbook.standard_error, "") << context;
    }
  }
}

// A workspace imports the workbook as the statement its JSON is.
TEST(WorkbookFiles, PortalDownloadInAWorkspace) {
  const fs::path root = fs::temp_directory_path() / ("kt-portal-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const auto import = [&](const std::string& name, const std::string& download) {
    return testing::run_program({"reconcile", "--workspace", (root / name).string(), "--gstr2b",
                                 download, "--register", reconcile_data("january_register.csv")});
  };
  const std::string json = reconcile_data("january.json");
  const std::string workbook = (kWorkbooks / "gstr2b_january.xlsx").string();
  const ProgramRun from_json = import("json", json);
  const ProgramRun from_workbook = import("workbook", workbook);
  fs::remove_all(root);
  ASSERT_EQ(from_json.exit_status, 0) << from_json.standard_error;
  EXPECT_EQ(from_workbook.exit_status, 0) << from_workbook.standard_error;
  EXPECT_EQ(replaced(replaced(from_workbook.standard_output, workbook, json), "/workbook", "/json"),
            from_json.standard_output);
}

// The supplier audit of a year imported from the portal's workbooks reads the suppliers'
// filing dates and periods from their columns ("Oct'26", a date as text or as a real date),
// and audits as it does from the year's JSON downloads.
TEST(WorkbookFiles, PortalDownloadsGiveTheSupplierAuditItsFilings) {
  const fs::path root = fs::temp_directory_path() / ("kt-radar-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const fs::path radar = kData / "radar";
  std::vector<std::string> import = {"reconcile", "--workspace", "ws"};
  for (const std::string month : {"jan", "feb", "mar", "oct"}) {
    import.insert(import.end(), {"--gstr2b", (kWorkbooks / ("radar_" + month + ".xlsx")).string()});
  }
  import.insert(import.end(), {"--register", (radar / "register.csv").string()});
  const ProgramRun imported = testing::run_in_directory(root.string(), import);
  ASSERT_EQ(imported.exit_status, 0) << imported.standard_error;
  struct Case {
    std::vector<std::string> more;
    std::string expected;  // under testdata/radar, as the JSON downloads give it
  };
  const Case cases[] = {
      {{}, "suppliers.txt"},
      {{"--supplier-gstin", "07CCCCC2222C1Z4"}, "months_not_filed.txt"},
      {{"--supplier-gstin", "29DDDDD3333D1Z6"}, "late_gstr1.txt"},
      {{"--supplier-gstin", "27bbbbb1111b1z2"}, "clean.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"itc-radar", "--workspace", "ws", "--as-of",
                                          "2026-10-15"};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const ProgramRun run = testing::run_in_directory(root.string(), arguments);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output, testing::read_file((radar / c.expected).string())) << c.expected;
  }
  fs::remove_all(root);
}

// A sheet of the user's own beside the download's is read as nothing, and said so.
TEST(WorkbookFiles, PortalDownloadWithASheetOfItsOwn) {
  const ProgramRun json = testing::run_in_directory(
      (kData / "reconcile").string(),
      {"reconcile", "--gstr2b", "month_b.json", "--register", "register.csv"});
  const ProgramRun workbook = run_on_workbooks(
      {"reconcile", "--gstr2b", "gstr2b_extra.xlsx", "--register", reconcile_data("register.csv")});
  EXPECT_EQ(workbook.exit_status, 0);
  EXPECT_EQ(workbook.standard_output, json.standard_output);
  EXPECT_EQ(workbook.standard_error,
            "Warning: gstr2b_extra.xlsx: sheet 'My notes' is not a sheet of the GSTR-2B "
            "download; its rows were not read\n");
}

// An amendment's sheet without the numbers amended keeps its documents as amending nothing,
// and says so.
TEST(WorkbookFiles, PortalAmendmentsWithoutTheirOriginals) {
  const ProgramRun run = run_on_workbooks({"reconcile", "--gstr2b", "gstr2b_no_originals.xlsx",
                                           "--register", reconcile_data("register.csv")});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error,
            "Warning: gstr2b_no_originals.xlsx: B2BA row 5: no column 'Invoice number' under "
            "\"Original Details\"; its documents are kept as documents that amend nothing\n");
}

// Every bad cell of a download is a problem naming its sheet and cell; so are a header that
// names a column twice, a download whose summary sheets are missing, and a workbook that is
// no download at all.
TEST(WorkbookFiles, EachBadCellOfAPortalDownloadIsAProblemWithItsPlace) {
  struct Case {
    std::string file;
    std::string expected;  // standard error
  };
  const Case cases[] = {
      {"gstr2b_sections_alone.xlsx",
       "gstr2b_sections_alone.xlsx: B2B-CDNR row 5: columns C and W have the same name 'Note "
       "number'\n"
       "gstr2b_sections_alone.xlsx: no sheet names the recipient's GSTIN (a cell \"GSTIN\" with "
       "the GSTIN right of it, in 'Read me' or another summary sheet)\n"
       "gstr2b_sections_alone.xlsx: no sheet names the return period (a cell \"Tax Period\" "
       "with MMYYYY, or a month's name and a \"Financial Year\" such as 2026-27, right of it, "
       "in 'Read me' or another summary sheet)\n"},
      {"gstr2b_bad.xlsx",
       "gstr2b_bad.xlsx: ITC Available!B1: GSTIN '07AAAAA0000A1Z6' differs from '07AAAAA0000A1Z5' "
       "at Read me!B4\n"

       // One bad cell a row.
       "gstr2b_bad.xlsx: B2B!A7: column 'GSTIN of supplier': '123000' is a number in the "
       "workbook, which keeps no leading zeros and rounds long numbers (1.23E+05): it must be "
       "stored as text\n"
       "gstr2b_bad.xlsx: B2B!C8: column 'Invoice number': '739' is a number in the workbook, "
       "which keeps no leading zeros and rounds long numbers (1.23E+05): it must be stored as "
       "text\n"
       "gstr2b_bad.xlsx: B2B!E9: column 'Invoice Date': '31-02-2026' is not a date\n"
       "gstr2b_bad.xlsx: B2B!I10: column 'Taxable Value (₹)': '12,x' is not an amount\n"
       "gstr2b_bad.xlsx: B2B!G11: column 'Place of supply': 'Atlantis' is not a place of supply "
       "(a state's code or name)\n"
       "gstr2b_bad.xlsx: B2B!H12: column 'Supply Attract Reverse Charge': 'Maybe' is not Yes or "
       "No\n"
       "gstr2b_bad.xlsx: B2B!P13: column 'ITC Availability': 'Perhaps' is not an ITC "
       "availability (Yes or No)\n"
       "gstr2b_bad.xlsx: B2B!C14: column 'Invoice number': '' is blank\n"
       "gstr2b_bad.xlsx: B2B!F16: column 'Invoice Value(₹)': '1200' differs from '1180' on row "
       "15, a row of the same document\n"
       "gstr2b_bad.xlsx: B2B-CDNR!D7: column 'Note type': 'Refund' is not a note type (Credit "
       "Note or Debit Note)\n"
       "gstr2b_bad.xlsx: ISD!B7: column 'ISD Document type': 'ISD Transfer' is not an ISD "
       "document type (ISD Invoice or ISD Credit Note)\n"
       "gstr2b_bad.xlsx: IMPG: no header of the section in its first 30 rows: two rows, the "
       "lower under the upper, that name 'Bill of entry number', 'Bill of entry date', "
       "'Taxable Value'\n"
       "gstr2b_bad.xlsx: no sheet names the return period (a cell \"Tax Period\" with MMYYYY, "
       "or a month's name and a \"Financial Year\" such as 2026-27, right of it, in 'Read me' "
       "or another summary sheet); Read me!B2 holds 'Diwali', which is no tax period\n"},
      {"register.xlsx",
       "register.xlsx: not a GSTR-2B download: none of its sheets is one of B2B, B2BA, "
       "B2B-CDNR, B2B-CDNRA, ECO, ECOA, ISD, ISDA, IMPG, IMPGSEZ, 'Read me', 'ITC Available', "
       "'ITC not available', 'ITC Reversal', 'ITC Rejected'\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_on_workbooks(
        {"reconcile", "--gstr2b", c.file, "--register", reconcile_data("register.csv")});
    EXPECT_EQ(run.exit_status, 1) << c.file;
    EXPECT_EQ(run.standard_output, "") << c.file;
    EXPECT_EQ(run.standard_error, c.expected) << c.file;
  }
}

// A problem of a table as a whole is reported against its header, which in a sheet is named
// by the sheet and its row, as a row's problems are; what the returns engine finds in a row
// of a sales register names the row's cell.
TEST(WorkbookFiles, ProblemsAtALineNameItsSheet) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // standard error
  };
  const Case cases[] = {
      {{"audit", "--trial-balance", "tb_no_heads.xlsx"},
       "tb_no_heads.xlsx: Books row 2: no column for kind or group: each account needs its head "
       "(name it with --map FIELD=COLUMN)\n"},
      {{"brs-match", "--statement", "statement_empty.xlsx", "--cash-book", "cash_book.xlsx"},
       "statement_empty.xlsx: Books row 2: no statement lines under the header\n"},
      {{"package", "--sales", "sales_bad.xlsx", "--period", "102026", "--gstin", "07AAAAA0000A1Z4"},
       "sales_bad.xlsx: Sales!A2: column 'customer_gstin': '29AAGCB1286Q1Z9' is not a GSTIN: "
       "its check character does not match\n"
       "sales_bad.xlsx: Sales!B3: column 'place_of_supply': '99' is not a state code (01 to 38, "
       "96 or 97)\n"
       "sales_bad.xlsx: Sales!D3: column 'invoice_date': '31/09/2026' is not a date\n"
       "sales_bad.xlsx: Sales!E3: column 'document_type': 'refund' is not a document type "
       "(invoice, credit_note, debit_note)\n"
       "sales_bad.xlsx: Sales!J3: column 'taxable_value': '1x' is not an amount\n"
       "sales_bad.xlsx: Sales!K4: column 'igst': '18.00' is tax of the wrong head for this "
       "supply (IGST between states and on zero-rated supplies, CGST and SGST within the "
       "state)\n"
       "sales_bad.xlsx: Sales!D5: column 'invoice_date': '2026-10-06' differs from '2026-10-05' "
       "on line 4, where the document begins\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_on_workbooks(c.arguments);
    EXPECT_EQ(run.exit_status, 1) << c.arguments[2];
    EXPECT_EQ(run.standard_output, "") << c.arguments[2];
    EXPECT_EQ(run.standard_error, c.expected) << c.arguments[2];
  }
}

// Without --sheet every sheet is looked at in turn; when none has the header, the first
// one's problems are shown.
TEST(WorkbookFiles, NoSheetWithTheHeader) {
  const ProgramRun run = run_on_workbooks({"audit", "--trial-balance", "register_1904.xlsx"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_error,
            "register_1904.xlsx: Notes row 1: no column for name, debit, credit (name it with "
            "--map FIELD=COLUMN); the columns are 'Notes'\n"
            "register_1904.xlsx: no other of its 2 sheets has the header either (name the sheet "
            "with --sheet NAME)\n");
}

TEST(WorkbookFiles, SheetGoesWithTheFiles) {
  const ProgramRun run = testing::run_program({"audit", "--sheet", "TB"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.standard_error.find("--sheet applies to your file: give --trial-balance too"),
            std::string::npos)
      << run.standard_error;
}

}  // namespace
}  // namespace taxmirlon
