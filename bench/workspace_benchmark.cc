// The workspace store over the generator's data: importing a month (its GSTR-2B documents and
// its register) into a new workspace, beside the stateless reconciliation of the same month;
// and a year held, 12 periods of a month's documents each with the register of the year,
// loaded back and reconciled, as `reconcile --workspace` does on every run.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "bench/reconcile_bench_data.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "workspace/store.h"

namespace {

namespace fs = std::filesystem;
namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using taxmirlon::workspace::FileRecord;
using taxmirlon::workspace::Store;

std::string new_folder() {
  std::string pattern = (fs::temp_directory_path() / "workspace-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

std::unique_ptr<Store> open(const std::string& dir) {
  auto opened = taxmirlon::workspace::open_workspace(dir);
  if (auto* store = std::get_if<std::unique_ptr<Store>>(&opened)) return std::move(*store);
  return nullptr;
}

FileRecord record(std::string sha, std::string_view kind, std::string period) {
  return {"bench", 0, std::move(sha), std::string(kind), std::move(period), "2026-12-18T00:00:00Z"};
}

void BM_StatelessMonth(benchmark::State& state) {
  const auto data =
      taxmirlon::bench::generate_reconcile_data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto summary = reconciler::reconcile_2b(data.gstr2b, data.purchase_register);
    benchmark::DoNotOptimize(summary.results.data());
  }
}
BENCHMARK(BM_StatelessMonth)->Arg(100000)->Unit(benchmark::kMillisecond);

// Import into a new workspace, load back and reconcile: the first run of a month.
void BM_WorkspaceImportMonth(benchmark::State& state) {
  const auto data =
      taxmirlon::bench::generate_reconcile_data(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = new_folder() + "/ws";
    state.ResumeTiming();
    {
      auto store = open(dir);
      if (!store) {
        state.SkipWithError("cannot open the workspace");
        break;
      }
      taxmirlon::workspace::ImportOutcome outcome;
      const FileRecord statement[] = {record("s", taxmirlon::workspace::kGstr2bKind, "102026")};
      store->import_statement("07AAAAA0000A1Z5", "102026", statement, data.gstr2b, outcome);
      store->import_register(record("r", taxmirlon::workspace::kRegisterKind, ""),
                             data.purchase_register, outcome);
      taxmirlon::workspace::HeldDocuments documents;
      taxmirlon::workspace::HeldEntries entries;
      store->documents(documents);
      store->entries(entries);
      auto summary = reconciler::reconcile_2b(documents.lines, entries.bookings);
      benchmark::DoNotOptimize(summary.results.data());
    }
    state.PauseTiming();
    state.counters["db_bytes"] =
        static_cast<double>(fs::file_size(taxmirlon::workspace::database_path(dir)));
    fs::remove_all(fs::path(dir).parent_path());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WorkspaceImportMonth)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// A year held: load every document and entry and reconcile them all.
void BM_WorkspaceYear(benchmark::State& state) {
  const auto per_month = static_cast<std::size_t>(state.range(0));
  const std::string dir = new_folder() + "/ws";
  {
    auto store = open(dir);
    std::vector<reconciler::PurchaseRegisterEntry> year;
    for (int month = 0; month < 12; ++month) {
      auto data = taxmirlon::bench::generate_reconcile_data(per_month);
      const std::string period = fmt::format("{:02}2026", month + 1);
      for (auto& line : data.gstr2b) line.invoice_number += "/" + period;
      for (auto& entry : data.purchase_register) {
        entry.invoice_number += "/" + period;
        year.push_back(std::move(entry));
      }
      taxmirlon::workspace::ImportOutcome outcome;
      const FileRecord statement[] = {record(period, taxmirlon::workspace::kGstr2bKind, period)};
      store->import_statement("07AAAAA0000A1Z5", period, statement, data.gstr2b, outcome);
    }
    taxmirlon::workspace::ImportOutcome outcome;
    store->import_register(record("r", taxmirlon::workspace::kRegisterKind, ""), year, outcome);
  }
  for (auto _ : state) {
    auto store = open(dir);
    taxmirlon::workspace::HeldDocuments documents;
    taxmirlon::workspace::HeldEntries entries;
    store->documents(documents);
    store->entries(entries);
    auto summary = reconciler::reconcile_2b(documents.lines, entries.bookings);
    benchmark::DoNotOptimize(summary.results.data());
  }
  state.counters["db_bytes"] =
      static_cast<double>(fs::file_size(taxmirlon::workspace::database_path(dir)));
  fs::remove_all(fs::path(dir).parent_path());
}
BENCHMARK(BM_WorkspaceYear)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
