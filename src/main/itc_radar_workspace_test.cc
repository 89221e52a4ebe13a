// `itc-radar --workspace` and the reversals of `package --workspace` through the executable,
// over a small year made for them: the last quarter of 2025-26 and October 2026, with one
// supplier whose February and March documents are in no statement, one whose GSTR-1 came
// late twice, and one that filed every return on time. No statement held says whether a
// supplier filed its GSTR-3B, so every Rule 37A line past 30 September is "not known".
// Each report is compared byte for byte with the expected file beside the fixtures.
#include "main/itc_radar_workspace.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;

const fs::path kData = fs::path(KT_TESTDATA) / "radar";

// A folder of its own holding copies of the fixtures, with the year imported into "ws".
class Year {
 public:
  Year() {
    std::string pattern = (fs::temp_directory_path() / "radar-year-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
    for (const auto& file : fs::directory_iterator(kData)) {
      fs::copy_file(file.path(), path_ / file.path().filename());
    }
    const ProgramRun run =
        this->run({"reconcile", "--workspace", "ws", "--gstr2b", "jan.json", "--gstr2b", "feb.json",
                   "--gstr2b", "mar.json", "--gstr2b", "oct.json", "--register", "register.csv"});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  }
  ~Year() { fs::remove_all(path_); }
  ProgramRun run(const std::vector<std::string>& arguments) const {
    return testing::run_in_directory(path_.string(), arguments);
  }
  ProgramRun radar(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"itc-radar", "--workspace", "ws"});
    return run(arguments);
  }
  bool has(const std::string& name) const { return fs::exists(path_ / name); }
  static std::string expected(const std::string& name) {
    return testing::read_file((kData / name).string());
  }

 private:
  fs::path path_;
};

