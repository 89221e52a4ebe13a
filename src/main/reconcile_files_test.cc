// `reconcile` over files, through the executable: every report form byte for byte against
// the expected files beside the fixtures, and each kind of bad input with its exact message.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::run_program;

const fs::path kData = fs::path(KT_TESTDATA) / "reconcile";

std::string slurp(const fs::path& path) { return testing::read_file(path.string()); }

// Runs the program in the fixtures' directory, so that messages name the files as given.
ProgramRun run_in_data(const std::vector<std::string>& arguments) {
  return testing::run_in_directory(kData.string(), arguments);
}

const std::vector<std::string> kMonth = {"reconcile",       "--gstr2b",     "month_a.json",
                                         "--gstr2b",        "month_b.json", "--register",
                                         "register.csv",    "--tolerance",  "1",
                                         "--match-numbers", "loose"};
const std::string kMonthWarning =
    "Warning: month_a.json: the file's summary (itcsumm) gives b2b igst 18000.00 but its "
    "documents add up to 27000.00 (all 2 files: 30180.00)\n";

TEST(ReconcileFiles, EveryReportFormMatchesItsExpectedFile) {
  struct Case {
    std::vector<std::string> extra;
    std::string expected;  // file under testdata/reconcile
  };
  const Case cases[] = {
      {{}, "month.txt"},
      {{"--format", "csv"}, "month.csv"},
      {{"--format", "json"}, "month.json"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = kMonth;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, kMonthWarning) << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }
}

