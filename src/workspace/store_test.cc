#include "workspace/store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace taxmirlon::workspace {
namespace {

namespace fs = std::filesystem;

class WorkspaceDir {
 public:
  WorkspaceDir() {
    std::string pattern = (fs::temp_directory_path() / "workspace-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~WorkspaceDir() { fs::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string ws() const { return path_ + "/ws"; }

 private:
  std::string path_;
};

std::unique_ptr<Store> open_or_fail(const std::string& dir) {
  auto opened = open_workspace(dir, std::chrono::milliseconds(200));
  if (auto* error = std::get_if<std::string>(&opened)) {
    ADD_FAILURE() << *error;
    return nullptr;
  }
  return std::move(std::get<std::unique_ptr<Store>>(opened));
}

FileRecord file_record(std::string sha, std::string period) {
  return {"f.json",          10,
          std::move(sha),    std::string(kGstr2bKind),
          std::move(period), "2026-12-18T00:00:00Z"};
}

reconciler::Gstr2bEntry document(std::string number) {
  return {"27BBBBB1111B1Z2", std::move(number), "2026-10-05", 100.0, 18.0, 0.0, 0.0, true};
}

// Runs one SQL query returning an integer on the database file itself.
std::int64_t query_integer(const std::string& dir, const char* sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(database_path(dir).c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
  std::int64_t value = -1;
  if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

std::string integrity(const std::string& dir) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(database_path(dir).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
  std::string text;
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return text;
}

TEST(Store, CreatedOnFirstUseWithItsLayoutVersion) {
  WorkspaceDir dir;
  { ASSERT_NE(open_or_fail(dir.ws()), nullptr); }
  EXPECT_EQ(query_integer(dir.ws(), "PRAGMA user_version"), kSchemaVersion);
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  std::string gstin = "x";
  EXPECT_EQ(store->taxpayer(gstin), std::nullopt);
  EXPECT_EQ(gstin, "");
}

TEST(Store, ANewerLayoutIsRefused) {
  WorkspaceDir dir;
  { ASSERT_NE(open_or_fail(dir.ws()), nullptr); }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database_path(dir.ws()).c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto opened = open_workspace(dir.ws(), std::chrono::milliseconds(200));
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened),
            "workspace " + dir.ws() +
                " was written by a newer kalmorith-taxmirlon (layout 99; this one reads up to "
                "2): use that version or a later one");
}

TEST(Store, NotADatabaseIsAnError) {
  WorkspaceDir dir;
  fs::create_directory(dir.ws());
  {
    std::FILE* f = std::fopen(database_path(dir.ws()).c_str(), "w");
    std::fputs("this is not a database, only some text that is long enough to be looked at\n", f);
    std::fclose(f);
  }
  auto opened = open_workspace(dir.ws(), std::chrono::milliseconds(200));
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), database_path(dir.ws()) + ": file is not a database");
}

TEST(Store, ASecondProcessWaitsThenFindsItInUse) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  // Another open in this process takes a lock of its own on the file: flock locks belong to
  // the open file description, so it meets the first one as another process would.
  const auto start = std::chrono::steady_clock::now();
  auto opened = open_workspace(dir.ws(), std::chrono::milliseconds(300));
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(std::holds_alternative<std::string>(opened));
  EXPECT_EQ(std::get<std::string>(opened), "workspace " + dir.ws() + " is in use");
  EXPECT_GE(waited, std::chrono::milliseconds(300));
  // Let go within the wait: the second one goes on.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    store.reset();
  });
  auto second = open_workspace(dir.ws(), std::chrono::milliseconds(3000));
  release.join();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<Store>>(second));
}