TEST(ItcRadarWorkspace, EverySupplierHighestRiskFirst) {
  const Year year;
  const ProgramRun run = year.radar({"--as-of", "2026-10-15"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, Year::expected("suppliers.txt"));
}

TEST(ItcRadarWorkspace, OneSupplierWithTheFactsOfEachFigure) {
  const Year year;
  struct Case {
    const char* gstin;  // as the user writes it: the letter case is the user's
    const char* expected;
  };
  const Case cases[] = {
      {"07CCCCC2222C1Z4", "months_not_filed.txt"},  // Feb and Mar in no statement
      {"29DDDDD3333D1Z6", "late_gstr1.txt"},        // Feb's and Mar's GSTR-1 late
      {"27bbbbb1111b1z2", "clean.txt"},             // every return on time
      {"33ZZZZZ9999Z1Z9", "not_held.txt"},          // nothing held: nothing known
  };
  for (const Case& c : cases) {
    const ProgramRun run = year.radar({"--supplier-gstin", c.gstin, "--as-of", "2026-10-15"});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(run.standard_output, Year::expected(c.expected)) << c.gstin;
  }
}

TEST(ItcRadarWorkspace, TheRule37aTestTurnsOnTheFirstOfOctober) {
  // The documents of 2025-26 are past their date from 1 October 2026, not on 30 September;
  // October's own document is of 2026-27 and never past it here.
  const Year year;
  struct Case {
    const char* as_of;
    const char* past;
  };
  for (const Case c : {Case{"2026-09-30", " Past 30 September       : 0 (ITC: INR 0.00)\n"},
                       Case{"2026-10-01", " Past 30 September       : 3 (ITC: INR 5400.00)\n"}}) {
    const ProgramRun run = year.radar({"-s", "27BBBBB1111B1Z2", "--as-of", c.as_of});
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_NE(run.standard_output.find(c.past), std::string::npos) << run.standard_output;
  }
}

TEST(ItcRadarWorkspace, PackageShowsTheReversalsOfItsReturn) {
  const Year year;
  const std::string sales = (fs::path(KT_TESTDATA) / "returns" / "b2b.csv").string();
  ProgramRun run = year.run({"package", "--period", "102026", "--gstin", "07AAAAA0000A1Z4",
                             "--sales", sales, "--workspace", "ws"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, Year::expected("package_oct.txt"));
}

TEST(ItcRadarWorkspace, PackageWritesTheReversalsInItsJson) {
  const Year year;
  const std::string sales = (fs::path(KT_TESTDATA) / "returns" / "b2b.csv").string();
  const ProgramRun run = year.run({"package", "--period", "102026", "--gstin", "07AAAAA0000A1Z4",
                                   "--sales", sales, "--workspace", "ws", "--format", "json"});
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;
  rapidjson::Document json;
  json.Parse(run.standard_output.c_str());
  ASSERT_FALSE(json.HasParseError()) << run.standard_output;
  const auto& reversals = json["gstr3b"]["rule_37a_reversals"];
  ASSERT_TRUE(reversals.IsArray());
  ASSERT_EQ(reversals.Size(), 7U);
  const auto& first = reversals[0];
  EXPECT_STREQ(first["supplier_gstin"].GetString(), "27BBBBB1111B1Z2");
  EXPECT_STREQ(first["invoice_number"].GetString(), "B-101");
  EXPECT_STREQ(first["invoice_date"].GetString(), "2026-01-12");
  EXPECT_EQ(first["itc"].GetDouble(), 1800.0);
  EXPECT_STREQ(first["gstr3b_by"].GetString(), "2026-09-30");
  EXPECT_STREQ(first["gstr3b"].GetString(), "not known");
  EXPECT_STREQ(first["reverse_by"].GetString(), "2026-11-30");
  // A return from files, without a workspace, has no such key.
  const ProgramRun files = year.run({"package", "--period", "102026", "--gstin", "07AAAAA0000A1Z4",
                                     "--sales", sales, "--format", "json"});
  ASSERT_EQ(files.exit_status, 0) << files.standard_error;
  EXPECT_EQ(files.standard_output.find("rule_37a"), std::string::npos);
}

TEST(ItcRadarWorkspace, Refusals) {
  const Year year;
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* error;  // the start of standard error, or the whole for status 1
  };
  const Case cases[] = {
      {{"itc-radar", "--as-of", "2026-10-15"},
       2,
       "error: --as-of applies to a workspace: give --workspace too"},
      {{"itc-radar", "--workspace", "ws", "--as-of", "15-10-2026"},
       2,
       "error: invalid value '15-10-2026' for '--as-of YYYY-MM-DD': a date, such as 2026-12-31"},
      {{"itc-radar", "--workspace", ""}, 2, "error: invalid value '' for '--workspace DIR'"},
      {{"itc-radar", "--workspace", "none"},
       1,
       "Error: none: no workspace there yet: reconcile --workspace none makes it\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = year.run(c.arguments);
    EXPECT_EQ(run.exit_status, c.status) << c.arguments.back();
    EXPECT_EQ(run.standard_output, "");
    if (c.status == 1) {
      EXPECT_EQ(run.standard_error, c.error);
    } else {
      EXPECT_EQ(run.standard_error.substr(0, std::string(c.error).size()), c.error)
          << run.standard_error;
    }
  }
  // The audit made no workspace of the folder it did not find.
  EXPECT_FALSE(year.has("none"));
}

// What a GSTR-2A held says of the supplier's GSTR-3B reaches the test: the flag of the period
// the document was claimed in, as seen on the day its file came in.
TEST(Rule37aLines, TakeTheGstr3bAsAStatementSawIt) {
  WorkspaceHoldings holdings;
  holdings.claimed = {
      {"27BBBBB1111B1Z2",
       "B-1",
       pos_invoicing_engine::DocumentType::Invoice,
       "2026-01-12",
       "012026",
       {180.0, 0.0, 0.0, 0.0},
       180.0},
      {"27bbbbb1111b1z2",
       "B-2",
       pos_invoicing_engine::DocumentType::Invoice,
       "2026-02-10",
       "022026",
       {0.0, 45.0, 45.0, 0.0},
       90.0},
      {"29DDDDD3333D1Z6",
       "D-1",
       pos_invoicing_engine::DocumentType::Invoice,
       "2026-02-14",
       "022026",
       {27.0, 0.0, 0.0, 0.0},
       27.0},
  };
  auto gstr2a = [](std::string gstin, std::string period, bool filed, std::string seen_on) {
    return pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierFiling{
        .supplier_gstin = std::move(gstin),
        .return_period = std::move(period),
        .from_gstr2a = true,
        .gstr3b_filed = filed,
        .seen_on = std::move(seen_on)};
  };
  holdings.filings = {
      gstr2a("27BBBBB1111B1Z2", "012026", false, "2026-10-05"),  // not filed, seen after
      gstr2a("27BBBBB1111B1Z2", "022026", false, "2026-10-05"),
      gstr2a("27BBBBB1111B1Z2", "022026", true, "2026-09-20"),   // filed in time: settles it
      gstr2a("29DDDDD3333D1Z6", "012026", false, "2026-10-05"),  // another period's flag
  };
  using Out = pos_invoicing_engine::returns::Rule37aOutcome;
  const auto lines = rule_37a_lines(holdings, {}, "2026-10-15");
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].test.outcome, Out::Reverse);
  EXPECT_EQ(lines[1].test.outcome, Out::Filed);
  EXPECT_EQ(lines[2].test.outcome, Out::NotKnown);
  EXPECT_EQ(rule_37a_reversal(lines), (pos_invoicing_engine::TaxHeads{180.0, 0.0, 0.0, 0.0}));
  // October's return carries the reversal and the unknown; December's neither.
  const auto october = rule_37a_due(holdings, "102026");
  ASSERT_EQ(october.size(), 2U);
  EXPECT_EQ(october[0].document->invoice_number, "B-1");
  EXPECT_EQ(october[1].document->invoice_number, "D-1");
  EXPECT_TRUE(rule_37a_due(holdings, "122026").empty());
  EXPECT_EQ(rule_37a_lines(holdings, "29DDDDD3333D1Z6", "2026-10-15").size(), 1U);
}

}  // namespace
}  // namespace taxmirlon
