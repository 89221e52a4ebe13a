// A client's workspace: what the commands remember of one taxpayer from run to run. It holds
// the taxpayer's GSTIN, every file imported (path, size, SHA-256, kind, period, time), the
// GSTR-2B documents by return period, the purchase register's entries, the results of the
// latest reconciliation, the decisions taken on them and the IMS actions written.
//
// `Store` is the one interface the commands see; `open_workspace` gives the embedded
// implementation, one SQLite database in the workspace folder, and a server database could
// take its place behind the same operations. Every statement is standard SQL with bound
// parameters: no text of any input ever becomes part of a statement.
//
// Every operation that changes the store is one transaction: a process killed at any point
// leaves the store as it was before the operation or as it is after it, never between. A store
// is used by one process at a time: `open_workspace` waits for another to finish and fails
// with "workspace DIR is in use" when it does not within the wait.
//
// Failures of the database itself (a full disk, a damaged file) come back as texts for the
// caller to print as "Error: TEXT"; a failed operation changes nothing.
#ifndef TAXMIRLON_WORKSPACE_STORE_H_
#define TAXMIRLON_WORKSPACE_STORE_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_facts.h"

namespace taxmirlon::workspace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// The version of the store's layout that this program writes (PRAGMA user_version).
inline constexpr int kSchemaVersion = 2;

// The kinds of file a workspace imports.
inline constexpr std::string_view kGstr2bKind = "gstr2b";
inline constexpr std::string_view kRegisterKind = "register";

// One file as imported.
struct FileRecord {
  std::string path;         // as the user gave it
  std::uint64_t size = 0;   // bytes
  std::string sha256;       // of the content, lower-case hex
  std::string kind;         // kGstr2bKind or kRegisterKind
  std::string period;       // the return period of a statement, MMYYYY; empty for a register
  std::string imported_at;  // UTC, "2026-12-18T03:50:32Z"
};

// A statement document held, with the return period of the statement that reported it.
struct HeldDocument {
  std::int64_t id = 0;
  std::string return_period;  // MMYYYY
  reconciler::Gstr2bEntry entry;
};

// A register entry held, with the period it was booked in (from its date; empty when the
// date is not one).
struct HeldEntry {
  std::int64_t id = 0;
  std::string booking_period;  // MMYYYY
  reconciler::PurchaseRegisterEntry entry;
};

// Every document held, as the reconciler takes them (`lines`, one array handed over as it is),
// with each one's id and return period at the same index.
struct HeldDocuments {
  std::vector<std::int64_t> ids;
  std::vector<std::string> return_periods;  // MMYYYY
  std::vector<reconciler::Gstr2bEntry> lines;
};

// Every register entry held, as the reconciler takes them, with each one's id and booking
// period at the same index.
struct HeldEntries {
  std::vector<std::int64_t> ids;
  std::vector<std::string> booking_periods;  // MMYYYY; empty when the date is not one
  std::vector<reconciler::PurchaseRegisterEntry> bookings;
};

// One result of a reconciliation as kept: which entry and document it pairs (0 for a side it
// lacks) and its verdict. Its periods are those of the entry and the document.
struct KeptResult {
  std::int64_t entry_id = 0;
  std::int64_t document_id = 0;
  reconciler::MatchStatus status;
};

// What an import did.
struct ImportOutcome {
  bool already_held = false;   // every file was imported before: nothing changed
  std::uint64_t replaced = 0;  // documents or entries the import took the place of
  std::uint64_t added = 0;     // documents or entries imported
  std::uint64_t orphaned = 0;  // decisions whose document or entry went
};

// A decision on a result, kept by the normalised key of what it decides (key_normalization.h)
// so that it outlives a statement or register imported again.
struct Decision {
  std::string supplier_key;
  std::string number_key;
  reconciler::DocumentType document_type = reconciler::DocumentType::Invoice;
  std::string action;         // accept, pending, reject, ignore or link
  std::string linked_number;  // for link: the GSTR-2B number, as written; empty otherwise
  std::string decided_by;     // "user"
  std::string decided_at;     // ISO date

  friend bool operator==(const Decision&, const Decision&) = default;
};

// One IMS action written to a file.
struct ImsActionWritten {
  std::string supplier_gstin;
  std::string invoice_number;
  std::string action;       // A, R or P
  std::string prev_status;  // the document's IMS status before
};

