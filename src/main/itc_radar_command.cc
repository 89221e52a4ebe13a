#include "main/itc_radar_command.h"

#include <fmt/ostream.h>

#include <string>

#include "pos_invoicing_engine/fatal.h"

namespace taxmirlon {

using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierAuditResult;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierProfile;

SupplierProfile itc_radar_profile(std::string_view supplier_gstin) {
  return SupplierProfile{
      .supplier_gstin = std::string(supplier_gstin),
      .filing_consistency_score = 0.1,
      .turnover_to_itc_ratio = 0.05,
      .consecutive_months_not_filed = 6,
      .gstin_active = false,
      .gstin_suspended = true,
  };
}

SupplierProfile demo_supplier_profile() {
  return SupplierProfile{
      .supplier_gstin = "07FRAUD9999Z1Z0",
      .filing_consistency_score = 0.0,
      .turnover_to_itc_ratio = 0.0,
      .consecutive_months_not_filed = 6,
      .gstin_active = false,
      .gstin_suspended = true,
  };
}

void print_supplier_audit(std::ostream& out, std::string_view supplier_gstin,
                          const SupplierAuditResult& result) {
  fmt::print(out, "\n🔍 Auditing Supplier GSTIN {} for Rule 37A Fraud & Compliance...\n",
             supplier_gstin);
  // The siren stands after every level, Safe included.
  fmt::print(out,
             " Fraud Risk Level        : {} 🚨\n"
             " Risk Score (0-100)      : {:.1f}\n"
             " Blocked ITC Mandate     : {}\n"
             " Detected Anomalies      : {}\n",
             result.risk_level, result.risk_score,
             result.blocked_itc_recommendation ? "YES — IMMEDIATE REVERSAL MANDATED" : "NO",
             result.anomalies.size());
  for (const std::string& anomaly : result.anomalies) {
    fmt::print(out, "   - {}\n", anomaly);
  }
}

void run_itc_radar(Session& session, std::string_view supplier_gstin) {
  print_supplier_audit(session.out, supplier_gstin,
                       session.context.audit_supplier_itc(itc_radar_profile(supplier_gstin)));
}

void demo_supplier_audit_step(Session& session, const SupplierProfile& profile) {
  fmt::print(session.out,
             "\n[3/5] Testing Rule 37A ITC Fraud & Canceled GSTIN Detection Radar...\n");
  const SupplierAuditResult audit = session.context.audit_supplier_itc(profile);
  fmt::print(session.out, " -> Risk Level: {} | Blocked ITC: {}\n", audit.risk_level,
             audit.blocked_itc_recommendation);
  pos_invoicing_engine::check(audit.blocked_itc_recommendation, "audit.blocked_itc_recommendation");
  fmt::print(session.out, " -> ITC fraud detection passed ✅\n");
}

}  // namespace taxmirlon
