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
                "1): use that version or a later one");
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
