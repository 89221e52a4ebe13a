#include "formats/tally_xml.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace taxmirlon::formats {
namespace {

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

// One <DSPACCNAME> and its <DSPACCINFO>, on one line.
std::string entry(std::string_view name, std::string_view debit, std::string_view credit) {
  return "<DSPACCNAME><DSPDISPNAME>" + std::string(name) +
         "</DSPDISPNAME></DSPACCNAME><DSPACCINFO><DSPCLDRAMT><DSPCLDRAMTA>" + std::string(debit) +
         "</DSPCLDRAMTA></DSPCLDRAMT><DSPCLCRAMT><DSPCLCRAMTA>" + std::string(credit) +
         "</DSPCLCRAMTA></DSPCLCRAMT></DSPACCINFO>\n";
}

TEST(TallyXmlTest, ToldByItsFirstCharacter) {
  EXPECT_TRUE(looks_like_xml("<ENVELOPE>"));
  EXPECT_TRUE(looks_like_xml(" \r\n\t<?xml version=\"1.0\"?>"));
  EXPECT_TRUE(looks_like_xml("\xEF\xBB\xBF<ENVELOPE>"));
  EXPECT_TRUE(looks_like_xml(std::string("\xFF\xFE<\0E\0", 6)));
  EXPECT_TRUE(looks_like_xml(std::string("\xFE\xFF\0<\0E", 6)));
  EXPECT_FALSE(looks_like_xml("Name,Group,Debit,Credit\n"));
  EXPECT_FALSE(looks_like_xml(""));
  EXPECT_FALSE(looks_like_xml("   "));
}

TEST(TallyXmlTest, GroupsLedgersAfterTheirGroupAndSigns) {
  Problems problems;
  const TrialBalanceFile tb = read_tally_trial_balance_xml(
      "<ENVELOPE>\n" + entry("Capital Account", "", "1,00,000.00") +
          entry("Current Assets", "-70,000.00", "") + entry("Bank", "-60,000.00", "") +
          entry("Cash", "-10,000.00", "") + entry("Duties &amp; Taxes", "", "") +
          entry("Output IGST", "", "30,000.00") + entry("Branch / Divisions", "-60,000.00", "") +
          "</ENVELOPE>\n",
      "t.xml", problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  using pos_invoicing_engine::books::AccountKind;
  ASSERT_EQ(tb.accounts.size(), 5u);
  EXPECT_EQ(tb.accounts[0].name, "Capital Account");
  EXPECT_EQ(tb.accounts[0].credit, 100000.0);
  EXPECT_EQ(tb.accounts[0].kind, AccountKind::Equity);
  EXPECT_EQ(tb.accounts[1].name, "Bank");
  EXPECT_EQ(tb.accounts[1].debit, 60000.0);
  EXPECT_EQ(tb.accounts[1].kind, AccountKind::Asset);
  EXPECT_EQ(tb.accounts[3].name, "Output IGST");
  EXPECT_EQ(tb.accounts[3].kind, AccountKind::Liability);
  EXPECT_EQ(tb.accounts[4].kind, AccountKind::Asset);
  EXPECT_EQ(tb.lines, (std::vector<std::uint64_t>{2, 4, 5, 7, 8}));
  ASSERT_EQ(tb.to_clear.size(), 1u);
  EXPECT_EQ(tb.to_clear[0].position, 4u);
}

// Tally writes its XML in UTF-16 too; expat reads it by its byte order mark.
TEST(TallyXmlTest, ReadsUtf16) {
  const std::string utf8 = "<ENVELOPE>" + entry("Sundry Debtors", "-1,000.00", "") + "</ENVELOPE>";
  std::string utf16 = "\xFF\xFE";
  for (const char c : utf8) {
    utf16.push_back(c);
    utf16.push_back('\0');
  }
  ASSERT_TRUE(looks_like_xml(utf16));
  Problems problems;
  const TrialBalanceFile tb = read_tally_trial_balance_xml(utf16, "t.xml", problems);
  ASSERT_TRUE(problems.empty()) << messages(problems);
  ASSERT_EQ(tb.accounts.size(), 1u);
  EXPECT_EQ(tb.accounts[0].name, "Sundry Debtors");
  EXPECT_EQ(tb.accounts[0].debit, 1000.0);
}

TEST(TallyXmlTest, BadInputSaysWhere) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"not well-formed", "<ENVELOPE>\n<DSPACCNAME>\n</ENVELOPE>\n",
       "t.xml:3: column 3: not well-formed XML: mismatched tag\n"},
      {"empty", "", "t.xml:1: column 1: not well-formed XML: no element found\n"},
      {"another document", "<TALLYMESSAGE/>\n",
       "t.xml:1: column 1: the document is <TALLYMESSAGE>, not Tally's <ENVELOPE>\n"},
      // Entities could expand without end: no declaration is read.
      {"a document type",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE ENVELOPE [<!ENTITY a \"aaaaaaaaaa\">"
       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<ENVELOPE>&b;</ENVELOPE>\n",
       "t.xml:2: column 20: a document type declaration is not read (Tally's export has none)\n"},
      {"an external entity", "<!DOCTYPE ENVELOPE SYSTEM \"file:///etc/passwd\">\n<ENVELOPE/>\n",
       "t.xml:1: column 47: a document type declaration is not read (Tally's export has none)\n"},
      {"amounts and names",
       "<ENVELOPE>\n" + entry("Sundry Debtors", "-1,0O0.00", "") +
           entry("Fixed Assets", "5.00", "") + entry("Sales Accounts", "", "-5.00") +
           entry("Delhi Debtors", "-1.00", "") + "</ENVELOPE>\n",
       "t.xml:2: column 91: <DSPCLDRAMTA> '-1,0O0.00' is not an amount\n"
       "t.xml:3: column 89: <DSPCLDRAMTA> '5.00' is a debit not written negative, as Tally "
       "writes debits\n"
       "t.xml:4: column 143: <DSPCLCRAMTA> '-5.00' is a credit written negative\n"},
      {"a name with no group before it",
       "<ENVELOPE>\n" + entry("Delhi Debtors", "-1.00", "") + "</ENVELOPE>\n",
       "t.xml:2: column 13: 'Delhi Debtors' is not a group Tally knows, and no group comes "
       "before it\n"},
      {"ledgers that do not add up to their group",
       "<ENVELOPE>\n" + entry("Current Assets", "-100.00", "") + entry("Bank", "-60.00", "") +
           "</ENVELOPE>\n",
       "t.xml:2: column 13: the ledgers after 'Current Assets' come to debit 60.00 and credit "
       "0.00, not the group's debit 100.00 and credit 0.00\n"},
      {"no accounts", "<ENVELOPE></ENVELOPE>",
       "t.xml:1: no accounts: the export has no <DSPACCNAME> with a known group\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Problems problems;
    read_tally_trial_balance_xml(c.text, "t.xml", problems);
    EXPECT_EQ(messages(problems), c.expected);
  }
}

}  // namespace
}  // namespace taxmirlon::formats