TEST(Store, TheSameStatementAgainChangesNothing) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  const std::vector<FileRecord> files = {file_record("aa", "102026")};
  const std::vector<reconciler::Gstr2bEntry> docs = {document("A-1"), document("A-2")};
  ImportOutcome outcome;
  ASSERT_EQ(store->import_statement("07AAAAA0000A1Z5", "102026", files, docs, outcome),
            std::nullopt);
  EXPECT_FALSE(outcome.already_held);
  EXPECT_EQ(outcome.added, 2u);
  ASSERT_EQ(store->import_statement("07AAAAA0000A1Z5", "102026", files, docs, outcome),
            std::nullopt);
  EXPECT_TRUE(outcome.already_held);
  EXPECT_EQ(outcome.added, 0u);
  std::vector<HeldDocument> held;
  ASSERT_EQ(store->documents(held), std::nullopt);
  EXPECT_EQ(held.size(), 2u);
  std::string gstin;
  ASSERT_EQ(store->taxpayer(gstin), std::nullopt);
  EXPECT_EQ(gstin, "07AAAAA0000A1Z5");
}

TEST(Store, ANewStatementOfAPeriodReplacesItsDocumentsAlone) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  ImportOutcome outcome;
  const std::vector<reconciler::Gstr2bEntry> october = {document("O-1"), document("O-2")};
  const std::vector<reconciler::Gstr2bEntry> november = {document("N-1")};
  const std::vector<reconciler::Gstr2bEntry> regenerated = {document("O-3")};
  const std::vector<FileRecord> f1 = {file_record("a1", "102026")};
  const std::vector<FileRecord> f2 = {file_record("a2", "112026")};
  const std::vector<FileRecord> f3 = {file_record("a3", "102026")};
  // November first: documents come back in period order all the same.
  ASSERT_EQ(store->import_statement("G", "112026", f2, november, outcome), std::nullopt);
  ASSERT_EQ(store->import_statement("G", "102026", f1, october, outcome), std::nullopt);
  ASSERT_EQ(store->import_statement("G", "102026", f3, regenerated, outcome), std::nullopt);
  EXPECT_EQ(outcome.replaced, 2u);
  std::vector<HeldDocument> held;
  ASSERT_EQ(store->documents(held), std::nullopt);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].entry.invoice_number, "O-3");
  EXPECT_EQ(held[0].return_period, "102026");
  EXPECT_EQ(held[1].entry.invoice_number, "N-1");
  std::vector<std::string> periods;
  ASSERT_EQ(store->periods(periods), std::nullopt);
  EXPECT_EQ(periods, (std::vector<std::string>{"102026", "112026"}));
  std::vector<FileRecord> files;
  ASSERT_EQ(store->files(files), std::nullopt);
  EXPECT_EQ(files.size(), 3u);
}

// The documents side by side are the documents one by one; an id is the place in the order.
TEST(Store, DocumentsSideBySideAreInPeriodOrderByTheirIds) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  ImportOutcome outcome;
  const std::vector<reconciler::Gstr2bEntry> november = {document("N-1"), document("N-2")};
  const std::vector<reconciler::Gstr2bEntry> october = {document("O-1")};
  ASSERT_EQ(store->import_statement("G", "112026", std::vector{file_record("b1", "112026")},
                                    november, outcome),
            std::nullopt);
  ASSERT_EQ(store->import_statement("G", "102026", std::vector{file_record("b2", "102026")},
                                    october, outcome),
            std::nullopt);
  HeldDocuments side;
  ASSERT_EQ(store->documents(side), std::nullopt);
  std::vector<HeldDocument> held;
  ASSERT_EQ(store->documents(held), std::nullopt);
  const std::int64_t october_first = (2026 * 12 + 9) * (std::int64_t{1} << 32);
  const std::int64_t november_first = october_first + (std::int64_t{1} << 32);
  EXPECT_EQ(side.ids, (std::vector{october_first, november_first, november_first + 1}));
  EXPECT_EQ(side.return_periods, (std::vector<std::string>{"102026", "112026", "112026"}));
  ASSERT_EQ(held.size(), 3u);
  for (std::size_t i = 0; i < held.size(); ++i) {
    EXPECT_EQ(held[i].id, side.ids[i]);
    EXPECT_EQ(held[i].return_period, side.return_periods[i]);
    EXPECT_EQ(held[i].entry, side.lines[i]);
  }
  EXPECT_EQ(side.lines[1], november[0]);
  // Read with the entries, beside them: the same.
  const reconciler::PurchaseRegisterEntry entry{
      "27BBBBB1111B1Z2", "O-1", "2026-10-05", "V-1", 100.0, 18.0, 0.0, 0.0};
  FileRecord file{"r.csv", 5, "r1", std::string(kRegisterKind), "", "2026-12-18T00:00:00Z"};
  ASSERT_EQ(store->import_register(file, std::span(&entry, 1), outcome), std::nullopt);
  HeldDocuments both;
  HeldEntries entries;
  ASSERT_EQ(store->held(both, entries), std::nullopt);
  EXPECT_EQ(both.ids, side.ids);
  EXPECT_EQ(both.lines, side.lines);
  ASSERT_EQ(entries.bookings.size(), 1u);
  EXPECT_EQ(entries.bookings[0], entry);
  EXPECT_EQ(entries.booking_periods, std::vector<std::string>{"102026"});
}

