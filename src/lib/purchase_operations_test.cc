// The counted purchase operations: each call computes the engine's result and raises its
// own count by exactly one, whatever the input.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "lib/engine_context.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

EngineContext make_context() {
  return EngineContext::build(std::chrono::system_clock::from_time_t(1790000000), MasterKey{});
}

TEST(PurchaseOperations, ReconcileReturnsTheEngineResultAndCountsEachRun) {
  EngineContext context = make_context();
  const std::vector<reconciler::Gstr2bEntry> statement = {
      {"27BBBBB1111B1Z2", "INV-101", "2026-10-05", 200000.00, 36000.00, 0.0, 0.0, true}};
  const std::vector<reconciler::PurchaseRegisterEntry> books = {
      {"27BBBBB1111B1Z2", "INV-101", "2026-10-05", "V-PO-900", 200000.00, 36000.00, 0.0, 0.0}};

  EXPECT_EQ(context.reconcile_2b(statement, books), reconciler::reconcile_2b(statement, books));
  EXPECT_EQ(context.status().reconciliations_completed, 1u);
  context.reconcile_2b({}, {});
  EXPECT_EQ(context.status().reconciliations_completed, 2u);
  EXPECT_EQ(context.status().itc_audits_executed, 0u);
  EXPECT_EQ(context.status().brs_matches_run, 0u);
}

TEST(PurchaseOperations, ReconcileWithOptionsCountsEachRunToo) {
  EngineContext context = make_context();
  const std::vector<reconciler::Gstr2bEntry> statement = {
      {"27BBBBB1111B1Z2", "GT/CR/3337", "2026-10-05", 1000.00, 180.00, 0.0, 0.0, true}};
  const std::vector<reconciler::PurchaseRegisterEntry> books = {
      {"27BBBBB1111B1Z2", "3337", "2026-10-05", "V-PO-900", 1000.00, 180.40, 0.0, 0.0}};
  reconciler::ReconcileOptions options;
  options.tolerance = 1.0;
  options.numbers = reconciler::NumberMatching::Loose;

  const reconciler::ReconciliationSummary summary =
      context.reconcile_2b(reconciler::IndexedGstr2b(statement), books, options);
  EXPECT_EQ(summary,
            reconciler::reconcile_2b(reconciler::IndexedGstr2b(statement), books, options));
  EXPECT_EQ(summary.loose_match_count, 1u);
  EXPECT_EQ(summary.within_tolerance_count, 1u);
  EXPECT_EQ(context.status().reconciliations_completed, 1u);
  context.reconcile_2b(reconciler::IndexedGstr2b(std::span<const reconciler::Gstr2bEntry>()), {},
                       reconciler::ReconcileOptions{});
  EXPECT_EQ(context.status().reconciliations_completed, 2u);
}

TEST(PurchaseOperations, ReconcileInBatchesHandsOverTheResultsAndCountsEachRun) {
  EngineContext context = make_context();
  const std::vector<reconciler::Gstr2bEntry> statement = {
      {"27BBBBB1111B1Z2", "INV-101", "2026-10-05", 1000.00, 180.00, 0.0, 0.0, true},
      {"27BBBBB1111B1Z2", "INV-102", "2026-10-05", 1000.00, 180.00, 0.0, 0.0, true}};
  const std::vector<reconciler::PurchaseRegisterEntry> books = {
      {"27BBBBB1111B1Z2", "INV-101", "2026-10-05", "V-PO-900", 1000.00, 180.00, 0.0, 0.0}};
  const reconciler::ReconciliationSummary whole = reconciler::reconcile_2b(statement, books);

  std::vector<reconciler::ReconciliationResult> handed;
  reconciler::ReconcileOptions in_batches;
  in_batches.batch_size = 1;
  in_batches.result_sink = [&](reconciler::ResultBatch& batch) {
    handed.insert(handed.end(), batch.results.begin(), batch.results.end());
  };
  const reconciler::ReconciliationSummary summary =
      context.reconcile_2b(reconciler::IndexedGstr2b(statement), books, in_batches);
  EXPECT_EQ(handed, whole.results);
  EXPECT_EQ(summary.total_records, 2u);
  EXPECT_EQ(summary.claimable_itc, whole.claimable_itc);
  EXPECT_EQ(context.status().reconciliations_completed, 1u);
  in_batches.result_sink = [](reconciler::ResultBatch&) { FAIL() << "no results"; };
  context.reconcile_2b(reconciler::IndexedGstr2b(std::span<const reconciler::Gstr2bEntry>()), {},
                       in_batches);
  EXPECT_EQ(context.status().reconciliations_completed, 2u);
}

TEST(PurchaseOperations, AuditReturnsTheEngineResultAndCountsEachRun) {
  EngineContext context = make_context();
  const reconciler::SupplierProfile profile{"07FRAUD9999Z1Z0", 0.0, 0.0, 6, false, true};
  const reconciler::SupplierAuditResult result = context.audit_supplier_itc(profile);
  EXPECT_EQ(result.risk_level, reconciler::RiskLevel::HighFraudRisk);
  EXPECT_EQ(result.anomalies, reconciler::audit_supplier_itc(profile).anomalies);
  context.audit_supplier_itc(reconciler::SupplierProfile{});
  EXPECT_EQ(context.status().itc_audits_executed, 2u);
  EXPECT_EQ(context.status().reconciliations_completed, 0u);
}

}  // namespace
}  // namespace taxmirlon
