// EngineContext: the state of one process that the engines share. Who the taxpayer is, the
// audit session of this run, the HSN master table, the installation's master key, and how
// many times each counted engine has run.
//
// The main routine builds one context before it reads the command line and owns it until
// the process ends. The counted engine operations are operations of the context: they
// compute their result with the engine and then add one to their run count (both bank
// reconciliations share one). A count that would pass the largest 64-bit value is a fault
// (it never wraps). `status` takes a snapshot that owns copies of the texts, so later
// changes of the context do not reach it.
//
// The context is used by one thread; nothing in it is atomic or locked.
#ifndef TAXMIRLON_LIB_ENGINE_CONTEXT_H_
#define TAXMIRLON_LIB_ENGINE_CONTEXT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/master_key.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
class IndexedGstr2b;
struct Gstr2bEntry;
struct PurchaseRegisterEntry;
struct ReconcileOptions;
struct ReconciliationSummary;
struct SupplierProfile;
struct SupplierAuditResult;
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

namespace pos_invoicing_engine::books {
struct BankStatementLine;
struct CashBookEntry;
struct BrsResult;
struct BrsStatement;
}  // namespace pos_invoicing_engine::books

namespace taxmirlon {

// One row of the HSN (goods) / SAC (services) master table.
struct HsnEntry {
  std::string code;         // four-digit code, as text
  std::string description;  // what the code covers
  double gst_rate = 0.0;    // per cent
  double cess_rate = 0.0;   // compensation cess, per cent
  bool is_service = false;  // true for a SAC code
};

// What `EngineContext::status` returns.
struct StatusSnapshot {
  std::string audit_session_id;
  std::string taxpayer_gstin;
  std::string organization_name;
  std::uint64_t reconciliations_completed = 0;
  std::uint64_t itc_audits_executed = 0;
  std::uint64_t brs_matches_run = 0;
  bool air_gap_enforced = true;  // always true: no data leaves the process

  friend bool operator==(const StatusSnapshot&, const StatusSnapshot&) = default;
};

class EngineContext {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  // Builds the context for a process started at `now` (read from the system clock by the
  // caller). A time before 1970-01-01T00:00:00 UTC is a fault: the process aborts with
  // "system time before Unix epoch".
  static EngineContext build(TimePoint now, MasterKey master_key);

  // Reads the system clock and the master-key setting from the environment.
  static EngineContext build_from_environment();

  StatusSnapshot status() const;

  const std::string& audit_session_id() const { return audit_session_id_; }
  const std::string& taxpayer_gstin() const { return taxpayer_gstin_; }
  const std::string& organization_name() const { return organization_name_; }
  const std::string& terminal_id() const { return terminal_id_; }
  const std::vector<HsnEntry>& hsn_master() const { return *hsn_master_; }
  bool has_master_key() const { return master_key_.has_value(); }

  // Counted engine operations. Each computes its result with the engine, then adds one to
  // its own count. The reconciliation comes in the engine's two forms: of the two lists with
  // the default options, and with options over a statement indexed beforehand (results
  // handed to a sink in batches included: the run counts once the last batch is handed over).
  pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary reconcile_2b(
      std::span<const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry>
          gstr2b,
      std::span<
          const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
          purchase_register);
  pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary reconcile_2b(
      const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::IndexedGstr2b& gstr2b,
      std::span<
          const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
          purchase_register,
      const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconcileOptions& options);
  pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierAuditResult audit_supplier_itc(
      const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierProfile& profile);
  pos_invoicing_engine::books::BrsResult reconcile_brs(
      pos_invoicing_engine::Money cashbook_balance,
      std::span<const pos_invoicing_engine::books::BankStatementLine> bank_statement,
      std::span<const pos_invoicing_engine::books::CashBookEntry> cash_book);
  // The itemised statement (pos_invoicing_engine/books/itemised_reconciliation.h); a BRS
  // run like `reconcile_brs`, counted in the same count.
  pos_invoicing_engine::books::BrsStatement reconcile_brs_itemised(
      pos_invoicing_engine::Money cashbook_balance,
      std::span<const pos_invoicing_engine::books::BankStatementLine> bank_statement,
      std::span<const pos_invoicing_engine::books::CashBookEntry> cash_book);

 private:
  EngineContext() = default;

  std::string audit_session_id_;
  std::string taxpayer_gstin_;
  std::string organization_name_;
  MasterKey master_key_;
  std::string terminal_id_;
  std::shared_ptr<const std::vector<HsnEntry>> hsn_master_;
  std::uint64_t reconciliations_completed_ = 0;
  std::uint64_t itc_audits_executed_ = 0;
  std::uint64_t brs_matches_run_ = 0;
};

// Adds one to a run count; at the largest 64-bit value it is a fault instead.
void count_run(std::uint64_t& count);

}  // namespace taxmirlon

#endif  // TAXMIRLON_LIB_ENGINE_CONTEXT_H_