// Many rows go in by the step: a statement and a register of a few steps and a remainder come
// back whole and in order.
TEST(Store, LargeImportsComeBackWholeAndInOrder) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  std::vector<reconciler::Gstr2bEntry> docs;
  std::vector<reconciler::PurchaseRegisterEntry> books;
  for (int i = 0; i < 133; ++i) {
    docs.push_back(document("L-" + std::to_string(i)));
    docs.back().taxable_value = i;
    // Filing days that change within a step of many rows; one in five says none.
    if (i % 5 != 0) {
      docs.back().supplier_filed_day = static_cast<std::int32_t>(
          *pos_invoicing_engine::returns::day_number("2026-11-1" + std::to_string(i % 3)));
      docs.back().supplier_filed_period = static_cast<std::int32_t>(
          *pos_invoicing_engine::returns::period_ordinal(i % 2 == 0 ? "102026" : "092026"));
    }
    books.push_back({"27BBBBB1111B1Z2", "L-" + std::to_string(i), "2026-10-05",
                     "V-" + std::to_string(i), 1.0 * i, 0.18 * i, 0.0, 0.0});
  }
  ImportOutcome outcome;
  ASSERT_EQ(store->import_statement("G", "102026", std::vector{file_record("l1", "102026")}, docs,
                                    outcome),
            std::nullopt);
  FileRecord file{"r.csv", 5, "l2", std::string(kRegisterKind), "", "2026-12-18T00:00:00Z"};
  ASSERT_EQ(store->import_register(file, books, outcome), std::nullopt);
  HeldDocuments held;
  HeldEntries entries;
  ASSERT_EQ(store->held(held, entries), std::nullopt);
  // The filing day and period are read through supplier_filings, not with the documents.
  std::vector<reconciler::Gstr2bEntry> expected = docs;
  for (auto& d : expected) d.supplier_filed_day = d.supplier_filed_period = 0;
  EXPECT_EQ(held.lines, expected);
  EXPECT_EQ(entries.bookings, books);
  EXPECT_EQ(entries.booking_periods, std::vector<std::string>(133, "102026"));
  // Each document's own filing texts, whichever row of a step it was.
  EXPECT_EQ(query_integer(dir.ws(),
                          "SELECT COUNT(*) FROM documents WHERE"
                          " supplier_filing_date IS NULL"),
            27);
  EXPECT_EQ(query_integer(dir.ws(),
                          "SELECT COUNT(*) FROM documents WHERE supplier_filing_date ="
                          " '2026-11-1' || (CAST(substr(invoice_number, 3) AS INTEGER) % 3)"
                          " AND supplier_filing_period = CASE CAST(substr(invoice_number, 3) AS"
                          " INTEGER) % 2 WHEN 0 THEN '102026' ELSE '092026' END"),
            133 - 27);
}

