#include "pos_invoicing_engine/returns/gstr3b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/returns/returns_test_printers.h"

namespace pos_invoicing_engine::returns {
namespace {

TEST(ComputeGstr3b, SameAmountsForAnyArguments) {
  for (std::string_view period : {"102026", "042027", "", "abc", "अक्टूबर"}) {
    SCOPED_TRACE(period);
    const Gstr3bReturn summary = compute_gstr3b("07AAAAA0000A1Z5", period);
    EXPECT_EQ(summary, (Gstr3bReturn{.taxpayer_gstin = "07AAAAA0000A1Z5",
                                     .return_period = std::string(period),
                                     .outward_taxable_value = 1000000.0,
                                     .output_tax = 180000.0,
                                     .integrated_tax = 0.0,
                                     .central_tax = 0.0,
                                     .state_tax = 0.0,
                                     .eligible_itc = 150000.0,
                                     .net_tax_payable = 30000.0}));
    EXPECT_EQ(summary.output_tax, 0.18 * summary.outward_taxable_value);
    EXPECT_EQ(summary.net_tax_payable, summary.output_tax - summary.eligible_itc);
  }
  EXPECT_EQ(compute_gstr3b("", "").net_tax_payable, 30000.0);
}

}  // namespace
}  // namespace pos_invoicing_engine::returns

