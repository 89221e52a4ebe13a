#include "pos_invoicing_engine/books/account_groups.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pos_invoicing_engine::books {
namespace {

// Tally's 28 predefined groups, in the spellings its versions write, and the ledger of the
// profit of earlier years.
TEST(AccountGroupsTest, TallysGroupsInEverySpelling) {
  struct Case {
    std::string_view spelling;
    std::string_view name;
    std::optional<AccountKind> kind;
  };
  constexpr auto A = AccountKind::Asset;
  constexpr auto L = AccountKind::Liability;
  constexpr auto E = AccountKind::Equity;
  constexpr auto I = AccountKind::Income;
  constexpr auto X = AccountKind::Expense;
  const Case cases[] = {
      // Primary groups.
      {"Branch / Divisions", "Branch / Divisions", std::nullopt},
      {"Branch/Divisions", "Branch / Divisions", std::nullopt},
      {"Capital Account", "Capital Account", E},
      {"Current Assets", "Current Assets", A},
      {"Current Liabilities", "Current Liabilities", L},
      {"Direct Expenses", "Direct Expenses", X},
      {"Direct Incomes", "Direct Incomes", I},
      {"Fixed Assets", "Fixed Assets", A},
      {"Indirect Expenses", "Indirect Expenses", X},
      {"Indirect Incomes", "Indirect Incomes", I},
      {"Investments", "Investments", A},
      {"Loans (Liability)", "Loans (Liability)", L},
      {"Loans (Liabilities)", "Loans (Liability)", L},
      {"Loans", "Loans (Liability)", L},
      {"Misc. Expenses (ASSET)", "Misc. Expenses (ASSET)", A},
      {"Misc. Expenses", "Misc. Expenses (ASSET)", A},
      {"Purchase Accounts", "Purchase Accounts", X},
      {"Sales Accounts", "Sales Accounts", I},
      {"Suspense A/c", "Suspense A/c", std::nullopt},
      {"SUSPENSE A / C", "Suspense A/c", std::nullopt},
      // Sub-groups.
      {"Bank Accounts", "Bank Accounts", A},
      {"Bank OD A/c", "Bank OD A/c", L},
      {"Bank OCC A/c", "Bank OD A/c", L},
      {"Cash-in-Hand", "Cash-in-Hand", A},
      {"Cash-in-hand", "Cash-in-Hand", A},
      {"Deposits (Asset)", "Deposits (Asset)", A},
      {"Deposits", "Deposits (Asset)", A},
      {"Duties & Taxes", "Duties & Taxes", L},
      {"Loans & Advances (Asset)", "Loans & Advances (Asset)", A},
      {"Loans & Advances", "Loans & Advances (Asset)", A},
      {"Provisions", "Provisions", L},
      {"Reserves & Surplus", "Reserves & Surplus", E},
      {"Secured Loans", "Secured Loans", L},
      {"Stock-in-Hand", "Stock-in-Hand", A},
      {"Stock-in-hand", "Stock-in-Hand", A},
      {"  stock-IN-hand\u00a0", "Stock-in-Hand", A},
      {"Sundry Creditors", "Sundry Creditors", L},
      {"Sundry Debtors", "Sundry Debtors", A},
      {"Unsecured Loans", "Unsecured Loans", L},
      // The ledger of earlier years' profit, and a head's own name.
      {"Profit & Loss A/c", "Profit & Loss A/c", E},
      {"Liabilities", "Liabilities", L},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelling);
    const auto group = find_account_group(c.spelling);
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->name, c.name);
    EXPECT_EQ(group->kind, c.kind);
  }
  for (const std::string_view unknown : {"", "Sundry", "Debtors", "Suspense", "Cash in Hand",
                                         "Loans (Asset)x", "Delhi Debtors", "Branch"}) {
    EXPECT_FALSE(find_account_group(unknown).has_value()) << unknown;
  }
}

TEST(AccountGroupsTest, BalancesToClearGoToTheSideTheyStandOn) {
  EXPECT_EQ(kind_to_clear(500.0, 0.0), AccountKind::Asset);
  EXPECT_EQ(kind_to_clear(0.0, 0.0), AccountKind::Asset);
  EXPECT_EQ(kind_to_clear(100.0, 300.0), AccountKind::Liability);
  EXPECT_EQ(kind_to_clear(std::numeric_limits<double>::quiet_NaN(), 1.0), AccountKind::Asset);
}

TEST(AccountGroupsTest, UserGroupsResolveUpTheirChain) {
  GroupTree tree;
  EXPECT_EQ(tree.add("North Zone", "Delhi Debtors"), std::nullopt);
  EXPECT_EQ(tree.add("Delhi Debtors", "Sundry Debtors"), std::nullopt);
  EXPECT_EQ(tree.add("delhi  debtors", "Sundry Debtors"), std::nullopt) << "the same parent";
  EXPECT_EQ(tree.add("Delhi Debtors", "Current Assets"), "Sundry Debtors") << "the first stays";
  EXPECT_EQ(tree.add("Regional", "Zones"), std::nullopt);
  EXPECT_EQ(tree.add("A", "B"), std::nullopt);
  EXPECT_EQ(tree.add("B", "C"), std::nullopt);
  EXPECT_EQ(tree.add("C", "A"), std::nullopt);
  EXPECT_EQ(tree.add("Into Cycle", "B"), std::nullopt);

  struct Case {
    std::string_view group;
    std::optional<std::string_view> reaches;
    std::vector<std::string> chain;
    std::size_t length;
    bool cycle;
  };
  const Case cases[] = {
      {"North Zone", "Sundry Debtors", {"North Zone", "Delhi Debtors", "Sundry Debtors"}, 3, false},
      {"DELHI DEBTORS", "Sundry Debtors", {"DELHI DEBTORS", "Sundry Debtors"}, 2, false},
      {"Cash-in-hand", "Cash-in-Hand", {"Cash-in-hand"}, 1, false},
      {"Regional", std::nullopt, {"Regional", "Zones"}, 2, false},
      {"Nowhere", std::nullopt, {"Nowhere"}, 1, false},
      {"B", std::nullopt, {"B", "C", "A", "B"}, 4, true},
      {"A", std::nullopt, {"A", "B", "C", "A"}, 4, true},
      {"Into Cycle", std::nullopt, {"Into Cycle", "B", "C", "A", "B"}, 5, true},
  };
  // Twice over, so that the remembered ends give what the walks gave.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.group);
      const GroupTree::Resolution r = tree.resolve(c.group);
      EXPECT_EQ(r.group.has_value(), c.reaches.has_value());
      if (r.group && c.reaches) {
        EXPECT_EQ(r.group->name, *c.reaches);
      }
      EXPECT_EQ(r.chain, c.chain);
      EXPECT_EQ(r.chain_length, c.length);
      EXPECT_EQ(r.cycle, c.cycle);
    }
  }
}

TEST(AccountGroupsTest, ALongChainShowsItsFirstNamesAndCountsThemAll) {
  GroupTree tree;
  for (int i = 0; i < 100; ++i) {
    tree.add("G" + std::to_string(i), i == 99 ? "Sundry Creditors" : "G" + std::to_string(i + 1));
  }
  const GroupTree::Resolution r = tree.resolve("G0");
  ASSERT_TRUE(r.group.has_value());
  EXPECT_EQ(r.group->kind, AccountKind::Liability);
  EXPECT_EQ(r.chain_length, 101u);
  EXPECT_EQ(r.chain.size(), GroupTree::kShownChain);
  EXPECT_EQ(r.chain.back(), "G7");
}

}  // namespace
}  // namespace pos_invoicing_engine::books