// A month with one document of each kind of difference: under --match-rules full every report
// names them; without it the reports are those of the amounts alone.
TEST(ReconcileFiles, MatchRulesNameEveryDifference) {
  const std::vector<std::string> month = {"reconcile", "--gstr2b", "differences.json", "--register",
                                          "differences_register.csv"};
  struct Case {
    std::vector<std::string> extra;
    std::string expected;  // file under testdata/reconcile
  };
  const Case cases[] = {
      {{"--match-rules", "full"}, "differences.txt"},
      {{"--match-rules", "full", "--format", "csv"}, "differences.csv"},
      {{"--match-rules", "full", "--format", "json"}, "differences_report.json"},
      {{}, "differences_basic.txt"},
      {{"--match-rules", "basic"}, "differences_basic.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = month;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }
}

// Each comparison of the full rules can be turned off on its own.
TEST(ReconcileFiles, MatchRulesTurnedOffOneByOne) {
  const ProgramRun run = run_in_data({"reconcile", "--gstr2b", "differences.json", "--register",
                                      "differences_register.csv", "--match-rules", "full",
                                      "--compare-tax", "total", "--match-pan", "off"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  const std::string& out = run.standard_output;
  EXPECT_NE(out.find(" -> Invoice: H-1 | Supplier: 27AAACX1234A1ZX | Status: ExactMatch\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" -> Invoice: B-6 | Supplier: 27AAACX1234A1ZX | Status: MissingInGstr2b | "
                     "supplier has 7 documents in the statement, none with a number near this "
                     "one\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" -> Invoice: P-3 | Supplier: 27AAACX1234A1ZX | Status: ValueMismatch { "
                     "diff_taxable: 0, diff_tax: 0 } | place of supply 27 booked, 29 reported\n"),
            std::string::npos)
      << out;
  // Heads alone, under the basic rules.
  const ProgramRun heads = run_in_data({"reconcile", "--gstr2b", "differences.json", "--register",
                                        "differences_register.csv", "--compare-tax", "heads"});
  EXPECT_NE(heads.standard_output.find(
                " -> Invoice: H-1 | Supplier: 27AAACX1234A1ZX | Status: ValueMismatch { "
                "diff_taxable: 0, diff_tax: 0 } | tax heads differ: books IGST 400.00, GSTR-2B "
                "CGST 200.00 + SGST 200.00\n"),
            std::string::npos)
      << heads.standard_output;
  EXPECT_EQ(heads.standard_output.find("Differences"), std::string::npos);
}

// A download as the portal writes it since the Invoice Management System (IMS status and
// reason on documents, the ITC to reverse, the rejected documents, the supplier-wise
// summaries) reads with no "unknown section" warning; its amendment without the number it
// amends is kept, as amending nothing, and pointed out.
TEST(ReconcileFiles, ReadsTheCurrentSchemaOfTheDownload) {
  const ProgramRun run =
      run_in_data({"reconcile", "--gstr2b", "ims.json", "--register", "ims_register.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error,
            "Warning: ims.json: docdata.b2ba[0].inv[0]: 'oinum' is missing; kept as a document "
            "that amends nothing\n");
  EXPECT_EQ(run.standard_output, slurp(kData / "ims.txt"));
}

// A GSTR-2A reconciles as a GSTR-2B of the same documents does: the reports name the
// statement and show each supplier's filing status, and under the full rules a document
// missing from it says whether its supplier has filed GSTR-1.
TEST(ReconcileFiles, Gstr2aReconcilesAsAGstr2bOfTheSameDocuments) {
  const std::vector<std::string> month = {"reconcile", "--gstr2a", "gstr2a.json", "--register",
                                          "gstr2a_register.csv"};
  struct Case {
    std::vector<std::string> extra;
    std::string expected;  // file under testdata/reconcile
  };
  const Case cases[] = {
      {{}, "gstr2a.txt"},
      {{"--format", "csv"}, "gstr2a.csv"},
      {{"--format", "json"}, "gstr2a_report.json"},
      {{"--match-rules", "full"}, "gstr2a_full.txt"},
      {{"--match-rules", "full", "--format", "csv"}, "gstr2a_full.csv"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = month;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }

  // The CSV rows without the four columns of the filing status are those of the GSTR-2B.
  std::vector<std::string> csv = month;
  csv.insert(csv.end(), {"--format", "csv"});
  std::istringstream gstr2a(run_in_data(csv).standard_output);
  std::istringstream gstr2b(run_in_data({"reconcile", "--gstr2b", "gstr2a_as_2b.json", "--register",
                                         "gstr2a_register.csv", "--format", "csv"})
                                .standard_output);
  std::string a;
  std::string b;
  std::size_t rows = 0;
  while (std::getline(gstr2a, a)) {
    ASSERT_TRUE(std::getline(gstr2b, b)) << a;
    for (int column = 0; column < 4; ++column) a.erase(a.rfind(','));
    EXPECT_EQ(a + '\r', b);
    ++rows;
  }
  EXPECT_FALSE(std::getline(gstr2b, b)) << b;
  EXPECT_EQ(rows, 8U);
}

// The API's answers come one section to a file, without the recipient or the period.
TEST(ReconcileFiles, Gstr2aAsTheApiAnswersItSectionBySection) {
  const ProgramRun run =
      run_in_data({"reconcile", "--gstr2a", "gstr2a_b2b.json", "--gstr2a", "gstr2a_cdn.json",
                   "--register", "gstr2a_register.csv", "--format", "csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output,
            "status,document_type,supplier_gstin,supplier_name,invoice_number,"
            "gstr2b_invoice_number,invoice_date,gstr2b_invoice_date,voucher_number,"
            "gstr2b_taxable_value,books_taxable_value,gstr2b_tax,books_tax,diff_taxable,diff_tax,"
            "itc_available,reason,supplier_gstr1_filed,supplier_gstr3b_filed,"
            "supplier_gstr1_filed_on,supplier_cancelled_on\r\n"
            "ExactMatch,Invoice,\"27BBBBB1111B1Z2\",\"\",\"INV-1\",\"INV-1\",2026-10-05,2026-10-05,"
            "\"V-1\",1000.00,1000.00,180.00,180.00,0.00,0.00,true,,Y,Y,2026-11-11,\r\n"
            "MissingInGstr2b,Invoice,\"27BBBBB1111B1Z2\",\"\",\"INV-2\",\"\",2026-10-06,,\"V-2\",,"
            "500.00,,80.00,,,true,,Y,Y,2026-11-11,\r\n"
            "ExactMatch,CreditNote,\"27BBBBB1111B1Z2\",\"\",\"CN-1\",\"CN-1\",2026-10-20,"
            "2026-10-20,\"V-3\",100.00,100.00,18.00,18.00,0.00,0.00,true,,Y,Y,,\r\n"
            "MissingInGstr2b,Invoice,\"29CCCCC2222C1Z3\",\"\",\"C-7\",\"\",2026-10-10,,\"V-4\",,"
            "2000.00,,360.00,,,true,,,,,\r\n"
            "MissingInGstr2b,Invoice,\"29CCCCC2222C1Z3\",\"\",\"C-8\",\"\",2026-10-11,,\"V-5\",,"
            "1000.00,,180.00,,,true,,,,,\r\n"
            "MissingInGstr2b,Invoice,\"27BBBBB1111B1Z2\",\"\",\"INV-9\",\"\",2026-10-15,,\"V-6\",,"
            "400.00,,72.00,,,true,,Y,Y,2026-11-11,\r\n");
}

// GSTR-3B's ITC follows the GSTR-2B: `package` has no --gstr2a.
TEST(ReconcileFiles, PackageTakesNoGstr2a) {
  const ProgramRun run = run_in_data({"package", "--period", "102026", "--gstr2a", "gstr2a.json",
                                      "--register", "gstr2a_register.csv"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "error: unexpected argument '--gstr2a'\n\nUsage: kalmorith-taxmirlon package "
            "[OPTIONS]\n\nFor more information, try '--help'.\n");
}

// A month with documents rejected in IMS, documents whose ITC is to be reversed, and the
// IMS status and reason code on documents, whose summary agrees with each set: the entries
// that meet a rejected document are missing for that reason and counted apart, the ITC to
// reverse is listed by supplier, and no warning is given.
TEST(ReconcileFiles, RejectedInImsAndTheItcToReverse) {
  const std::vector<std::string> month = {"reconcile", "--gstr2b", "ims_rejected.json",
                                          "--register", "ims_rejected_register.csv"};
  struct Case {
    std::vector<std::string> extra;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "ims_rejected.txt"},
      {{"--format", "csv"}, "ims_rejected.csv"},
      {{"--format", "json"}, "ims_rejected_report.json"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = month;
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }

  // The figures as another program reads them.
  const ProgramRun json = run_in_data({"reconcile", "--gstr2b", "ims_rejected.json", "--register",
                                       "ims_rejected_register.csv", "--format", "json"});
  rapidjson::Document report;
  report.Parse(json.standard_output.c_str());
  ASSERT_FALSE(report.HasParseError());
  const auto& summary = report["summary"];
  EXPECT_EQ(summary["rejected_in_ims_count"].GetUint64(), 2U);
  EXPECT_DOUBLE_EQ(summary["rejected_in_ims_itc"].GetDouble(), 81.0);
  EXPECT_EQ(summary["itc_to_reverse_count"].GetUint64(), 2U);
  EXPECT_DOUBLE_EQ(summary["itc_to_reverse"].GetDouble(), 198.0);
  const auto& reversal = report["itc_reversal"];
  ASSERT_EQ(reversal.Size(), 2U);
  EXPECT_STREQ(reversal[0]["supplier_gstin"].GetString(), "29DDDDD3333D1Z6");
  EXPECT_DOUBLE_EQ(reversal[0]["itc_to_reverse"].GetDouble(), 180.0);
  const auto& results = report["results"];
  ASSERT_EQ(results.Size(), 6U);
  EXPECT_STREQ(results[2]["reason"].GetString(), "rejected in IMS");
  EXPECT_STREQ(results[3]["ims_status"].GetString(), "P");
  EXPECT_STREQ(results[3]["gstr2b_reason"].GetString(), "P");

  // Under the full rules the rejection is the explanation, in place of the others.
  const ProgramRun full = run_in_data({"reconcile", "--gstr2b", "ims_rejected.json", "--register",
                                       "ims_rejected_register.csv", "--match-rules", "full"});
  EXPECT_NE(full.standard_output.find(" -> Invoice: REJ-1 | Supplier: 07CCCCC2222C1Z4 | Status: "
                                      "MissingInGstr2b | rejected in IMS\n"),
            std::string::npos)
      << full.standard_output;
  EXPECT_NE(full.standard_output.find(" -> Invoice: INV-9 | Supplier: 27BBBBB1111B1Z2 | Status: "
                                      "MissingInGstr2b | supplier has 2 documents in the "
                                      "statement, none with a number near this one\n"),
            std::string::npos)
      << full.standard_output;

  // A summary of rejected ITC that the rejected documents do not make is pointed out.
  const std::string text = slurp(kData / "ims_rejected.json");
  const std::string bad_text =
      std::string(text).replace(text.find("\"cgst\":45.00"), 12, "\"cgst\":54.00");
  const fs::path dir = fs::path(::testing::TempDir()) / "ims_rejected_bad";
  fs::create_directories(dir);
  std::ofstream(dir / "bad.json") << bad_text;
  fs::copy_file(kData / "ims_rejected_register.csv", dir / "register.csv",
                fs::copy_options::overwrite_existing);
  const ProgramRun bad = testing::run_in_directory(
      dir.string(), {"reconcile", "--gstr2b", "bad.json", "--register", "register.csv"});
  EXPECT_EQ(bad.exit_status, 0) << bad.standard_error;
  EXPECT_EQ(bad.standard_error,
            "Warning: bad.json: the file's summary of rejected ITC (itcsumm.itcRejected) gives b2b "
            "cgst 54.00 but its rejected documents (docRejdata) add up to 45.00\n");
}

TEST(ReconcileFiles, Gstr2OfflineLayoutWithExactNumbers) {
  const ProgramRun run =
      run_in_data({"reconcile", "--gstr2b", "month_b.json", "--register", "register_gstr2.csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, slurp(kData / "gstr2_layout.txt"));
}

// A register that says what the books availed: an ineligible invoice, one availed in part
// and an ineligible credit note give no claimable ITC beyond what was availed, and the rest
// is "ITC not availed in the books", in every form of the report.
TEST(ReconcileFiles, ItcNotAvailedInTheBooksIsNotClaimable) {
  struct Case {
    std::vector<std::string> extra;
    std::string expected;
  };
  const Case cases[] = {
      {{}, "availed.txt"},
      {{"--format", "csv"}, "availed.csv"},
      {{"--format", "json"}, "availed.json"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"reconcile", "--gstr2b", "month_b.json", "--register",
                                          "register_availed.csv"};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }
}

TEST(ReconcileFiles, OutputFileAppearsWholeAndOnlyOnSuccess) {
  const fs::path dir = fs::temp_directory_path() / ("kt-reconcile-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.csv";
  std::ofstream(out) << "old report\n";

  std::vector<std::string> arguments = kMonth;
  arguments.insert(arguments.end(), {"--format", "csv", "--output", out.string()});
  ProgramRun run = run_in_data(arguments);
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(slurp(out), slurp(kData / "month.csv"));

  // Bad input: nothing is written, and the report of the last good run stays.
  run = run_in_data({"reconcile", "--gstr2b", "bad.json", "--register", "register.csv", "--output",
                     out.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(slurp(out), slurp(kData / "month.csv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left";

  run = run_in_data({"reconcile", "--gstr2b", "month_a.json", "--register", "register.csv",
                     "--output", (dir / "missing" / "out.csv").string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_error,
            "Error: " + (dir / "missing" / "out.csv").string() + ": No such file or directory\n");
  fs::remove_all(dir);
}

TEST(ReconcileFiles, BadInputEndsWithStatusOneAndEveryProblem) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string standard_error;
  };
  const Case cases[] = {
      {"unreadable files",
       {"reconcile", "--gstr2b", "none.json", "--register", "none.csv"},
       "Error: none.json: No such file or directory\n"
       "Error: none.csv: No such file or directory\n"},
      {"a directory",
       {"reconcile", "--gstr2b", ".", "--register", "register.csv"},
       "Error: .: Is a directory\n"},
      {"malformed files",
       {"reconcile", "--gstr2b", "bad.json", "--register", "bad_register.csv"},
       slurp(kData / "bad.err")},
      {"amounts beyond those kept to the paisa",
       {"reconcile", "--gstr2b", "huge.json", "--register", "huge_register.csv"},
       "huge.json: docdata.b2b[0].inv[0].txval: '1234567890123456789012345678901234567890' is "
       "too large an amount (paise are exact below 17592186044416)\n"
       "huge_register.csv:2: column 'taxable_value': '17592186044416.00' is too large an amount "
       "(paise are exact below 17592186044416)\n"},
      {"two periods",
       {"reconcile", "--gstr2b", "month_a.json", "--gstr2b", "other_month.json", "--register",
        "register.csv"},
       slurp(kData / "two_periods.err")},
      {"a malformed GSTR-2A",
       {"reconcile", "--gstr2a", "gstr2a_bad.json", "--register", "gstr2a_register.csv"},
       "gstr2a_bad.json: b2b[0].cfs: 'Yes' is not a filing status (Y or N)\n"
       "gstr2a_bad.json: b2b[0]: 'ctin' is missing\n"
       "gstr2a_bad.json: b2b[0].inv[0].idt: '31-09-2026' is not a date\n"
       "gstr2a_bad.json: b2b[0].inv[0].itms[0].itm_det.txval: '1,000.0x' is not an amount\n"
       "gstr2a_bad.json: b2b[0].inv[1].itms[0]: 'itm_det' is missing\n"
       "gstr2a_bad.json: b2b[0].inv[1]: 'inum' is missing\n"
       "gstr2a_bad.json: cdn[0].nt[0].ntty: 'X' is not a note type (C or D)\n"},
      {"a GSTR-2B given as a GSTR-2A",
       {"reconcile", "--gstr2a", "month_a.json", "--register", "gstr2a_register.csv"},
       "month_a.json: not a GSTR-2A download: it is a GSTR-2B (data.docdata); give it with "
       "--gstr2b\n"},
      {"a GSTR-2A of another return",
       {"reconcile", "--gstr2a", "gstr2a.json", "--gstr2a", "gstr2a_b2b.json", "--register",
        "gstr2a_register.csv"},
       "gstr2a_b2b.json: gstin '' differs from '07AAAAA0000A1Z5' in gstr2a.json: the files of "
       "one run must be one return\n"
       "gstr2a_b2b.json: fp '' differs from '102026' in gstr2a.json: the files of one run must "
       "be one return\n"},
      {"an unreadable GSTR-2A",
       {"reconcile", "--gstr2a", "none.json", "--register", "gstr2a_register.csv"},
       "Error: none.json: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_in_data(c.arguments);
    EXPECT_EQ(run.exit_status, 1) << c.name;
    EXPECT_EQ(run.standard_output, "") << c.name;
    EXPECT_EQ(run.standard_error, c.standard_error) << c.name;
  }
}

TEST(ReconcileFiles, UsageErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"reconcile", "--gstr2b", "a.json"},
       "--gstr2b and --register go together: give both to reconcile your files, or neither for "
       "the built-in example"},
      {{"reconcile", "--register", "r.csv"},
       "--gstr2b and --register go together: give both to reconcile your files, or neither for "
       "the built-in example"},
      {{"reconcile", "--format", "csv"},
       "--format applies to your files: give --gstr2b and --register too"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--map", "bill=Bill No"},
       "invalid value 'bill=Bill No' for '--map FIELD=COLUMN': 'bill' is not a field; the fields "
       "are supplier_gstin, invoice_number, invoice_date, voucher_number, taxable_value, igst, "
       "cgst, sgst, cess, document_type, itc_eligibility, itc_availed_igst, itc_availed_cgst, "
       "itc_availed_sgst, itc_availed_cess, place_of_supply, reverse_charge"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--map", "invoice_number"},
       "invalid value 'invoice_number' for '--map FIELD=COLUMN': expected a field name, '=' and "
       "a column name"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--tolerance", "-1"},
       "invalid value '-1' for '--tolerance RUPEES': expected an amount in rupees, 0 or more"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--match-numbers", "fuzzy"},
       "invalid value 'fuzzy' for '--match-numbers MODE': expected exact or loose"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--match-rules", "all"},
       "invalid value 'all' for '--match-rules RULES': expected basic or full"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--compare-tax", "igst"},
       "invalid value 'igst' for '--compare-tax WHAT': expected heads or total"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--match-pan", "yes"},
       "invalid value 'yes' for '--match-pan SWITCH': expected on or off"},
      {{"reconcile", "--match-rules", "full"},
       "--match-rules applies to your files: give --gstr2b and --register too"},
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--format", "xml"},
       "invalid value 'xml' for '--format FORMAT': expected text, csv, json or xlsx"},
      {{"reconcile", "--gstr2a", "a.json"},
       "--gstr2a and --register go together: give both to reconcile your files"},
      {{"reconcile", "--gstr2a", "a.json", "--gstr2b", "b.json", "--register", "r"},
       "--gstr2b and --gstr2a are two statements of the month: give the one to reconcile with"},
      {{"reconcile", "--gstr2a", "", "--register", "r"},
       "invalid value '' for '--gstr2a FILE': a path is needed"},
      {{"reconcile", "--workspace", "w", "--gstr2a", "a.json"},
       "--gstr2a reconciles files, not a --workspace: give --gstr2b"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program(c.arguments);
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "error: " + c.message +
                                      "\n\nUsage: kalmorith-taxmirlon reconcile [OPTIONS]\n\nFor "
                                      "more information, try '--help'.\n");
  }
}

}  // namespace
}  // namespace taxmirlon
