// The supplier ITC risk audit: from a handful of compliance facts about one supplier, the
// risk that input tax credit (ITC) taken on its invoices has to be reversed under Rule 37A
// or comes from a cancelled registration.
//
// `audit_supplier_itc` reads only the profile the caller hands it (it consults no registry
// and no table; the GSTIN's text changes nothing) and returns a result that owns its
// strings. It accepts every profile, prints nothing and keeps no state.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_AUDIT_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_AUDIT_H_

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// What is known about the supplier. The defaults describe a supplier beyond reproach.
struct SupplierProfile {
  std::string supplier_gstin;  // only copied into the result
  // Regularity of return filing, 1.0 being perfect.
  double filing_consistency_score = 1.0;
  // Turnover-to-ITC ratio as a fraction: 0.98 is 98 per cent.
  double turnover_to_itc_ratio = 0.0;
  // Consecutive months for which no GSTR-3B was filed.
  std::uint32_t consecutive_months_not_filed = 0;
  bool gstin_active = true;      // the registration is in force
  bool gstin_suspended = false;  // the registration is suspended

  friend bool operator==(const SupplierProfile&, const SupplierProfile&) = default;
};

// In ascending order of risk. Formats (fmt "{}") as its name.
enum class RiskLevel {
  Safe,              // score below 15
  LowRisk,           // 15 or more, below 35
  SuspiciousMedium,  // 35 or more, below 60
  HighFraudRisk,     // 60 or more
};

std::string_view risk_level_name(RiskLevel level);

struct SupplierAuditResult {
  std::string supplier_gstin;          // the profile's, unchanged
  std::vector<std::string> anomalies;  // one text per rule that fired, in rule order
  double risk_score = 0.0;             // 0.0 to 100.0
  // True exactly when the score is 35 or more: the ITC from this supplier should be reversed.
  bool blocked_itc_recommendation = false;
  RiskLevel risk_level = RiskLevel::Safe;
};

// Four rules, tested in this order, each adding its points and its anomaly when it fires:
//   1. registration not active, or suspended                        60
//   2. GSTR-3B not filed for 2 or more consecutive months   25 per month, at most 3 counted
//   3. filing consistency strictly below 0.6                        15
//   4. turnover-to-ITC ratio strictly above 0.98                    20
// The sum (at most 170) is capped at 100.0; each level's threshold belongs to that level.
SupplierAuditResult audit_supplier_itc(const SupplierProfile& profile);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

template <>
struct fmt::formatter<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::RiskLevel>
    : fmt::formatter<std::string_view> {
  auto format(pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::RiskLevel level,
              fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(
        pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::risk_level_name(level), context);
  }
};

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_SUPPLIER_AUDIT_H_