// A result is kept as its two ids and the verdict's code, with a mismatch's differences.
TEST(Store, ResultsAreKeptAsIdsAndAVerdictCode) {
  WorkspaceDir dir;
  {
    auto store = open_or_fail(dir.ws());
    ASSERT_NE(store, nullptr);
    const KeptResult results[] = {{1, 7, reconciler::ExactMatch{}},
                                  {2, 8, reconciler::ValueMismatch{100, -18}},
                                  {3, 0, reconciler::MissingInGstr2b{}},
                                  {0, 9, reconciler::MissingInPurchaseBooks{}}};
    ASSERT_EQ(store->keep_results("2026-12-18T00:00:00Z", "", results), std::nullopt);
  }
  EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM results"), 4);
  EXPECT_EQ(query_integer(dir.ws(), "SELECT group_concat(verdict, '') FROM results"), 123);
  EXPECT_EQ(query_integer(dir.ws(),
                          "SELECT diff_taxable * 1000 + diff_tax FROM results"
                          " WHERE verdict = 1"),
            100 * 1000 - 18);
  EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM results WHERE diff_tax IS NULL"), 3);
  EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM results WHERE document_id IS NULL"), 1);
}

// Results made again from the same basis are the same: only their time changes.
TEST(Store, ResultsOfTheSameBasisAreNotWrittenAgain) {
  WorkspaceDir dir;
  {
    auto store = open_or_fail(dir.ws());
    ASSERT_NE(store, nullptr);
    const KeptResult first[] = {{1, 7, reconciler::ExactMatch{}}};
    const KeptResult second[] = {{1, 7, reconciler::ExactMatch{}},
                                 {2, 0, reconciler::MissingInGstr2b{}}};
    ASSERT_EQ(store->keep_results("2026-12-18T00:00:00Z", "b1", first), std::nullopt);
    // A results list that differs, said to be of the same basis, proves that nothing is
    // written: the two results would be there otherwise.
    ASSERT_EQ(store->keep_results("2026-12-19T00:00:00Z", "b1", second), std::nullopt);
    EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM results"), 1);
    EXPECT_EQ(query_integer(dir.ws(),
                            "SELECT COUNT(*) FROM reconciliations WHERE reconciled_at"
                            " = '2026-12-19T00:00:00Z'"),
              1);
    ASSERT_EQ(store->keep_results("2026-12-20T00:00:00Z", "b2", second), std::nullopt);
    ASSERT_EQ(store->keep_results("2026-12-21T00:00:00Z", "", first), std::nullopt);
    ASSERT_EQ(store->keep_results("2026-12-22T00:00:00Z", "", second), std::nullopt);
  }
  EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM results"), 2);  // no basis: written
  EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM reconciliations"), 1);
}

