// The workbook form of the reports, through the real executable: the usage errors, what the
// runs write on standard output and standard error (byte for byte), and the failures that
// leave nothing behind. What is inside each workbook is checked by an independent reader
// (workbook_cells_test.py, with openpyxl): every workbook written here is kept in
// KT_WORKBOOK_DIR, which ctest sets, under a name that script knows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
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
      {"reconcile",
       {"reconcile", "--gstr2a", "gstr2a.json", "--register", "gstr2a_register.csv"},
       "reconcile_gstr2a.xlsx",
       ""},
      {"books",
       {"brs-match", "--statement", "hdfc.csv", "--cash-book", "cash_book.csv"},
       "brs_match.xlsx",
       ""},
      {"books", {"audit", "--trial-balance", "tb_unbalanced.csv"}, "audit.xlsx", ""},
      {"returns",
       {"package", "--period", "102026", "--sales", "notes.csv", "--gstin", "07AAAAA0000A1Z4"},
       "package_notes.xlsx",
       ""},
      {"returns",
       {"package", "--period", "102026", "--sales", "consumers.csv", "--gstin", "07AAAAA0000A1Z4"},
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
  EXPECT_EQ(entries(), (std::vector<std::string>{"audit.xlsx", "brs_match.xlsx",
                                                 "package_consumers.xlsx", "package_notes.xlsx",
                                                 "reconcile.xlsx", "reconcile_gstr2a.xlsx"}));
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

// A file of two links is written in place (its temporary file has no name to give the
// library): both names show the workbook.
TEST_F(WorkbookFiles, AFileOfSeveralLinksKeepsThem) {
  std::ofstream(dir_ / "a.xlsx") << "before";
  fs::create_hard_link(dir_ / "a.xlsx", dir_ / "b.xlsx");
  const ProgramRun run = testing::run_in_directory(
      (kData / "books").string(), {"audit", "--trial-balance", "tb_balanced.csv", "--format",
                                   "xlsx", "--output", (dir_ / "a.xlsx").string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(fs::hard_link_count(dir_ / "a.xlsx"), 2U);
  EXPECT_TRUE(is_zip(testing::read_file((dir_ / "b.xlsx").string())));
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.xlsx", "b.xlsx"}));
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

const std::vector<std::string> kMonth = {"reconcile",       "--gstr2b",     "month_a.json",
                                         "--gstr2b",        "month_b.json", "--register",
                                         "register.csv",    "--tolerance",  "1",
                                         "--match-numbers", "loose"};

const std::string kIndex =
    "supplier_gstin,supplier_name,file,documents_to_follow_up,missing_in_gstr2b_count,"
    "value_mismatch_count,itc_not_available_count,at_risk_itc,itc_not_available\r\n"
    "\"29DDDDD3333D1Z6\",\"DECCAN PARTS\",\"29DDDDD3333D1Z6 DECCAN PARTS.xlsx\",1,1,0,0,"
    "14400.00,0.00\r\n"
    "\"07CCCCC2222C1Z4\",\"CAPITAL TRADERS\",\"07CCCCC2222C1Z4 CAPITAL TRADERS.xlsx\",2,1,0,1,"
    "90.00,1800.00\r\n";

// The names in `dir`, sorted.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A workbook for each supplier with something to follow up, and the index; the report on
// standard output is the one of old.
TEST_F(WorkbookFiles, PerSupplierFolder) {
  const fs::path folder = dir_ / "suppliers";
  std::vector<std::string> arguments = kMonth;
  arguments.insert(arguments.end(), {"--per-supplier", folder.string()});
  const ProgramRun run = testing::run_in_directory((kData / "reconcile").string(), arguments);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, kMonthWarning);
  EXPECT_EQ(run.standard_output, testing::read_file((kData / "reconcile" / "month.txt").string()));
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"07CCCCC2222C1Z4 CAPITAL TRADERS.xlsx",
                                      "29DDDDD3333D1Z6 DECCAN PARTS.xlsx", "index.csv"}));
  EXPECT_EQ(testing::read_file((folder / "index.csv").string()), kIndex);
  EXPECT_EQ(entries(), std::vector<std::string>{"suppliers"}) << "no temporary folder is left";
  keep(folder / "07CCCCC2222C1Z4 CAPITAL TRADERS.xlsx", "supplier_capital.xlsx");
  keep(folder / "29DDDDD3333D1Z6 DECCAN PARTS.xlsx", "supplier_deccan.xlsx");

  // The CSV report beside the folder is the CSV report of old.
  fs::remove_all(folder);
  arguments.insert(arguments.end(), {"--format", "csv"});
  const ProgramRun csv = testing::run_in_directory((kData / "reconcile").string(), arguments);
  EXPECT_EQ(csv.exit_status, 0) << csv.standard_error;
  EXPECT_EQ(csv.standard_output, testing::read_file((kData / "reconcile" / "month.csv").string()));
  EXPECT_EQ(testing::read_file((folder / "index.csv").string()), kIndex);
}

