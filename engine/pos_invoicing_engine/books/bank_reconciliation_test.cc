#include "pos_invoicing_engine/books/bank_reconciliation.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace pos_invoicing_engine::books {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

BankStatementLine line(std::string description, std::string reference, Money withdrawal,
                       Money deposit, Money balance, std::string date = "2026-10-15") {
  return {std::move(date), std::move(description), std::move(reference), withdrawal, deposit,
          balance};
}

CashBookEntry entry(std::string reference, Money payment, Money receipt) {
  return {"2026-10-15", "BOOKED", std::move(reference), "V-1", payment, receipt};
}

struct Expected {
  Money unpresented_payments = 0.0;
  Money unrecorded_credits = 0.0;
  Money unrecorded_charges = 0.0;
  Money reconciled_balance = 0.0;
  Money discrepancy = 0.0;
};

struct Case {
  const char* name;
  Money cashbook_balance;
  std::vector<BankStatementLine> statement;
  std::vector<CashBookEntry> cash_book;
  Expected expected;
};

void expect_result(const Case& c) {
  SCOPED_TRACE(c.name);
  const BrsResult r = reconcile_brs(c.cashbook_balance, c.statement, c.cash_book);
  EXPECT_EQ(r.cashbook_balance, c.cashbook_balance);
  EXPECT_EQ(r.unpresented_payments, c.expected.unpresented_payments);
  EXPECT_EQ(r.uncleared_deposits, 0.0);
  EXPECT_EQ(r.unrecorded_credits, c.expected.unrecorded_credits);
  EXPECT_EQ(r.unrecorded_charges, c.expected.unrecorded_charges);
  EXPECT_EQ(r.reconciled_balance, c.expected.reconciled_balance);
  EXPECT_EQ(r.discrepancy, c.expected.discrepancy);
}

