#include "pos_invoicing_engine/books/itemised_reconciliation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pos_invoicing_engine/books/bank_reference.h"

namespace pos_invoicing_engine::books {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr auto kW = BrsSide::Withdrawal;
constexpr auto kD = BrsSide::Deposit;
constexpr auto kByReference = BrsPairing::Reference;
constexpr auto kInNarration = BrsPairing::ReferenceInNarration;
constexpr auto kCharge = BrsPairing::BankCharge;
constexpr auto kAmountOnly = BrsPairing::AmountOnly;

BankStatementLine line(std::string description, std::string reference, Money withdrawal,
                       Money deposit, Money balance = 0.0) {
  return {"2026-10-15", std::move(description), std::move(reference), withdrawal, deposit, balance};
}

CashBookEntry entry(std::string reference, Money payment, Money receipt) {
  return {"2026-10-15", "BOOKED", std::move(reference), "V-1", payment, receipt};
}

std::vector<std::size_t> positions(const BrsSection& section) {
  std::vector<std::size_t> out;
  for (const BrsItem& item : section.items) out.push_back(item.position);
  return out;
}

// Which lines and entries end up where; the amounts and totals follow from the inputs.
struct Expected {
  std::vector<BrsPair> pairs = {};
  std::vector<std::size_t> unpresented = {};  // cash-book positions
  std::vector<std::size_t> uncleared = {};    // cash-book positions
  std::vector<std::size_t> credits = {};      // statement positions
  std::vector<std::size_t> charges = {};      // statement positions
  std::vector<std::size_t> debits = {};       // statement positions
};

struct Case {
  const char* name;
  std::vector<BankStatementLine> statement;
  std::vector<CashBookEntry> cash_book;
  Expected expected;
};

// Checks the placement, and that each section's items carry the amounts of their lines or
// entries and sum to its total in order.
void expect_placement(const Case& c) {
  SCOPED_TRACE(c.name);
  const BrsStatement r = reconcile_brs_itemised(0.0, c.statement, c.cash_book);
  EXPECT_EQ(r.pairs, c.expected.pairs);
  EXPECT_EQ(positions(r.unpresented_payments), c.expected.unpresented);
  EXPECT_EQ(positions(r.uncleared_receipts), c.expected.uncleared);
  EXPECT_EQ(positions(r.unrecorded_credits), c.expected.credits);
  EXPECT_EQ(positions(r.unrecorded_charges), c.expected.charges);
  EXPECT_EQ(positions(r.unrecorded_debits), c.expected.debits);
  const auto check_section = [](const BrsSection& section, auto amount_of) {
    Money total = 0.0;
    for (const BrsItem& item : section.items) {
      EXPECT_EQ(item.amount, amount_of(item.position));
      total += item.amount;
    }
    EXPECT_EQ(section.total, total);
  };
  check_section(r.unpresented_payments, [&](std::size_t j) { return c.cash_book[j].payment; });
  check_section(r.uncleared_receipts, [&](std::size_t j) { return c.cash_book[j].receipt; });
  check_section(r.unrecorded_credits, [&](std::size_t i) { return c.statement[i].deposit; });
  check_section(r.unrecorded_charges, [&](std::size_t i) { return c.statement[i].withdrawal; });
  check_section(r.unrecorded_debits, [&](std::size_t i) { return c.statement[i].withdrawal; });
}

// A month of a current account whose books agree with the bank once every standard item
// is taken into account. The bank held 100000.00 before the first line, and so did the
// cash book before its first entry.
struct Month {
  std::vector<BankStatementLine> statement = {
      {"2026-10-01", "NEFT-CR-APEX LOGISTICS", "UTR0001", 0.00, 50000.00, 150000.00},
      {"2026-10-03", "CLG CHQ 000123 PAID", "000123", 20000.00, 0.00, 130000.00},
      {"2026-10-05", "NEFT-DR-KAVERI SUPPLIES", "N-778", 15000.00, 0.00, 115000.00},
      {"2026-10-10", "INT CREDIT SB", "", 0.00, 1250.00, 116250.00},
      {"2026-10-12", "SMS CHGS JUL-SEP", "", 17.70, 0.00, 116232.30},
      {"2026-10-15", "ACH DR EMI LOAN 4471", "ACH-4471", 8500.00, 0.00, 107732.30},
      {"2026-10-20", "TDS ON FD INTEREST", "", 125.00, 0.00, 107607.30},
      {"2026-10-25", "IMPS CUST ORBIT R-55", "IMPS991", 0.00, 7000.00, 114607.30},
  };
  std::vector<CashBookEntry> cash_book = {
      {"2026-10-01", "Apex Logistics, invoice 14", "UTR0001", "RV-1", 0.00, 50000.00},
      {"2026-10-02", "Cheque to vendor", "123", "PV-1", 20000.00, 0.00},
      {"2026-10-04", "Kaveri Supplies", "N-778", "PV-2", 15000.00, 0.00},
      {"2026-10-28", "Cheque to landlord", "124", "PV-3", 9000.00, 0.00},
      {"2026-10-30", "Cash deposited", "DEP-31", "RV-2", 0.00, 12000.00},
      {"2026-10-24", "Orbit Traders", "R-55", "RV-3", 0.00, 7000.00},
  };
  // 100000 + 50000 - 20000 - 15000 - 9000 + 12000 + 7000
  Money cashbook_balance = 125000.00;
};

TEST(ReconcileBrsItemised, BooksThatAgreeListEveryItemAndLeaveNoDiscrepancy) {
  const Month month;
  const BrsStatement r =
      reconcile_brs_itemised(month.cashbook_balance, month.statement, month.cash_book);

  EXPECT_EQ(r.cashbook_balance, 125000.00);
  EXPECT_EQ(r.closing_balance, 114607.30);
  EXPECT_EQ(r.pairs, (std::vector<BrsPair>{{0, 0, kD, kByReference},
                                           {1, 1, kW, kByReference},
                                           {2, 2, kW, kByReference},
                                           {7, 5, kD, kInNarration}}));
  const BrsSection unpresented{{{3, "2026-10-28", "124", "PV-3", "Cheque to landlord", 9000.00}},
                               9000.00};
  const BrsSection uncleared{{{4, "2026-10-30", "DEP-31", "RV-2", "Cash deposited", 12000.00}},
                             12000.00};
  const BrsSection credits{{{3, "2026-10-10", "", "", "INT CREDIT SB", 1250.00}}, 1250.00};
  const BrsSection charges{{{4, "2026-10-12", "", "", "SMS CHGS JUL-SEP", 17.70}}, 17.70};
  const BrsSection debits{{{5, "2026-10-15", "ACH-4471", "", "ACH DR EMI LOAN 4471", 8500.00},
                           {6, "2026-10-20", "", "", "TDS ON FD INTEREST", 125.00}},
                          8625.00};
  EXPECT_EQ(r.unpresented_payments, unpresented);
  EXPECT_EQ(r.uncleared_receipts, uncleared);
  EXPECT_EQ(r.unrecorded_credits, credits);
  EXPECT_EQ(r.unrecorded_charges, charges);
  EXPECT_EQ(r.unrecorded_debits, debits);
  EXPECT_EQ(r.reconciled_balance,
            ((((125000.00 + 9000.00) - 12000.00) + 1250.00) - 17.70) - 8625.00);
  EXPECT_EQ(r.discrepancy, 0.0);
  EXPECT_FALSE(std::signbit(r.discrepancy));
}

TEST(ReconcileBrsItemised, DiscrepancyIsClosingLessReconciledToThePaisa) {
  struct DiscrepancyCase {
    const char* name;
    Money cashbook_balance;
    Money discrepancy;
  };
  // The month above, with the books' balance off.
  const DiscrepancyCase cases[] = {
      {"books agree", 125000.00, 0.00},
      {"books hold 100.00 more than the bank explains", 125100.00, -100.00},
      {"bank holds 250.50 more than the books explain", 124749.50, 250.50},
      {"half a paisa short rounds away from zero", 125000.005, -0.01},
      {"less than half a paisa is none", 124999.996, 0.00},
  };
  const Month month;
  for (const DiscrepancyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const BrsStatement r =
        reconcile_brs_itemised(c.cashbook_balance, month.statement, month.cash_book);
    EXPECT_EQ(r.discrepancy, c.discrepancy);
    EXPECT_EQ(std::signbit(r.discrepancy), c.discrepancy < 0.0);
  }

  // Sums of tenths that floating point cannot hold exactly still agree: no "-0.00".
  const std::vector<BankStatementLine> statement = {line("A", "R1", 0.00, 0.10, 0.10),
                                                    line("B", "R2", 0.00, 0.20, 0.30)};
  const BrsStatement r = reconcile_brs_itemised(0.00, statement, {});
  EXPECT_EQ(r.unrecorded_credits.total, 0.1 + 0.2);
  EXPECT_EQ(r.discrepancy, 0.0);
  EXPECT_FALSE(std::signbit(r.discrepancy));
}

TEST(ReconcileBrsItemised, ReferencesMatchUpToTheZeroPaddingOfNumbers) {
  const auto pair_case = [](const char* name, std::string line_reference,
                            std::string entry_reference, bool paired) {
    Expected e;
    if (paired) {
      e.pairs = {{0, 0, kW, kByReference}};
    } else {
      e.unpresented = {0};
      e.debits = {0};
    }
    return Case{name,
                {line("CLEARING", std::move(line_reference), 500.00, 0.00)},
                {entry(std::move(entry_reference), 500.00, 0.00)},
                e};
  };
  const Case cases[] = {
      pair_case("equal", "CHQ1", "CHQ1", true),
      pair_case("bank pads the cheque number", "000123", "123", true),
      pair_case("books pad it", "123", "0000123", true),
      pair_case("both padded differently", "00123", "0123", true),
      pair_case("all zeros are one zero", "000", "0", true),
      pair_case("letter case counts", "chq1", "CHQ1", false),
      pair_case("zeros inside a mixed reference count", "CHQ000123", "CHQ123", false),
      pair_case("leading zeros of a mixed reference count", "0A1", "A1", false),
      pair_case("trailing zeros count", "1230", "123", false),
      pair_case("blanks count", "123 ", "123", false),
      {"a padded reference is found unpadded in the narration",
       {line("CLG CHQ 123 PAID", "X", 500.00, 0.00)},
       {entry("000123", 500.00, 0.00)},
       {.pairs = {{0, 0, kW, kInNarration}}}},
      {"the narration holds the reference in another case",
       {line("CLG chq1", "X", 500.00, 0.00)},
       {entry("CHQ1", 500.00, 0.00)},
       {.unpresented = {0}, .debits = {0}}},
      {"the line's reference in the entry's description is no match",
       {line("CLEARING", "CHQ1", 500.00, 0.00)},
       {{"2026-10-15", "CHQ1", "Z", "V-1", 500.00, 0.00}},
       {.unpresented = {0}, .debits = {0}}},
  };
  for (const Case& c : cases) expect_placement(c);
}

TEST(ReconcileBrsItemised, EachAmountPairsOnce) {
  const Case cases[] = {
      {"two equal cheques, one presented: the earlier booking pairs",
       {line("CLEARING", "501", 5000.00, 0.00)},
       {entry("501", 5000.00, 0.00), entry("501", 5000.00, 0.00)},
       {.pairs = {{0, 0, kW, kByReference}}, .unpresented = {1}}},
      {"two equal cheques, both presented: in order",
       {line("CLEARING", "501", 5000.00, 0.00), line("CLEARING", "501", 5000.00, 0.00)},
       {entry("501", 5000.00, 0.00), entry("501", 5000.00, 0.00)},
       {.pairs = {{0, 0, kW, kByReference}, {1, 1, kW, kByReference}}}},
      {"one booking for two equal credits: the later credit is unrecorded",
       {line("NEFT", "REF1", 0.00, 500.00), line("NEFT", "REF1", 0.00, 500.00)},
       {entry("REF1", 0.00, 500.00)},
       {.pairs = {{0, 0, kD, kByReference}}, .credits = {1}}},
      {"one line naming two cheques pays one of them",
       {line("CLEARING CHQ1 CHQ2", "X", 5000.00, 0.00)},
       {entry("CHQ1", 5000.00, 0.00), entry("CHQ2", 5000.00, 0.00)},
       {.pairs = {{0, 0, kW, kInNarration}}, .unpresented = {1}}},
      {"an entry without a reference takes one line",
       {line("ANY", "A", 0.00, 300.00), line("ANY", "B", 0.00, 300.00)},
       {entry("", 0.00, 300.00)},
       {.pairs = {{0, 0, kD, kAmountOnly}}, .credits = {1}}},
      {"a line's two amounts pair with two entries",
       {line("CONTRA", "C1", 100.00, 200.00)},
       {entry("C1", 0.00, 200.00), entry("C1", 100.00, 0.00)},
       {.pairs = {{0, 1, kW, kByReference}, {0, 0, kD, kByReference}}}},
      {"an entry's two amounts pair with two lines",
       {line("IN", "C1", 0.00, 200.00), line("OUT", "C1", 100.00, 0.00)},
       {entry("C1", 100.00, 200.00)},
       {.pairs = {{0, 0, kD, kByReference}, {1, 0, kW, kByReference}}}},
      {"a withdrawal never pays off a receipt",
       {line("OUT", "C1", 100.00, 0.00)},
       {entry("C1", 0.00, 100.00)},
       {.uncleared = {0}, .debits = {0}}},
  };
  for (const Case& c : cases) expect_placement(c);
}

TEST(ReconcileBrsItemised, StrongerEvidencePairsFirst) {
  const Case cases[] = {
      // By narration alone "123" would take the first line, which "1234" names exactly.
      {"equal references before a reference in a narration",
       {line("CLG CHQ 1234", "1234", 500.00, 0.00), line("CLG", "123", 500.00, 0.00)},
       {entry("123", 500.00, 0.00), entry("1234", 500.00, 0.00)},
       {.pairs = {{0, 1, kW, kByReference}, {1, 0, kW, kByReference}}}},
      {"a reference in a narration before an entry without one",
       {line("NEFT X9", "U1", 0.00, 500.00)},
       {entry("", 0.00, 500.00), entry("X9", 0.00, 500.00)},
       {.pairs = {{0, 1, kD, kInNarration}}, .uncleared = {0}}},
      // The unreferenced payment could take either line; the referenced one only the charge.
      {"a referenced payment takes a charge before an unreferenced one chooses",
       {line("SMS CHGS", "", 59.00, 0.00), line("ECS DEBIT", "", 59.00, 0.00)},
       {entry("", 59.00, 0.00), entry("JV-9", 59.00, 0.00)},
       {.pairs = {{0, 1, kW, kCharge}, {1, 0, kW, kAmountOnly}}}},
      {"lowest agreeing amount, then the earliest line",
       {line("A", "R", 0.00, 100.005), line("B", "R", 0.00, 99.995), line("C", "R", 0.00, 99.995)},
       {entry("R", 0.00, 100.00)},
       {.pairs = {{1, 0, kD, kByReference}}, .credits = {0, 2}}},
      {"amounts one paisa apart do not agree",
       {line("A", "R", 0.00, 99.99)},
       {entry("R", 0.00, 100.00)},
       {.uncleared = {0}, .credits = {0}}},
  };
  for (const Case& c : cases) expect_placement(c);
}

TEST(ReconcileBrsItemised, ChargesAndOtherDebits) {
  const Case cases[] = {
      {"unbooked withdrawals split by narration",
       {line("SMS CHGS", "", 17.70, 0.00), line("Bank Charges Q3", "", 250.00, 0.00),
        line("NACH EMI HDFC LTD", "", 8500.00, 0.00), line("GST ON CHARGES", "", 3.19, 0.00),
        line("TDS DEDUCTED", "", 125.00, 0.00), line("CARD CHARGE AMAZON", "", 999.00, 0.00)},
       {},
       {.charges = {0, 1, 3}, .debits = {2, 4, 5}}},
      {"a charge pairs with a payment under any reference",
       {line("ATM AMC CHGS", "X1", 236.00, 0.00)},
       {entry("JV-12", 236.00, 0.00)},
       {.pairs = {{0, 0, kW, kCharge}}}},
      {"another debit needs a reference",
       {line("ACH DR EMI", "X1", 8500.00, 0.00)},
       {entry("JV-12", 8500.00, 0.00)},
       {.unpresented = {0}, .debits = {0}}},
      {"a receipt never pays off a charge",
       {line("SMS CHGS", "", 17.70, 0.00)},
       {entry("JV-12", 0.00, 17.70)},
       {.uncleared = {0}, .charges = {0}}},
  };
  for (const Case& c : cases) expect_placement(c);
}

TEST(ReconcileBrsItemised, BankChargeNarrations) {
  struct NarrationCase {
    std::string_view description;
    bool charge;
  };
  const NarrationCase cases[] = {
      {"Bank Charges Q3", true},
      {"SERVICE CHARGES", true},
      {"cashcharges", true},
      {"SMS CHG", true},
      {"sms chgs", true},
      {"IMPS-CHGS-0042", true},
      {"CHRG MAB", true},
      {"DC CHRGS 2026", true},
      {"ChqBook Chg", true},
      {"GST ON CHARGES", true},
      {"CHG", true},
      {"CARD CHARGE", false},
      {"MOBILE RECHG", false},
      {"EXCHGS", false},
      {"CHGSX", false},
      {"NEFT-CHANGE", false},
      {"", false},
      {"CHARGE S", false},
  };
  for (const NarrationCase& c : cases) {
    EXPECT_EQ(is_bank_charge_narration(c.description), c.charge) << c.description;
  }
}

TEST(ReconcileBrsItemised, UnclearedReceipts) {
  const Case cases[] = {
      {"a receipt the bank has not credited",
       {line("OPENING", "", 0.00, 0.00)},
       {entry("DEP-1", 0.00, 12000.00)},
       {.uncleared = {0}}},
      {"credited under a reference the books do not know: both sides listed",
       {line("CASH DEP BR 0042", "CD77", 0.00, 12000.00)},
       {entry("DEP-1", 0.00, 12000.00)},
       {.uncleared = {0}, .credits = {0}}},
      {"a receipt without a reference pairs with a deposit of its amount",
       {line("CASH DEP BR 0042", "CD77", 0.00, 12000.00)},
       {entry("", 0.00, 12000.00)},
       {.pairs = {{0, 0, kD, kAmountOnly}}}},
      {"zero, negative and NaN amounts are neither paired nor listed",
       {line("A", "R", 0.00, -5.00), line("B", "R", kNaN, 0.00)},
       {entry("R", 0.00, 0.00), entry("R", -5.00, kNaN)},
       {}},
  };
  for (const Case& c : cases) expect_placement(c);
}

TEST(ReconcileBrsItemised, EmptyStatementClosesAtZero) {
  const std::vector<CashBookEntry> cash_book = {entry("CHQ1", 300.00, 0.00),
                                                entry("REF1", 0.00, 50.00)};
  const BrsStatement r = reconcile_brs_itemised(1000.00, {}, cash_book);
  EXPECT_EQ(r.closing_balance, 0.00);
  EXPECT_EQ(r.unpresented_payments.total, 300.00);
  EXPECT_EQ(r.uncleared_receipts.total, 50.00);
  EXPECT_EQ(r.reconciled_balance, 1250.00);
  EXPECT_EQ(r.discrepancy, -1250.00);
  EXPECT_TRUE(r.pairs.empty());
}

// The rules of the header, applied by looking at every line for every entry.
BrsStatement reconcile_by_full_search(Money cashbook_balance,
                                      const std::vector<BankStatementLine>& lines,
                                      const std::vector<CashBookEntry>& entries) {
  const auto key = [](const std::string& reference) {
    if (reference.empty() || reference.find_first_not_of("0123456789") != std::string::npos) {
      return reference;
    }
    const auto first = reference.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : reference.substr(first);
  };
  const auto line_amount = [](const BankStatementLine& l, BrsSide side) {
    return side == kW ? l.withdrawal : l.deposit;
  };
  const auto entry_amount = [](const CashBookEntry& e, BrsSide side) {
    return side == kW ? e.payment : e.receipt;
  };
  std::vector<std::vector<bool>> line_taken(2, std::vector<bool>(lines.size()));
  std::vector<std::vector<bool>> entry_taken(2, std::vector<bool>(entries.size()));
  std::vector<std::vector<bool>> held_line(2, std::vector<bool>(lines.size()));
  std::vector<std::vector<bool>> held_entry(2, std::vector<bool>(entries.size()));
  std::vector<BrsPair> pairs = {};
  const auto round = [&](BrsPairing pairing, BrsSide side, auto entry_qualifies, auto qualifies) {
    const std::size_t s = side == kW ? 0 : 1;
    for (std::size_t j = 0; j < entries.size(); ++j) {
      const Money amount = entry_amount(entries[j], side);
      if (!is_present(amount) || entry_taken[s][j] || held_entry[s][j] ||
          !entry_qualifies(entries[j])) {
        continue;
      }
      std::size_t best = lines.size();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const Money candidate = line_amount(lines[i], side);
        if (!is_present(candidate) || line_taken[s][i] || held_line[s][i] ||
            !amounts_agree(candidate, amount) || !qualifies(lines[i], entries[j])) {
          continue;
        }
        if (best == lines.size() || candidate < line_amount(lines[best], side)) best = i;
      }
      if (best == lines.size()) continue;
      line_taken[s][best] = true;
      entry_taken[s][j] = true;
      pairs.push_back({best, j, side, pairing});
    }
  };
  const auto has_reference = [&](const CashBookEntry& e) { return !e.reference.empty(); };
  for (const BrsSide side : {kW, kD}) {
    round(kByReference, side, has_reference,
          [&](const BankStatementLine& l, const CashBookEntry& e) {
            return key(l.reference) == key(e.reference);
          });
  }
  // The channel round: every candidate of every open amount, then the mutual only ones
  // pair, and an item with several is held with all its candidates.
  std::vector<BrsAmbiguity> ambiguities;
  for (const BrsSide side : {kW, kD}) {
    const std::size_t s = side == kW ? 0 : 1;
    const auto open_line = [&](std::size_t i) {
      return is_present(line_amount(lines[i], side)) && !line_taken[s][i] &&
             !channel_reference(lines[i].reference).key.empty();
    };
    const auto open_entry = [&](std::size_t j) {
      return is_present(entry_amount(entries[j], side)) && !entry_taken[s][j] &&
             !channel_reference(entries[j].reference).key.empty();
    };
    const auto candidates = [&](std::size_t i, std::size_t j) {
      const auto a = channel_reference(lines[i].reference);
      const auto b = channel_reference(entries[j].reference);
      return open_line(i) && open_entry(j) && a.key == b.key && (a.prefixed || b.prefixed) &&
             amounts_agree(line_amount(lines[i], side), entry_amount(entries[j], side));
    };
    std::vector<std::size_t> line_degree(lines.size());
    std::vector<std::size_t> entry_degree(entries.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::size_t j = 0; j < entries.size(); ++j) {
        if (candidates(i, j)) {
          ++line_degree[i];
          ++entry_degree[j];
        }
      }
    }
    std::vector<bool> line_hold(lines.size());
    std::vector<bool> entry_hold(entries.size());
    std::vector<BrsPair> made;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      for (std::size_t j = 0; j < entries.size(); ++j) {
        if (!candidates(i, j)) continue;
        if (line_degree[i] == 1 && entry_degree[j] == 1) {
          made.push_back({i, j, side, BrsPairing::ChannelReference});
        } else {
          line_hold[i] = true;
          entry_hold[j] = true;
        }
      }
    }
    for (const BrsPair& pair : made) {
      line_taken[s][pair.statement_position] = true;
      entry_taken[s][pair.cash_book_position] = true;
      pairs.push_back(pair);
    }
    std::vector<BrsAmbiguity> found;
    const auto group_of = [&](std::string_view k) -> BrsAmbiguity& {
      for (BrsAmbiguity& a : found) {
        if (a.key == k) return a;
      }
      found.push_back({side, std::string(k), {}, {}});
      return found.back();
    };
    for (std::size_t j = 0; j < entries.size(); ++j) {
      if (!entry_hold[j]) continue;
      held_entry[s][j] = true;
      group_of(channel_reference(entries[j].reference).key).cash_book_positions.push_back(j);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!line_hold[i]) continue;
      held_line[s][i] = true;
      group_of(channel_reference(lines[i].reference).key).statement_positions.push_back(i);
    }
    std::sort(found.begin(), found.end(),
              [](const BrsAmbiguity& a, const BrsAmbiguity& b) { return a.key < b.key; });
    for (BrsAmbiguity& a : found) ambiguities.push_back(std::move(a));
  }
  std::sort(ambiguities.begin(), ambiguities.end(),
            [](const BrsAmbiguity& a, const BrsAmbiguity& b) {
              return std::tie(a.cash_book_positions.front(), a.side) <
                     std::tie(b.cash_book_positions.front(), b.side);
            });
  for (const BrsSide side : {kW, kD}) {
    round(kInNarration, side, has_reference,
          [&](const BankStatementLine& l, const CashBookEntry& e) {
            return l.description.find(key(e.reference)) != std::string::npos;
          });
  }
  round(kCharge, kW, has_reference, [](const BankStatementLine& l, const CashBookEntry&) {
    return is_bank_charge_narration(l.description);
  });
  for (const BrsSide side : {kW, kD}) {
    round(
        kAmountOnly, side, [](const CashBookEntry& e) { return e.reference.empty(); },
        [](const BankStatementLine&, const CashBookEntry&) { return true; });
  }

  BrsStatement r;
  r.cashbook_balance = cashbook_balance;
  r.closing_balance = lines.empty() ? 0.0 : lines.back().balance;
  std::sort(pairs.begin(), pairs.end(), [](const BrsPair& a, const BrsPair& b) {
    return a.statement_position < b.statement_position ||
           (a.statement_position == b.statement_position && a.side < b.side);
  });
  r.pairs = pairs;
  r.ambiguities = ambiguities;
  const auto add = [](BrsSection& section, BrsItem item) {
    section.total += item.amount;
    section.items.push_back(std::move(item));
  };
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const CashBookEntry& e = entries[j];
    const BrsItem item{j, e.date, e.reference, e.voucher_number, e.description, 0.0};
    if (is_present(e.payment) && !entry_taken[0][j]) {
      add(r.unpresented_payments, {item.position, item.date, item.reference, item.voucher_number,
                                   item.description, e.payment});
    }
    if (is_present(e.receipt) && !entry_taken[1][j]) {
      add(r.uncleared_receipts, {item.position, item.date, item.reference, item.voucher_number,
                                 item.description, e.receipt});
    }
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const BankStatementLine& l = lines[i];
    if (is_present(l.deposit) && !line_taken[1][i]) {
      add(r.unrecorded_credits, {i, l.date, l.reference, "", l.description, l.deposit});
    }
    if (is_present(l.withdrawal) && !line_taken[0][i]) {
      add(is_bank_charge_narration(l.description) ? r.unrecorded_charges : r.unrecorded_debits,
          {i, l.date, l.reference, "", l.description, l.withdrawal});
    }
  }
  r.reconciled_balance =
      ((((r.cashbook_balance + r.unpresented_payments.total) - r.uncleared_receipts.total) +
        r.unrecorded_credits.total) -
       r.unrecorded_charges.total) -
      r.unrecorded_debits.total;
  r.discrepancy = round_to_paisa(r.closing_balance - r.reconciled_balance) + 0.0;
  return r;
}

