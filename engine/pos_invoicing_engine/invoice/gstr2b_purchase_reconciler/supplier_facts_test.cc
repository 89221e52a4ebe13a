#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_facts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

const std::vector<std::string> kQuarter = {"102026", "112026", "122026"};

SupplierFiling gstr2b(std::string gstin, std::string period, std::string gstr1_period,
                      std::string filed_on) {
  return {.supplier_gstin = std::move(gstin),
          .return_period = std::move(period),
          .gstr1_period = std::move(gstr1_period),
          .gstr1_filed_on = std::move(filed_on)};
}

SupplierFiling gstr2a(std::string gstin, std::string period, std::optional<bool> gstr3b_filed,
                      std::string cancelled_on = {}) {
  return {.supplier_gstin = std::move(gstin),
          .return_period = std::move(period),
          .from_gstr2a = true,
          .gstr3b_filed = gstr3b_filed,
          .cancelled_on = std::move(cancelled_on)};
}

SupplierBooking booking(std::string gstin, std::string period, Money itc, bool in_a_statement) {
  return {std::move(gstin), std::move(period), itc, in_a_statement};
}

TEST(SupplierFacts, MonthsNotFiledFromTheBooks) {
  // Booked each month; October's documents reported on time, November's and December's in no
  // statement.
  const std::vector<SupplierBooking> bookings = {
      booking("27AAAAA0000A1Z5", "102026", 180.0, true),
      booking("27AAAAA0000A1Z5", "112026", 90.0, false),
      booking("27AAAAA0000A1Z5", "122026", 45.0, false),
      booking("27AAAAA0000A1Z5", "122026", -5.0, false),
  };
  const std::vector<SupplierFiling> filings = {
      gstr2b("27AAAAA0000A1Z5", "102026", "102026", "2026-11-10")};
  const auto all = supplier_facts(kQuarter, filings, bookings, "2026-12-31");
  ASSERT_EQ(all.size(), 1U);
  const SupplierFacts& facts = all[0];
  EXPECT_EQ(facts.profile.supplier_gstin, "27AAAAA0000A1Z5");
  EXPECT_EQ(facts.profile.consecutive_months_not_filed, 2U);
  EXPECT_EQ(facts.months_not_filed, (std::vector<std::string>{"112026", "122026"}));
  EXPECT_FALSE(facts.months_from_gstr2a);
  EXPECT_TRUE(facts.consistency_known);
  EXPECT_EQ(facts.periods_counted,
            (std::vector<PeriodFiling>{
                {"102026", "2026-11-10", true}, {"112026", "", false}, {"122026", "", false}}));
  EXPECT_DOUBLE_EQ(facts.profile.filing_consistency_score, 1.0 / 3.0);
  EXPECT_FALSE(facts.registration_known);
  EXPECT_TRUE(facts.profile.gstin_active);
  EXPECT_FALSE(facts.profile.gstin_suspended);
  EXPECT_EQ(facts.profile.turnover_to_itc_ratio, 0.0);
  EXPECT_DOUBLE_EQ(facts.itc, 310.0);
}

TEST(SupplierFacts, AMonthWithoutBookingsEndsTheRun) {
  // Nothing booked in November: October's silence does not join December's.
  const std::vector<SupplierBooking> bookings = {
      booking("27AAAAA0000A1Z5", "102026", 1.0, false),
      booking("27AAAAA0000A1Z5", "122026", 1.0, false),
      booking("27AAAAA0000A1Z5", "012027", 1.0, false),  // after the latest period held
  };
  const auto all = supplier_facts(kQuarter, {}, bookings, "2026-12-31");
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].months_not_filed, (std::vector<std::string>{"122026"}));
}

TEST(SupplierFacts, TheEleventhOfTheNextMonthIsInTime) {
  const std::vector<SupplierFiling> filings = {
      gstr2b("29BBBBB1111B1Z6", "102026", "102026", "2026-11-11"),
      // Reported in December for November, filed late; December's a day late.
      gstr2b("29BBBBB1111B1Z6", "122026", "112026", "2026-12-20"),
      gstr2b("29BBBBB1111B1Z6", "122026", "122026", "2027-01-12"),
      // A later filing for a period already filed (an amendment) does not make it late.
      gstr2b("29BBBBB1111B1Z6", "122026", "102026", "2027-01-05"),
  };
  const auto all = supplier_facts(kQuarter, filings, {}, "2027-01-31");
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].periods_counted, (std::vector<PeriodFiling>{{"102026", "2026-11-11", true},
                                                               {"112026", "2026-12-20", false},
                                                               {"122026", "2027-01-12", false}}));
  EXPECT_DOUBLE_EQ(all[0].profile.filing_consistency_score, 1.0 / 3.0);
  EXPECT_EQ(all[0].profile.consecutive_months_not_filed, 0U);
}

