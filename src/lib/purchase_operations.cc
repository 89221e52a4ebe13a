// Counted operations of the purchase reconciliation engines: compute with the engine, then
// count the run, so that a run is counted only once its result is complete.
#include "lib/engine_context.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"

namespace taxmirlon {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

reconciler::ReconciliationSummary EngineContext::reconcile_2b(
    std::span<const reconciler::Gstr2bEntry> gstr2b,
    std::span<const reconciler::PurchaseRegisterEntry> purchase_register) {
  reconciler::ReconciliationSummary summary = reconciler::reconcile_2b(gstr2b, purchase_register);
  count_run(reconciliations_completed_);
  return summary;
}

reconciler::ReconciliationSummary EngineContext::reconcile_2b(
    const reconciler::IndexedGstr2b& gstr2b,
    std::span<const reconciler::PurchaseRegisterEntry> purchase_register,
    const reconciler::ReconcileOptions& options) {
  reconciler::ReconciliationSummary summary =
      reconciler::reconcile_2b(gstr2b, purchase_register, options);
  count_run(reconciliations_completed_);
  return summary;
}

reconciler::SupplierAuditResult EngineContext::audit_supplier_itc(
    const reconciler::SupplierProfile& profile) {
  reconciler::SupplierAuditResult result = reconciler::audit_supplier_itc(profile);
  count_run(itc_audits_executed_);
  return result;
}

}  // namespace taxmirlon