namespace pos_invoicing_engine::returns {
namespace {

constexpr std::string_view kSupplier = "07AAAAA0000A1Z5";  // Delhi

// The credit of each head that paid each head's tax, as one row per paying head.
struct Paid {
  TaxHeads igst{};  // what IGST credit paid of each head's tax
  TaxHeads cgst{};
  TaxHeads sgst{};
  TaxHeads cess{};
};

Paid paid_of(const SetOff& s) {
  const auto from = [&](Money TaxHeads::*credit) {
    return TaxHeads{s.igst.paid_from_credit.*credit, s.cgst.paid_from_credit.*credit,
                    s.sgst.paid_from_credit.*credit, s.cess.paid_from_credit.*credit};
  };
  return {from(&TaxHeads::igst), from(&TaxHeads::cgst), from(&TaxHeads::sgst),
          from(&TaxHeads::cess)};
}

TaxHeads cash_of(const SetOff& s) {
  return {s.igst.cash_payable, s.cgst.cash_payable, s.sgst.cash_payable, s.cess.cash_payable};
}

TaxHeads carried_of(const SetOff& s) {
  return {s.igst.credit_carried_forward, s.cgst.credit_carried_forward,
          s.sgst.credit_carried_forward, s.cess.credit_carried_forward};
}

TEST(SetOff, OrderOfTheLaw) {
  struct Case {
    const char* name;
    TaxHeads tax;
    TaxHeads itc;
    Paid paid;  // by paying credit head: {igst, cgst, sgst, cess} of each head's tax
    TaxHeads cash;
    TaxHeads carried;
  } cases[] = {
      {"no credit", {100, 50, 50, 10}, {}, {}, {100, 50, 50, 10}, {}},
      {"IGST credit pays IGST exactly",
       {100, 50, 50, 0},
       {100, 0, 0, 0},
       {.igst = {100, 0, 0, 0}},
       {0, 50, 50, 0},
       {}},
      {"IGST credit covers part of CGST and SGST, shared by their shortfalls",
       {100, 50, 50, 0},
       {130, 0, 0, 0},
       {.igst = {100, 15, 15, 0}},
       {0, 35, 35, 0},
       {}},
      {"IGST credit covers part of CGST: SGST has its own credit",
       {100, 50, 50, 0},
       {130, 0, 50, 0},
       {.igst = {100, 30, 0, 0}, .sgst = {0, 0, 50, 0}},
       {0, 20, 0, 0},
       {}},
      // Putting IGST credit on CGST first would leave SGST to pay in cash while CGST credit
      // lay idle.
      {"IGST credit goes where the own credit falls short",
       {0, 100, 100, 0},
       {100, 100, 0, 0},
       {.igst = {0, 0, 100, 0}, .cgst = {0, 100, 0, 0}},
       {},
       {}},
      {"IGST credit beyond the shortfalls displaces own credit, which is carried forward",
       {0, 100, 100, 0},
       {150, 60, 0, 0},
       {.igst = {0, 50, 100, 0}, .cgst = {0, 50, 0, 0}},
       {},
       {0, 10, 0, 0}},
      {"IGST credit left over",
       {10, 5, 5, 0},
       {50, 0, 0, 0},
       {.igst = {10, 5, 5, 0}},
       {},
       {30, 0, 0, 0}},
      {"CGST and SGST credit pay IGST after their own heads",
       {100, 0, 0, 0},
       {0, 60, 70, 0},
       {.cgst = {60, 0, 0, 0}, .sgst = {40, 0, 0, 0}},
       {},
       {0, 0, 30, 0}},
      {"CGST credit pays CGST first",
       {100, 50, 50, 0},
       {0, 80, 20, 0},
       {.cgst = {30, 50, 0, 0}, .sgst = {0, 0, 20, 0}},
       {70, 0, 30, 0},
       {}},
      {"CGST credit never pays SGST",
       {0, 0, 100, 0},
       {0, 100, 0, 0},
       {},
       {0, 0, 100, 0},
       {0, 100, 0, 0}},
      {"SGST credit never pays CGST",
       {0, 100, 0, 0},
       {0, 0, 100, 0},
       {},
       {0, 100, 0, 0},
       {0, 0, 100, 0}},
      {"cess only from cess credit",
       {0, 0, 0, 50},
       {100, 0, 0, 20},
       {.cess = {0, 0, 0, 20}},
       {0, 0, 0, 30},
       {100, 0, 0, 0}},
      {"negative tax and credit count as none",
       {-100, 50, 0, 0},
       {50, -20, 0, 0},
       {.igst = {0, 50, 0, 0}},
       {},
       {0, 0, 0, 0}},
      {"the shared paisa goes to the nearer share",
       {0, 1, 2, 0},
       {1, 0, 0, 0},
       {.igst = {0, 0.33, 0.67, 0}},
       {0, 0.67, 1.33, 0},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SetOff s = set_off(c.tax, c.itc);
    const Paid paid = paid_of(s);
    EXPECT_EQ(paid.igst, c.paid.igst);
    EXPECT_EQ(paid.cgst, c.paid.cgst);
    EXPECT_EQ(paid.sgst, c.paid.sgst);
    EXPECT_EQ(paid.cess, c.paid.cess);
    EXPECT_EQ(cash_of(s), c.cash);
    EXPECT_EQ(carried_of(s), c.carried);
    EXPECT_EQ(s.total_cash_payable, c.cash.igst + c.cash.cgst + c.cash.sgst + c.cash.cess);
    EXPECT_EQ(s.igst.output_tax, c.tax.igst);
    EXPECT_EQ(s.cgst.credit_available, c.itc.cgst);
  }
}

// The cash left by the order of the law when IGST credit pays `to_cgst` of CGST and
// `to_sgst` of SGST, all in paise.
int cash_after_split(const int tax[3], const int credit[3], int to_cgst, int to_sgst) {
  int igst = tax[0], cgst = tax[1], sgst = tax[2];
  int igst_credit = credit[0], cgst_credit = credit[1], sgst_credit = credit[2];
  const auto pay = [](int& due, int& available) {
    const int paid = std::min(due, available);
    due -= paid;
    available -= paid;
  };
  pay(igst, igst_credit);
  cgst -= to_cgst;
  sgst -= to_sgst;
  pay(cgst, cgst_credit);
  pay(igst, cgst_credit);
  pay(sgst, sgst_credit);
  pay(igst, sgst_credit);
  return igst + cgst + sgst;
}

int paise(Money amount) { return static_cast<int>(to_paise_saturating(amount)); }

// Every split of the IGST credit between CGST and SGST, legal or not (the law wants the
// credit used up first), leaves at least the cash that set_off leaves; and set_off's split
// uses up the credit as the law wants. Amounts of a few paise, so that every split on the
// paise grid is tried.
TEST(SetOff, NoSplitLeavesLessCash) {
  constexpr int kTop = 6;
  for (int t = 0; t < kTop * kTop * kTop; ++t) {
    for (int c = 0; c < kTop * kTop * kTop; ++c) {
      const int tax[3] = {t % kTop, t / kTop % kTop, t / kTop / kTop};
      const int credit[3] = {c % kTop, c / kTop % kTop, c / kTop / kTop};
      const TaxHeads tax_heads{tax[0] / 100.0, tax[1] / 100.0, tax[2] / 100.0, 0};
      const TaxHeads itc{credit[0] / 100.0, credit[1] / 100.0, credit[2] / 100.0, 0};
      const SetOff s = set_off(tax_heads, itc);
      const int left_after_igst = credit[0] - std::min(tax[0], credit[0]);
      int least = 1 << 30;
      for (int x = 0; x <= tax[1]; ++x) {
        for (int y = 0; y <= tax[2] && x + y <= left_after_igst; ++y) {
          least = std::min(least, cash_after_split(tax, credit, x, y));
        }
      }
      SCOPED_TRACE(testing::Message()
                   << "tax " << tax[0] << "/" << tax[1] << "/" << tax[2] << ", credit " << credit[0]
                   << "/" << credit[1] << "/" << credit[2] << " (paise)");
      EXPECT_EQ(paise(s.total_cash_payable), least);
      const int to_cgst = paise(s.cgst.paid_from_credit.igst);
      const int to_sgst = paise(s.sgst.paid_from_credit.igst);
      EXPECT_EQ(to_cgst + to_sgst, std::min(left_after_igst, tax[1] + tax[2]));
      EXPECT_EQ(cash_after_split(tax, credit, to_cgst, to_sgst), least);
      // Each head's tax is paid or left in cash; each head's credit is used or carried.
      for (const HeadSetOff* head : {&s.igst, &s.cgst, &s.sgst}) {
        const TaxHeads& p = head->paid_from_credit;
        EXPECT_EQ(paise(p.igst) + paise(p.cgst) + paise(p.sgst) + paise(p.cess) +
                      paise(head->cash_payable),
                  paise(head->output_tax));
        EXPECT_EQ(paise(head->credit_used) + paise(head->credit_carried_forward),
                  paise(head->credit_available));
      }
      EXPECT_EQ(s.cgst.paid_from_credit.sgst, 0);
      EXPECT_EQ(s.sgst.paid_from_credit.cgst, 0);
    }
  }
}

TEST(SetOffTotals, AddsTheFourHeadsAsTheyStand) {
  // IGST 1000 and CGST/SGST 90 each against credit of 1200, 10 and 0.004 (a fraction of a
  // paisa given) and cess 5 against none.
  const SetOff s = set_off({1000.0, 90.0, 90.0, 5.0}, {1200.0, 10.0, 0.004, 0.0});
  EXPECT_EQ(set_off_totals(s), (SetOffTotals{.output_tax = 1185.0,
                                             .credit_available = 1200.0 + 10.0 + 0.004,
                                             .credit_used = 1180.0,
                                             .cash_payable = 5.0,  // the cess
                                             .credit_carried_forward = 30.0}));
  // The figures are added in head order as doubles, not as paise: three credits of 0.004
  // add up to 0.012, which no sum of their paise gives.
  const SetOff fractions = set_off({}, {0.004, 0.004, 0.004, 0.0});
  EXPECT_EQ(set_off_totals(fractions).credit_available, 0.004 + 0.004 + 0.004);
  EXPECT_EQ(set_off_totals(SetOff{}), SetOffTotals{});
}

SalesLine sold(std::string_view customer, std::string_view place, SupplyKind kind, Money taxable,
               Money igst, Money cgst, Money sgst, Money cess = 0) {
  return SalesLine{.customer_gstin = std::string(customer),
                   .place_of_supply = std::string(place),
                   .invoice_number = "INV-1",
                   .invoice_date = "2026-10-05",
                   .taxable_value = taxable,
                   .igst = igst,
                   .cgst = cgst,
                   .sgst = sgst,
                   .cess = cess,
                   .supply_kind = kind};
}

TEST(OutwardSupplies, RowsOfTables31And32) {
  std::vector<SalesLine> lines = {
      sold("", "07", SupplyKind::Taxable, 1000, 0, 90, 90, 5),
      sold("", "29", SupplyKind::Taxable, 2000, 360, 0, 0),
      sold("", "27", SupplyKind::Taxable, 500, 90, 0, 0),
      sold("29AAGCB7383J1Z4", "29", SupplyKind::Taxable, 4000, 720, 0, 0),  // registered
      sold("", "29", SupplyKind::Taxable, 300, 54, 0, 0),
      sold("", "96", SupplyKind::ZeroRated, 10000, 1800, 0, 0),
      sold("", "07", SupplyKind::NilRated, 70, 0, 0, 0),
      sold("", "07", SupplyKind::Exempt, 30, 0, 0, 0),
      sold("", "07", SupplyKind::NonGst, 900, 0, 0, 0),
  };
  lines[4].document_type = DocumentType::CreditNote;
  lines.push_back(lines[0]);
  lines.back().document_type = DocumentType::DebitNote;
  const OutwardSupplies outward = outward_supplies(kSupplier, lines);
  const OutwardSupplies expected{
      .taxable_value = 8200,
      .tax = {1116, 180, 180, 10},
      .zero_rated_value = 10000,
      .zero_rated_tax = {1800, 0, 0, 0},
      .nil_rated_exempt_value = 100,
      .non_gst_value = 900,
      .inter_state_to_consumers = {{"27", 500, 90}, {"29", 1700, 306}},
  };
  EXPECT_EQ(outward, expected);
  EXPECT_EQ(output_tax(outward), (TaxHeads{2916, 180, 180, 10}));
  EXPECT_EQ(outward_supplies(kSupplier, {}), OutwardSupplies{});
}

TEST(ComputeGstr3bFromTheRegister, SetsTheCreditOffAgainstAllOutputTax) {
  const OutwardSupplies outward{.taxable_value = 1000,
                                .tax = {100, 50, 50, 4},
                                .zero_rated_value = 500,
                                .zero_rated_tax = {90, 0, 0, 0},
                                .nil_rated_exempt_value = 0,
                                .non_gst_value = 0,
                                .inter_state_to_consumers = {}};
  const TaxHeads itc{200, 10, 60, 0};
  const Gstr3bComputation computation = compute_gstr3b(kSupplier, "102026", outward, itc);
  EXPECT_EQ(computation.taxpayer_gstin, kSupplier);
  EXPECT_EQ(computation.return_period, "102026");
  EXPECT_EQ(computation.outward, outward);
  EXPECT_EQ(computation.eligible_itc, itc);
  EXPECT_EQ(computation.tax_payment, set_off(TaxHeads{190, 50, 50, 4}, itc));
  // IGST credit: 190 on IGST, the other 10 on CGST, whose own credit then covers all but 30.
  EXPECT_EQ(computation.tax_payment.cgst.paid_from_credit, (TaxHeads{10, 10, 0, 0}));
  EXPECT_EQ(computation.tax_payment.total_cash_payable, 34);
  EXPECT_EQ(carried_of(computation.tax_payment), (TaxHeads{0, 0, 10, 0}));
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
