// `brs-match` and `audit` over files, through the executable: every report form byte for
// byte against the expected files beside the fixtures (a statement in each bank's layout
// against one cash book), and each kind of bad input with its exact message.
#include <gtest/gtest.h>
#include <unistd.h>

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
using testing::run_program;

const fs::path kData = fs::path(KT_TESTDATA) / "books";

std::string slurp(const fs::path& path) { return testing::read_file(path.string()); }

// Runs the program in the fixtures' directory, so that messages name the files as given.
ProgramRun run_in_data(const std::vector<std::string>& arguments) {
  return testing::run_in_directory(kData.string(), arguments);
}

// The expected reports: each statement's layout is recognised from its header, and every
// statement holds the same month, so against the one cash book each reconciles to 0.00
// with the same five items (the ICICI file names two of them differently in its narration).
TEST(BrsMatchFiles, EveryLayoutAndReportFormMatchesItsExpectedFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // file under testdata/books
  };
  const Case cases[] = {
      // Preamble, dd/mm/yy dates, a zero-padded cheque number, a charge abbreviated "CHG".
      {{"--statement", "hdfc.csv", "--cash-book", "cash_book.csv"}, "hdfc.txt"},
      {{"--statement", "hdfc.csv", "--cash-book", "cash_book.csv", "--format", "csv"},
       "hdfc_brs.csv"},
      {{"--statement", "hdfc.csv", "--cash-book", "cash_book.csv", "--format", "json"},
       "hdfc.json"},
      // A dozen lines of preamble, newest first, references only in the narration.
      {{"--statement", "icici.csv", "--cash-book", "cash_book.csv"}, "icici.txt"},
      // Tab-separated under twenty lines of preamble, "1 Oct 2026" dates, a totals row.
      {{"--statement", "sbi.xls", "--cash-book", "cash_book.csv"}, "sbi.txt"},
      // An amount with a Dr/Cr column, a blank row and a totals row.
      {{"--statement", "drcr.csv", "--cash-book", "cash_book.csv", "--bank", "generic"},
       "drcr.txt"},
      // One signed amount, every column named through --map.
      {{"--statement", "signed.csv", "--cash-book", "cash_book.csv", "--map", "date=Posted",
        "--map", "description=Details", "--map", "reference=Ref", "--map", "amount=Amount", "--map",
        "balance=Running Balance"},
       "signed.txt"},
      // HDFC's net-banking "Delimited" download: every field padded with blanks, CRLF line
      // ends, a cheque number padded to sixteen digits; recognised, and named.
      {{"--statement", "hdfc_delimited.txt", "--cash-book", "cash_book.csv"},
       "hdfc_delimited_brs.txt"},
      {{"--statement", "hdfc_delimited.txt", "--cash-book", "cash_book.csv", "--bank", "hdfc"},
       "hdfc_delimited_brs.txt"},
      // Axis: one amount with a Dr/Cr column, under a preamble.
      {{"--statement", "axis.csv", "--cash-book", "cash_book.csv"}, "axis.txt"},
      {{"--statement", "axis.csv", "--cash-book", "cash_book.csv", "--bank", "axis"}, "axis.txt"},
      // Kotak: Debit and Credit, a serial number first, grouped amounts.
      {{"--statement", "kotak.csv", "--cash-book", "cash_book.csv"}, "kotak.txt"},
      {{"--statement", "kotak.csv", "--cash-book", "cash_book.csv", "--bank", "kotak"},
       "kotak.txt"},
      // References behind channels' prefixes pair with the bare numbers the books carry;
      // the one booked payment that two bank lines could be stays unpaired, and says so.
      {{"--statement", "channels.csv", "--cash-book", "channels_book.csv"}, "channels.txt"},
      {{"--statement", "channels.csv", "--cash-book", "channels_book.csv", "--format", "json"},
       "channels.json"},
      // Books that do not agree: the balance given is 1000.00 above what the items explain.
      {{"--statement", "hdfc.csv", "--cash-book", "cash_book_no_balance.csv", "--cash-book-balance",
        "235000"},
       "disagree.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"brs-match"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }
}

TEST(BrsMatchFiles, AgreeingBooksListEveryItemAndReconcileToZero) {
  const ProgramRun run =
      run_in_data({"brs-match", "--statement", "hdfc.csv", "--cash-book", "cash_book.csv"});
  EXPECT_EQ(run.standard_output,
            "\n🏦 Running Automated Bank Reconciliation Statement (BRS)...\n"
            " Cashbook Balance       : INR 234000.00\n"
            " Bank Balance Reconciled: INR 239982.30\n"
            " Discrepancy Amount     : INR 0.00\n"
            " Bank Statement         : hdfc.csv (hdfc layout, 5 lines)\n"
            " Cash Book              : cash_book.csv (4 entries)\n"
            " Bank Closing Balance   : INR 239982.30\n"
            " Add: Payments booked, not yet presented: 1 item, INR 8000.00\n"
            "   2026-10-20 | 452 | V-103 | Cheque to Kiran Traders | INR 8000.00\n"
            " Less: Receipts booked, not yet credited: 1 item, INR 15000.00\n"
            "   2026-10-28 | DEP-9 | V-104 | Cash deposited | INR 15000.00\n"
            " Add: Credits by the bank, not in the books: 1 item, INR 25000.00\n"
            "   2026-10-10 | N778899 | - | NEFT CR-ORBIT STORES | INR 25000.00\n"
            " Less: Bank charges, not in the books: 1 item, INR 17.70\n"
            "   2026-10-07 | - | - | SMS CHG FOR QTR | INR 17.70\n"
            " Less: Other bank debits, not in the books: 1 item, INR 12000.00\n"
            "   2026-10-15 | ACH0042 | - | ACH D- HDFC LOAN EMI | INR 12000.00\n");
}

TEST(BrsMatchFiles, NewestFirstAndLeftOutRowsAreReported) {
  const std::string icici = slurp(kData / "icici.txt");
  EXPECT_NE(icici.find(" Bank Statement         : icici.csv (icici layout, 5 lines)\n"
                       "   listed newest first: read in date order\n"
                       "   1 blank row left out\n"),
            std::string::npos)
      << icici;
  const std::string drcr = slurp(kData / "drcr.txt");
  EXPECT_NE(drcr.find("   1 totals row and 1 blank row left out\n"), std::string::npos) << drcr;
}

TEST(BrsMatchFiles, BadInputEndsWithStatusOneAndEveryProblem) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string standard_error;
  };
  const Case cases[] = {
      {"unreadable files",
       {"--statement", "none.csv", "--cash-book", "none_book.csv"},
       1,
       "Error: none.csv: No such file or directory\n"
       "Error: none_book.csv: No such file or directory\n"},
      {"bad rows in both files",
       {"--statement", "bad_statement.csv", "--cash-book", "tb_bad.csv"},
       1,
       "bad_statement.csv:2: column 'Date': '31/09/26' is not a date\n"
       "bad_statement.csv:3: column 'Withdrawal Amt.': '5OO.00' is not an amount\n"
       "bad_statement.csv:4: 3 fields where the header has 7\n"
       "tb_bad.csv:1: no column for date (name it with --map FIELD=COLUMN); the columns are "
       "'Ledger Code', 'Particulars', 'Group', 'Debit', 'Credit'\n"},
      // A narration that holds the word "total" does not make a totals row of a line
      // whose date is mistyped: left out, its credit would go, with the closing balance
      // of the last line, and the books would balance.
      {"a mistyped date on a statement line that speaks of a total",
       {"--statement", "hdfc_total_word.csv", "--cash-book", "cash_book.csv"},
       1,
       "hdfc_total_word.csv:11: column 'Date': '3O/10/26' is not a date\n"},
      {"a mistyped date on a cash-book entry that speaks of a total",
       {"--statement", "hdfc.csv", "--cash-book", "cash_book_total_word.csv"},
       1,
       "cash_book_total_word.csv:5: column 'date': '28/1O/2026' is not a date\n"},
      {"balances that follow in neither order",
       {"--statement", "icici_bad_balance.csv", "--cash-book", "cash_book.csv"},
       1,
       "icici_bad_balance.csv:15: the order of the lines cannot be decided: read oldest first, "
       "the balance on line 15 is not line 14's plus its credits less its debits; read newest "
       "first, the balance on line 14 is not line 15's plus its credits less its debits\n"},
      {"a statement without lines",
       {"--statement", "empty_statement.csv", "--cash-book", "cash_book.csv"},
       1,
       "empty_statement.csv:1: no statement lines under the header\n"},
      {"a layout forced on another bank's file",
       {"--statement", "signed.csv", "--cash-book", "cash_book.csv", "--bank", "hdfc"},
       1,
       "signed.csv:1: no column for date, description, reference, withdrawal, deposit, balance "
       "(name it with --map FIELD=COLUMN); the columns are 'Posted', 'Details', 'Ref', 'Amount', "
       "'Running Balance'\n"},
      {"no cash-book balance",
       {"--statement", "hdfc.csv", "--cash-book", "cash_book_no_balance.csv"},
       2,
       "error: cash_book_no_balance.csv has no balance column: give the cash book's closing "
       "balance with --cash-book-balance AMOUNT\n\nFor more information, try '--help'.\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"brs-match"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, c.status) << c.name;
    EXPECT_EQ(run.standard_output, "") << c.name;
    EXPECT_EQ(run.standard_error, c.standard_error) << c.name;
  }
}