// An error of the store, to print as "Error: TEXT"; nothing when the operation succeeded.
using StoreError = std::optional<std::string>;

class Store {
 public:
  virtual ~Store() = default;

  // The taxpayer's GSTIN as first recorded; empty when none is yet.
  virtual StoreError taxpayer(std::string& gstin) = 0;
  // Records `gstin` as the taxpayer's. REQUIRES: none is recorded yet.
  virtual StoreError set_taxpayer(std::string_view gstin) = 0;

  // The file imported with `sha256`, if any.
  virtual StoreError file_with_digest(std::string_view sha256, std::optional<FileRecord>& file) = 0;

  // Imports the statement of `period` made of `files` (one return may come as several): its
  // documents replace those held for the period, in one transaction, with the taxpayer's
  // GSTIN recorded as `gstin` when none is. When every file is held already, changes nothing.
  virtual StoreError import_statement(std::string_view gstin, std::string_view period,
                                      std::span<const FileRecord> files,
                                      std::span<const reconciler::Gstr2bEntry> documents,
                                      ImportOutcome& outcome) = 0;
  // Imports a register: its entries replace the books held, in one transaction. When the file
  // is held already, changes nothing.
  virtual StoreError import_register(const FileRecord& file,
                                     std::span<const reconciler::PurchaseRegisterEntry> entries,
                                     ImportOutcome& outcome) = 0;

  // Every document held, by return period in time and then in the order of their files.
  virtual StoreError documents(std::vector<HeldDocument>& documents) = 0;
  virtual StoreError documents(HeldDocuments& documents) = 0;  // the same, side by side
  // Every entry held, in register order.
  virtual StoreError entries(std::vector<HeldEntry>& entries) = 0;
  virtual StoreError entries(HeldEntries& entries) = 0;  // the same, side by side
  // Both of the above at once (a store may read them side by side).
  virtual StoreError held(HeldDocuments& documents, HeldEntries& entries) = 0;
  // The return periods of the statements held, in time order.
  virtual StoreError periods(std::vector<std::string>& periods) = 0;
  // Every file imported, in the order imported.
  virtual StoreError files(std::vector<FileRecord>& files) = 0;
  // What the statements held say of their suppliers' filing: one record per supplier (as
  // written), statement period and filing date and period met among its documents, by period
  // in time; `seen_on` is the day the statement's file was imported.
  virtual StoreError supplier_filings(std::vector<reconciler::SupplierFiling>& filings) = 0;

  // Every decision held, in the order first taken.
  virtual StoreError decisions(std::vector<Decision>& decisions) = 0;
  // Records `decisions`, each in place of one held on the same key, all in one transaction.
  virtual StoreError record_decisions(std::span<const Decision> decisions) = 0;

  // Records the IMS actions of `period` written to `path` at `written_at`, in one transaction.
  virtual StoreError record_ims_actions(std::string_view period, std::string_view written_at,
                                        std::string_view path,
                                        std::span<const ImsActionWritten> actions) = 0;

  // Keeps `results` as the latest reconciliation, made at `reconciled_at`, in place of the one
  // kept before, in one transaction. `basis` names what the results were made from (the files
  // held, the decisions, the options: whatever decides them); when the results kept were made
  // from the same non-empty basis they are the same, and only their time is changed.
  virtual StoreError keep_results(std::string_view reconciled_at, std::string_view basis,
                                  std::span<const KeptResult> results) = 0;
};

// How long `open_workspace` waits for another process to finish with the workspace.
inline constexpr std::chrono::milliseconds kDefaultWait{5000};

// Opens the workspace in folder `dir` (made when missing, one level), creating its database on
// first use and bringing an older layout up to `kSchemaVersion` in one transaction. Fails on a
// workspace of a newer layout, and with "workspace DIR is in use" when another process holds
// it for longer than `wait`.
std::variant<std::unique_ptr<Store>, std::string> open_workspace(
    const std::string& dir, std::chrono::milliseconds wait = kDefaultWait);

// The database file of the workspace in `dir`.
std::string database_path(const std::string& dir);

}  // namespace taxmirlon::workspace

#endif  // TAXMIRLON_WORKSPACE_STORE_H_
