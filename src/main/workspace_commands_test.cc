// `reconcile --workspace` through the executable, over a small year made for it: October's
// and December's GSTR-2B, a register with an invoice booked in October and reported in
// December, one of a year long gone that no statement ever had, and entries still pending.
// Each step's report is compared byte for byte with the expected file beside the fixtures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

const fs::path kData = fs::path(KT_TESTDATA) / "workspace";

// A folder of its own holding copies of the fixtures; the workspace "ws" is made in it.
class YearFolder {
 public:
  YearFolder() {
    std::string pattern = (fs::temp_directory_path() / "workspace-year-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    for (const auto& file : fs::directory_iterator(kData)) {
      fs::copy_file(file.path(), path_ / file.path().filename());
    }
  }
  ~YearFolder() { fs::remove_all(path_); }
  ProgramRun run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"reconcile", "--workspace", "ws"});
    arguments.insert(arguments.end(), {"--as-of", "2027-01-10"});
    return testing::run_in_directory(path_.string(), arguments);
  }
  std::string path(const std::string& name) const { return (path_ / name).string(); }
  ProgramRun run_program(const std::vector<std::string>& arguments) const {
    return testing::run_in_directory(path_.string(), arguments);
  }
  std::string file(const std::string& name) const {
    return testing::read_file((path_ / name).string());
  }
  std::string expected(const std::string& name) const {
    return testing::read_file((kData / name).string());
  }

 private:
  fs::path path_;
};

