// The workspace in SQLite: one database file, `workspace.sqlite`, beside a lock file, `lock`,
// in the workspace folder.
//
// Why a lock file besides SQLite's own locks: a command reads the store, reconciles and writes
// back, and another process must not import between the read and the write. So the whole run
// holds an exclusive flock(2) on the lock file, taken before the database is opened and let go
// when the process ends, however it ends. SQLite's busy timeout stays as a second guard.
//
// Layout changes are steps in `kSteps`: step i brings layout i to layout i + 1, and an older
// database takes every step it lacks in one transaction, PRAGMA user_version last.
#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "pos_invoicing_engine/returns/itc_time_limit.h"
#include "workspace/store.h"

namespace taxmirlon::workspace {
namespace {

// Layout 1. Amounts are REAL: the 64-bit rupees of the entries, kept exactly. The IMS and
// filing columns of a document stay NULL until a statement carries them.
constexpr std::string_view kLayout1[] = {
    "CREATE TABLE taxpayer ("
    " id INTEGER PRIMARY KEY CHECK (id = 1),"
    " gstin TEXT NOT NULL)",
    "CREATE TABLE files ("
    " id INTEGER PRIMARY KEY,"
    " path TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL UNIQUE,"
    " kind TEXT NOT NULL,"
    " period TEXT,"
    " imported_at TEXT NOT NULL)",
    "CREATE TABLE documents ("
    " id INTEGER PRIMARY KEY,"
    " file_id INTEGER NOT NULL REFERENCES files (id),"
    " return_period TEXT NOT NULL,"
    " period_order INTEGER NOT NULL,"
    " position INTEGER NOT NULL,"
    " section INTEGER NOT NULL,"
    " document_type INTEGER NOT NULL,"
    " supplier_gstin TEXT NOT NULL,"
    " supplier_name TEXT NOT NULL,"
    " invoice_number TEXT NOT NULL,"
    " original_number TEXT NOT NULL,"
    " invoice_date TEXT NOT NULL,"
    " taxable_value REAL NOT NULL,"
    " igst REAL NOT NULL,"
    " cgst REAL NOT NULL,"
    " sgst REAL NOT NULL,"
    " cess REAL NOT NULL,"
    " itc_available INTEGER NOT NULL,"
    " ims_status TEXT,"
    " itcavl TEXT,"
    " rsn TEXT,"
    " supplier_filing_date TEXT,"
    " supplier_filing_period TEXT,"
    " supplier_status TEXT)",
    "CREATE INDEX documents_by_period ON documents (period_order, position)",
    "CREATE TABLE entries ("
    " id INTEGER PRIMARY KEY,"
    " file_id INTEGER NOT NULL REFERENCES files (id),"
    " position INTEGER NOT NULL,"
    " booking_period TEXT NOT NULL,"
    " document_type INTEGER NOT NULL,"
    " supplier_gstin TEXT NOT NULL,"
    " invoice_number TEXT NOT NULL,"
    " invoice_date TEXT NOT NULL,"
    " voucher_number TEXT NOT NULL,"
    " taxable_value REAL NOT NULL,"
    " igst REAL NOT NULL,"
    " cgst REAL NOT NULL,"
    " sgst REAL NOT NULL,"
    " cess REAL NOT NULL)",
    "CREATE TABLE reconciliations ("
    " id INTEGER PRIMARY KEY,"
    " reconciled_at TEXT NOT NULL)",
    "CREATE TABLE results ("
    " id INTEGER PRIMARY KEY,"
    " reconciliation_id INTEGER NOT NULL REFERENCES reconciliations (id),"
    " entry_id INTEGER,"
    " document_id INTEGER,"
    " status TEXT NOT NULL,"
    " booking_period TEXT,"
    " return_period TEXT)",
    // Decisions are kept by the normalised key of what they decide, so that they outlive a
    // register or statement imported again.
    "CREATE TABLE decisions ("
    " id INTEGER PRIMARY KEY,"
    " supplier_key TEXT NOT NULL,"
    " number_key TEXT NOT NULL,"
    " document_type INTEGER NOT NULL,"
    " action TEXT NOT NULL,"
    " linked_number TEXT,"
    " decided_by TEXT NOT NULL,"
    " decided_at TEXT NOT NULL,"
    " UNIQUE (supplier_key, number_key, document_type))",
    "CREATE TABLE ims_actions ("
    " id INTEGER PRIMARY KEY,"
    " return_period TEXT NOT NULL,"
    " written_at TEXT NOT NULL,"
    " path TEXT NOT NULL,"
    " supplier_gstin TEXT NOT NULL,"
    " invoice_number TEXT NOT NULL,"
    " action TEXT NOT NULL,"
    " prev_status TEXT)",
};

struct Step {
  std::span<const std::string_view> statements;
};
constexpr Step kSteps[] = {{kLayout1}};
static_assert(std::size(kSteps) == kSchemaVersion);

// One prepared statement, finalised when it goes.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
      stmt_ = nullptr;
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  bool ok() const { return stmt_ != nullptr; }
  Statement& bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Binds `text` without copying it: it must outlive the statement's next step.
  Statement& bind_static(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& bind_int(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& bind_real(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
  }
  Statement& bind_null(int index) {
    sqlite3_bind_null(stmt_, index);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step() { return stmt_ == nullptr ? SQLITE_ERROR : sqlite3_step(stmt_); }
  void reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // For a statement whose every parameter is bound again before its next step.
  void rewind() { sqlite3_reset(stmt_); }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_text(stmt_, column);
    return bytes == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A supplier's filing day and period as the layout keeps them (ISO, MMYYYY), made once for a
// run of documents of one supplier; each text stays put until the next of its kind differs,
// so that it can be bound without a copy.
class FilingTexts {
 public:
  const std::string& day(std::int32_t day) {
    if (day != day_) {
      day_ = day;
      day_text_ = pos_invoicing_engine::returns::iso_date_of_day(day);
    }
    return day_text_;
  }
  const std::string& period(std::int32_t ordinal) {
    if (ordinal != period_) {
      period_ = ordinal;
      period_text_ = pos_invoicing_engine::returns::period_of_ordinal(ordinal).value_or("");
    }
    return period_text_;
  }

 private:
  std::int32_t day_ = 0;
  std::int32_t period_ = 0;
  std::string day_text_;
  std::string period_text_;
};

class SqliteStore final : public Store {
 public:
  SqliteStore(std::string dir, int lock_fd, sqlite3* db)
      : dir_(std::move(dir)), lock_fd_(lock_fd), db_(db) {}
  ~SqliteStore() override {
    sqlite3_close_v2(db_);
    if (lock_fd_ >= 0) close(lock_fd_);
  }

  // Runs `statements` (no parameters) in one transaction when `transaction`.
  StoreError execute(std::string_view sql) {
    char* message = nullptr;
    const std::string text(sql);
    if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string error = failure(message != nullptr ? message : sqlite3_errmsg(db_));
      sqlite3_free(message);
      return error;
    }
    return std::nullopt;
  }

  std::string failure(std::string_view reason) const {
    return fmt::format("workspace {}: {}", dir_, reason);
  }
  std::string failure() const { return failure(sqlite3_errmsg(db_)); }

  StoreError begin() { return execute("BEGIN IMMEDIATE"); }
  StoreError commit() { return execute("COMMIT"); }
  void rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }

  // Runs `body` in one transaction: committed when it returns no error, rolled back otherwise.
  template <typename Body>
  StoreError transaction(Body&& body) {
    if (auto error = begin()) return error;
    StoreError error = body();
    if (!error) error = commit();
    if (error) rollback();
    return error;
  }

  StoreError upgrade(int from) {
    return transaction([&]() -> StoreError {
      for (int version = from; version < kSchemaVersion; ++version) {
        for (std::string_view sql : kSteps[version].statements) {
          if (auto error = execute(sql)) return error;
        }
      }
      // The version is a number of ours, never input: the one statement not bound.
      return execute(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
    });
  }

  StoreError taxpayer(std::string& gstin) override {
    Statement query(db_, "SELECT gstin FROM taxpayer WHERE id = 1");
    gstin.clear();
    const int rc = query.step();
    if (rc == SQLITE_ROW) gstin = query.text(0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError set_taxpayer(std::string_view gstin) override {
    return transaction([&] { return insert_taxpayer(gstin); });
  }

  StoreError file_with_digest(std::string_view sha256, std::optional<FileRecord>& file) override {
    Statement query(db_,
                    "SELECT path, size, sha256, kind, period, imported_at FROM files "
                    "WHERE sha256 = ?1");
    query.bind(1, sha256);
    file.reset();
    const int rc = query.step();
    if (rc == SQLITE_ROW) file = file_of(query);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError import_statement(std::string_view gstin, std::string_view period,
                              std::span<const FileRecord> files,
                              std::span<const reconciler::Gstr2bEntry> documents,
                              ImportOutcome& outcome) override {
    outcome = {};
    return transaction([&]() -> StoreError {
      std::vector<std::int64_t> file_ids;
      if (auto error = insert_files(files, file_ids, outcome)) return error;
      if (outcome.already_held) return std::nullopt;
      std::string held;
      if (auto error = taxpayer(held)) return error;
      if (held.empty()) {
        if (auto error = insert_taxpayer(gstin)) return error;
      }
      Statement count(db_, "SELECT COUNT(*) FROM documents WHERE return_period = ?1");
      count.bind(1, period);
      if (count.step() != SQLITE_ROW) return failure();
      outcome.replaced = static_cast<std::uint64_t>(count.integer(0));
      Statement remove(db_, "DELETE FROM documents WHERE return_period = ?1");
      remove.bind(1, period);
      if (remove.step() != SQLITE_DONE) return failure();
      const std::int64_t order = pos_invoicing_engine::returns::period_ordinal(period).value_or(0);
      Statement insert(db_,
                       "INSERT INTO documents (file_id, return_period, period_order, position,"
                       " section, document_type, supplier_gstin, supplier_name, invoice_number,"
                       " original_number, invoice_date, taxable_value, igst, cgst, sgst, cess,"
                       " itc_available, itcavl, supplier_filing_date, supplier_filing_period)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15,"
                       " ?16, ?17, ?18, ?19, ?20)");
      if (!insert.ok()) return failure();
      // The documents of several files of one return follow each other in file order; they
      // are all of the first file's record, which names the return.
      std::int64_t position = 0;
      FilingTexts filed;
      for (const reconciler::Gstr2bEntry& document : documents) {
        insert.bind_int(1, file_ids.front())
            .bind_static(2, period)
            .bind_int(3, order)
            .bind_int(4, position++)
            .bind_int(5, static_cast<std::int64_t>(document.section))
            .bind_int(6, static_cast<std::int64_t>(document.document_type))
            .bind_static(7, document.supplier_gstin)
            .bind_static(8, document.supplier_name)
            .bind_static(9, document.invoice_number)
            .bind_static(10, document.original_number)
            .bind_static(11, document.invoice_date)
            .bind_real(12, document.taxable_value)
            .bind_real(13, document.igst)
            .bind_real(14, document.cgst)
            .bind_real(15, document.sgst)
            .bind_real(16, document.cess)
            .bind_int(17, document.itc_available ? 1 : 0)
            .bind_static(18, document.itc_available ? "Y" : "N");
        // What the statement does not say stays NULL.
        if (document.supplier_filed_day == 0) {
          insert.bind_null(19);
        } else {
          insert.bind_static(19, filed.day(document.supplier_filed_day));
        }
        if (document.supplier_filed_period == 0) {
          insert.bind_null(20);
        } else {
          insert.bind_static(20, filed.period(document.supplier_filed_period));
        }
        if (insert.step() != SQLITE_DONE) return failure();
        insert.rewind();
      }
      outcome.added = documents.size();
      return std::nullopt;
    });
  }

  StoreError import_register(const FileRecord& file,
                             std::span<const reconciler::PurchaseRegisterEntry> entries,
                             ImportOutcome& outcome) override {
    outcome = {};
    return transaction([&]() -> StoreError {
      std::vector<std::int64_t> file_ids;
      if (auto error = insert_files(std::span(&file, 1), file_ids, outcome)) return error;
      if (outcome.already_held) return std::nullopt;
      Statement count(db_, "SELECT COUNT(*) FROM entries");
      if (count.step() != SQLITE_ROW) return failure();
      outcome.replaced = static_cast<std::uint64_t>(count.integer(0));
      if (auto error = execute("DELETE FROM entries")) return error;
      Statement insert(db_,
                       "INSERT INTO entries (file_id, position, booking_period, document_type,"
                       " supplier_gstin, invoice_number, invoice_date, voucher_number,"
                       " taxable_value, igst, cgst, sgst, cess) VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                       " ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
      if (!insert.ok()) return failure();
      std::int64_t position = 0;
      for (const reconciler::PurchaseRegisterEntry& entry : entries) {
        const std::string booked =
            pos_invoicing_engine::returns::return_period_of(entry.invoice_date)
                .value_or(std::string());
        insert.bind_int(1, file_ids.front())
            .bind_int(2, position++)
            .bind_static(3, booked)
            .bind_int(4, static_cast<std::int64_t>(entry.document_type))
            .bind_static(5, entry.supplier_gstin)
            .bind_static(6, entry.invoice_number)
            .bind_static(7, entry.invoice_date)
            .bind_static(8, entry.voucher_number)
            .bind_real(9, entry.taxable_value)
            .bind_real(10, entry.igst)
            .bind_real(11, entry.cgst)
            .bind_real(12, entry.sgst)
            .bind_real(13, entry.cess);
        if (insert.step() != SQLITE_DONE) return failure();
        insert.rewind();
      }
      outcome.added = entries.size();
      return std::nullopt;
    });
  }

  StoreError documents(std::vector<HeldDocument>& documents) override {
    documents.clear();
    Statement query(db_,
                    "SELECT id, return_period, section, document_type, supplier_gstin,"
                    " supplier_name, invoice_number, original_number, invoice_date,"
                    " taxable_value, igst, cgst, sgst, cess, itc_available FROM documents"
                    " ORDER BY period_order, position");
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
      HeldDocument held;
      held.id = query.integer(0);
      held.return_period = query.text(1);
      reconciler::Gstr2bEntry& e = held.entry;
      e.section = static_cast<reconciler::Gstr2bSection>(query.integer(2));
      e.document_type = static_cast<reconciler::DocumentType>(query.integer(3));
      e.supplier_gstin = query.text(4);
      e.supplier_name = query.text(5);
      e.invoice_number = query.text(6);
      e.original_number = query.text(7);
      e.invoice_date = query.text(8);
      e.taxable_value = query.real(9);
      e.igst = query.real(10);
      e.cgst = query.real(11);
      e.sgst = query.real(12);
      e.cess = query.real(13);
      e.itc_available = query.integer(14) != 0;
      documents.push_back(std::move(held));
    }
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError entries(std::vector<HeldEntry>& entries) override {
    entries.clear();
    // A register is imported whole, in its order, into an emptied table: the rowids follow
    // the positions, and reading by rowid spares sorting a million rows.
    Statement query(db_,
                    "SELECT id, booking_period, document_type, supplier_gstin, invoice_number,"
                    " invoice_date, voucher_number, taxable_value, igst, cgst, sgst, cess"
                    " FROM entries ORDER BY id");
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
      HeldEntry held;
      held.id = query.integer(0);
      held.booking_period = query.text(1);
      reconciler::PurchaseRegisterEntry& e = held.entry;
      e.document_type = static_cast<reconciler::DocumentType>(query.integer(2));
      e.supplier_gstin = query.text(3);
      e.invoice_number = query.text(4);
      e.invoice_date = query.text(5);
      e.voucher_number = query.text(6);
      e.taxable_value = query.real(7);
      e.igst = query.real(8);
      e.cgst = query.real(9);
      e.sgst = query.real(10);
      e.cess = query.real(11);
      entries.push_back(std::move(held));
    }
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError periods(std::vector<std::string>& periods) override {
    periods.clear();
    Statement query(db_,
                    "SELECT DISTINCT return_period, period_order FROM documents"
                    " ORDER BY period_order");
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) periods.push_back(query.text(0));
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError files(std::vector<FileRecord>& files) override {
    files.clear();
    Statement query(db_,
                    "SELECT path, size, sha256, kind, period, imported_at FROM files ORDER BY id");
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) files.push_back(file_of(query));
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError supplier_filings(std::vector<reconciler::SupplierFiling>& filings) override {
    filings.clear();
    // Layout 1 holds a supplier's GSTR-1 filing date and period; the GSTR-3B flag, the
    // cancellation date and the registration's status have no column yet and stay unknown.
    Statement query(db_,
                    "SELECT DISTINCT d.supplier_gstin, d.return_period, d.period_order, f.kind,"
                    " d.supplier_filing_date, d.supplier_filing_period,"
                    " substr(f.imported_at, 1, 10) FROM documents d"
                    " JOIN files f ON f.id = d.file_id"
                    " ORDER BY d.period_order, d.supplier_gstin, d.supplier_filing_period,"
                    " d.supplier_filing_date");
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
      reconciler::SupplierFiling filing;
      filing.supplier_gstin = query.text(0);
      filing.return_period = query.text(1);
      filing.from_gstr2a = query.text(3) == "gstr2a";  // the kind a GSTR-2A import records
      filing.gstr1_filed_on = query.text(4);
      filing.gstr1_period = query.text(5);
      filing.seen_on = query.text(6);
      filings.push_back(std::move(filing));
    }
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError keep_results(std::string_view reconciled_at,
                          std::span<const KeptResult> results) override {
    return transaction([&]() -> StoreError {
      if (auto error = execute("DELETE FROM results")) return error;
      if (auto error = execute("DELETE FROM reconciliations")) return error;
      Statement run(db_, "INSERT INTO reconciliations (reconciled_at) VALUES (?1)");
      run.bind(1, reconciled_at);
      if (run.step() != SQLITE_DONE) return failure();
      const std::int64_t run_id = sqlite3_last_insert_rowid(db_);
      Statement insert(db_,
                       "INSERT INTO results (reconciliation_id, entry_id, document_id, status,"
                       " booking_period, return_period) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      if (!insert.ok()) return failure();
      for (const KeptResult& result : results) {
        insert.bind_int(1, run_id);
        if (result.entry_id != 0) insert.bind_int(2, result.entry_id);
        if (result.document_id != 0) insert.bind_int(3, result.document_id);
        insert.bind_static(4, result.status);
        if (!result.booking_period.empty()) insert.bind_static(5, result.booking_period);
        if (!result.return_period.empty()) insert.bind_static(6, result.return_period);
        if (insert.step() != SQLITE_DONE) return failure();
        insert.reset();
      }
      return std::nullopt;
    });
  }

  StoreError decisions(std::vector<Decision>& decisions) override {
    decisions.clear();
    Statement query(db_,
                    "SELECT supplier_key, number_key, document_type, action, linked_number,"
                    " decided_by, decided_at FROM decisions ORDER BY id");
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
      decisions.push_back({query.text(0), query.text(1),
                           static_cast<reconciler::DocumentType>(query.integer(2)), query.text(3),
                           query.text(4), query.text(5), query.text(6)});
    }
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError record_decisions(std::span<const Decision> decisions) override {
    return transaction([&]() -> StoreError {
      // An update keeps the decision's place (its id) in the order first taken.
      Statement update(db_,
                       "UPDATE decisions SET action = ?4, linked_number = ?5, decided_by = ?6,"
                       " decided_at = ?7 WHERE supplier_key = ?1 AND number_key = ?2 AND"
                       " document_type = ?3");
      Statement insert(db_,
                       "INSERT INTO decisions (supplier_key, number_key, document_type, action,"
                       " linked_number, decided_by, decided_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6,"
                       " ?7)");
      for (const Decision& decision : decisions) {
        for (Statement* statement : {&update, &insert}) {
          statement->bind(1, decision.supplier_key)
              .bind(2, decision.number_key)
              .bind_int(3, static_cast<std::int64_t>(decision.document_type))
              .bind(4, decision.action)
              .bind(5, decision.linked_number)
              .bind(6, decision.decided_by)
              .bind(7, decision.decided_at);
          if (statement->step() != SQLITE_DONE) return failure();
          statement->reset();
          if (sqlite3_changes(db_) > 0) break;
        }
      }
      return std::nullopt;
    });
  }

  StoreError record_ims_actions(std::string_view period, std::string_view written_at,
                                std::string_view path,
                                std::span<const ImsActionWritten> actions) override {
    return transaction([&]() -> StoreError {
      Statement insert(db_,
                       "INSERT INTO ims_actions (return_period, written_at, path, supplier_gstin,"
                       " invoice_number, action, prev_status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      for (const ImsActionWritten& action : actions) {
        insert.bind(1, period)
            .bind(2, written_at)
            .bind(3, path)
            .bind(4, action.supplier_gstin)
            .bind(5, action.invoice_number)
            .bind(6, action.action)
            .bind(7, action.prev_status);
        if (insert.step() != SQLITE_DONE) return failure();
        insert.reset();
      }
      return std::nullopt;
    });
  }

 private:
  static FileRecord file_of(const Statement& query) {
    return {query.text(0), static_cast<std::uint64_t>(query.integer(1)),
            query.text(2), query.text(3),
            query.text(4), query.text(5)};
  }

  StoreError insert_taxpayer(std::string_view gstin) {
    Statement insert(db_, "INSERT INTO taxpayer (id, gstin) VALUES (1, ?1)");
    insert.bind(1, gstin);
    if (insert.step() != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  // Records the files not held yet; `already_held` when none is new.
  StoreError insert_files(std::span<const FileRecord> files, std::vector<std::int64_t>& ids,
                          ImportOutcome& outcome) {
    Statement find(db_, "SELECT id FROM files WHERE sha256 = ?1");
    Statement insert(db_,
                     "INSERT INTO files (path, size, sha256, kind, period, imported_at)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
    bool any_new = false;
    for (const FileRecord& file : files) {
      find.bind(1, file.sha256);
      const int rc = find.step();
      if (rc == SQLITE_ROW) {
        ids.push_back(find.integer(0));
        find.reset();
        continue;
      }
      if (rc != SQLITE_DONE) return failure();
      find.reset();
      insert.bind(1, file.path)
          .bind_int(2, static_cast<std::int64_t>(file.size))
          .bind(3, file.sha256)
          .bind(4, file.kind)
          .bind(6, file.imported_at);
      if (file.period.empty()) {
        insert.bind_null(5);
      } else {
        insert.bind(5, file.period);
      }
      if (insert.step() != SQLITE_DONE) return failure();
      insert.reset();
      ids.push_back(sqlite3_last_insert_rowid(db_));
      any_new = true;
    }
    outcome.already_held = !any_new;
    return std::nullopt;
  }

  std::string dir_;
  int lock_fd_;
  sqlite3* db_;
};

// Takes the workspace's lock, waiting up to `wait`; the descriptor, or -1 with `error` set.
int take_lock(const std::string& dir, std::chrono::milliseconds wait, std::string& error) {
  const std::string path = dir + "/lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = fmt::format("{}: {}", path, std::strerror(errno));
    return -1;
  }
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = fmt::format("{}: {}", path, std::strerror(errno));
      close(fd);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      error = fmt::format("workspace {} is in use", dir);
      close(fd);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fd;
}

}  // namespace

std::string database_path(const std::string& dir) { return dir + "/workspace.sqlite"; }

std::variant<std::unique_ptr<Store>, std::string> open_workspace(const std::string& dir,
                                                                 std::chrono::milliseconds wait) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    return fmt::format("{}: {}", dir, std::strerror(errno));
  }
  struct stat info {};
  if (stat(dir.c_str(), &info) != 0) return fmt::format("{}: {}", dir, std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return fmt::format("{}: Not a directory", dir);
  std::string error;
  const int lock_fd = take_lock(dir, wait, error);
  if (lock_fd < 0) return error;

  const std::string path = database_path(dir);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    error = fmt::format("{}: {}", path, db != nullptr ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close_v2(db);
    close(lock_fd);
    return error;
  }
  auto store = std::make_unique<SqliteStore>(dir, lock_fd, db);
  sqlite3_busy_timeout(db, static_cast<int>(wait.count()));
  // Not a database at all shows here, at the first read.
  Statement version_query(db, "PRAGMA user_version");
  if (version_query.step() != SQLITE_ROW) {
    return fmt::format("{}: {}", path, sqlite3_errmsg(db));
  }
  const int version = static_cast<int>(version_query.integer(0));
  version_query.reset();
  if (version > kSchemaVersion) {
    return fmt::format(
        "workspace {} was written by a newer kalmorith-taxmirlon (layout {}; this one reads up "
        "to {}): use that version or a later one",
        dir, version, kSchemaVersion);
  }
  // The REFERENCES of the layout say how the tables relate; they are not enforced (no PRAGMA
  // foreign_keys), since the store alone writes the rows and the checks took a third of the
  // time of keeping a month's results.
  // A month is a million rows: the database read through a mapping rather than a read call a
  // page, and up to 256 MiB of pages cached while a transaction writes them. The connection is
  // used by one thread (hence NOMUTEX above).
  if (auto failed = store->execute("PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -262144;"
                                   " PRAGMA temp_store = MEMORY")) {
    return *failed;
  }
  if (version < kSchemaVersion) {
    if (auto failed = store->upgrade(version)) return *failed;
  }
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace taxmirlon::workspace