TEST(ReconcileBrsItemised, AgreesWithAFullSearchOnRandomBooks) {
  std::mt19937 random(20261031);
  // References that nest in one another and in narrations, padded and unpadded numbers.
  const std::vector<std::string> references = {"",        "A",      "AB",        "B",    "7",
                                               "07",      "007",    "70",        "0",    "UPI/7",
                                               "CHQ 007", "NEFT/A", "IMPS-X-70", "UPI/0"};
  const std::vector<std::string> fragments = {"A", "B", "7", "0", " ", "CHGS", "charges", "CHG"};
  // Amounts on the paisa grid and a little off it, so that runs of agreeing amounts overlap.
  const std::vector<Money> amounts = {0.00,  100.00, 100.00, 100.004, 99.996, 100.01,
                                      59.00, 59.00,  -1.00,  kNaN,    250.00};
  const auto pick = [&](const auto& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  const auto count = [&] { return std::uniform_int_distribution<std::size_t>(0, 8)(random); };
  int with_ambiguities = 0;
  for (int round = 0; round < 4000; ++round) {
    std::vector<BankStatementLine> statement(count());
    for (BankStatementLine& l : statement) {
      for (std::size_t i = count() % 4; i > 0; --i) l.description += pick(fragments);
      l.reference = pick(references);
      l.withdrawal = pick(amounts);
      l.deposit = pick(amounts);
      l.balance = 1000.00;
    }
    std::vector<CashBookEntry> cash_book(count());
    for (CashBookEntry& e : cash_book) {
      e.reference = pick(references);
      e.voucher_number = "V";
      e.payment = pick(amounts);
      e.receipt = pick(amounts);
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    const BrsStatement got = reconcile_brs_itemised(500.00, statement, cash_book);
    const BrsStatement want = reconcile_by_full_search(500.00, statement, cash_book);
    ASSERT_EQ(got, want);
    with_ambiguities += got.ambiguities.empty() ? 0 : 1;
  }
  EXPECT_GT(with_ambiguities, 100) << "the channel round's holding is tried";
}

}  // namespace
}  // namespace pos_invoicing_engine::books