TEST_F(WorkbookFiles, AFolderThereIsReplacedOnlyWhenAskedTo) {
  const fs::path folder = dir_ / "suppliers";
  fs::create_directories(folder);
  std::ofstream(folder / "old.txt") << "old";
  std::vector<std::string> arguments = kMonth;
  arguments.insert(arguments.end(), {"--per-supplier", folder.string()});
  ProgramRun run = testing::run_in_directory((kData / "reconcile").string(), arguments);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "Error: " + folder.string() + ": is there already (give --replace to replace it)\n");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"old.txt"});

  arguments.push_back("--replace");
  run = testing::run_in_directory((kData / "reconcile").string(), arguments);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(names_in(folder),
            (std::vector<std::string>{"07CCCCC2222C1Z4 CAPITAL TRADERS.xlsx",
                                      "29DDDDD3333D1Z6 DECCAN PARTS.xlsx", "index.csv"}));
  EXPECT_EQ(entries(), std::vector<std::string>{"suppliers"}) << "the old folder is gone";

  // A file is never replaced by a folder.
  std::ofstream(dir_ / "file") << "a file";
  arguments[arguments.size() - 2] = (dir_ / "file").string();
  run = testing::run_in_directory((kData / "reconcile").string(), arguments);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_error, "Error: " + (dir_ / "file").string() +
                                    ": not a folder (--replace replaces only a folder)\n");
  EXPECT_EQ(testing::read_file((dir_ / "file").string()), "a file");
}

// A trade name is the download's text: it cannot lead the workbook out of the folder.
TEST_F(WorkbookFiles, ATradeNameMakesASafeFileName) {
  for (const char* name : {"month_a.json", "register.csv"}) {
    fs::copy_file(kData / "reconcile" / name, dir_ / name);
  }
  std::string download = testing::read_file((kData / "reconcile" / "month_b.json").string());
  for (std::size_t at; (at = download.find("DECCAN PARTS")) != std::string::npos;) {
    download.replace(at, 12, "..\\/..\\/etc\\/passwd");
  }
  std::ofstream(dir_ / "month_b.json", std::ios::binary) << download;
  std::vector<std::string> arguments = kMonth;
  arguments.insert(arguments.end(), {"--per-supplier", "out"});
  const ProgramRun run = testing::run_in_directory(dir_.string(), arguments);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(names_in(dir_ / "out"),
            (std::vector<std::string>{"07CCCCC2222C1Z4 CAPITAL TRADERS.xlsx",
                                      "29DDDDD3333D1Z6 .._.._etc_passwd.xlsx", "index.csv"}));
}

TEST_F(WorkbookFiles, PerSupplierUsageErrors) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--replace"}, "--replace applies to --per-supplier: give --per-supplier DIR too"},
      {{"--per-supplier", ""}, "invalid value '' for '--per-supplier DIR': a path is needed"},
      // A flag takes no value: "--replace=no" must not replace.
      {{"--per-supplier", "out", "--replace=no"}, "replace was given a disallowed flag override"},
  };
  for (const auto& [extra, message] : cases) {
    std::vector<std::string> arguments = kMonth;
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const ProgramRun run = testing::run_in_directory((kData / "reconcile").string(), arguments);
    EXPECT_EQ(run.exit_status, 2) << message;
    EXPECT_EQ(run.standard_error, "error: " + message +
                                      "\n\nUsage: kalmorith-taxmirlon reconcile [OPTIONS]\n\nFor "
                                      "more information, try '--help'.\n");
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"reconcile", "--workspace", "ws", "--format", "xlsx", "--output",
                                 "w.xlsx"},
        std::vector<std::string>{"reconcile", "--workspace", "ws", "--per-supplier", "out"}}) {
    const ProgramRun run = testing::run_program(arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_error,
              "error: --format xlsx and --per-supplier write a reconciliation of files, not of "
              "--workspace\n\nUsage: kalmorith-taxmirlon reconcile [OPTIONS]\n\nFor more "
              "information, try '--help'.\n");
  }
  const ProgramRun builtin = testing::run_program({"reconcile", "--per-supplier", "out"});
  EXPECT_EQ(builtin.exit_status, 2);
  EXPECT_EQ(builtin.standard_error,
            "error: --per-supplier applies to your files: give --gstr2b and --register too\n\n"
            "Usage: kalmorith-taxmirlon reconcile [OPTIONS]\n\nFor more information, try "
            "'--help'.\n");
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