// The month of hdfc.csv with a last row that totals the withdrawals and the deposits: no
// date, the columns' sums, and a narration that is no label.
TEST(BrsMatchFiles, ATotalsRowIsLeftOutByItsShape) {
  const ProgramRun run =
      run_in_data({"brs-match", "--statement", "hdfc_totals.csv", "--cash-book", "cash_book.csv"});
  std::string expected = slurp(kData / "hdfc.txt");
  const std::string line = " Bank Statement         : hdfc.csv (hdfc layout, 5 lines)\n";
  ASSERT_NE(expected.find(line), std::string::npos);
  expected.replace(expected.find(line), line.size(),
                   " Bank Statement         : hdfc_totals.csv (hdfc layout, 5 lines)\n"
                   "   1 totals row left out\n");
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_error, "");
  EXPECT_EQ(run.standard_output, expected);
}

// The month of icici.csv, newest first, with the SMS charges of 07/10 mistyped 17/10: the
// running balance still says newest first, so the closing balance is the newest line's
// and the books reconcile; the date is a warning.
TEST(BrsMatchFiles, ADateOutOfOrderIsAWarningAndTheBalanceDecidesTheOrder) {
  const ProgramRun run = run_in_data(
      {"brs-match", "--statement", "icici_out_of_order.csv", "--cash-book", "cash_book.csv"});
  std::string expected = slurp(kData / "icici.txt");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {": icici.csv (", ": icici_out_of_order.csv ("},
           {"   2026-10-07 | - | - | SMS CHGS", "   2026-10-17 | - | - | SMS CHGS"}}) {
    ASSERT_NE(expected.find(from), std::string::npos) << from;
    expected.replace(expected.find(from), from.size(), to);
  }
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_error,
            "Warning: icici_out_of_order.csv:16: date 2026-10-17 is out of order in a statement "
            "listed newest first (line 15: 2026-10-10, line 17: 2026-10-03)\n");
  EXPECT_EQ(run.standard_output, expected);
  EXPECT_NE(run.standard_output.find(" Bank Closing Balance   : INR 239982.30\n"),
            std::string::npos);
}

