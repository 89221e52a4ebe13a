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
#include <initializer_list>
#include <thread>
#include <type_traits>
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

// Layout 2, for speed. A document's id is its place in the report's order, the ordinal of its
// return period times 2^32 plus its position in the statement: the table is stored in that
// order, read back by a scan without a sort or an index, and a period's documents are one range
// of ids. A result is kept as two ids and a verdict code (with a mismatch's differences); its
// periods are its entry's and its document's; results made again from the same basis are not
// written again. The results of layout 1 are those of a reconciliation that the next run makes
// again: they go.
constexpr std::string_view kLayout2[] = {
    "DROP INDEX documents_by_period",
    // Through negative ids, which no id of layout 1 or 2 is, so that no id is taken twice
    // halfway.
    "UPDATE documents SET id = -id",
    "UPDATE documents SET id = period_order * 4294967296 + position",
    "DROP TABLE results",
    "DELETE FROM reconciliations",
    // What the results were made from (Store::keep_results): the same basis, the same results.
    "ALTER TABLE reconciliations ADD COLUMN basis TEXT",
    "CREATE TABLE results ("
    " id INTEGER PRIMARY KEY,"
    " reconciliation_id INTEGER NOT NULL REFERENCES reconciliations (id),"
    " entry_id INTEGER,"
    " document_id INTEGER,"
    // The alternative of the verdict (MatchStatus): 0 exact match, 1 value mismatch, 2 missing
    // in GSTR-2B, 3 missing in the purchase books.
    " verdict INTEGER NOT NULL,"
    " diff_taxable INTEGER,"  // paise, of a value mismatch; NULL otherwise
    " diff_tax INTEGER)",
};