// A workspace of the first layout, as that program made it: its tables, two periods of
// documents imported newest first, and a result of its kind.
constexpr const char* kLayoutOne =
    "CREATE TABLE taxpayer (id INTEGER PRIMARY KEY CHECK (id = 1), gstin TEXT NOT NULL);"
    "CREATE TABLE files (id INTEGER PRIMARY KEY, path TEXT NOT NULL, size INTEGER NOT NULL,"
    " sha256 TEXT NOT NULL UNIQUE, kind TEXT NOT NULL, period TEXT, imported_at TEXT NOT NULL);"
    "CREATE TABLE documents (id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL REFERENCES files"
    " (id), return_period TEXT NOT NULL, period_order INTEGER NOT NULL, position INTEGER NOT"
    " NULL, section INTEGER NOT NULL, document_type INTEGER NOT NULL, supplier_gstin TEXT NOT"
    " NULL, supplier_name TEXT NOT NULL, invoice_number TEXT NOT NULL, original_number TEXT NOT"
    " NULL, invoice_date TEXT NOT NULL, taxable_value REAL NOT NULL, igst REAL NOT NULL, cgst"
    " REAL NOT NULL, sgst REAL NOT NULL, cess REAL NOT NULL, itc_available INTEGER NOT NULL,"
    " ims_status TEXT, itcavl TEXT, rsn TEXT, supplier_filing_date TEXT, supplier_filing_period"
    " TEXT, supplier_status TEXT);"
    "CREATE INDEX documents_by_period ON documents (period_order, position);"
    "CREATE TABLE entries (id INTEGER PRIMARY KEY, file_id INTEGER NOT NULL REFERENCES files"
    " (id), position INTEGER NOT NULL, booking_period TEXT NOT NULL, document_type INTEGER NOT"
    " NULL, supplier_gstin TEXT NOT NULL, invoice_number TEXT NOT NULL, invoice_date TEXT NOT"
    " NULL, voucher_number TEXT NOT NULL, taxable_value REAL NOT NULL, igst REAL NOT NULL, cgst"
    " REAL NOT NULL, sgst REAL NOT NULL, cess REAL NOT NULL);"
    "CREATE TABLE reconciliations (id INTEGER PRIMARY KEY, reconciled_at TEXT NOT NULL);"
    "CREATE TABLE results (id INTEGER PRIMARY KEY, reconciliation_id INTEGER NOT NULL"
    " REFERENCES reconciliations (id), entry_id INTEGER, document_id INTEGER, status TEXT NOT"
    " NULL, booking_period TEXT, return_period TEXT);"
    "CREATE TABLE decisions (id INTEGER PRIMARY KEY, supplier_key TEXT NOT NULL, number_key"
    " TEXT NOT NULL, document_type INTEGER NOT NULL, action TEXT NOT NULL, linked_number TEXT,"
    " decided_by TEXT NOT NULL, decided_at TEXT NOT NULL, UNIQUE (supplier_key, number_key,"
    " document_type));"
    "CREATE TABLE ims_actions (id INTEGER PRIMARY KEY, return_period TEXT NOT NULL, written_at"
    " TEXT NOT NULL, path TEXT NOT NULL, supplier_gstin TEXT NOT NULL, invoice_number TEXT NOT"
    " NULL, action TEXT NOT NULL, prev_status TEXT);"
    "INSERT INTO files VALUES (1, 'n.json', 1, 'n', 'gstr2b', '112026', 'T'),"
    " (2, 'o.json', 1, 'o', 'gstr2b', '102026', 'T');"
    "INSERT INTO documents (id, file_id, return_period, period_order, position, section,"
    " document_type, supplier_gstin, supplier_name, invoice_number, original_number,"
    " invoice_date, taxable_value, igst, cgst, sgst, cess, itc_available, itcavl) VALUES"
    " (1, 1, '112026', 24322, 0, 0, 0, '27BBBBB1111B1Z2', '', 'N-1', '', '2026-11-05', 100, 18,"
    " 0, 0, 0, 1, 'Y'),"
    " (2, 1, '112026', 24322, 1, 0, 0, '27BBBBB1111B1Z2', '', 'N-2', '', '2026-11-06', 100, 18,"
    " 0, 0, 0, 1, 'Y'),"
    " (3, 2, '102026', 24321, 0, 0, 0, '27BBBBB1111B1Z2', '', 'O-1', '', '2026-10-05', 100, 18,"
    " 0, 0, 0, 1, 'Y');"
    "INSERT INTO reconciliations VALUES (1, 'T');"
    "INSERT INTO results VALUES (1, 1, NULL, 3, 'MissingInPurchaseBooks', NULL, '102026');"
    "PRAGMA user_version = 1;";