TEST(SupplierFacts, OnlyTheLastTwelvePeriodsHeldCount) {
  std::vector<std::string> periods;
  std::vector<SupplierFiling> filings;
  for (int month = 1; month <= 14; ++month) {
    const int year = month > 12 ? 2027 : 2026;
    const int m = (month - 1) % 12 + 1;
    periods.push_back(fmt::format("{:02}{}", m, year));
    // Late in the first two months only.
    const std::string filed =
        month <= 2 ? fmt::format("{}-{:02}-20", year, m + 1)
                   : fmt::format("{}-{:02}-05", m == 12 ? year + 1 : year, m == 12 ? 1 : m + 1);
    filings.push_back(gstr2b("07CCCCC2222C1Z4", periods.back(), "", filed));
  }
  const auto all = supplier_facts(periods, filings, {}, "2027-03-01");
  ASSERT_EQ(all.size(), 1U);
  EXPECT_EQ(all[0].periods_counted.size(), 12U);
  EXPECT_EQ(all[0].periods_counted.front().period, "032026");
  EXPECT_DOUBLE_EQ(all[0].profile.filing_consistency_score, 1.0);
}

TEST(SupplierFacts, FromTheGstr2a) {
  const std::vector<SupplierFiling> filings = {
      gstr2a("33DDDDD3333D1Z7", "102026", true),
      gstr2a("33DDDDD3333D1Z7", "112026", false),
      gstr2a("33DDDDD3333D1Z7", "122026", false, "2026-12-15"),
  };
  // The books' silence gives way to the GSTR-2A's flags.
  const std::vector<SupplierBooking> bookings = {booking("33DDDDD3333D1Z7", "102026", 9.0, false)};
  struct Case {
    const char* as_of;
    bool active;
  };
  for (const Case c : {Case{"2026-12-14", true}, Case{"2026-12-15", false}}) {
    const auto all = supplier_facts(kQuarter, filings, bookings, c.as_of);
    ASSERT_EQ(all.size(), 1U);
    const SupplierFacts& facts = all[0];
    EXPECT_TRUE(facts.months_from_gstr2a);
    EXPECT_EQ(facts.months_not_filed, (std::vector<std::string>{"112026", "122026"}));
    EXPECT_TRUE(facts.registration_known);
    EXPECT_EQ(facts.registration_period, "122026");
    EXPECT_EQ(facts.cancelled_on, "2026-12-15");
    EXPECT_EQ(facts.profile.gstin_active, c.active) << c.as_of;
  }
  // A period whose GSTR-2A does not say ends the run.
  const std::vector<SupplierFiling> gap = {gstr2a("33DDDDD3333D1Z7", "102026", false),
                                           gstr2a("33DDDDD3333D1Z7", "122026", false)};
  EXPECT_EQ(supplier_facts(kQuarter, gap, {}, "2026-12-31")[0].months_not_filed,
            (std::vector<std::string>{"122026"}));
}

TEST(SupplierFacts, NothingKnownLeavesTheProfileBeyondReproach) {
  const std::vector<SupplierFiling> filings = {gstr2b("27eeeee4444e1z8 ", "102026", "", "")};
  const std::vector<SupplierBooking> bookings = {booking("27EEEEE4444E1Z8", "102026", 18.0, true)};
  const auto all = supplier_facts(kQuarter, filings, bookings, "2026-12-31");
  ASSERT_EQ(all.size(), 1U);  // one supplier, however its GSTIN is written
  const SupplierFacts& facts = all[0];
  EXPECT_EQ(facts.profile.supplier_gstin, "27EEEEE4444E1Z8");
  EXPECT_FALSE(facts.consistency_known);
  EXPECT_FALSE(facts.registration_known);
  EXPECT_EQ(facts.profile.filing_consistency_score, 1.0);
  EXPECT_EQ(facts.profile.consecutive_months_not_filed, 0U);
  EXPECT_EQ(audit_supplier_itc(facts.profile).risk_level, RiskLevel::Safe);
}

TEST(SupplierFacts, Gstr1DueDate) {
  EXPECT_EQ(gstr1_due_date("102026"), "2026-11-11");
  EXPECT_EQ(gstr1_due_date("122026"), "2027-01-11");
  EXPECT_EQ(gstr1_due_date("132026"), std::nullopt);
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
