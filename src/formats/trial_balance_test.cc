#include "formats/trial_balance.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::books::AccountKind;

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

TEST(TrialBalanceTest, ReadsGroupsAsPackagesExportThem) {
  const std::string text =
      "Apex Traders,,,,\nTrial Balance as at 31-Mar-2027,,,,\n"
      "Ledger Code,Particulars,Group,Debit,Credit\n"
      "C1,Capital,Capital Account,,\"5,00,000.00\"\n"
      "B1,HDFC Bank,Bank Accounts,\"3,00,000.00\",\n"
      "S1,Sales,sales  accounts,,\"1,00,000.00\"\n"
      "P1,Rent,Indirect Expenses,\"3,00,000.00\",\n"
      "\n"
      ",Grand Total,,\"6,00,000.00\",\"6,00,000.00\"\n";
  Problems problems;
  const TrialBalanceFile tb = read_trial_balance(text, "tb.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(tb.accounts.size(), 4u);
  EXPECT_EQ(tb.accounts[0].kind, AccountKind::Equity);
  EXPECT_EQ(tb.accounts[0].credit, 500000.0);
  EXPECT_EQ(tb.accounts[1].kind, AccountKind::Asset);
  EXPECT_EQ(tb.accounts[2].kind, AccountKind::Income);
  EXPECT_EQ(tb.accounts[3].kind, AccountKind::Expense);
  EXPECT_EQ(tb.accounts[3].code, "P1");
  EXPECT_EQ(tb.lines, (std::vector<std::uint64_t>{4, 5, 6, 7}));
  EXPECT_EQ(tb.blank_rows, 1u);
  EXPECT_EQ(tb.totals_rows, 1u);
}

TEST(TrialBalanceTest, KindColumn) {
  Problems problems;
  const TrialBalanceFile tb =
      read_trial_balance("code,name,debit,credit,kind\nL1,Loan,,10,liability\nA1,Cash,10,,Asset\n",
                         "k.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(tb.accounts.size(), 2u);
  EXPECT_EQ(tb.accounts[0].kind, AccountKind::Liability);
}

TEST(TrialBalanceTest, BadInput) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"code,name,debit,credit,group\nX1,Suspense,10,,Suspense\nX2,Odd,1,,Assets\n",
       "t.csv:2: column 'group': 'Suspense' is not a known group: give the account's head in "
       "a kind column\n"},
      // A parent column whose chain is one name long: no chain to show.
      {"code,name,debit,credit,group,parent\nX1,A,10,,Zones,\n",
       "t.csv:2: column 'group': 'Zones' is not a known group: give the account's head in "
       "a kind column\n"},
      {"code,name,debit,credit,kind\nX1,A,10,,Group\n",
       "t.csv:2: column 'kind': 'Group' is not a kind (Asset, Liability, Equity, Income, "
       "Expense)\n"},
      {"code,name,debit,credit\nX1,A,10,\n",
       "t.csv:1: no column for kind or group: each account needs its head (name it with --map "
       "FIELD=COLUMN)\n"},
      {"code,name,debit,credit,kind\n", "t.csv:1: no accounts under the header\n"},
      {"code,name,debit,credit,kind\nX1,A,ten,,Asset\n",
       "t.csv:2: column 'debit': 'ten' is not an amount\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Problems problems;
    read_trial_balance(c.text, "t.csv", {}, problems);
    EXPECT_EQ(messages(problems), c.expected);
  }
}

// Balances to clear go to the side they stand on and are listed; a user's group resolves
// through parents given on any row; "Under" beside "Group" is the parent.
TEST(TrialBalanceTest, GroupsToClearAndUsersGroups) {
  Problems problems;
  const TrialBalanceFile tb = read_trial_balance(
      "Name,Group,Under,Debit,Credit\n"
      "Shyam,North Zone,Delhi Debtors,100,\n"
      "Ram,Delhi Debtors,Sundry Debtors,50,\n"
      "Branch Mumbai,Branch / Divisions,,,30\n"
      "Suspense,Suspense A/c,,0,0\n"
      "Profit & Loss A/c,,,,120\n",
      "t.csv", {}, problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(tb.accounts.size(), 5u);
  using pos_invoicing_engine::books::AccountKind;
  EXPECT_EQ(tb.accounts[0].kind, AccountKind::Asset);
  EXPECT_EQ(tb.accounts[1].kind, AccountKind::Asset);
  EXPECT_EQ(tb.accounts[2].kind, AccountKind::Liability);
  EXPECT_EQ(tb.accounts[3].kind, AccountKind::Asset);
  EXPECT_EQ(tb.accounts[4].kind, AccountKind::Equity);
  ASSERT_EQ(tb.to_clear.size(), 1u) << "a zero balance has nothing to clear";
  EXPECT_EQ(tb.to_clear[0].position, 2u);
  EXPECT_EQ(tb.to_clear[0].group, "Branch / Divisions");
}

// A row without a head is left out as a totals row only by its shape: a label standing alone,
// or the sums of the columns above it. An account whose name holds the word is an account,
// and its missing head is a problem, not a row lost without a word.
TEST(TrialBalanceTest, TotalsRowsAreKnownByTheirShapeNotByAWord) {
  const std::string header =
      "code,name,debit,credit,group\nC1,Capital,,100.00,Capital Account\n"
      "B1,Bank,100.00,,Bank Accounts\n";
  struct Case {
    std::string_view row;
    std::size_t accounts;
    std::uint64_t totals_rows;
    std::string_view expected;
  };
  const Case cases[] = {
      {",Grand Total,100.00,100.00,", 2, 1, ""},
      {",Total:,99.00,100.00,", 2, 1, ""},    // a label and no code: the file's own sums
      {",,100.00,100.00,", 2, 1, ""},         // no label, no name: the sums repeated
      {"Total,,100.00,100.00,", 2, 1, ""},    // the label in the first field
      {"T9,Total,100.00,100.00,", 2, 1, ""},  // a code, but the sums repeated
      {"G1,TOTAL GAS LTD,25000.00,,", 2, 0,
       "t.csv:4: column 'group': '' is not a known group: give the account's head in a kind "
       "column\n"},
      {",Subtotal Traders,,15000.00,", 2, 0,
       "t.csv:4: column 'group': '' is not a known group: give the account's head in a kind "
       "column\n"},
      {"T9,Total,5.00,,", 2, 0,
       "t.csv:4: column 'group': '' is not a known group: give the account's head in a kind "
       "column\n"},
      {",,5.00,5.00,", 2, 0,
       "t.csv:4: column 'group': '' is not a known group: give the account's head in a kind "
       "column\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Problems problems;
    const TrialBalanceFile tb =
        read_trial_balance(header + std::string(c.row) + "\n", "t.csv", {}, problems);
    EXPECT_EQ(messages(problems), c.expected);
    EXPECT_EQ(tb.accounts.size(), c.accounts);
    EXPECT_EQ(tb.totals_rows, c.totals_rows);
  }
}

}  // namespace
}  // namespace taxmirlon::formats
