// Workbooks as table inputs, through the executable: a register, a bank statement with its
// cash book and a trial balance written as workbooks (by make_workbooks.py, from the CSV
// fixtures) give the reports of the CSV files byte for byte; each kind of bad workbook gives
// its exact problem.
#include <gtest/gtest.h>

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