struct Step {
  std::span<const std::string_view> statements;
};
constexpr Step kSteps[] = {{kLayout1}, {kLayout2}};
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
  // Reads a text column into `out`, reusing its storage.
  void text_into(int column, std::string& out) const {
    const auto* bytes = sqlite3_column_text(stmt_, column);
    if (bytes == nullptr) {
      out.clear();
    } else {
      out.assign(reinterpret_cast<const char*>(bytes),
                 static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
    }
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const { return sqlite3_column_double(stmt_, column); }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// A supplier's filing day and period as the layout keeps them (ISO, MMYYYY), made once for a
// run of documents of one supplier; each text stays put until the next of its kind differs.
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

// A column of a table written in bulk and read back whole, and the field of `Row` it keeps:
// one table of columns makes the INSERT, the SELECT, the binding and the reading, so that
// they cannot disagree.
template <typename Row>
struct Column {
  std::string_view name;
  void (*bind)(Statement& statement, int index, const Row& row);
  void (*read)(const Statement& query, int column, Row& row);  // null: written, never read
};

template <typename>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
  using Row = R;
  using Type = T;
};

// The column `name` keeping the field `member`: a text (bound without a copy: the row outlives
// the step), a flag as 0 or 1, an enumeration by its number, an amount as REAL.
template <auto member>
constexpr Column<typename MemberOf<decltype(member)>::Row> column(std::string_view name) {
  using Row = typename MemberOf<decltype(member)>::Row;
  using T = typename MemberOf<decltype(member)>::Type;
  return {name,
          [](Statement& statement, int index, const Row& row) {
            const T& value = row.*member;
            if constexpr (std::is_same_v<T, std::string>) {
              statement.bind_static(index, value);
            } else if constexpr (std::is_same_v<T, bool>) {
              statement.bind_int(index, value ? 1 : 0);
            } else if constexpr (std::is_enum_v<T>) {
              statement.bind_int(index, static_cast<std::int64_t>(value));
            } else {
              statement.bind_real(index, value);
            }
          },
          [](const Statement& query, int index, Row& row) {
            T& value = row.*member;
            if constexpr (std::is_same_v<T, std::string>) {
              query.text_into(index, value);
            } else if constexpr (std::is_same_v<T, bool>) {
              value = query.integer(index) != 0;
            } else if constexpr (std::is_enum_v<T>) {
              value = static_cast<T>(query.integer(index));
            } else {
              value = query.real(index);
            }
          }};
}

using reconciler::Gstr2bEntry;
using reconciler::PurchaseRegisterEntry;

// The columns of `documents` after its own (id, file_id, return_period, period_order, position,
// the supplier's filing date and period).
constexpr Column<Gstr2bEntry> kDocumentColumns[] = {
    column<&Gstr2bEntry::section>("section"),
    column<&Gstr2bEntry::document_type>("document_type"),
    column<&Gstr2bEntry::supplier_gstin>("supplier_gstin"),
    column<&Gstr2bEntry::supplier_name>("supplier_name"),
    column<&Gstr2bEntry::invoice_number>("invoice_number"),
    column<&Gstr2bEntry::original_number>("original_number"),
    column<&Gstr2bEntry::invoice_date>("invoice_date"),
    column<&Gstr2bEntry::taxable_value>("taxable_value"),
    column<&Gstr2bEntry::igst>("igst"),
    column<&Gstr2bEntry::cgst>("cgst"),
    column<&Gstr2bEntry::sgst>("sgst"),
    column<&Gstr2bEntry::cess>("cess"),
    column<&Gstr2bEntry::itc_available>("itc_available"),
    {"itcavl",
     [](Statement& statement, int index, const Gstr2bEntry& row) {
       statement.bind_static(index, row.itc_available ? "Y" : "N");
     },
     nullptr},
};

// The columns of `entries` after its own (id, file_id, position, booking_period).
constexpr Column<PurchaseRegisterEntry> kEntryColumns[] = {
    column<&PurchaseRegisterEntry::document_type>("document_type"),
    column<&PurchaseRegisterEntry::supplier_gstin>("supplier_gstin"),
    column<&PurchaseRegisterEntry::invoice_number>("invoice_number"),
    column<&PurchaseRegisterEntry::invoice_date>("invoice_date"),
    column<&PurchaseRegisterEntry::voucher_number>("voucher_number"),
    column<&PurchaseRegisterEntry::taxable_value>("taxable_value"),
    column<&PurchaseRegisterEntry::igst>("igst"),
    column<&PurchaseRegisterEntry::cgst>("cgst"),
    column<&PurchaseRegisterEntry::sgst>("sgst"),
    column<&PurchaseRegisterEntry::cess>("cess"),
};

// "INSERT INTO table (own..., columns...) VALUES (?1, ...), (...)" for `rows` rows: names of
// ours only, never input.
template <typename Row>
std::string insert_sql(std::string_view table, std::span<const std::string_view> own,
                       std::span<const Column<Row>> columns, std::size_t rows) {
  std::string names;
  for (std::string_view name : own) names += fmt::format("{}{}", names.empty() ? "" : ", ", name);
  for (const auto& c : columns) names += fmt::format(", {}", c.name);
  const std::size_t width = own.size() + columns.size();
  std::string values;
  for (std::size_t row = 0; row < rows; ++row) {
    values += row == 0 ? "(" : ", (";
    for (std::size_t i = 0; i < width; ++i) {
      values += fmt::format("{}?{}", i == 0 ? "" : ", ", row * width + i + 1);
    }
    values += ")";
  }
  return fmt::format("INSERT INTO {} ({}) VALUES {}", table, names, values);
}

// Rows inserted by one step: fewer steps of a statement of many rows cost less than a step a
// row (1,216 parameters for a document's 19, well below SQLite's limit of 32,766).
constexpr std::size_t kRowsPerInsert = 64;

// "SELECT own..., columns... FROM table ORDER BY id", the columns that are read.
template <typename Row>
std::string select_sql(std::string_view table, std::initializer_list<std::string_view> own,
                       std::span<const Column<Row>> columns) {
  std::string names;
  for (std::string_view name : own) names += fmt::format("{}{}", names.empty() ? "" : ", ", name);
  for (const auto& c : columns) {
    if (c.read != nullptr) names += fmt::format(", {}", c.name);
  }
  return fmt::format("SELECT {} FROM {} ORDER BY id", names, table);
}

// Binds the row's columns from parameter `first` on.
template <typename Row>
void bind_row(Statement& statement, int first, std::span<const Column<Row>> columns,
              const Row& row) {
  for (const auto& c : columns) c.bind(statement, first++, row);
}

// Reads the row's columns from result column `first` on.
template <typename Row>
void read_row(const Statement& query, int first, std::span<const Column<Row>> columns, Row& row) {
  for (const auto& c : columns) {
    if (c.read != nullptr) c.read(query, first++, row);
  }
}

// The first id of `period`'s documents (see kLayout2); its documents' ids follow.
std::int64_t first_document_id(std::string_view period) {
  return pos_invoicing_engine::returns::period_ordinal(period).value_or(0) << 32;
}

// A month is a million rows: the database read through a mapping rather than a read call a
// page, and up to 256 MiB of pages cached while a transaction writes them. The connection is
// used by one thread (hence NOMUTEX where it is opened).
constexpr std::string_view kReadPragmas =
    "PRAGMA mmap_size = 4294967296; PRAGMA cache_size = -262144; PRAGMA temp_store = MEMORY";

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
      const std::int64_t first_id = first_document_id(period);
      const std::int64_t last_id = first_id + (std::int64_t{1} << 32) - 1;
      Statement count(db_, "SELECT COUNT(*) FROM documents WHERE id BETWEEN ?1 AND ?2");
      count.bind_int(1, first_id).bind_int(2, last_id);
      if (count.step() != SQLITE_ROW) return failure();
      outcome.replaced = static_cast<std::uint64_t>(count.integer(0));
      Statement remove(db_, "DELETE FROM documents WHERE id BETWEEN ?1 AND ?2");
      remove.bind_int(1, first_id).bind_int(2, last_id);
      if (remove.step() != SQLITE_DONE) return failure();
      const std::int64_t order = pos_invoicing_engine::returns::period_ordinal(period).value_or(0);
      // The documents of several files of one return follow each other in file order; they
      // are all of the first file's record, which names the return.
      static constexpr std::string_view own[] = {"id",
                                                 "file_id",
                                                 "return_period",
                                                 "period_order",
                                                 "position",
                                                 "supplier_filing_date",
                                                 "supplier_filing_period"};
      FilingTexts filed;
      const auto sql = [&](std::size_t rows) {
        return insert_sql<Gstr2bEntry>("documents", own, kDocumentColumns, rows);
      };
      const auto bind = [&](Statement& insert, int first, std::size_t i) {
        const auto position = static_cast<std::int64_t>(i);
        insert.bind_int(first, first_id + position)
            .bind_int(first + 1, file_ids.front())
            .bind_static(first + 2, period)
            .bind_int(first + 3, order)
            .bind_int(first + 4, position);
        // What the statement does not say stays NULL. The texts are copied: the next row of a
        // step may change them.
        const Gstr2bEntry& document = documents[i];
        if (document.supplier_filed_day == 0) {
          insert.bind_null(first + 5);
        } else {
          insert.bind(first + 5, filed.day(document.supplier_filed_day));
        }
        if (document.supplier_filed_period == 0) {
          insert.bind_null(first + 6);
        } else {
          insert.bind(first + 6, filed.period(document.supplier_filed_period));
        }
        bind_row<Gstr2bEntry>(insert, first + 7, kDocumentColumns, document);
      };
      if (auto error =
              insert_rows(sql, static_cast<int>(std::size(own) + std::size(kDocumentColumns)),
                          documents.size(), bind)) {
        return error;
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
      static constexpr std::string_view own[] = {"file_id", "position", "booking_period"};
      const auto sql = [&](std::size_t rows) {
        return insert_sql<PurchaseRegisterEntry>("entries", own, kEntryColumns, rows);
      };
      const auto bind = [&](Statement& insert, int first, std::size_t i) {
        const PurchaseRegisterEntry& entry = entries[i];
        insert.bind_int(first, file_ids.front())
            .bind_int(first + 1, static_cast<std::int64_t>(i))
            .bind(first + 2, pos_invoicing_engine::returns::return_period_of(entry.invoice_date)
                                 .value_or(std::string()));
        bind_row<PurchaseRegisterEntry>(insert, first + 3, kEntryColumns, entry);
      };
      if (auto error = insert_rows(sql, static_cast<int>(std::size(own) + std::size(kEntryColumns)),
                                   entries.size(), bind)) {
        return error;
      }
      outcome.added = entries.size();
      return std::nullopt;
    });
  }

  StoreError documents(HeldDocuments& documents) override {
    documents = {};
    // Room for them all at once: a growing array would hold its old and new copies together.
    const std::int64_t count = count_rows("SELECT COUNT(*) FROM documents");
    if (count < 0) return failure();
    documents.ids.reserve(static_cast<std::size_t>(count));
    documents.return_periods.reserve(static_cast<std::size_t>(count));
    documents.lines.reserve(static_cast<std::size_t>(count));
    // In report order by their ids (see kLayout2): a scan, no sort.
    Statement query(
        db_, select_sql<Gstr2bEntry>("documents", {"id", "return_period"}, kDocumentColumns));
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
      documents.ids.push_back(query.integer(0));
      query.text_into(1, documents.return_periods.emplace_back());
      read_row<Gstr2bEntry>(query, 2, kDocumentColumns, documents.lines.emplace_back());
    }
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError documents(std::vector<HeldDocument>& documents) override {
    documents.clear();
    HeldDocuments held;
    if (auto error = this->documents(held)) return error;
    documents.reserve(held.ids.size());
    for (std::size_t i = 0; i < held.ids.size(); ++i) {
      documents.push_back(
          {held.ids[i], std::move(held.return_periods[i]), std::move(held.lines[i])});
    }
    return std::nullopt;
  }

  StoreError entries(HeldEntries& entries) override {
    entries = {};
    const std::int64_t count = count_rows("SELECT COUNT(*) FROM entries");
    if (count < 0) return failure();
    entries.ids.reserve(static_cast<std::size_t>(count));
    entries.booking_periods.reserve(static_cast<std::size_t>(count));
    entries.bookings.reserve(static_cast<std::size_t>(count));
    // A register is imported whole, in its order, into an emptied table: the rowids follow
    // the positions, and reading by rowid spares sorting a million rows.
    Statement query(
        db_, select_sql<PurchaseRegisterEntry>("entries", {"id", "booking_period"}, kEntryColumns));
    int rc;
    while ((rc = query.step()) == SQLITE_ROW) {
      entries.ids.push_back(query.integer(0));
      query.text_into(1, entries.booking_periods.emplace_back());
      read_row<PurchaseRegisterEntry>(query, 2, kEntryColumns, entries.bookings.emplace_back());
    }
    if (rc != SQLITE_DONE) return failure();
    return std::nullopt;
  }

  StoreError entries(std::vector<HeldEntry>& entries) override {
    entries.clear();
    HeldEntries held;
    if (auto error = this->entries(held)) return error;
    entries.reserve(held.ids.size());
    for (std::size_t i = 0; i < held.ids.size(); ++i) {
      entries.push_back(
          {held.ids[i], std::move(held.booking_periods[i]), std::move(held.bookings[i])});
    }
    return std::nullopt;
  }

  // The entries are read on a connection and a thread of their own, beside the documents:
  // the process holds the workspace's lock, so both read the same store.
  StoreError held(HeldDocuments& documents, HeldEntries& entries) override {
    sqlite3* other = nullptr;
    if (sqlite3_open_v2(database_path(dir_).c_str(), &other,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      sqlite3_close_v2(other);
      if (auto error = this->documents(documents)) return error;
      return this->entries(entries);
    }
    SqliteStore reader(dir_, -1, other);
    StoreError entries_error = reader.execute(kReadPragmas);
    std::thread beside([&] {
      if (!entries_error) entries_error = reader.entries(entries);
    });
    StoreError documents_error = this->documents(documents);
    beside.join();
    return documents_error ? documents_error : entries_error;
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
    // The layout holds a supplier's GSTR-1 filing date and period; the GSTR-3B flag, the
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

  StoreError keep_results(std::string_view reconciled_at, std::string_view basis,
                          std::span<const KeptResult> results) override {
    return transaction([&]() -> StoreError {
      if (!basis.empty()) {
        Statement same(db_, "UPDATE reconciliations SET reconciled_at = ?1 WHERE basis = ?2");
        same.bind(1, reconciled_at).bind(2, basis);
        if (same.step() != SQLITE_DONE) return failure();
        if (sqlite3_changes(db_) > 0) return std::nullopt;
      }
      if (auto error = execute("DELETE FROM results")) return error;
      if (auto error = execute("DELETE FROM reconciliations")) return error;
      Statement run(db_, "INSERT INTO reconciliations (reconciled_at, basis) VALUES (?1, ?2)");
      run.bind(1, reconciled_at);
      if (basis.empty()) {
        run.bind_null(2);
      } else {
        run.bind(2, basis);
      }
      if (run.step() != SQLITE_DONE) return failure();
      const std::int64_t run_id = sqlite3_last_insert_rowid(db_);
      Statement insert(db_,
                       "INSERT INTO results (reconciliation_id, entry_id, document_id, verdict,"
                       " diff_taxable, diff_tax) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
      if (!insert.ok()) return failure();
      for (const KeptResult& result : results) {
        insert.bind_int(1, run_id);
        if (result.entry_id != 0) insert.bind_int(2, result.entry_id);
        if (result.document_id != 0) insert.bind_int(3, result.document_id);
        insert.bind_int(4, static_cast<std::int64_t>(result.status.index()));
        if (const auto* mismatch = std::get_if<reconciler::ValueMismatch>(&result.status)) {
          insert.bind_int(5, mismatch->diff_taxable).bind_int(6, mismatch->diff_tax);
        }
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
  // Inserts `count` rows, kRowsPerInsert to a step of the statement `sql(kRowsPerInsert)` and
  // the rest one by one (`sql(1)`): `bind(statement, first, i)` binds row i from parameter
  // `first` on, and a row takes `width` parameters. Every parameter is bound before each step.
  template <typename MakeSql, typename BindRow>
  StoreError insert_rows(const MakeSql& sql, int width, std::size_t count, const BindRow& bind) {
    Statement many(db_, sql(kRowsPerInsert));
    Statement one(db_, sql(1));
    if (!many.ok() || !one.ok()) return failure();
    std::size_t i = 0;
    for (; i + kRowsPerInsert <= count; i += kRowsPerInsert) {
      for (std::size_t k = 0; k < kRowsPerInsert; ++k) {
        bind(many, 1 + static_cast<int>(k) * width, i + k);
      }
      if (many.step() != SQLITE_DONE) return failure();
      many.rewind();
    }
    for (; i < count; ++i) {
      bind(one, 1, i);
      if (one.step() != SQLITE_DONE) return failure();
      one.rewind();
    }
    return std::nullopt;
  }

  // The one integer `sql` gives; -1 when it fails.
  std::int64_t count_rows(std::string_view sql) {
    Statement query(db_, sql);
    return query.step() == SQLITE_ROW ? query.integer(0) : -1;
  }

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
  // kReadPragmas, for a million rows.
  if (auto failed = store->execute(kReadPragmas)) {
    return *failed;
  }
  if (version < kSchemaVersion) {
    if (auto failed = store->upgrade(version)) return *failed;
  }
  return std::unique_ptr<Store>(std::move(store));
}

}  // namespace taxmirlon::workspace
