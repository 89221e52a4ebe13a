#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

std::string_view risk_level_name(RiskLevel level) {
  switch (level) {
    case RiskLevel::Safe:
      return "Safe";
    case RiskLevel::LowRisk:
      return "LowRisk";
    case RiskLevel::SuspiciousMedium:
      return "SuspiciousMedium";
    case RiskLevel::HighFraudRisk:
      return "HighFraudRisk";
  }
  return "";  // not reached: the switch names every level
}

namespace {

// A consistency score as its anomaly shows it: with two decimals, as a score between 0 and 1
// is read, and in three significant digits when it lies far outside (a broken profile), since
// two decimals of -1e300 are some 300 digits, each computed exactly, for a text no one reads
// (a thousand times the cost of the whole audit). Only the text is bounded: the rule compares
// the score itself.
std::string score_text(double score) {
  constexpr double kTwoDecimalsBelow = 1e9;
  if (std::abs(score) < kTwoDecimalsBelow) return fmt::format("{:.2f}", score);
  return fmt::format("{:.3g}", score);
}

}  // namespace

SupplierAuditResult audit_supplier_itc(const SupplierProfile& profile) {
  SupplierAuditResult result;
  double score = 0.0;
  if (!profile.gstin_active || profile.gstin_suspended) {
    score += 60.0;
    result.anomalies.emplace_back("Supplier GSTIN is CANCELLED/SUSPENDED by GST authorities.");
  }
  if (profile.consecutive_months_not_filed >= 2) {
    // Three months already show a pattern; more add no points, but the text names them all.
    const std::uint32_t counted = std::min<std::uint32_t>(profile.consecutive_months_not_filed, 3);
    score += 25.0 * counted;
    result.anomalies.push_back(
        fmt::format("Supplier has not filed GSTR-3B for {} consecutive months.",
                    profile.consecutive_months_not_filed));
  }
  if (profile.filing_consistency_score < 0.6) {
    score += 15.0;
    result.anomalies.push_back(
        fmt::format("Erratic return filing history: consistency score {}/1.0.",
                    score_text(profile.filing_consistency_score)));
  }
  if (profile.turnover_to_itc_ratio > 0.98) {
    score += 20.0;
    result.anomalies.emplace_back(
        "Abnormal Turnover-to-ITC ratio (>98%) indicating circular trading shell company.");
  }

  result.risk_score = std::min(score, 100.0);
  if (result.risk_score >= 60.0) {
    result.risk_level = RiskLevel::HighFraudRisk;
  } else if (result.risk_score >= 35.0) {
    result.risk_level = RiskLevel::SuspiciousMedium;
  } else if (result.risk_score >= 15.0) {
    result.risk_level = RiskLevel::LowRisk;
  } else {
    result.risk_level = RiskLevel::Safe;
  }
  result.blocked_itc_recommendation = result.risk_score >= 35.0;
  result.supplier_gstin = profile.supplier_gstin;
  return result;
}

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