namespace pos_invoicing_engine::books {
namespace {

// References as banks write them: a channel's prefix before the number the books carry.
TEST(ReconcileBrsItemised, ChannelPrefixesPairOnlyWithOneCandidate) {
  constexpr auto kChannel = BrsPairing::ChannelReference;
  struct ChannelCase {
    Case placement;
    std::vector<BrsAmbiguity> ambiguities;
  };
  const ChannelCase cases[] = {
      {{"each prefix against the bare number",
        {line("UPI CR ACME", "UPI/123456", 0, 500.00), line("NEFT DR", "NEFT/789012", 800.00, 0),
         line("CLEARING", "CHQ 000452", 900.00, 0), line("IMPS", "IMPS-P2A-445566", 0, 70.00)},
        {entry("123456", 0, 500.00), entry("789012", 800.00, 0), entry("452", 900.00, 0),
         entry("IMPS/445566", 0, 70.00)},
        {.pairs = {{0, 0, kD, kChannel},
                   {1, 1, kW, kChannel},
                   {2, 2, kW, kChannel},
                   {3, 3, kD, kChannel}}}},
       {}},
      // The same payment booked twice, or one booking and two bank lines: no guess.
      {{"two entries for one line",
        {line("CLEARING", "CHQ 000452", 900.00, 0)},
        {entry("452", 900.00, 0), entry("0452", 900.00, 0)},
        {.unpresented = {0, 1}, .debits = {0}}},
       {{kW, "452", {0, 1}, {0}}}},
      {{"two lines for one entry, and a third that pairs by narration is held too",
        {line("UPI 1", "UPI/123", 0, 50.00), line("UPI 2", "UPI/0123", 0, 50.00)},
        {entry("123", 0, 50.00)},
        {.uncleared = {0}, .credits = {0, 1}}},
       {{kD, "123", {0}, {0, 1}}}},
      {{"amounts that differ keep the candidates apart",
        {line("UPI 1", "UPI/123", 0, 50.00), line("UPI 2", "UPI/123", 0, 60.00)},
        {entry("123", 0, 50.00), entry("123", 0, 60.00)},
        {.pairs = {{0, 0, kD, kChannel}, {1, 1, kD, kChannel}}}},
       {}},
      // Without a prefix on either side the round has nothing to add to the first.
      {{"bare references are the first round's",
        {line("X", "452", 900.00, 0)},
        {entry("452", 900.00, 0), entry("452", 900.00, 0)},
        {.pairs = {{0, 0, kW, kByReference}}, .unpresented = {1}}},
       {}},
      {{"a channel word without a separator is no prefix",
        {line("ECS", "ACH0042", 120.00, 0)},
        {entry("42", 120.00, 0)},
        {.unpresented = {0}, .debits = {0}}},
       {}},
  };
  for (const ChannelCase& c : cases) {
    expect_placement(c.placement);
    const BrsStatement r =
        reconcile_brs_itemised(0.0, c.placement.statement, c.placement.cash_book);
    EXPECT_EQ(r.ambiguities, c.ambiguities) << c.placement.name;
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::books
