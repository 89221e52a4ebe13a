// Fuzz target of the supplier ITC risk audit (`audit_supplier_itc` through the engine
// context).
//
// For any profile: the score is finite, within [0, 100] and one of the sums the four rules
// can reach (capped at 100); the level and the block recommendation follow the thresholds
// 15, 35 and 60; the anomalies are exactly those of the rules that fire, in rule order and
// with their texts; the GSTIN is copied unchanged; and each call counts one audit.
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "lib/engine_context.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"

namespace {

namespace audit = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

bool reachable(double score) {
  for (const double registration : {0.0, 60.0}) {
    for (const double months : {0.0, 50.0, 75.0}) {
      for (const double filing : {0.0, 15.0}) {
        for (const double ratio : {0.0, 20.0}) {
          if (score == std::min(registration + months + filing + ratio, 100.0)) return true;
        }
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taxmirlon::fuzzing::FuzzInput input(data, size);
  audit::SupplierProfile profile;
  profile.supplier_gstin = input.key_text();
  profile.filing_consistency_score = input.amount();
  profile.turnover_to_itc_ratio = input.amount();
  profile.consecutive_months_not_filed =
      input.flag() ? input.byte() % 8 : input.u32();  // mostly near the thresholds
  profile.gstin_active = input.flag();
  profile.gstin_suspended = input.flag();

  taxmirlon::EngineContext context =
      taxmirlon::EngineContext::build(std::chrono::system_clock::from_time_t(0), {});
  const audit::SupplierAuditResult result = context.audit_supplier_itc(profile);
  KT_INVARIANT(context.status().itc_audits_executed == 1);

  const double score = result.risk_score;
  KT_INVARIANT(std::isfinite(score) && score >= 0.0 && score <= 100.0);
  KT_INVARIANT(reachable(score));
  const audit::RiskLevel level = score >= 60.0   ? audit::RiskLevel::HighFraudRisk
                                 : score >= 35.0 ? audit::RiskLevel::SuspiciousMedium
                                 : score >= 15.0 ? audit::RiskLevel::LowRisk
                                                 : audit::RiskLevel::Safe;
  KT_INVARIANT(result.risk_level == level);
  KT_INVARIANT(result.blocked_itc_recommendation == (score >= 35.0));
  KT_INVARIANT(result.supplier_gstin == profile.supplier_gstin);

  // The rules as written, in their order.
  std::vector<std::string> anomalies;
  double points = 0.0;
  if (!profile.gstin_active || profile.gstin_suspended) {
    anomalies.emplace_back("Supplier GSTIN is CANCELLED/SUSPENDED by GST authorities.");
    points += 60.0;
  }
  if (profile.consecutive_months_not_filed >= 2) {
    anomalies.push_back(fmt::format("Supplier has not filed GSTR-3B for {} consecutive months.",
                                    profile.consecutive_months_not_filed));
    points += 25.0 * std::min(profile.consecutive_months_not_filed, 3u);
  }
  if (profile.filing_consistency_score < 0.6) {
    anomalies.push_back(fmt::format("Erratic return filing history: consistency score {:.2f}/1.0.",
                                    profile.filing_consistency_score));
    points += 15.0;
  }
  if (profile.turnover_to_itc_ratio > 0.98) {
    anomalies.emplace_back(
        "Abnormal Turnover-to-ITC ratio (>98%) indicating circular trading shell company.");
    points += 20.0;
  }
  KT_INVARIANT(result.anomalies == anomalies);
  KT_INVARIANT(score == std::min(points, 100.0));
  return 0;
}