TEST(Store, AFirstLayoutWorkspaceIsBroughtUpToDate) {
  WorkspaceDir dir;
  fs::create_directory(dir.ws());
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database_path(dir.ws()).c_str(), &db), SQLITE_OK);
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, kLayoutOne, nullptr, nullptr, &message), SQLITE_OK) << message;
    sqlite3_close(db);
  }
  {
    auto store = open_or_fail(dir.ws());
    ASSERT_NE(store, nullptr);
    HeldDocuments held;
    ASSERT_EQ(store->documents(held), std::nullopt);
    ASSERT_EQ(held.lines.size(), 3u);
    EXPECT_EQ(held.lines[0].invoice_number, "O-1");
    EXPECT_EQ(held.lines[1].invoice_number, "N-1");
    EXPECT_EQ(held.lines[2].invoice_number, "N-2");
    EXPECT_EQ(held.ids, (std::vector<std::int64_t>{24321 * (std::int64_t{1} << 32),
                                                   24322 * (std::int64_t{1} << 32),
                                                   24322 * (std::int64_t{1} << 32) + 1}));
    // A regenerated November replaces November's documents alone, as in a new workspace.
    ImportOutcome outcome;
    ASSERT_EQ(store->import_statement("G", "112026", std::vector{file_record("n2", "112026")},
                                      std::vector{document("N-3")}, outcome),
              std::nullopt);
    EXPECT_EQ(outcome.replaced, 2u);
    const KeptResult kept[] = {{0, held.ids[0], reconciler::MissingInPurchaseBooks{}}};
    ASSERT_EQ(store->keep_results("2026-12-18T00:00:00Z", "b", kept), std::nullopt);
  }
  EXPECT_EQ(query_integer(dir.ws(), "PRAGMA user_version"), kSchemaVersion);
  EXPECT_EQ(integrity(dir.ws()), "ok");
  EXPECT_EQ(query_integer(dir.ws(), "SELECT COUNT(*) FROM documents"), 2);
  EXPECT_EQ(query_integer(dir.ws(), "SELECT verdict FROM results"), 3);
  EXPECT_EQ(query_integer(dir.ws(),
                          "SELECT COUNT(*) FROM sqlite_schema WHERE name ="
                          " 'documents_by_period'"),
            0);
}

TEST(Store, KeepsWhatTheStatementsSayOfTheSuppliersFiling) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  auto filed = [](std::string number, std::string gstin, std::string on, std::string period) {
    reconciler::Gstr2bEntry entry = document(std::move(number));
    entry.supplier_gstin = std::move(gstin);
    if (!on.empty()) {
      entry.supplier_filed_day =
          static_cast<std::int32_t>(*pos_invoicing_engine::returns::day_number(on));
    }
    if (!period.empty()) {
      entry.supplier_filed_period =
          static_cast<std::int32_t>(*pos_invoicing_engine::returns::period_ordinal(period));
    }
    return entry;
  };
  // Two documents of one filing make one record; a supplier who says nothing, one without.
  const std::vector<reconciler::Gstr2bEntry> november = {
      filed("N-1", "29B", "2026-12-20", "112026"), filed("N-2", "29B", "2026-12-20", "112026"),
      filed("N-3", "29B", "2026-11-10", "102026"), filed("N-4", "07C", "", "")};
  const std::vector<reconciler::Gstr2bEntry> october = {
      filed("O-1", "29B", "2026-11-10", "102026")};
  ImportOutcome outcome;
  ASSERT_EQ(store->import_statement("G", "112026", std::vector{file_record("b1", "112026")},
                                    november, outcome),
            std::nullopt);
  ASSERT_EQ(store->import_statement("G", "102026", std::vector{file_record("b2", "102026")},
                                    october, outcome),
            std::nullopt);
  std::vector<reconciler::SupplierFiling> filings;
  ASSERT_EQ(store->supplier_filings(filings), std::nullopt);
  auto record = [](std::string gstin, std::string period, std::string gstr1_period,
                   std::string on) {
    return reconciler::SupplierFiling{.supplier_gstin = std::move(gstin),
                                      .return_period = std::move(period),
                                      .gstr1_period = std::move(gstr1_period),
                                      .gstr1_filed_on = std::move(on),
                                      .seen_on = "2026-12-18"};
  };
  EXPECT_EQ(filings,
            (std::vector<reconciler::SupplierFiling>{
                record("29B", "102026", "102026", "2026-11-10"), record("07C", "112026", "", ""),
                record("29B", "112026", "102026", "2026-11-10"),
                record("29B", "112026", "112026", "2026-12-20")}));
}