TEST(ReconcileBrs, BuiltInDataSets) {
  const Case cases[] = {
      {"brs-match: the vendor cheque is left in the discrepancy",
       323000.00,
       {line("NEFT-APEX-LOGISTICS", "REF123456", 0.00, 177000.00, 500000.00, "2026-10-15"),
        line("CHQ-CLEARING-VENDOR", "CHQ999001", 50000.00, 0.00, 450000.00, "2026-10-20")},
       {entry("REF123456", 0.00, 177000.00)},
       {.reconciled_balance = 323000.00, .discrepancy = 127000.00}},
      {"demo step 4: statement and cash book agree",
       1000000.00,
       {line("CLIENT-PAYMENT", "TXN1001", 0.00, 250000.00, 1000000.00)},
       {entry("TXN1001", 0.00, 250000.00)},
       {.reconciled_balance = 1000000.00, .discrepancy = 0.00}},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(ReconcileBrs, PaymentsNeedAnAgreeingWithdrawalSharingTheReference) {
  const auto opening = line("OPENING", "OPEN", 0.00, 0.00, 10000.00);
  const auto with_withdrawal = [&](BankStatementLine l) {
    return std::vector<BankStatementLine>{opening, std::move(l)};
  };
  const Expected unpresented{.unpresented_payments = 5000.00,
                             .reconciled_balance = 15000.00,
                             .discrepancy = 10000.00};  // closing 5000.00
  const Expected presented{.reconciled_balance = 10000.00, .discrepancy = 5000.00};
  const Case cases[] = {
      {"no withdrawal at all",
       10000.00,
       {opening},
       {entry("CHQ1", 5000.00, 0.00)},
       {.unpresented_payments = 5000.00, .reconciled_balance = 15000.00, .discrepancy = 5000.00}},
      {"same reference",
       10000.00,
       with_withdrawal(line("CLEARING", "CHQ1", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       presented},
      {"reference inside the description",
       10000.00,
       with_withdrawal(line("CLEARING CHQ1", "Z9", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       presented},
      {"reference differs in case only",
       10000.00,
       with_withdrawal(line("CLEARING", "chq1", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       unpresented},
      {"description holds the reference in another case",
       10000.00,
       with_withdrawal(line("CLEARING chq1", "Z9", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       unpresented},
      {"line reference inside the entry reference does not count",
       10000.00,
       with_withdrawal(line("CLEARING", "CHQ", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       unpresented},
      {"empty entry reference is in every description",
       10000.00,
       with_withdrawal(line("ANYTHING", "Z9", 5000.00, 0.00, 5000.00)),
       {entry("", 5000.00, 0.00)},
       presented},
      {"agreeing amount under another reference",
       10000.00,
       with_withdrawal(line("CLEARING", "CHQ2", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       unpresented},
      {"0.005 apart agree",
       10000.00,
       with_withdrawal(line("CLEARING", "CHQ1", 5000.005, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       presented},
      {"one paisa apart do not agree",
       10000.00,
       with_withdrawal(line("CLEARING", "CHQ1", 4999.99, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       unpresented},
      {"0.02 apart do not agree",
       10000.00,
       with_withdrawal(line("CLEARING", "CHQ1", 5000.02, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00)},
       unpresented},
      {"one line accounts for two entries",
       10000.00,
       with_withdrawal(line("CLEARING CHQ1 CHQ2", "X", 5000.00, 0.00, 5000.00)),
       {entry("CHQ1", 5000.00, 0.00), entry("CHQ2", 5000.00, 0.00)},
       presented},
      {"zero, negative and NaN payments are not present",
       10000.00,
       {line("OPENING", "OPEN", 0.00, 0.00, 5000.00)},
       {entry("A", 0.00, 0.00), entry("B", -700.00, 0.00), entry("C", kNaN, 0.00)},
       {.reconciled_balance = 10000.00, .discrepancy = 5000.00}},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(ReconcileBrs, DepositsNeedAnAgreeingReceiptSharingTheReference) {
  const Case cases[] = {
      {"receipt under another reference",
       0.00,
       {line("NEFT-APEX", "REF1", 0.00, 177000.00, 177000.00)},
       {entry("REF2", 0.00, 177000.00)},
       {.unrecorded_credits = 177000.00, .reconciled_balance = 177000.00}},
      {"receipt whose reference is in the description",
       0.00,
       {line("NEFT-APEX-REF2", "REF1", 0.00, 177000.00, 177000.00)},
       {entry("REF2", 0.00, 177000.00)},
       {.reconciled_balance = 0.00, .discrepancy = 177000.00}},
      {"empty reference accounts for any agreeing deposit",
       0.00,
       {line("NEFT-APEX", "REF1", 0.00, 177000.00, 177000.00)},
       {entry("", 0.00, 177000.00)},
       {.reconciled_balance = 0.00, .discrepancy = 177000.00}},
      {"one paisa short is not accounted for",
       0.00,
       {line("NEFT", "REF1", 0.00, 99.99, 99.99)},
       {entry("REF1", 0.00, 100.00)},
       {.unrecorded_credits = 99.99, .reconciled_balance = 99.99}},
      {"one entry accounts for two lines",
       0.00,
       {line("NEFT", "REF1", 0.00, 500.00, 500.00), line("NEFT", "REF1", 0.00, 500.00, 1000.00)},
       {entry("REF1", 0.00, 500.00)},
       {.reconciled_balance = 0.00, .discrepancy = 1000.00}},
      {"negative and NaN deposits are not present",
       0.00,
       {line("NEFT", "REF1", 0.00, -500.00, 0.00), line("NEFT", "REF1", 0.00, kNaN, 0.00)},
       {},
       {.reconciled_balance = 0.00, .discrepancy = 0.00}},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(ReconcileBrs, OnlyBankChargesAreAdjustedAmongWithdrawals) {
  const Case cases[] = {
      {"charge without a payment",
       1000.00,
       {line("Bank Charges Q3", "X", 250.00, 0.00, 750.00)},
       {},
       {.unrecorded_charges = 250.00, .reconciled_balance = 750.00}},
      {"charge with a payment of any reference",
       1000.00,
       {line("Bank Charges Q3", "X", 250.00, 0.00, 750.00)},
       {entry("UNRELATED", 250.00, 0.00)},
       // The payment is also unpresented: no withdrawal shares its reference.
       {.unpresented_payments = 250.00, .reconciled_balance = 1250.00, .discrepancy = 500.00}},
      {"letter case of the keyword does not matter",
       1000.00,
       {line("SMS CHARGES", "X", 10.00, 0.00, 990.00),
        line("service charges", "Y", 20.00, 0.00, 970.00)},
       {},
       {.unrecorded_charges = 30.00, .reconciled_balance = 970.00}},
      {"CHARGE alone is no charge",
       1000.00,
       {line("CARD CHARGE", "X", 10.00, 0.00, 990.00)},
       {},
       {.reconciled_balance = 1000.00, .discrepancy = 10.00}},
      {"non-charge withdrawal missing from the cash book stays in the discrepancy",
       500000.00,
       {line("CHQ-CLEARING-VENDOR", "CHQ999001", 50000.00, 0.00, 450000.00)},
       {},
       {.reconciled_balance = 500000.00, .discrepancy = 50000.00}},
      {"negative charge is not present",
       1000.00,
       {line("Bank Charges reversal", "X", -250.00, 0.00, 1250.00)},
       {},
       {.reconciled_balance = 1000.00, .discrepancy = 250.00}},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(ReconcileBrs, ClosingBalanceAndDiscrepancy) {
  const Case cases[] = {
      {"last line in list order, whatever its date",
       100.00,
       {line("LATER", "A", 0.00, 0.00, 300.00, "2026-10-31"),
        line("EARLIER", "B", 0.00, 0.00, 200.00, "2026-10-01")},
       {},
       {.reconciled_balance = 100.00, .discrepancy = 100.00}},
      {"reconciled balance above the closing balance",
       900.00,
       {line("X", "A", 0.00, 0.00, 200.00)},
       {},
       {.reconciled_balance = 900.00, .discrepancy = 700.00}},
      // An empty statement is taken to close at 0.00.
      {"empty statement",
       1000.00,
       {},
       {entry("CHQ1", 300.00, 0.00), entry("REF1", 0.00, 50.00)},
       {.unpresented_payments = 300.00, .reconciled_balance = 1300.00, .discrepancy = 1300.00}},
      {"empty statement and cash book",
       -40.00,
       {},
       {},
       {.reconciled_balance = -40.00, .discrepancy = 40.00}},
  };
  for (const Case& c : cases) expect_result(c);
}

TEST(ReconcileBrs, HugeAndInfiniteAmounts) {
  const Case cases[] = {
      {"huge equal amounts agree",
       0.00,
       {line("X", "A", 1e300, 0.00, 0.00)},
       {entry("A", 1e300, 0.00)},
       {}},
      {"infinite amounts never agree",
       0.00,
       {line("X", "A", kInf, 0.00, 0.00)},
       {entry("A", kInf, 0.00)},
       {.unpresented_payments = kInf, .reconciled_balance = kInf, .discrepancy = kInf}},
  };
  for (const Case& c : cases) expect_result(c);
}

// The engine indexes what the written rule states as a search of every line for every
// entry. This is that search, spelled out, to compare against on random books whose
// references nest inside one another and inside descriptions.
BrsResult reconcile_by_full_search(Money cashbook_balance,
                                   const std::vector<BankStatementLine>& statement,
                                   const std::vector<CashBookEntry>& cash_book) {
  const auto share = [](const BankStatementLine& l, const CashBookEntry& e) {
    return l.reference == e.reference || l.description.find(e.reference) != std::string::npos;
  };
  const auto is_charge = [](std::string d) {
    for (char& c : d) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return d.find("charges") != std::string::npos;
  };
  BrsResult r;
  r.cashbook_balance = cashbook_balance;
  for (const auto& e : cash_book) {
    if (!is_present(e.payment)) continue;
    bool accounted = false;
    for (const auto& l : statement) {
      accounted = accounted || (amounts_agree(l.withdrawal, e.payment) && share(l, e));
    }
    if (!accounted) r.unpresented_payments += e.payment;
  }
  for (const auto& l : statement) {
    if (is_present(l.deposit)) {
      bool accounted = false;
      for (const auto& e : cash_book) {
        accounted = accounted || (amounts_agree(e.receipt, l.deposit) && share(l, e));
      }
      if (!accounted) r.unrecorded_credits += l.deposit;
    }
    if (is_present(l.withdrawal) && is_charge(l.description)) {
      bool accounted = false;
      for (const auto& e : cash_book)
        accounted = accounted || amounts_agree(e.payment, l.withdrawal);
      if (!accounted) r.unrecorded_charges += l.withdrawal;
    }
  }
  r.reconciled_balance =
      ((r.cashbook_balance + r.unpresented_payments) + r.unrecorded_credits) - r.unrecorded_charges;
  r.discrepancy =
      std::fabs((statement.empty() ? 0.0 : statement.back().balance) - r.reconciled_balance);
  return r;
}

bool same_amount(Money a, Money b) { return a == b || (std::isnan(a) && std::isnan(b)); }

TEST(ReconcileBrs, AgreesWithAFullSearchOnRandomBooks) {
  std::mt19937 random(1000001);
  const std::vector<std::string> references = {"", "A", "AB", "B", "b", "BA"};
  const std::vector<std::string> fragments = {"A", "B",       "a",       "b",
                                              "-", "charges", "CHARGES", "Charge"};
  const std::vector<Money> amounts = {0.00,   0.005,  99.99, 100.00, 100.005, 100.01, 100.02,
                                      -100.0, 250.00, kNaN,  kInf,   1e300,   99.995};
  const auto pick = [&](const auto& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto count = [&] { return std::uniform_int_distribution<std::size_t>(0, 7)(random); };
  for (int round = 0; round < 3000; ++round) {
    std::vector<BankStatementLine> statement(count());
    for (auto& l : statement) {
      for (std::size_t i = count() % 4; i > 0; --i) l.description += pick(fragments);
      l.reference = pick(references);
      l.withdrawal = pick(amounts);
      l.deposit = pick(amounts);
      l.balance = pick(amounts);
    }
    std::vector<CashBookEntry> cash_book(count());
    for (auto& e : cash_book) {
      e.reference = pick(references);
      e.payment = pick(amounts);
      e.receipt = pick(amounts);
    }
    const Money cashbook_balance = pick(amounts);
    const BrsResult got = reconcile_brs(cashbook_balance, statement, cash_book);
    const BrsResult want = reconcile_by_full_search(cashbook_balance, statement, cash_book);
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_TRUE(same_amount(got.unpresented_payments, want.unpresented_payments));
    ASSERT_TRUE(same_amount(got.unrecorded_credits, want.unrecorded_credits));
    ASSERT_TRUE(same_amount(got.unrecorded_charges, want.unrecorded_charges));
    ASSERT_TRUE(same_amount(got.reconciled_balance, want.reconciled_balance));
    ASSERT_TRUE(same_amount(got.discrepancy, want.discrepancy));
    ASSERT_TRUE(same_amount(got.cashbook_balance, cashbook_balance));
    ASSERT_EQ(got.uncleared_deposits, 0.0);
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::books
