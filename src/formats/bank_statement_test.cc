#include "formats/bank_statement.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace taxmirlon::formats {
namespace {

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

TEST(BankStatementTest, RecognisesEachBanksLayoutAfterItsPreamble) {
  struct Case {
    std::string_view name;
    std::string text;
    BankLayout layout;
  };
  const Case cases[] = {
      {"hdfc",
       "HDFC BANK Ltd.,,,,,,\nStatement of account,,,,,,\n"
       "Date,Narration,Chq./Ref.No.,Value Dt,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
       "01/10/26,NEFT CR-APEX,REF1,01/10/26,,\"1,77,000.00\",\"2,77,000.00\"\n"
       "03/10/26,CHQ PAID-000451,000451,03/10/26,\"50,000.00\",,\"2,27,000.00\"\n",
       BankLayout::Hdfc},
      {"icici",
       "Account Number,123\nTransaction Period,Oct 2026\n\n"
       "S No.,Value Date,Transaction Date,Cheque Number,Transaction Remarks,"
       "Withdrawal Amount(INR),Deposit Amount(INR),Balance (INR )\n"
       "1,01/10/2026,01/10/2026,REF1,NEFT CR-APEX,0.00,177000.00,277000.00\n"
       "2,03/10/2026,03/10/2026,000451,CHQ PAID,50000.00,0.00,227000.00\n",
       BankLayout::Icici},
      {"sbi",
       "Account Name\t:\tApex Traders\nAddress\t:\tMumbai\n"
       "Txn Date\tValue Date\tDescription\tRef No./Cheque No.\tDebit\tCredit\tBalance\n"
       "1 Oct 2026\t1 Oct 2026\tBY TRANSFER-NEFT APEX\tREF1\t\t1,77,000.00\t2,77,000.00\n"
       "3 Oct 2026\t3 Oct 2026\tTO CLEARING\t000451\t50,000.00\t\t2,27,000.00\n",
       BankLayout::Sbi},
      {"hdfc delimited",
       "  Date    ,Narration          ,Value Dat ,Debit Amount ,Credit Amount ,Chq/Ref Number   "
       ",Closing Balance \r\n"
       " 01/10/26 ,NEFT CR-APEX       ,01/10/26  ,        0.00 ,    177000.00 ,REF1             "
       ",      277000.00 \r\n"
       " 03/10/26 ,CHQ PAID           ,03/10/26  ,    50000.00 ,         0.00 ,0000000000000451 "
       ",      227000.00 \r\n",
       BankLayout::Hdfc},
      {"axis",
       "Transaction Date,Particulars,Cheque No.,Dr/Cr,Amount,Balance\n"
       "01-10-2026,NEFT/APEX,REF1,CR,177000.00,277000.00\n"
       "03-10-2026,CLG/VENDOR,000451,DR,50000.00,227000.00\n",
       BankLayout::Axis},
      {"kotak",
       "Sl. No.,Date,Description,Ref No.,Debit,Credit,Balance\n"
       "1,01/10/2026,NEFT APEX,REF1,,177000.00,277000.00\n"
       "2,03/10/2026,CHQ PAID,451,50000.00,,227000.00\n",
       BankLayout::Kotak},
      // Another bank's names for the fields.
      {"generic by other names",
       "Txn Date,Remarks,Chq No,Withdrawal (INR),Deposit (INR),Balance (INR)\n"
       "01/10/2026,NEFT APEX,REF1,,177000.00,277000.00\n"
       "03/10/2026,CHQ PAID,451,50000.00,,227000.00\n",
       BankLayout::Generic},
      {"generic by other names, one amount with Dr/Cr",
       "Posting Date,Particulars,Ref No.,Amount (INR),Dr / Cr,Running Balance\n"
       "01/10/2026,NEFT APEX,REF1,177000.00,Cr,277000.00\n"
       "03/10/2026,CHQ PAID,451,50000.00,Dr,227000.00\n",
       BankLayout::Generic},
      {"generic",
       "date,description,reference,withdrawal,deposit,balance\n"
       "2026-10-01,NEFT CR-APEX,REF1,,177000,277000\n"
       "2026-10-03,CHQ PAID,000451,50000,,227000\n",
       BankLayout::Generic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problems problems;
    const BankStatement s = read_bank_statement(c.text, "s.csv", {}, std::nullopt, problems);
    ASSERT_TRUE(problems.empty()) << messages(problems);
    EXPECT_EQ(s.layout, c.layout);
    ASSERT_EQ(s.lines.size(), 2u);
    EXPECT_EQ(s.lines[0].date, "2026-10-01");
    EXPECT_EQ(s.lines[0].reference, "REF1");
    EXPECT_EQ(s.lines[0].deposit, 177000.0);
    EXPECT_EQ(s.lines[0].withdrawal, 0.0);
    EXPECT_EQ(s.lines[1].withdrawal, 50000.0);
    EXPECT_EQ(s.lines[1].balance, 227000.0);
    EXPECT_FALSE(s.newest_first);
  }
}

TEST(BankStatementTest, SignedAmountAndDrCrColumnsThroughMap) {
  Problems problems;
  const BankStatement signed_amounts = read_bank_statement(
      "When,What,Amt,Bal\n2026-10-01,IN,100.50,100.50\n2026-10-02,OUT,-40,60.50\n", "a.csv",
      {{"date", "When"}, {"description", "What"}, {"amount", "Amt"}, {"balance", "Bal"}},
      std::nullopt, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(signed_amounts.lines.size(), 2u);
  EXPECT_EQ(signed_amounts.lines[0].deposit, 100.5);
  EXPECT_EQ(signed_amounts.lines[1].withdrawal, 40.0);
  EXPECT_EQ(signed_amounts.lines[1].deposit, 0.0);

  const BankStatement dr_cr = read_bank_statement(
      "date,description,amount,Dr/Cr,balance\n2026-10-01,IN,100,CR,100\n2026-10-02,OUT,40,Dr,60\n",
      "b.csv", {}, std::nullopt, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(dr_cr.lines.size(), 2u);
  EXPECT_EQ(dr_cr.lines[0].deposit, 100.0);
  EXPECT_EQ(dr_cr.lines[1].withdrawal, 40.0);

  read_bank_statement("date,amount,dr_cr,balance\n2026-10-01,100,XX,100\n", "c.csv", {},
                      std::nullopt, problems);
  EXPECT_EQ(messages(problems), "c.csv:2: column 'dr_cr': 'XX' is not Dr or Cr\n");
}

TEST(BankStatementTest, NewestFirstIsReadInDateOrderAndTotalsAndBlanksAreCounted) {
  const std::string text =
      "Date,Narration,Chq./Ref.No.,Value Dt,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
      "05/10/26,C,3,05/10/26,10,,70\n"
      "05/10/26,B,2,05/10/26,20,,80\n"
      "\n"
      "01/10/26,A,1,01/10/26,,100,100\n"
      ",Total,,,30,100,\n";
  Problems problems;
  const BankStatement s = read_bank_statement(text, "n.csv", {}, std::nullopt, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_TRUE(s.newest_first);
  EXPECT_EQ(s.blank_rows, 1u);
  EXPECT_EQ(s.totals_rows, 1u);
  ASSERT_EQ(s.lines.size(), 3u);
  EXPECT_EQ(s.lines[0].description, "A");
  EXPECT_EQ(s.lines[2].description, "C");
  EXPECT_EQ(s.lines[2].balance, 70.0) << "the closing balance is the newest line's";
}

TEST(BankStatementTest, UnsortedDatesKeepFileOrder) {
  Problems problems;
  const BankStatement s =
      read_bank_statement("date,deposit,balance\n2026-10-02,1,1\n2026-10-01,1,2\n2026-10-03,1,3\n",
                          "u.csv", {}, std::nullopt, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_FALSE(s.newest_first);
  EXPECT_EQ(s.lines.back().balance, 3.0);
  EXPECT_EQ(s.warnings, std::vector<std::string>{"u.csv:2: date 2026-10-02 is out of order in a "
                                                 "statement listed oldest first (line 3: "
                                                 "2026-10-01)"});
}

TEST(BankStatementTest, BadInputIsReportedWithLineAndColumn) {
  struct Case {
    std::string_view text;
    std::optional<BankLayout> layout;
    std::string_view expected;
  };
  const Case cases[] = {
      {"date,deposit,balance\n", std::nullopt, "e.csv:1: no statement lines under the header\n"},
      {"date,deposit,balance\n\n,Total,\n", std::nullopt,
       "e.csv:1: no statement lines under the header\n"},
      {"date,description,balance\n2026-10-01,x,1\n", std::nullopt,
       "e.csv:1: no amount columns: a statement needs withdrawal and deposit, or a signed "
       "amount, or an amount with dr_cr (name them with --map FIELD=COLUMN)\n"},
      {"date,deposit,balance\n2026-13-01,1,1\n2026-10-01,x,1\n2026-10-02,1,\n", std::nullopt,
       "e.csv:2: column 'date': '2026-13-01' is not a date\n"
       "e.csv:3: column 'deposit': 'x' is not an amount\n"
       "e.csv:4: column 'balance': '' is blank: a balance is needed\n"},
      {"date,deposit,balance\n2026-10-01,1,1\n", BankLayout::Hdfc,
       "e.csv:1: no column for description, reference, withdrawal (name it "
       "with --map FIELD=COLUMN); the columns are 'date', 'deposit', 'balance'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Problems problems;
    read_bank_statement(c.text, "e.csv", {}, c.layout, problems);
    EXPECT_EQ(messages(problems), c.expected);
  }
}

// Two lines above each case's last row: withdrawals sum to 400.00, deposits to 1000.00.
TEST(BankStatementTest, TotalsRowsAreKnownByTheirShapeNotByAWord) {
  constexpr std::string_view kStatement =
      "Date,Narration,Chq./Ref.No.,Value Dt,Withdrawal Amt.,Deposit Amt.,Closing Balance\n"
      "01/10/26,NEFT CR,N1,01/10/26,,\"1,000.00\",\"1,000.00\"\n"
      "03/10/26,CHQ 451,451,03/10/26,400.00,,600.00\n";
  constexpr std::string_view kBook =
      "date,description,reference,voucher_number,payment,receipt,balance\n"
      "01/10/2026,APEX,N1,V-1,,1000,1000\n"
      "03/10/2026,Vendor,451,V-2,400,,600\n";
  struct Case {
    std::string_view name;
    bool cash_book;
    std::string_view last_row;
    std::string_view problems;  // empty: the row is left out as a totals row
  };
  const Case cases[] = {
      {"labelled, the sums", false, ",Total,,,400.00,\"1,000.00\",\n", ""},
      {"no date, the sums, no label", false, ",,,,400.00,1000.00,\n", ""},
      {"the sums under a narration that is no label", false,
       ",TOTAL DEBITS AND CREDITS,,,400,1000,\n", ""},
      {"a label in the date column", false, "Grand Total:,,,,400,1000,\n", ""},
      {"a label and no reference, other figures", false, ",Closing Balance,,,,,600.00\n", ""},
      {"the word inside a narration, a mistyped date", false,
       "0S/10/26,NEFT CR-TOTALENERGIES,N9,05/10/26,,250.00,850.00\n",
       "s.csv:4: column 'Date': '0S/10/26' is not a date\n"},
      {"the word inside a narration, no date", false,
       ",Cash deposited TOTAL,DEP-9,,,150.00,750.00\n",
       "s.csv:4: column 'Date': '' is not a date\n"},
      {"a label with a reference and other figures", false, ",Total,N9,,250.00,,350.00\n",
       "s.csv:4: column 'Date': '' is not a date\n"},
      {"no date, no label, other figures", false, ",SMS CHARGES,,,17.70,,582.30\n",
       "s.csv:4: column 'Date': '' is not a date\n"},
      {"a cash book's totals row", true, ",Total,,,400,1000,\n", ""},
      {"a cash book's entry with the word and a mistyped date", true,
       "28/1O/2026,Cash deposited TOTAL,DEP-9,V-3,,150,750\n",
       "s.csv:4: column 'date': '28/1O/2026' is not a date\n"},
      {"a cash book's labelled row with a voucher and other figures", true,
       ",Total,,V-3,,150,750\n", "s.csv:4: column 'date': '' is not a date\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        std::string(c.cash_book ? kBook : kStatement) + std::string(c.last_row);
    Problems problems;
    std::uint64_t totals_rows = 0;
    std::size_t lines = 0;
    if (c.cash_book) {
      const CashBook book = read_cash_book(text, "s.csv", {}, problems);
      totals_rows = book.totals_rows;
      lines = book.entries.size();
    } else {
      const BankStatement statement =
          read_bank_statement(text, "s.csv", {}, std::nullopt, problems);
      totals_rows = statement.totals_rows;
      lines = statement.lines.size();
    }
    EXPECT_EQ(messages(problems), c.problems);
    if (c.problems.empty()) {
      EXPECT_EQ(totals_rows, 1u);
      EXPECT_EQ(lines, 2u);
    } else {
      EXPECT_EQ(totals_rows, 0u);
    }
  }
}

// The order of a statement's lines: by the running balance, else by the dates; a date
// that disagrees is a warning with its line.
TEST(BankStatementTest, TheRunningBalanceDecidesTheOrder) {
  struct Case {
    std::string_view name;
    std::string_view text;
    bool newest_first;
    double closing_balance;  // the last line's, once read oldest first
    std::vector<std::string> warnings;
    std::string_view problems;
  };
  const Case cases[] = {
      {"newest first, one date mistyped later",
       "date,withdrawal,deposit,balance\n"
       "2026-10-15,12000,,239982.30\n"
       "2026-10-10,,25000,251982.30\n"
       "2026-10-17,17.70,,226982.30\n"
       "2026-10-03,50000,,227000\n"
       "2026-10-01,,177000,277000\n",
       true,
       239982.30,
       {"o.csv:4: date 2026-10-17 is out of order in a statement listed newest first (line 3: "
        "2026-10-10, line 5: 2026-10-03)"},
       ""},
      {"oldest first, one date mistyped earlier, first line",
       "date,withdrawal,deposit,balance\n"
       "2026-11-01,,100,100\n"
       "2026-10-02,40,,60\n"
       "2026-10-03,,5,65\n",
       false,
       65.0,
       {"o.csv:2: date 2026-11-01 is out of order in a statement listed oldest first (line 3: "
        "2026-10-02)"},
       ""},
      {"balances that fit both orders: the dates decide",
       "date,withdrawal,deposit,balance\n2026-10-05,,100,100\n2026-10-01,100,,0\n",
       true,
       100.0,
       {},
       ""},
      {"balances that fit both orders and dates that do not tell",
       "date,withdrawal,deposit,balance\n2026-10-05,,100,100\n2026-10-05,100,,0\n",
       false,
       0.0,
       {},
       "o.csv:1: the order of the lines cannot be decided: the balances follow from the amounts "
       "read oldest first and newest first, and the dates rise as often as they fall\n"},
      {"balances that fit neither order",
       "date,withdrawal,deposit,balance\n2026-10-01,,100,100\n2026-10-02,40,,50\n"
       "2026-10-03,,5,55\n",
       false,
       0.0,
       {},
       "o.csv:3: the order of the lines cannot be decided: read oldest first, the balance on line "
       "3 is not line 2's plus its credits less its debits; read newest first, the balance on "
       "line 2 is not line 3's plus its credits less its debits\n"},
      {"balances compared in whole paise",
       "date,withdrawal,deposit,balance\n2026-10-02,0.1,,0.2\n2026-10-01,,0.3,0.3\n",
       true,
       0.2,
       {},
       ""},
      {"one line", "date,withdrawal,deposit,balance\n2026-10-02,,5,5\n", false, 5.0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problems problems;
    const BankStatement s = read_bank_statement(c.text, "o.csv", {}, std::nullopt, problems);
    EXPECT_EQ(messages(problems), c.problems);
    if (!c.problems.empty()) continue;
    EXPECT_EQ(s.newest_first, c.newest_first);
    ASSERT_FALSE(s.lines.empty());
    EXPECT_EQ(s.lines.back().balance, c.closing_balance);
    EXPECT_EQ(s.warnings, c.warnings);
  }
}

TEST(BankStatementTest, DatesOutOfOrderAreToldUpToALimit) {
  // Balances that rise line by line under dates that fall: read oldest first, and every
  // line but one is out of date order.
  std::string text = "date,deposit,balance\n";
  for (int i = 1; i <= 25; ++i) text += fmt::format("2026-10-{:02},1,{}\n", 26 - i, i);
  Problems problems;
  const BankStatement s = read_bank_statement(text, "m.csv", {}, std::nullopt, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_FALSE(s.newest_first);
  ASSERT_EQ(s.warnings.size(), 21u);
  EXPECT_EQ(s.warnings.back(), "m.csv: 4 more lines out of date order not shown");
}

TEST(CashBookTest, ReadsEntriesAndTheLastBalance) {
  const std::string text =
      "date,description,reference,voucher_number,payment,receipt,balance\n"
      "01/10/2026,APEX,REF1,V-1,,\"1,77,000\",\"2,77,000\"\n"
      "03/10/2026,Vendor,451,V-2,50000,,227000\n"
      "04/10/2026,Cash deposit,,V-3,,500,\n"
      "\n"
      ",Total,,,50000,177500,\n";
  Problems problems;
  const CashBook book = read_cash_book(text, "c.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(book.entries.size(), 3u);
  EXPECT_EQ(book.entries[0].receipt, 177000.0);
  EXPECT_EQ(book.entries[1].voucher_number, "V-2");
  EXPECT_EQ(book.entries[1].payment, 50000.0);
  EXPECT_EQ(book.closing_balance, 227000.0) << "the last value given, blanks skipped";
  EXPECT_EQ(book.blank_rows, 1u);
  EXPECT_EQ(book.totals_rows, 1u);

  const CashBook without =
      read_cash_book("date,payment,receipt\n2026-10-01,1,\n", "d.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  EXPECT_FALSE(without.closing_balance.has_value());

  read_cash_book("date,payment,receipt\n2026-10-01,1x,\n", "d.csv", {}, problems);
  EXPECT_EQ(messages(problems), "d.csv:2: column 'payment': '1x' is not an amount\n");
}

}  // namespace
}  // namespace taxmirlon::formats
