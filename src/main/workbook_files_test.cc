// The workbook form of the reports, through the real executable: the usage errors, what the
// runs write on standard output and standard error (byte for byte), and the failures that
// leave nothing behind. What is inside each workbook is checked by an independent reader
// (workbook_cells_test.py, with openpyxl): every workbook written here is kept in
// KT_WORKBOOK_DIR, which ctest sets, under a name that script knows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::RunOptions;

const fs::path kData = KT_TESTDATA;

const std::string kMonthWarning =
    "Warning: month_a.json: the file's summary (itcsumm) gives b2b igst 18000.00 but its "
    "documents add up to 27000.00 (all 2 files: 30180.00)\n";

// A fresh directory of the test's own, removed after it.
class WorkbookFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kt-workbooks-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Keeps a written workbook for the independent reader.
  static void keep(const fs::path& workbook, const std::string& name) {
    const char* kept = std::getenv("KT_WORKBOOK_DIR");
    if (kept == nullptr) return;
    fs::create_directories(kept);
    fs::copy_file(workbook, fs::path(kept) / name, fs::copy_options::overwrite_existing);
  }

  // The names in the test's directory.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

bool is_zip(const std::string& bytes) { return bytes.starts_with(std::string("PK\x03\x04", 4)); }

std::string usage_error(const std::string& subcommand) {
  return "error: --format xlsx writes a workbook: give --output FILE too\n\nUsage: "
         "kalmorith-taxmirlon " +
         subcommand + " [OPTIONS]\n\nFor more information, try '--help'.\n";
}

TEST_F(WorkbookFiles, AWorkbookNeedsAnOutputFile) {
  const std::vector<std::vector<std::string>> cases = {
      {"reconcile", "--gstr2b", "a.json", "--register", "r.csv", "--format", "xlsx"},
      {"brs-match", "--statement", "s.csv", "--cash-book", "c.csv", "--format", "xlsx"},
      {"audit", "--trial-balance", "tb.csv", "--format", "xlsx"},
      {"package", "--sales", "s.csv", "--format", "xlsx"},
  };
  for (const auto& arguments : cases) {
    const ProgramRun run = testing::run_program(arguments);
    EXPECT_EQ(run.exit_status, 2) << arguments[0];
    EXPECT_EQ(run.standard_output, "") << arguments[0];
    EXPECT_EQ(run.standard_error, usage_error(arguments[0])) << arguments[0];
  }
}

TEST_F(WorkbookFiles, EveryReportWritesItsWorkbook) {
  struct Case {
    std::string data;  // folder under testdata
    std::vector<std::string> arguments;
    std::string kept;  // the name the independent reader knows it by
    std::string standard_error;
  };
  const Case cases[] = {
      {"reconcile",
       {"reconcile", "--gstr2b", "month_a.json", "--gstr2b", "month_b.json", "--register",
        "register.csv", "--tolerance", "1", "--match-numbers", "loose"},
       "reconcile.xlsx",
       kMonthWarning},
      {"books",
       {"brs-match", "--statement", "hdfc.csv", "--cash-book", "cash_book.csv"},
       "brs_match.xlsx",
       ""},
      {"books", {"audit", "--trial-balance", "tb_unbalanced.csv"}, "audit.xlsx", ""},
      {"returns",
       {"package", "--period", "102026", "--sales", "notes.csv"},
       "package_notes.xlsx",
       ""},
      {"returns",
       {"package", "--period", "102026", "--sales", "consumers.csv"},
       "package_consumers.xlsx",
       ""},
  };
  for (const Case& c : cases) {
    const fs::path out = dir_ / c.kept;
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--format", "xlsx", "--output", out.string()});
    const ProgramRun run = testing::run_in_directory((kData / c.data).string(), arguments);
    EXPECT_EQ(run.exit_status, 0) << c.kept << ": " << run.standard_error;
    EXPECT_EQ(run.standard_output, "") << c.kept;
    EXPECT_EQ(run.standard_error, c.standard_error) << c.kept;
    EXPECT_TRUE(is_zip(testing::read_file(out.string()))) << c.kept;
    keep(out, c.kept);
  }
  // The workbooks and nothing else: no temporary file stays beside them.
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"audit.xlsx", "brs_match.xlsx", "package_consumers.xlsx",
                                      "package_notes.xlsx", "reconcile.xlsx"}));
}

// Identifiers that look like numbers stay text: a code with a leading zero, and numbers that
// a spreadsheet would take for an exponent or a date.
TEST_F(WorkbookFiles, IdentifiersThatLookLikeNumbersStayText) {
  std::ofstream(dir_ / "tb.csv") << "Ledger Code,Particulars,Group,Debit,Credit\n"
                                    "0739,1E5 Traders,Sundry Debtors,\"1,18,000.00\",\n"
                                    "00012,05-10-2026,Capital Account,,\"1,18,000.00\"\n";
  const fs::path out = dir_ / "leading_zeros.xlsx";
  const ProgramRun run = testing::run_in_directory(
      dir_.string(),
      {"audit", "--trial-balance", "tb.csv", "--format", "xlsx", "--output", out.string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "");
  keep(out, "leading_zeros.xlsx");
}

// A device has the workbook copied to it once it is whole: a pipe takes it as a file would.
TEST_F(WorkbookFiles, AWorkbookGoesDownAPipe) {
  const ProgramRun run = testing::run_in_directory(
      (kData / "books").string(), {"audit", "--trial-balance", "tb_balanced.csv", "--format",
                                   "xlsx", "--output", "/dev/stdout"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_TRUE(is_zip(run.standard_output));
  std::ofstream(dir_ / "piped.xlsx", std::ios::binary) << run.standard_output;
  keep(dir_ / "piped.xlsx", "audit_piped.xlsx");
}

TEST_F(WorkbookFiles, AFailedWorkbookLeavesNothingBehind) {
  // A full device: the whole workbook is refused.
  ProgramRun run = testing::run_in_directory(
      (kData / "books").string(),
      {"audit", "--trial-balance", "tb_balanced.csv", "--format", "xlsx", "--output", "/dev/full"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, "Error: /dev/full: No space left on device\n");

  // A text longer than a cell can hold fails the workbook; the file it would replace stays
  // as it was, and no temporary file is left beside it.
  std::ofstream(dir_ / "tb.csv") << "Ledger Code,Particulars,Group,Debit,Credit\n"
                                    "A1," +
                                        std::string(40000, 'x') +
                                        ",Sundry Debtors,100.00,\n"
                                        "C1,Capital,Capital Account,,100.00\n";
  std::ofstream(dir_ / "out.xlsx") << "before";
  run = testing::run_in_directory(dir_.string(), {"audit", "--trial-balance", "tb.csv", "--format",
                                                  "xlsx", "--output", "out.xlsx"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "Error: out.xlsx: Accounts!C2: a text of 40000 bytes, more than a cell holds "
            "(32767)\n");
  EXPECT_EQ(testing::read_file((dir_ / "out.xlsx").string()), "before");
  EXPECT_EQ(entries(), (std::vector<std::string>{"out.xlsx", "tb.csv"}));
}

// The other forms know nothing of workbooks: the list of formats grows, nothing else.
TEST_F(WorkbookFiles, TheFormatListNamesTheWorkbook) {
  const ProgramRun run = testing::run_program({"package", "--sales", "s.csv", "--format", "csv"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.standard_error,
            "error: invalid value 'csv' for '--format FORMAT': expected text, json or xlsx\n\n"
            "Usage: kalmorith-taxmirlon package [OPTIONS]\n\nFor more information, try "
            "'--help'.\n");
}

}  // namespace
}  // namespace taxmirlon
