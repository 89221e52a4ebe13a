// .xls workbooks (Excel 97-2003, read through FreeXL) as table inputs, through the executable:
// the register saved as .xls by a spreadsheet library (make_xls.py, Debian's python3-xlwt)
// gives the report of the CSV byte for byte; a cell that is not what its column needs is a
// problem naming the sheet and cell, as in an .xlsx.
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
const fs::path kXls = fs::path(KT_XLS_WORKBOOKS);

std::vector<std::string> month(const std::string& folder, const std::string& register_file) {
  return {"reconcile",   "--gstr2b", folder + "/month_a.json", "--gstr2b", folder + "/month_b.json",
          "--tolerance", "1",        "--match-numbers",        "loose",    "--register",
          register_file};
}

TEST(XlsFiles, ARegisterGivesTheReportOfItsCsv) {
  const std::string fixtures = (kData / "reconcile").string();
  for (const std::string format : {"text", "csv", "json"}) {
    std::vector<std::string> csv = month(fixtures, "register.csv");
    std::vector<std::string> xls = month(fixtures, "register.xls");
    for (auto* arguments : {&csv, &xls}) {
      arguments->insert(arguments->end(), {"--format", format});
    }
    const ProgramRun from_csv = testing::run_in_directory(fixtures, csv);
    const ProgramRun from_xls = testing::run_in_directory(kXls.string(), xls);
    ASSERT_EQ(from_csv.exit_status, 0) << from_csv.standard_error;
    EXPECT_EQ(from_xls.exit_status, 0) << from_xls.standard_error;
    EXPECT_EQ(from_xls.standard_output, from_csv.standard_output) << format;
    EXPECT_EQ(from_xls.standard_error, from_csv.standard_error) << format;
  }
}

// The portal's GSTR-2B download as an .xls, whose merged ranges FreeXL does not read: its
// header's groups still hold over the columns under them, and the month reconciles as its
// JSON does.
TEST(XlsFiles, APortalDownloadReconcilesAsItsJson) {
  const std::string fixtures = (kData / "reconcile").string();
  for (const std::string format : {"text", "json"}) {
    std::vector<std::string> json = month(fixtures, "register.csv");
    std::vector<std::string> xls = month(fixtures, fixtures + "/register.csv");
    xls[4] = "gstr2b_b.xls";
    for (auto* arguments : {&json, &xls}) {
      arguments->insert(arguments->end(), {"--format", format, "--match-rules", "full"});
    }
    const ProgramRun from_json = testing::run_in_directory(fixtures, json);
    const ProgramRun from_xls = testing::run_in_directory(kXls.string(), xls);
    ASSERT_EQ(from_json.exit_status, 0) << from_json.standard_error;
    EXPECT_EQ(from_xls.exit_status, 0) << from_xls.standard_error;
    EXPECT_EQ(from_xls.standard_output, from_json.standard_output) << format;
    EXPECT_EQ(from_xls.standard_error, from_json.standard_error) << format;
  }
}

TEST(XlsFiles, EachBadCellIsAProblemWithItsPlace) {
  const ProgramRun run = testing::run_in_directory(
      kXls.string(), {"reconcile", "--gstr2b", (kData / "reconcile" / "month_a.json").string(),
                      "--register", "bad_cells.xls"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "bad_cells.xls: Register!A3: column 'supplier_gstin': '123000' is a number in the "
            "workbook, which keeps no leading zeros and rounds long numbers (1.23E+05): it must "
            "be stored as text\n"
            "bad_cells.xls: Register!B4: column 'invoice_number': '739' is a number in the "
            "workbook, which keeps no leading zeros and rounds long numbers (1.23E+05): it must "
            "be stored as text\n"
            "bad_cells.xls: Register!D5: column 'taxable_value': '12,x' is not an amount\n");
}

}  // namespace
}  // namespace taxmirlon
