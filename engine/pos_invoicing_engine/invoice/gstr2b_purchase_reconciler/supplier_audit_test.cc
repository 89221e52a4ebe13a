#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

const std::string kCancelled = "Supplier GSTIN is CANCELLED/SUSPENDED by GST authorities.";
const std::string kCircular =
    "Abnormal Turnover-to-ITC ratio (>98%) indicating circular trading shell company.";
std::string not_filed(const char* months) {
  return std::string("Supplier has not filed GSTR-3B for ") + months + " consecutive months.";
}
std::string erratic(const char* score) {
  return std::string("Erratic return filing history: consistency score ") + score + "/1.0.";
}

// A supplier against whom no rule fires, for the cases to change one field at a time.
SupplierProfile clean() { return SupplierProfile{"27BBBBB1111B1Z2", 0.6, 0.98, 0, true, false}; }

TEST(SupplierAudit, RulesThresholdsAndLevels) {
  struct Case {
    const char* name;
    SupplierProfile profile;
    double score;
    RiskLevel level;
    bool blocked;
    std::vector<std::string> anomalies;
  };
  const auto with = [](auto change) {
    SupplierProfile p = clean();
    change(p);
    return p;
  };
  const Case cases[] = {
      {"all at their bounds", clean(), 0.0, RiskLevel::Safe, false, {}},
      {"consistency 0.59",
       with([](auto& p) { p.filing_consistency_score = 0.59; }),
       15.0,
       RiskLevel::LowRisk,
       false,
       {erratic("0.59")}},
      {"consistency 0.0",
       with([](auto& p) { p.filing_consistency_score = 0.0; }),
       15.0,
       RiskLevel::LowRisk,
       false,
       {erratic("0.00")}},
      {"ratio 0.99",
       with([](auto& p) { p.turnover_to_itc_ratio = 0.99; }),
       20.0,
       RiskLevel::LowRisk,
       false,
       {kCircular}},
      {"rules 3 and 4",
       with([](auto& p) {
         p.filing_consistency_score = 0.5;
         p.turnover_to_itc_ratio = 0.99;
       }),
       35.0,
       RiskLevel::SuspiciousMedium,
       true,
       {erratic("0.50"), kCircular}},
      {"one month",
       with([](auto& p) { p.consecutive_months_not_filed = 1; }),
       0.0,
       RiskLevel::Safe,
       false,
       {}},
      {"two months",
       with([](auto& p) { p.consecutive_months_not_filed = 2; }),
       50.0,
       RiskLevel::SuspiciousMedium,
       true,
       {not_filed("2")}},
      {"three months",
       with([](auto& p) { p.consecutive_months_not_filed = 3; }),
       75.0,
       RiskLevel::HighFraudRisk,
       true,
       {not_filed("3")}},
      {"twelve months",
       with([](auto& p) { p.consecutive_months_not_filed = 12; }),
       75.0,
       RiskLevel::HighFraudRisk,
       true,
       {not_filed("12")}},
      {"largest month count",
       with([](auto& p) {
         p.consecutive_months_not_filed = std::numeric_limits<std::uint32_t>::max();
       }),
       75.0,
       RiskLevel::HighFraudRisk,
       true,
       {not_filed("4294967295")}},
      {"inactive",
       with([](auto& p) { p.gstin_active = false; }),
       60.0,
       RiskLevel::HighFraudRisk,
       true,
       {kCancelled}},
      {"active but suspended",
       with([](auto& p) { p.gstin_suspended = true; }),
       60.0,
       RiskLevel::HighFraudRisk,
       true,
       {kCancelled}},
      {"inactive and suspended",
       with([](auto& p) {
         p.gstin_active = false;
         p.gstin_suspended = true;
       }),
       60.0,
       RiskLevel::HighFraudRisk,
       true,
       {kCancelled}},
      {"every rule, capped",
       with([](auto& p) {
         p.gstin_active = false;
         p.consecutive_months_not_filed = 4;
         p.filing_consistency_score = 0.1;
         p.turnover_to_itc_ratio = 1.5;
       }),
       100.0,
       RiskLevel::HighFraudRisk,
       true,
       {kCancelled, not_filed("4"), erratic("0.10"), kCircular}},
      {"itc-radar profile",
       SupplierProfile{"07ROGUE9999Z1Z0", 0.1, 0.05, 6, false, true},
       100.0,
       RiskLevel::HighFraudRisk,
       true,
       {kCancelled, not_filed("6"), erratic("0.10")}},
      {"NaN figures fire nothing",
       with([](auto& p) {
         p.filing_consistency_score = std::numeric_limits<double>::quiet_NaN();
         p.turnover_to_itc_ratio = std::numeric_limits<double>::quiet_NaN();
       }),
       0.0,
       RiskLevel::Safe,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SupplierAuditResult result = audit_supplier_itc(c.profile);
    EXPECT_EQ(result.risk_score, c.score);
    EXPECT_EQ(result.risk_level, c.level);
    EXPECT_EQ(result.blocked_itc_recommendation, c.blocked);
    EXPECT_EQ(result.anomalies, c.anomalies);
    EXPECT_EQ(result.supplier_gstin, c.profile.supplier_gstin);
  }
}

// A score is shown with two decimals; one far outside what a score can be (a broken file),
// whose two decimals would be hundreds of digits, in three significant digits.
TEST(SupplierAudit, TheConsistencyScoreIsShownInABoundedForm) {
  const struct {
    double score;
    const char* shown;
  } cases[] = {
      {0.599, "0.60"},
      {0.005, "0.01"},
      {1e-300, "0.00"},
      {-0.004, "-0.00"},
      {-12.5, "-12.50"},
      {-999999999.994, "-999999999.99"},
      {-1e9, "-1e+09"},
      {-1.23456e15, "-1.23e+15"},
      {-1e300, "-1e+300"},
      {-std::numeric_limits<double>::max(), "-1.8e+308"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) {
    SupplierProfile profile = clean();
    profile.filing_consistency_score = c.score;
    const SupplierAuditResult result = audit_supplier_itc(profile);
    EXPECT_EQ(result.risk_score, 15.0) << c.shown;
    EXPECT_EQ(result.anomalies, std::vector<std::string>{erratic(c.shown)});
  }
}

TEST(SupplierAudit, TheGstinIsOnlyCopied) {
  for (const std::string gstin : {"", "07rogue9999z1z0", " x ", "ગુજરાત", "\xff\xfe"}) {
    SupplierProfile profile = clean();
    profile.supplier_gstin = gstin;
    const SupplierAuditResult result = audit_supplier_itc(profile);
    EXPECT_EQ(result.supplier_gstin, gstin);
    EXPECT_EQ(result.risk_level, RiskLevel::Safe);
  }
}

TEST(SupplierAudit, DefaultProfileIsSafe) {
  const SupplierAuditResult result = audit_supplier_itc(SupplierProfile{});
  EXPECT_EQ(result.risk_level, RiskLevel::Safe);
  EXPECT_TRUE(result.anomalies.empty());
}

TEST(RiskLevel, NamesInAscendingOrder) {
  EXPECT_EQ(fmt::format("{} {} {} {}", RiskLevel::Safe, RiskLevel::LowRisk,
                        RiskLevel::SuspiciousMedium, RiskLevel::HighFraudRisk),
            "Safe LowRisk SuspiciousMedium HighFraudRisk");
  EXPECT_EQ(risk_level_name(RiskLevel::HighFraudRisk), "HighFraudRisk");
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