TEST(WorkspaceCommands, AQuarterMonthByMonth) {
  const YearFolder year;
  ProgramRun run = year.run({"--gstr2b", "oct.json", "--register", "register.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error,
            "Workspace ws: GSTR-2B 102026 (oct.json) imported, 2 documents\n"
            "Workspace ws: register register.csv imported, 6 entries\n");
  EXPECT_EQ(run.standard_output, year.expected("oct.txt"));

  run = year.run({"--gstr2b", "dec.json"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "Workspace ws: GSTR-2B 122026 (dec.json) imported, 1 documents\n");
  EXPECT_EQ(run.standard_output, year.expected("dec.txt"));

  // The same files again change nothing, and say so; the report is the same.
  run = year.run({"--gstr2b", "dec.json", "--register", "register.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error,
            "Workspace ws: GSTR-2B 122026 (dec.json) is held already: nothing changed\n"
            "Workspace ws: register register.csv is held already: nothing changed\n");
  EXPECT_EQ(run.standard_output, year.expected("dec.txt"));

  // An earlier period asked for: what December reported is not pending in October's view.
  run = year.run({"--period", "102026"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, year.expected("oct_later.txt"));

  // The portal regenerates December after IMS actions: its documents are replaced.
  run = year.run({"--gstr2b", "dec_regenerated.json"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error,
            "Workspace ws: GSTR-2B 122026 (dec_regenerated.json) imported, 2 documents in place "
            "of 1\n");
  EXPECT_EQ(run.standard_output, year.expected("dec_regenerated.txt"));

  // Nothing given: what is held, reconciled again.
  run = year.run({});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, year.expected("dec_regenerated.txt"));
  run = year.run({"--format", "csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, year.expected("dec_regenerated.csv"));
  run = year.run({"--format", "json"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, year.expected("dec_regenerated_report.json"));
}

TEST(WorkspaceCommands, RefusalsChangeNothing) {
  const YearFolder year;
  ASSERT_EQ(year.run({"--gstr2b", "oct.json"}).exit_status, 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"--gstr2b", "other_taxpayer.json", "--register", "register.csv"},
       "Error: other_taxpayer.json: the statement is for GSTIN 27ZZZZZ9999Z1Z9, but workspace ws "
       "is for 07AAAAA0000A1Z5\n"},
      {{"--gstin", "27ZZZZZ9999Z1Z9"},
       "Error: workspace ws is for GSTIN 07AAAAA0000A1Z5, not --gstin 27ZZZZZ9999Z1Z9\n"},
      {{"--period", "112026"}, "Error: workspace ws holds no GSTR-2B statement for 112026\n"},
      {{"--gstr2b", "missing.json"}, "Error: missing.json: No such file or directory\n"},
      // The register is read beside the statements; what is said keeps the files' order.
      {{"--register", "missing.csv", "--gstr2b", "oct.json", "--gstr2b", "missing.json"},
       "Error: missing.json: No such file or directory\n"
       "Error: missing.csv: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = year.run(c.arguments);
    EXPECT_EQ(run.exit_status, 1) << c.error;
    EXPECT_EQ(run.standard_error, c.error);
    EXPECT_EQ(run.standard_output, "");
  }
  // The register of the refused run was not imported.
  const ProgramRun run = year.run({"--register", "register.csv"});
  EXPECT_EQ(run.standard_error, "Workspace ws: register register.csv imported, 6 entries\n");
}

TEST(WorkspaceCommands, DecisionsOfEachKindAndEachRefusal) {
  const YearFolder year;
  for (const auto& step :
       std::vector<std::vector<std::string>>{{"--gstr2b", "oct.json", "--register", "register.csv"},
                                             {"--gstr2b", "dec_regenerated.json"},
                                             {"--gstr2b", "jan.json"}}) {
    ASSERT_EQ(year.run(step).exit_status, 0);
  }
  const std::string before = year.run({}).standard_output;

  // Every problem of the file, each on its line, and nothing of it applied.
  ProgramRun run = year.run({"--actions", "bad_actions.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "bad_actions.csv:4: column 'action': 'approve' is not an action (accept, pending, "
            "reject, ignore, link NUMBER)\n"
            "bad_actions.csv:2: workspace ws holds no Invoice 'NOPE-1' of supplier "
            "'27BBBBB1111B1Z2'\n"
            "bad_actions.csv:3: 'D-77' of supplier '29DDDDD3333D1Z6' is missing in the books: it "
            "cannot be accepted (pending or reject it, or book it)\n"
            "bad_actions.csv:5: no document 'NOPE' of supplier '27BBBBB1111B1Z2' missing in the "
            "books to link to\n");
  EXPECT_EQ(year.run({}).standard_output, before);

  // ignore, reject, accept, pending and a link by hand, honoured by every later report.
  run = year.run({"--actions", "actions.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "Workspace ws: 5 decisions recorded from actions.csv\n");
  EXPECT_EQ(run.standard_output, year.expected("jan_decided.txt"));
  run = year.run({"--period", "122026", "--format", "csv"});
  EXPECT_EQ(run.standard_output, year.expected("dec_decided.csv"));

  // October regenerated without the document decided pending: the decision is orphaned.
  run = year.run({"--gstr2b", "oct_regenerated.json"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error,
            "Workspace ws: GSTR-2B 102026 (oct_regenerated.json) imported, 1 documents in place "
            "of 2\n"
            "Warning: workspace ws: the decision 'pending' on Invoice 'D-77' of supplier "
            "'29DDDDD3333D1Z6' is orphaned: the workspace holds that document no more\n");
  EXPECT_EQ(run.standard_output, year.expected("jan_decided.txt"));
}

// One IMS record as the test expects it, in the order of its section.
struct ImsExpected {
  const char* section;
  const char* stin;
  const char* inum;
  const char* idt;
  double txval, iamt, camt, samt, val;
  const char* action;
};

void expect_ims_file(const std::string& text, const char* period,
                     const std::vector<ImsExpected>& expected) {
  rapidjson::Document body;
  body.Parse(text.data(), text.size());
  ASSERT_FALSE(body.HasParseError()) << text;
  EXPECT_STREQ(body["rtin"].GetString(), "07AAAAA0000A1Z5");
  EXPECT_STREQ(body["reqtyp"].GetString(), "SAVE");
  const auto& invdata = body["invdata"];
  std::size_t seen = 0;
  for (const char* section : {"b2b", "b2ba", "cn", "cna", "dn", "dna"}) {
    ASSERT_TRUE(invdata.HasMember(section)) << section;
    std::size_t index = 0;
    for (const auto& record : invdata[section].GetArray()) {
      while (seen < expected.size() && std::string(expected[seen].section) != section) ++seen;
      ASSERT_LT(seen, expected.size()) << section << " " << index;
      const ImsExpected& e = expected[seen++];
      SCOPED_TRACE(std::string(section) + " " + e.inum);
      EXPECT_EQ(record.MemberCount(), 12u);
      EXPECT_STREQ(record["stin"].GetString(), e.stin);
      EXPECT_STREQ(record["inum"].GetString(), e.inum);
      EXPECT_STREQ(record["idt"].GetString(), e.idt);
      EXPECT_STREQ(record["rtnprd"].GetString(), period);
      EXPECT_DOUBLE_EQ(record["val"].GetDouble(), e.val);
      EXPECT_DOUBLE_EQ(record["txval"].GetDouble(), e.txval);
      EXPECT_DOUBLE_EQ(record["iamt"].GetDouble(), e.iamt);
      EXPECT_DOUBLE_EQ(record["camt"].GetDouble(), e.camt);
      EXPECT_DOUBLE_EQ(record["samt"].GetDouble(), e.samt);
      EXPECT_DOUBLE_EQ(record["cess"].GetDouble(), 0.0);
      EXPECT_STREQ(record["action"].GetString(), e.action);
      EXPECT_STREQ(record["prev_status"].GetString(), "N");
      ++index;
    }
  }
  EXPECT_EQ(seen, expected.size());
}

TEST(WorkspaceCommands, ImsActionsProposedAndDecided) {
  const YearFolder year;
  for (const auto& step :
       std::vector<std::vector<std::string>>{{"--gstr2b", "oct.json", "--register", "register.csv"},
                                             {"--gstr2b", "dec_regenerated.json"},
                                             {"--gstr2b", "jan.json"}}) {
    ASSERT_EQ(year.run(step).exit_status, 0);
  }
  // Without decisions: the match proposed for accept, the document the books lack pending.
  ProgramRun run = year.run({"--period", "102026", "--ims-actions", "ims_oct.json"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "Workspace ws: 2 IMS actions for 102026 written to ims_oct.json\n");
  EXPECT_EQ(run.standard_output.substr(0, 61),
            "Workspace ws | GSTIN 07AAAAA0000A1Z5 | Period 102026 | As of ");
  expect_ims_file(
      year.file("ims_oct.json"), "102026",
      {{"b2b", "27BBBBB1111B1Z2", "INV-1", "05-10-2026", 100000, 18000, 0, 0, 118000, "A"},
       {"b2b", "29DDDDD3333D1Z6", "D-77", "09-10-2026", 10000, 1800, 0, 0, 11800, "P"}});
  // With decisions: reject where rejected.
  run =
      year.run({"--actions", "actions.csv", "--period", "122026", "--ims-actions", "ims_dec.json"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  expect_ims_file(
      year.file("ims_dec.json"), "122026",
      {{"b2b", "07CCCCC2222C1Z4", "INV-3", "20-10-2026", 50000, 0, 4500, 4500, 59000, "A"},
       {"b2b", "07CCCCC2222C1Z4", "INV-4", "02-12-2026", 20000, 0, 1800, 1800, 23600, "R"}});
}

// GSTR-3B takes the ITC claimable in the period after the decisions: December's two matches,
// less the one rejected.
TEST(WorkspaceCommands, PackageTakesTheItcOfThePeriod) {
  const YearFolder year;
  for (const auto& step :
       std::vector<std::vector<std::string>>{{"--gstr2b", "oct.json", "--register", "register.csv"},
                                             {"--gstr2b", "dec_regenerated.json"},
                                             {"--gstr2b", "jan.json"},
                                             {"--actions", "actions.csv"}}) {
    ASSERT_EQ(year.run(step).exit_status, 0);
  }
  const std::string sales = (fs::path(KT_TESTDATA) / "returns" / "b2b.csv").string();
  // The sales of October, reported late in December's return.
  ProgramRun run = year.run_program({"package", "--period", "122026", "--gstin", "07AAAAA0000A1Z4",
                                     "--sales", sales, "--workspace", "ws"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "Warning: " + sales +
                                    ": 3 documents dated before the return period 122026, reported "
                                    "late in it\n");
  EXPECT_EQ(run.standard_output, year.expected("package_dec_decided.txt"));
  run = year.run_program({"package", "--period", "112026", "--gstin", "07AAAAA0000A1Z4", "--sales",
                          sales, "--workspace", "ws"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_error,
            "Warning: " + sales +
                ": 3 documents dated before the return period 112026, reported "
                "late in it\nError: workspace ws holds no GSTR-2B statement for 112026\n");
  run = year.run_program({"package", "--period", "122026", "--gstin", "07AAAAA0000A1Z4", "--sales",
                          sales, "--workspace", "ws", "--eligible-itc", "igst=1"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.standard_error.find(
                "--eligible-itc and --workspace both give the ITC: give one or the other"),
            std::string::npos)
      << run.standard_error;
}

// Another process holding the workspace: the program waits for it (up to 5 s, which
// store_test.cc holds the store to with a shorter wait) and then goes on.
TEST(WorkspaceCommands, ASecondProcessWaitsForTheFirst) {
  const YearFolder year;
  ASSERT_EQ(year.run({"--gstr2b", "oct.json"}).exit_status, 0);
  const int fd = open(year.path("ws/lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  std::thread release([fd] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    close(fd);
  });
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = year.run({});
  const auto waited = std::chrono::steady_clock::now() - start;
  release.join();
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_GE(waited, std::chrono::milliseconds(600));
}

TEST(WorkspaceCommands, OptionsThatNeedAWorkspace) {
  const ProgramRun run = testing::run_program({"reconcile", "--period", "102026"});
  EXPECT_EQ(run.exit_status, 2) << run.standard_error;
  EXPECT_NE(run.standard_error.find("--period applies to a workspace: give --workspace too"),
            std::string::npos)
      << run.standard_error;
}

TEST(WorkspaceCommands, AnEmptyWorkspaceSaysWhatItLacks) {
  const YearFolder year;
  const ProgramRun run = year.run({"--register", "register.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_error,
            "Workspace ws: register register.csv imported, 6 entries\n"
            "Error: workspace ws holds no GSTR-2B statement yet: give one with --gstr2b\n");
}

}  // namespace
}  // namespace taxmirlon