TEST(Store, ARegisterAgainReplacesTheBooks) {
  WorkspaceDir dir;
  auto store = open_or_fail(dir.ws());
  ASSERT_NE(store, nullptr);
  reconciler::PurchaseRegisterEntry entry{
      "27BBBBB1111B1Z2", "A-1", "2026-10-05", "V-1", 100.0, 18.0, 0.0, 0.0};
  FileRecord file{"r.csv", 5, "r1", std::string(kRegisterKind), "", "2026-12-18T00:00:00Z"};
  ImportOutcome outcome;
  ASSERT_EQ(store->import_register(file, std::span(&entry, 1), outcome), std::nullopt);
  entry.invoice_number = "A-2";
  entry.invoice_date = "2026-11-30";
  file.sha256 = "r2";
  ASSERT_EQ(store->import_register(file, std::span(&entry, 1), outcome), std::nullopt);
  EXPECT_EQ(outcome.replaced, 1u);
  std::vector<HeldEntry> held;
  ASSERT_EQ(store->entries(held), std::nullopt);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].entry, entry);
  EXPECT_EQ(held[0].booking_period, "112026");
}

// A process killed at any point of a large import leaves the store as it was before or as it
// is after: never part of the documents, and a database that passes its integrity check.
TEST(Store, AnImportKilledAtAnyPointIsWholeOrAbsent) {
  WorkspaceDir dir;
  constexpr std::size_t kDocuments = 60000;
  std::vector<reconciler::Gstr2bEntry> docs;
  for (std::size_t i = 0; i < kDocuments; ++i) docs.push_back(document("K-" + std::to_string(i)));
  { ASSERT_NE(open_or_fail(dir.ws()), nullptr); }
  int before = 0;
  int after = 0;
  for (int round = 0; round < 8; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto opened = open_workspace(dir.ws(), std::chrono::milliseconds(2000));
      if (!std::holds_alternative<std::unique_ptr<Store>>(opened)) _exit(2);
      auto& store = std::get<std::unique_ptr<Store>>(opened);
      const std::vector<FileRecord> files = {file_record("k" + std::to_string(round), "102026")};
      ImportOutcome outcome;
      _exit(store->import_statement("G", "102026", files, docs, outcome) ? 3 : 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 15));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(integrity(dir.ws()), "ok") << "round " << round;
    const std::int64_t held = query_integer(dir.ws(), "SELECT COUNT(*) FROM documents");
    const std::int64_t files = query_integer(dir.ws(), "SELECT COUNT(*) FROM files");
    EXPECT_TRUE(held == 0 || held == static_cast<std::int64_t>(kDocuments)) << held;
    EXPECT_EQ(held == 0, files == 0) << "round " << round;  // the file comes with its rows
    if (WIFSIGNALED(status)) {
      ++before;
    } else {
      ++after;
    }
    // Each round starts from an empty period, so that "after" is told from "before".
    sqlite3* db = nullptr;
    sqlite3_open(database_path(dir.ws()).c_str(), &db);
    sqlite3_exec(db, "DELETE FROM documents; DELETE FROM files", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  // The delays span the import: some rounds are killed in it (a test that never killed one
  // would prove nothing).
  EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace taxmirlon::workspace
