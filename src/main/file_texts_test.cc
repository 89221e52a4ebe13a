// Texts from the user's files in every report form, through the executable. A file may hold
// anything in a trade name, an invoice number, a narration or an account name: the text
// reports show control characters as \xNN escapes (an ESC that would clear the screen, a
// line end that would forge a report line, a NUL), the CSV reports guard a text that a
// spreadsheet would evaluate as a formula with a single quote, and the JSON reports escape
// every control character. The fixtures are written here, byte by byte, so that no file of
// the tree holds raw control characters.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
using namespace std::string_literals;

// A month whose suppliers are named like formulas, one of them with a tab, an ESC, a line
// end and a NUL in its name; the invoice numbers hold the same, "+7" is booked with more tax
// than the GSTR-2B gives (a negative difference) and one voucher begins with "-".
const std::string kGstr2b = R"json({"data":{"rtnprd":"102026","gstin":"07AAAAA0000A1Z5",
 "docdata":{"b2b":[
 {"ctin":"27BBBBB1111B1Z2","trdnm":"=HYPERLINK(\"http://x.example\",\"pay\")","inv":[
  {"inum":"INV-1","dt":"05-10-2026","val":1180,"typ":"R","pos":"27","rev":"N","itcavl":"Y",
   "items":[{"num":1,"rt":18,"txval":1000,"igst":180}]}]},
 {"ctin":"07CCCCC2222C1Z4","trdnm":"-2+3","inv":[
  {"inum":"+7","dt":"06-10-2026","val":1180,"typ":"R","pos":"07","rev":"N","itcavl":"Y",
   "items":[{"num":1,"rt":18,"txval":1000,"cgst":90,"sgst":90}]}]},
 {"ctin":"29DDDDD3333D1Z6","trdnm":"@SUM(A1:A9)","inv":[
  {"inum":"M\u00001","dt":"07-10-2026","val":1180,"typ":"R","pos":"29","rev":"N","itcavl":"Y",
   "items":[{"num":1,"rt":18,"txval":1000,"igst":180}]}]},
 {"ctin":"07EEEEE4444E1Z8","trdnm":"\tX TRADERS\u001b[2J\r\n -> Invoice: FORGED\u0000","inv":[
  {"inum":"E-1","dt":"08-10-2026","val":1180,"typ":"R","pos":"07","rev":"N","itcavl":"Y",
   "items":[{"num":1,"rt":18,"txval":1000,"cgst":90,"sgst":90}]}]}
]}}}
)json";
const std::string kRegister =
    "supplier_gstin,invoice_number,invoice_date,voucher_number,taxable_value,igst,cgst,sgst,cess,"
    "document_type\n"
    "27BBBBB1111B1Z2,INV-1,05/10/2026,V-1,1000,180,,,,\n"
    "07CCCCC2222C1Z4,+7,06/10/2026,-V2,1000,,95,95,,\n"
    "07EEEEE4444E1Z8,\"E\x1b[31m-1\r\nX\",08/10/2026,@V3,1000,,90,90,,\n"
    "07EEEEE4444E1Z8,N" +
    std::string(1, '\0') + "1,09/10/2026,V4,100,,9,9,,\n";
// A bank's narration with an ESC and a line end, a reference and a cash book's entry that
// look like formulas.
const std::string kStatement =
    "Date,Narration,Chq./Ref.No.,Value Dt,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
    "01/10/26,\"NEFT CR\x1b[2J\r\n   2026-10-01 | FORGED\",=1+2,01/10/26,,\"1,000.00\","
    "\"11,000.00\"\n";
const std::string kCashBook =
    "date,description,reference,voucher_number,payment,receipt,balance\n"
    "03/10/2026,\"=HYPERLINK(\"\"http://x.example\"\")\",@452,-V1,500.00,,\"9,500.00\"\n";
// Credits 100.00 above the debits, the one account to check named with a formula, an ESC
// and a line end.
const std::string kTrialBalance =
    "Ledger Code,Particulars,Group,Debit,Credit\n"
    "-2+3,Cash,Cash-in-Hand,900.00,\n"
    "@C1,\"=HYPERLINK(\"\"x\"\")\x1b[2J\r\nFORGED\",Capital Account,,\"1,000.00\"\n";

class FileTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("kt-file-texts-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const struct {
      const char* name;
      const std::string& text;
    } files[] = {{"g.json", kGstr2b},
                 {"r.csv", kRegister},
                 {"s.csv", kStatement},
                 {"c.csv", kCashBook},
                 {"tb.csv", kTrialBalance}};
    for (const auto& file : files) std::ofstream(dir_ / file.name, std::ios::binary) << file.text;
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }

  static ProgramRun run(const std::vector<std::string>& arguments) {
    return testing::run_in_directory(dir_.string(), arguments);
  }

  static fs::path dir_;
};

fs::path FileTexts::dir_;

const std::vector<std::string> kReconcile = {"reconcile", "--gstr2b", "g.json", "--register",
                                             "r.csv"};
const std::vector<std::string> kBrsMatch = {"brs-match", "--statement", "s.csv", "--cash-book",
                                            "c.csv"};
const std::vector<std::string> kAudit = {"audit", "--trial-balance", "tb.csv"};

std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

TEST_F(FileTexts, TextReportsShowControlCharactersEscaped) {
  const struct {
    std::vector<std::string> arguments;
    std::string report;
  } cases[] = {
      {kReconcile,
       "\n"
       "⚡ Executing 1-Second GSTR-2B vs Purchase Book Reconciliation...\n"
       " Recipient GSTIN        : 07AAAAA0000A1Z5\n"
       " Return Period          : 102026\n"
       " Total Records Audited  : 6\n"
       " Exact Matched Count    : 1 (Claimable ITC: INR 180.00) ✅\n"
       " Missing in Purchase    : 2 Entries ⚠️\n"
       " Missing in GSTR-2B     : 2 Entries (At-Risk ITC: INR 388.00) ❌\n"
       " Value Mismatches       : 1 Entries (in the At-Risk ITC)\n"
       " ITC Not Available      : 0 Entries (INR 0.00)\n"
       " Matched Within Tol.    : 0 Entries (tolerance INR 0.00)\n"
       " Matched Loosely        : 0 Entries\n"
       " Ambiguous Numbers      : 0 Entries (left unmatched)\n"
       " Rows Merged            : 0 of 4 register rows\n"
       " Superseded Documents   : 0 (replaced by amendments)\n"
       " ISD Documents          : 0 (tax INR 0.00, not matched)\n"
       " Import Documents       : 0 (tax INR 0.00, not matched)\n"
       " Suppliers by At-Risk ITC: 4\n"
       "   07EEEEE4444E1Z8 \\x09X TRADERS\\x1B[2J\\x0D\\x0A -> Invoice: FORGED\\x00 | At-Risk ITC: "
       "INR 198.00 | Claimable ITC: INR 0.00 | ITC Not Available: INR 0.00 | Matched: 0 | "
       "Mismatched: 0 | Missing in GSTR-2B: 2 | Missing in Purchase: 1\n"
       "   07CCCCC2222C1Z4 -2+3 | At-Risk ITC: INR 190.00 | Claimable ITC: INR 0.00 | ITC Not "
       "Available: INR 0.00 | Matched: 0 | Mismatched: 1 | Missing in GSTR-2B: 0 | Missing in "
       "Purchase: 0\n"
       "   27BBBBB1111B1Z2 =HYPERLINK(\"http://x.example\",\"pay\") | At-Risk ITC: INR 0.00 | "
       "Claimable ITC: INR 180.00 | ITC Not Available: INR 0.00 | Matched: 1 | Mismatched: 0 | "
       "Missing in GSTR-2B: 0 | Missing in Purchase: 0\n"
       "   29DDDDD3333D1Z6 @SUM(A1:A9) | At-Risk ITC: INR 0.00 | Claimable ITC: INR 0.00 | ITC Not "
       "Available: INR 0.00 | Matched: 0 | Mismatched: 0 | Missing in GSTR-2B: 0 | Missing in "
       "Purchase: 1\n"
       " -> Invoice: INV-1 | Supplier: 27BBBBB1111B1Z2 | Status: ExactMatch\n"
       " -> Invoice: +7 | Supplier: 07CCCCC2222C1Z4 | Status: ValueMismatch { diff_taxable: 0, "
       "diff_tax: -1000 }\n"
       " -> Invoice: E\\x1B[31m-1\\x0D\\x0AX | Supplier: 07EEEEE4444E1Z8 | Status: "
       "MissingInGstr2b\n"
       " -> Invoice: N\\x001 | Supplier: 07EEEEE4444E1Z8 | Status: MissingInGstr2b\n"
       " -> Invoice: M\\x001 | Supplier: 29DDDDD3333D1Z6 | Status: MissingInPurchaseBooks\n"
       " -> Invoice: E-1 | Supplier: 07EEEEE4444E1Z8 | Status: MissingInPurchaseBooks\n"},
      {kBrsMatch,
       "\n"
       "🏦 Running Automated Bank Reconciliation Statement (BRS)...\n"
       " Cashbook Balance       : INR 9500.00\n"
       " Bank Balance Reconciled: INR 11000.00\n"
       " Discrepancy Amount     : INR 0.00\n"
       " Bank Statement         : s.csv (hdfc layout, 1 line)\n"
       " Cash Book              : c.csv (1 entry)\n"
       " Bank Closing Balance   : INR 11000.00\n"
       " Add: Payments booked, not yet presented: 1 item, INR 500.00\n"
       "   2026-10-03 | @452 | -V1 | =HYPERLINK(\"http://x.example\") | INR 500.00\n"
       " Less: Receipts booked, not yet credited: 0 items, INR 0.00\n"
       " Add: Credits by the bank, not in the books: 1 item, INR 1000.00\n"
       "   2026-10-01 | =1+2 | - | NEFT CR\\x1B[2J\\x0D\\x0A   2026-10-01 | FORGED | INR 1000.00\n"
       " Less: Bank charges, not in the books: 0 items, INR 0.00\n"
       " Less: Other bank debits, not in the books: 0 items, INR 0.00\n"},
      {kAudit,
       "\n"
       "⚖️ Auditing Trial Balance & Compiling Schedule-III Balance Sheet...\n"
       " Trial Balance Status : OUT OF BALANCE ❌\n"
       " Total Debits         : INR 900.00\n"
       " Total Credits        : INR 1000.00\n"
       " Balance Sheet Assets : INR 900.00\n"
       " Balance Sheet Liab   : INR 1000.00\n"
       " Schedule-III Audit   : FAILED\n"
       " Trial Balance File   : tb.csv (2 accounts)\n"
       " Asset     : 1 account | Debits INR 900.00 | Credits INR 0.00 | Net INR 900.00\n"
       " Liability : 0 accounts | Debits INR 0.00 | Credits INR 0.00 | Net INR 0.00\n"
       " Equity    : 1 account | Debits INR 0.00 | Credits INR 1000.00 | Net INR 1000.00\n"
       " Income    : 0 accounts | Debits INR 0.00 | Credits INR 0.00 | Net INR 0.00\n"
       " Expense   : 0 accounts | Debits INR 0.00 | Credits INR 0.00 | Net INR 0.00\n"
       " Difference           : INR -100.00 (debits less credits)\n"
       " Check first          : the credit side of Equity, largest first\n"
       "   line 3 | @C1 | =HYPERLINK(\"x\")\\x1B[2J\\x0D\\x0AFORGED | Debit INR 0.00 | Credit INR "
       "1000.00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.standard_output, c.report);
  }
}

// Each text field that begins with "=", "+", "-", "@", a tab or a carriage return gets a
// single quote and quotes; amounts stay numbers ("-10.00"), and control characters stay as
// they are inside the quotes, as CSV has it (NUL too: the reports are texts with a length,
// hence the literals with one).
TEST_F(FileTexts, CsvReportsGuardTextsThatLookLikeFormulas) {
  const struct {
    std::vector<std::string> arguments;
    std::string report;
  } cases[] = {
      {with(kReconcile, {"--format", "csv"}),
       "status,document_type,supplier_gstin,supplier_name,invoice_number,gstr2b_invoice_number,"
       "invoice_date,gstr2b_invoice_date,voucher_number,gstr2b_taxable_value,books_taxable_value,"
       "gstr2b_tax,books_tax,diff_taxable,diff_tax,itc_available,reason\r\n"
       "ExactMatch,Invoice,\"27BBBBB1111B1Z2\",\"'=HYPERLINK(\"\"http://"
       "x.example\"\",\"\"pay\"\")\",\"INV-1\",\"INV-1\",2026-10-05,2026-10-05,\"V-1\",1000.00,"
       "1000.00,180.00,180.00,0.00,0.00,true,\r\n"
       "ValueMismatch,Invoice,\"07CCCCC2222C1Z4\",\"'-2+3\",\"'+7\",\"'+7\",2026-10-06,2026-10-06,"
       "\"'-V2\",1000.00,1000.00,180.00,190.00,0.00,-10.00,true,\r\n"
       "MissingInGstr2b,Invoice,\"07EEEEE4444E1Z8\",\"\",\"E\x1B[31m-1\r\n"
       "X\",\"\",2026-10-08,,\"'@V3\",,1000.00,,180.00,,,true,\r\n"
       "MissingInGstr2b,Invoice,\"07EEEEE4444E1Z8\",\"\",\"N\x00"
       "1\",\"\",2026-10-09,,\"V4\",,100.00,,18.00,,,true,\r\n"
       "MissingInPurchaseBooks,Invoice,\"29DDDDD3333D1Z6\",\"'@SUM(A1:A9)\",\"M\x00"
       "1\",\"M\x00"
       "1\",,2026-10-07,\"\",1000.00,,180.00,,,,true,\r\n"
       "MissingInPurchaseBooks,Invoice,\"07EEEEE4444E1Z8\",\"'\tX TRADERS\x1B[2J\r\n"
       " -> Invoice: FORGED\x00\",\"E-1\",\"E-1\",,2026-10-08,\"\",1000.00,,180.00,,,,true,\r\n"s},
      {with(kBrsMatch, {"--format", "csv"}),
       "\"section\",\"date\",\"reference\",\"voucher_number\",\"description\",\"amount\"\r\n"
       "\"cashbook_balance\",,,,,9500.00\r\n"
       "\"unpresented_payments\",\"2026-10-03\",\"'@452\",\"'-V1\",\"'=HYPERLINK(\"\"http://"
       "x.example\"\")\",500.00\r\n"
       "\"unpresented_payments_total\",,,,,500.00\r\n"
       "\"uncleared_receipts_total\",,,,,0.00\r\n"
       "\"unrecorded_credits\",\"2026-10-01\",\"'=1+2\",\"\",\"NEFT CR\x1B[2J\r\n"
       "   2026-10-01 | FORGED\",1000.00\r\n"
       "\"unrecorded_credits_total\",,,,,1000.00\r\n"
       "\"unrecorded_charges_total\",,,,,0.00\r\n"
       "\"unrecorded_debits_total\",,,,,0.00\r\n"
       "\"reconciled_balance\",,,,,11000.00\r\n"
       "\"closing_balance\",,,,,11000.00\r\n"
       "\"discrepancy\",,,,,0.00\r\n"s},
      {with(kAudit, {"--format", "csv"}),
       "\"record\",\"head\",\"code\",\"name\",\"accounts\",\"debit\",\"credit\",\"net\"\r\n"
       "\"head\",\"Asset\",,,1,900.00,0.00,900.00\r\n"
       "\"head\",\"Liability\",,,0,0.00,0.00,0.00\r\n"
       "\"head\",\"Equity\",,,1,0.00,1000.00,1000.00\r\n"
       "\"head\",\"Income\",,,0,0.00,0.00,0.00\r\n"
       "\"head\",\"Expense\",,,0,0.00,0.00,0.00\r\n"
       "\"trial_balance\",,,,2,900.00,1000.00,-100.00\r\n"
       "\"account_to_check\",\"Equity\",\"'@C1\",\"'=HYPERLINK(\"\"x\"\")\x1B[2J\r\n"
       "FORGED\",,0.00,1000.00,\r\n"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    EXPECT_EQ(result.standard_error, "");
    EXPECT_EQ(result.standard_output, c.report);
  }
}

// The texts as JSON strings: every control character escaped, NUL included, nothing guarded,
// and no raw control character anywhere in the document.
TEST_F(FileTexts, JsonReportsEscapeControlCharacters) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> members;
  } cases[] = {
      {with(kReconcile, {"--format", "json"}),
       {R"("supplier_name":"\tX TRADERS\u001B[2J\r\n -> Invoice: FORGED\u0000")",
        R"("invoice_number":"M\u00001")", R"("invoice_number":"E\u001B[31m-1\r\nX")",
        R"("invoice_number":"N\u00001")", R"("voucher_number":"-V2")",
        R"json("supplier_name":"=HYPERLINK(\"http://x.example\",\"pay\")")json"}},
      {with(kBrsMatch, {"--format", "json"}),
       {R"("description":"NEFT CR\u001B[2J\r\n   2026-10-01 | FORGED")", R"("reference":"=1+2")"}},
      {with(kAudit, {"--format", "json"}),
       {R"("code":"@C1","name":"=HYPERLINK(\"x\")\u001B[2J\r\nFORGED")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 0) << result.standard_error;
    const std::string& json = result.standard_output;
    for (const std::string& member : c.members) {
      EXPECT_NE(json.find(member), std::string::npos) << member << "\n" << json;
    }
    ASSERT_TRUE(json.ends_with("}\n"));
    EXPECT_TRUE(std::none_of(json.begin(), json.end() - 1, [](char b) {
      return static_cast<unsigned char>(b) < 0x20 || b == 0x7F;
    })) << json;
  }
}

// Two columns for one field, or two amounts for one head: which would the run take? A usage
// error that names the value given twice, as for any other bad value.
TEST(FieldGivenTwice, IsAUsageError) {
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"reconcile", "--gstr2b", "a", "--register", "r", "--map", "invoice_number=Bill No", "--map",
        "voucher_number=Vch", "--map", "invoice_number=Inv"},
       "invalid value 'invoice_number=Inv' for '--map FIELD=COLUMN': 'invoice_number' is given "
       "already, as 'invoice_number=Bill No'"},
      {{"audit", "--trial-balance", "t", "--map", "code=A", "--map", "code=A"},
       "invalid value 'code=A' for '--map FIELD=COLUMN': 'code' is given already, as 'code=A'"},
      // A cash book field that the statement lacks goes by two names.
      {{"brs-match", "--statement", "s", "--cash-book", "c", "--map", "voucher_number=Vch", "--map",
        "cash_book.voucher_number=Voucher"},
       "invalid value 'cash_book.voucher_number=Voucher' for '--map FIELD=COLUMN': "
       "'cash_book.voucher_number' is given already, as 'voucher_number=Vch'"},
      {{"brs-match", "--statement", "s", "--cash-book", "c", "--map", "cash_book.date=D", "--map",
        "cash_book.date=E"},
       "invalid value 'cash_book.date=E' for '--map FIELD=COLUMN': 'cash_book.date' is given "
       "already, as 'cash_book.date=D'"},
      {{"package", "--sales", "s", "--map", "hsn=HSN", "--map", "hsn=HSN/SAC"},
       "invalid value 'hsn=HSN/SAC' for '--map FIELD=COLUMN': 'hsn' is given already, as "
       "'hsn=HSN'"},
      {{"package", "--sales", "s", "--gstr2b", "a", "--register", "r", "--register-map",
        "igst=IGST", "--register-map", "igst=Integrated Tax"},
       "invalid value 'igst=Integrated Tax' for '--register-map FIELD=COLUMN': 'igst' is given "
       "already, as 'igst=IGST'"},
      {{"package", "--sales", "s", "--eligible-itc", "igst=100", "--eligible-itc", "cgst=5",
        "--eligible-itc", "igst=0"},
       "invalid value 'igst=0' for '--eligible-itc HEAD=AMOUNT': 'igst' is given already, as "
       "'igst=100'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun result = run_program(c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_output, "");
    EXPECT_EQ(result.standard_error, "error: " + c.message + "\n\nUsage: kalmorith-taxmirlon " +
                                         c.arguments[0] +
                                         " [OPTIONS]\n\nFor more information, try '--help'.\n");
  }
}

// Fields that differ are no repetition: the statement's date and the cash book's, or one
// field of each file of `package`. The runs go on to read the files (which are not there).
TEST(FieldGivenTwice, DifferentFieldsAreNot) {
  const std::vector<std::string> cases[] = {
      {"brs-match", "--statement", "none.csv", "--cash-book", "none.csv", "--map", "date=Posted",
       "--map", "cash_book.date=Date", "--map", "description=X", "--map", "voucher_number=V"},
      {"package", "--sales", "none.csv", "--gstr2b", "none.json", "--register", "none.csv", "--map",
       "invoice_number=No", "--register-map", "invoice_number=No", "--gstin", "07AAAAA0000A1Z4"},
      {"package", "--sales", "none.csv", "--eligible-itc", "igst=1", "--eligible-itc", "cgst=1",
       "--eligible-itc", "sgst=1", "--eligible-itc", "cess=1", "--gstin", "07AAAAA0000A1Z4"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(arguments[0] + " " + arguments[6]);
    const ProgramRun result = run_program(arguments);
    EXPECT_EQ(result.exit_status, 1) << result.standard_error;
    EXPECT_EQ(result.standard_error.rfind("Error: none.", 0), 0u) << result.standard_error;
  }
}

}  // namespace
}  // namespace taxmirlon
