// `package` over a sales register, through the executable: each report byte for byte against
// the expected file beside its fixture, the GSTR-1 file's exact bytes, and each kind of bad
// input with its message.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::run_program;
using testing::RunOptions;

const fs::path kData = fs::path(KT_TESTDATA) / "returns";

std::string slurp(const fs::path& path) { return testing::read_file(path.string()); }

// The taxpayer of the fixtures: the built-in GSTIN with its right check character. Its
// GSTR-2B downloads are those of the reconciliation's fixtures, made out to it.
constexpr std::string_view kGstin = "07AAAAA0000A1Z4";

// Runs the program in the fixtures' directory, so that messages name the files as given.
ProgramRun run_in_data(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(),
                   {"package", "--period", "102026", "--gstin", std::string(kGstin)});
  return testing::run_in_directory(kData.string(), arguments);
}

TEST(PackageFiles, EveryRegisterGivesItsExpectedReport) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // file under testdata/returns
  };
  const Case cases[] = {
      // Registered customers only, inter- and intra-state.
      {{"--sales", "b2b.csv"}, "b2b.txt"},
      // Consumers: one inter-state invoice above the b2cl threshold, the rest in b2cs.
      {{"--sales", "consumers.csv"}, "consumers.txt"},
      // Credit and debit notes to a registered customer and a consumer.
      {{"--sales", "notes.csv"}, "notes.txt"},
      // One invoice at 5, 18 and 28 per cent, with cess.
      {{"--sales", "rates.csv"}, "rates.txt"},
      // Exempt, nil-rated and non-GST lines get rows of their own; JSON form.
      {{"--sales", "nil_exempt.csv", "--format", "json"}, "nil_exempt.json"},
      // IGST credit pays all IGST and part of CGST and SGST, in proportion to what their
      // own credit leaves unpaid.
      {{"--sales", "b2b.csv", "--eligible-itc", "igst=12000", "--eligible-itc", "cgst=500"},
       "setoff.txt"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_in_data(c.arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }
}

TEST(PackageFiles, ItcFromThePurchaseReconciliation) {
  const ProgramRun run = run_in_data({"--sales", "b2b.csv", "--gstr2b", "gstr2b_a.json",
                                      "--register", "../reconcile/register.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, slurp(kData / "reconciled.txt"));
}

// GSTR-3B sets off only the ITC the books availed: here 2616.00 of the 3036.00 that the
// statement and the register agree on.
TEST(PackageFiles, ItcNotAvailedInTheBooksIsNotSetOff) {
  const ProgramRun run = run_in_data({"--sales", "b2b.csv", "--gstr2b", "gstr2b_b.json",
                                      "--register", "../reconcile/register_availed.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, slurp(kData / "reconciled_availed.txt"));
}

// The digest of "07AAAAA0000A1Z4:102026:0:0.00", as the built-in package seals its own
// GSTIN and period with no documents.
// The ITC of another taxpayer's statement, or of another month's, has no place in the
// return: each difference is an error that names both sides, and nothing is written.
TEST(PackageFiles, AStatementOfAnotherRecipientOrPeriodIsAnError) {
  const std::string sales = "b2b.csv";
  ProgramRun run = run_in_data({"--sales", sales, "--gstr2b", "../reconcile/month_a.json",
                                "--register", "../reconcile/register.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  const std::string warning =
      "Warning: ../reconcile/month_a.json: the file's summary (itcsumm) gives b2b igst 18000.00 "
      "but its documents add up to 27000.00\n";
  EXPECT_EQ(run.standard_error, warning +
                                    "Error: ../reconcile/month_a.json: the GSTR-2B is of the "
                                    "recipient 07AAAAA0000A1Z5, not of --gstin 07AAAAA0000A1Z4\n");

  run = testing::run_in_directory(
      kData.string(), {"package", "--period", "112026", "--gstin", std::string(kGstin), "--sales",
                       "late.csv", "--gstr2b", "gstr2b_a.json", "--gstr2b", "gstr2b_b.json",
                       "--register", "../reconcile/register.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_NE(run.standard_error.find("Error: gstr2b_a.json: the GSTR-2B is of the period 102026, "
                                    "not of --period 112026\n"),
            std::string::npos)
      << run.standard_error;
}

// A document dated after the period belongs to a later return: a problem on its first line.
// One dated before it is reported late, and kept: the documents before are counted in one
// warning.
TEST(PackageFiles, DocumentsDatedOutsideThePeriod) {
  ProgramRun run = run_in_data({"--sales", "dates.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, slurp(kData / "dates.err"));

  run = run_in_data({"--sales", "late.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, slurp(kData / "late.err"));
  EXPECT_EQ(run.standard_output, slurp(kData / "late.txt"));
}

TEST(PackageFiles, EmptyRegisterSealsTheSameDigestAsTheBuiltInPackage) {
  const ProgramRun run = run_in_data({"--sales", "empty.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_NE(
      run.standard_output.find(" GSTR-1 SHA-256 Hash  : "
                               "90b9299a5c4eab43bfc2b34a815c3c83034324b00a07e482667ecc740193a6c9\n"
                               " GSTR-3B Tax Payable  : INR 0.00\n"),
      std::string::npos)
      << run.standard_output;
}

TEST(PackageFiles, Gstr1FileHasExactBytesAndAppearsOnlyOnSuccess) {
  const fs::path dir = fs::temp_directory_path() / ("kt-package-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "gstr1.json";

  ProgramRun run = run_in_data({"--sales", "consumers.csv", "--gstr1", out.string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(slurp(out), slurp(kData / "consumers.gstr1.json"));

  std::ofstream(out) << "old file\n";
  run = run_in_data({"--sales", "bad.csv", "--gstr1", out.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(slurp(out), "old file\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left behind";
  fs::remove_all(dir);
}

// The sections as the offline tool reads them, for a period before May 2025: a service's
// HSN row without unit or quantity, descriptions, b2cl and cdnur items of IGST and cess
// alone, an export's flat items, and one HSN table.
TEST(PackageFiles, Gstr1FileInTheOfflineToolsShapes) {
  const fs::path dir = fs::temp_directory_path() / ("kt-offline-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "gstr1.json";
  const ProgramRun run = testing::run_in_directory(
      kData.string(), {"package", "--period", "042025", "--gstin", std::string(kGstin), "--sales",
                       "offline.csv", "--gstr1", out.string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(slurp(out), slurp(kData / "offline.gstr1.json"));
  fs::remove_all(dir);
}

// What a register can say of its supplies, read into the return: reverse charge, an SEZ
// supply without payment and a deemed export as stated, an export's shipping bill, and the
// e-commerce operator of a b2b invoice and of a b2cs row, its column named through --map.
TEST(PackageFiles, WhatTheSalesRegisterSaysOfItsSupplies) {
  const fs::path dir = fs::temp_directory_path() / ("kt-details-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "gstr1.json";
  const ProgramRun run = run_in_data({"--sales", "details.csv", "--map",
                                      "ecommerce_gstin=Operator GSTIN", "--gstr1", out.string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(slurp(out), slurp(kData / "details.gstr1.json"));
  fs::remove_all(dir);
}

TEST(PackageFiles, BadRegisterReportsEveryProblemWithLineAndColumn) {
  const ProgramRun run = run_in_data({"--sales", "bad.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error, slurp(kData / "bad.err"));

  const ProgramRun missing = run_in_data({"--sales", "missing.csv"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.standard_error.rfind("Error: missing.csv: ", 0), 0u) << missing.standard_error;
}

TEST(PackageFiles, UsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"package", "--period", "13-2026", "--sales", "b2b.csv"},
       "invalid value '13-2026' for '--period PERIOD': expected MMYYYY, e.g. 102026"},
      {{"package", "--period", "132026", "--sales", "b2b.csv"},
       "invalid value '132026' for '--period PERIOD': expected MMYYYY, e.g. 102026"},
      {{"package", "--gstr1", "x.json"},
       "--gstr1 applies to the return from your books: give --sales too"},
      {{"package", "--sales", "b2b.csv"},
       "--gstin is needed with --sales: the built-in taxpayer's GSTIN fails its own check "
       "character, so a return for upload must never carry it"},
      {{"package", "--sales", "b2b.csv", "--gstin", "29AAGCB1286Q1Z1"},
       "invalid value '29AAGCB1286Q1Z1' for '--gstin GSTIN': not a GSTIN (fifteen capitals and "
       "digits ending in the right check character)"},
      {{"package", "--sales", "b2b.csv", "--eligible-itc", "vat=10"},
       "invalid value 'vat=10' for '--eligible-itc HEAD=AMOUNT': expected igst, cgst, sgst or "
       "cess, '=' and an amount"},
      {{"package", "--sales", "b2b.csv", "--eligible-itc", "igst=-1"},
       "invalid value '-1' for '--eligible-itc HEAD=AMOUNT': expected an amount in rupees, 0 or "
       "more"},
      {{"package", "--sales", "b2b.csv", "--register", "r.csv"},
       "--gstr2b and --register go together: give both to take the ITC from your purchases"},
      {{"package", "--sales", "b2b.csv", "--gstr2b", "a.json", "--register", "r.csv",
        "--eligible-itc", "igst=1"},
       "--eligible-itc and --gstr2b/--register both give the ITC: give one or the other"},
      {{"package", "--sales", "b2b.csv", "--tolerance", "1"},
       "--tolerance applies to the purchase reconciliation: give --gstr2b and --register too"},
      {{"package", "--sales", "b2b.csv", "--format", "csv"},
       "invalid value 'csv' for '--format FORMAT': expected text, json or xlsx"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    RunOptions options;
    options.working_directory = kData.string();
    const ProgramRun run = run_program(c.arguments, options);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error.rfind("error: " + c.message + "\n", 0), 0u) << run.standard_error;
  }
}

}  // namespace
}  // namespace taxmirlon