TEST(BrsMatchFiles, CashBookColumnsMappedApartFromTheStatements) {
  const fs::path dir = fs::temp_directory_path() / ("kt-brs-map-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "book.csv") << "Dt,Ref,Paid,Got,Bal\n2026-10-01,N123456,,177000,277000\n";
  std::ofstream(dir / "bank.csv") << "date,reference,deposit,balance\n"
                                     "2026-10-01,N123456,177000,277000\n";
  const ProgramRun run =
      run_program({"brs-match", "--statement", (dir / "bank.csv").string(), "--cash-book",
                   (dir / "book.csv").string(), "--map", "cash_book.date=Dt", "--map",
                   "cash_book.reference=Ref", "--map", "payment=Paid", "--map", "receipt=Got",
                   "--map", "cash_book.balance=Bal", "--format", "csv"});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_NE(run.standard_output.find("\"cashbook_balance\",,,,,277000.00\r\n"), std::string::npos)
      << run.standard_output;
  EXPECT_NE(run.standard_output.find("\"discrepancy\",,,,,0.00\r\n"), std::string::npos)
      << run.standard_output;
  fs::remove_all(dir);
}

TEST(BooksFiles, OutputFileAppearsWholeAndOnlyOnSuccess) {
  const fs::path dir = fs::temp_directory_path() / ("kt-books-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path out = dir / "out.csv";
  std::ofstream(out) << "old report\n";

  ProgramRun run = run_in_data({"brs-match", "--statement", "hdfc.csv", "--cash-book",
                                "cash_book.csv", "--format", "csv", "--output", out.string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(slurp(out), slurp(kData / "hdfc_brs.csv"));

  run = run_in_data({"brs-match", "--statement", "bad_statement.csv", "--cash-book",
                     "cash_book.csv", "--output", out.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(slurp(out), slurp(kData / "hdfc_brs.csv")) << "the last good report stays";

  run = run_in_data({"audit", "--trial-balance", "tb_bad.csv", "--output", out.string()});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(slurp(out), slurp(kData / "hdfc_brs.csv"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
      << "no temporary file is left";

  run = run_in_data({"audit", "--trial-balance", "tb_unbalanced.csv", "--format", "json",
                     "--output", out.string()});
  EXPECT_EQ(run.exit_status, 0) << run.standard_error;
  EXPECT_EQ(slurp(out), slurp(kData / "tb_unbalanced.json"));
  fs::remove_all(dir);
}

TEST(AuditFiles, EveryReportFormMatchesItsExpectedFile) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  const Case cases[] = {
      {{"--trial-balance", "tb_balanced.csv"}, "tb_balanced.txt"},
      {{"--trial-balance", "tb_unbalanced.csv"}, "tb_unbalanced.txt"},
      {{"--trial-balance", "tb_unbalanced.csv", "--format", "csv"}, "tb_unbalanced_report.csv"},
      {{"--trial-balance", "tb_unbalanced.csv", "--format", "json"}, "tb_unbalanced.json"},
      // Tally's groups as its versions spell them, a user's sub-groups under an "Under"
      // column (one named by a later row), the ledger Profit & Loss A/c without a group,
      // and a balance in Suspense A/c listed to clear.
      {{"--trial-balance", "tb_tally.csv"}, "tb_tally.txt"},
      {{"--trial-balance", "tb_tally.csv", "--format", "csv"}, "tb_tally_report.csv"},
      {{"--trial-balance", "tb_tally.csv", "--format", "json"}, "tb_tally.json"},
      // A blank kind takes the group's head.
      {{"--trial-balance", "tb_kinds.csv"}, "tb_kinds.txt"},
      // Tally's XML export, told by its content: the month of tb_tally.csv by primary
      // group, and a smaller one exploded, each group followed by its ledgers.
      {{"--trial-balance", "tb_tally.xml"}, "tb_tally_xml.txt"},
      {{"--trial-balance", "tb_tally_exploded.xml"}, "tb_tally_exploded.txt"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"audit"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ProgramRun run = run_in_data(arguments);
    EXPECT_EQ(run.exit_status, 0) << c.expected << ": " << run.standard_error;
    EXPECT_EQ(run.standard_error, "") << c.expected;
    EXPECT_EQ(run.standard_output, slurp(kData / c.expected)) << c.expected;
  }
}

// A ledger exported by group whose Rent was posted at 3,90,000.00 instead of 3,00,000.00:
// the report points at the expense accounts, largest debit first, by their file lines.
TEST(AuditFiles, UnbalancedBooksShowTheDifferenceAndWhereToLook) {
  const ProgramRun run = run_in_data({"audit", "--trial-balance", "tb_unbalanced.csv"});
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.standard_output,
            "\n⚖️ Auditing Trial Balance & Compiling Schedule-III Balance Sheet...\n"
            " Trial Balance Status : OUT OF BALANCE ❌\n"
            " Total Debits         : INR 2490000.00\n"
            " Total Credits        : INR 2400000.00\n"
            " Balance Sheet Assets : INR 1200000.00\n"
            " Balance Sheet Liab   : INR 1500000.00\n"
            " Schedule-III Audit   : FAILED\n"
            " Trial Balance File   : tb_unbalanced.csv (13 accounts)\n"
            "   1 totals row left out\n"
            " Asset     : 5 accounts | Debits INR 1200000.00 | Credits INR 0.00 | Net INR "
            "1200000.00\n"
            " Liability : 3 accounts | Debits INR 0.00 | Credits INR 500000.00 | Net INR "
            "500000.00\n"
            " Equity    : 1 account | Debits INR 0.00 | Credits INR 1000000.00 | Net INR "
            "1000000.00\n"
            " Income    : 1 account | Debits INR 0.00 | Credits INR 900000.00 | Net INR "
            "900000.00\n"
            " Expense   : 3 accounts | Debits INR 1290000.00 | Credits INR 0.00 | Net INR "
            "1290000.00\n"
            " Difference           : INR 90000.00 (debits less credits)\n"
            " Check first          : the debit side of Expense, largest first\n"
            "   line 14 | E01 | Purchases | Debit INR 600000.00 | Credit INR 0.00\n"
            "   line 15 | E02 | Rent | Debit INR 390000.00 | Credit INR 0.00\n"
            "   line 16 | E03 | Interest on Loan | Debit INR 300000.00 | Credit INR 0.00\n");
}

TEST(AuditFiles, BadInput) {
  const ProgramRun run = run_in_data({"audit", "--trial-balance", "tb_bad.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  EXPECT_EQ(run.standard_error,
            "tb_bad.csv:2: column 'Group': 'Suspence A/c' is not a known group: give the "
            "account's head in a kind column\n"
            "tb_bad.csv:3: column 'Debit': '2,0OO.00' is not an amount\n");
}

TEST(AuditFiles, BadTallyXmlSaysWhereExpatFoundIt) {
  struct Case {
    std::string file;
    std::string standard_error;
  };
  const Case cases[] = {
      {"tb_tally_broken.xml",
       "tb_tally_broken.xml:3: column 3: not well-formed XML: mismatched tag\n"},
      {"tb_tally_bad.xml",
       "tb_tally_bad.xml:3: column 25: <DSPCLDRAMTA> '-1,0O0.00' is not an amount\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_in_data({"audit", "--trial-balance", c.file});
    EXPECT_EQ(run.exit_status, 1) << c.file;
    EXPECT_EQ(run.standard_output, "") << c.file;
    EXPECT_EQ(run.standard_error, c.standard_error);
  }
}

// Chains of parents that reach no known group: one that ends in a group with no parent, a
// cycle (from each of its groups), and a parent that contradicts an earlier row's.
TEST(AuditFiles, GroupChainsThatResolveNowhereNameTheChain) {
  const ProgramRun run = run_in_data({"audit", "--trial-balance", "tb_chain_bad.csv"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.standard_output, "");
  const std::string unknown =
      "column 'Group': 'North Zone' is not a known group: the chain of parents 'North Zone' → "
      "'Regional' ends in a group that is neither known nor under another (name its parent, or "
      "give the account's head in a kind column)\n";
  EXPECT_EQ(run.standard_error,
            "tb_chain_bad.csv:2: " + unknown +
                "tb_chain_bad.csv:3: column 'Group': 'Loop A' is not a known group: the chain of "
                "parents 'Loop A' → 'Loop B' → 'Loop A' goes round in a cycle\n"
                "tb_chain_bad.csv:4: column 'Group': 'Loop B' is not a known group: the chain of "
                "parents 'Loop B' → 'Loop A' → 'Loop B' goes round in a cycle\n"
                "tb_chain_bad.csv:5: column 'Parent': 'Sundry Debtors' is not the parent given "
                "for 'North Zone' above ('Regional')\n"
                "tb_chain_bad.csv:5: " +
                unknown);
}

TEST(BooksFiles, UsageErrorsNameTheOption) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string kTogether =
      "--statement and --cash-book go together: give both to reconcile your files, or neither "
      "for the built-in example";
  const Case cases[] = {
      {{"brs-match", "--statement", "s.csv"}, kTogether},
      {{"brs-match", "--cash-book", "c.csv"}, kTogether},
      {{"brs-match", "--bank", "hdfc"},
       "--bank applies to your files: give --statement and --cash-book too"},
      {{"brs-match", "--cash-book-balance", "1"},
       "--cash-book-balance applies to your files: give --statement and --cash-book too"},
      {{"brs-match", "--statement", "s", "--cash-book", "c", "--bank", "federal"},
       "invalid value 'federal' for '--bank BANK': expected hdfc, icici, sbi, axis, kotak or "
       "generic"},
      {{"brs-match", "--statement", "s", "--cash-book", "c", "--cash-book-balance", "lots"},
       "invalid value 'lots' for '--cash-book-balance AMOUNT': expected an amount in rupees"},
      {{"brs-match", "--statement", "s", "--cash-book", "c", "--map", "bill=X"},
       "invalid value 'bill=X' for '--map FIELD=COLUMN': 'bill' is not a field; the fields are "
       "date, description, reference, withdrawal, deposit, balance, amount, dr_cr, "
       "voucher_number, payment, receipt, cash_book.date, cash_book.description, "
       "cash_book.reference, cash_book.voucher_number, cash_book.payment, cash_book.receipt, "
       "cash_book.balance"},
      {{"brs-match", "--statement", "", "--cash-book", "c"},
       "invalid value '' for '--statement FILE': a path is needed"},
      {{"audit", "--format", "json"}, "--format applies to your file: give --trial-balance too"},
      {{"audit", "--trial-balance", "t", "--map", "head=Group"},
       "invalid value 'head=Group' for '--map FIELD=COLUMN': 'head' is not a field; the fields "
       "are code, name, debit, credit, kind, group, parent"},
      {{"audit", "--trial-balance", "t", "--format", "xml"},
       "invalid value 'xml' for '--format FORMAT': expected text, csv, json or xlsx"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program(c.arguments);
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(run.standard_error, "error: " + c.message + "\n\nUsage: kalmorith-taxmirlon " +
                                      c.arguments[0] +
                                      " [OPTIONS]\n\nFor more information, try "
                                      "'--help'.\n");
  }
}

}  // namespace
}  // namespace taxmirlon
