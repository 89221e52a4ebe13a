#include "main/reconcile_files.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cstdint>
#include <latch>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/problems.h"
#include "formats/purchase_register.h"
#include "main/output.h"
#include "main/reconcile_report.h"
#include "main/supplier_folder.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// What one side of the run read: its statements or register, the files it could not open,
// and the problems in what it could.
struct Gstr2bSide {
  std::vector<formats::Gstr2bStatement> statements;
  // The one statement's entries indexed, when one download was read without a problem.
  std::optional<reconciler::IndexedGstr2b> indexed;
  std::vector<std::string> unreadable;  // "FILE: reason"
  formats::Problems problems;
};

struct RegisterSide {
  formats::PurchaseRegister rows;  // as read, before the rows of a booking merge
  std::vector<std::string> unreadable;
  formats::Problems problems;
};

Gstr2bSide read_gstr2b_files(const std::vector<std::string>& paths,
                             std::optional<std::uint64_t> max_input_size) {
  Gstr2bSide side;
  for (const std::string& path : paths) {
    auto input = formats::InputFile::read(path, max_input_size);
    if (auto* reason = std::get_if<std::string>(&input)) {
      side.unreadable.push_back(fmt::format("{}: {}", path, *reason));
      continue;
    }
    // The reader gives back the pages it has read, so a large download never sits whole
    // in memory beside the entries made of it.
    auto statement = formats::read_gstr2b(std::get<formats::InputFile>(input), side.problems);
    if (statement) side.statements.push_back(std::move(*statement));
  }
  return side;
}

RegisterSide read_register_file(const std::string& path, const ColumnMappings& mappings,
                                std::optional<std::uint64_t> max_input_size,
                                std::string_view sheet) {
  RegisterSide side;
  auto input = formats::InputFile::read(path, max_input_size);
  if (auto* reason = std::get_if<std::string>(&input)) {
    side.unreadable.push_back(fmt::format("{}: {}", path, *reason));
    return side;
  }
  side.rows = formats::read_purchase_register(std::get<formats::InputFile>(input).text(), path,
                                              mappings, side.problems, {sheet, max_input_size});
  return side;  // the file is unmapped: the entries own their texts
}

}  // namespace

std::optional<PurchaseFiles> read_purchase_files(Session& session,
                                                 const std::vector<std::string>& gstr2b_files,
                                                 const std::string& register_file,
                                                 const ColumnMappings& mappings,
                                                 const MatchingOptions& matching,
                                                 std::optional<std::uint64_t> max_input_size,
                                                 std::string_view sheet) {
  // The two sides are independent until they meet in the engine: read them at once. One
  // download, commonly much the larger file, is read in parts, all but the first by the
  // register's thread once it is done with the register, whenever that is.
  Gstr2bSide gstr2b;
  std::thread gstr2b_reader;
  std::optional<formats::InputFile> download;
  std::optional<formats::Gstr2bSplitRead> split;
  // Opened by the download's thread, since mapping a large file and asking for its pages
  // takes tens of milliseconds; set when `split` is there to help, or will never be.
  std::latch split_known(1);
  if (gstr2b_files.size() == 1) {
    gstr2b_reader = std::thread([&] {
      const std::string& path = gstr2b_files.front();
      auto input = formats::InputFile::read(path, max_input_size);
      if (auto* reason = std::get_if<std::string>(&input)) {
        gstr2b.unreadable.push_back(fmt::format("{}: {}", path, *reason));
        split_known.count_down();
        return;
      }
      download.emplace(std::move(std::get<formats::InputFile>(input)));
      // A share of what the download's thread has still to read when the register is done,
      // and then of what it has left before the part read last, and so on, so that the two
      // threads finish reading together however fast each goes. Less than half: the helper
      // rather comes back for more than keeps the download's thread waiting at its cut. After
      // that one merges the register's bookings while the other indexes the download.
      constexpr double kTailShare = 0.4;
      split.emplace(*download, kTailShare);
      split_known.count_down();
      auto statement = split->read(gstr2b.problems);
      if (!statement) return;
      // Moving the statement keeps its entries where they are, and the index valid.
      if (gstr2b.problems.empty()) gstr2b.indexed.emplace(statement->entries, matching.full_rules);
      gstr2b.statements.push_back(std::move(*statement));
    });
  } else {
    split_known.count_down();
    gstr2b_reader = std::thread([&] { gstr2b = read_gstr2b_files(gstr2b_files, max_input_size); });
  }
  RegisterSide books = read_register_file(register_file, mappings, max_input_size, sheet);
  split_known.wait();
  if (split) split->help();
  reconciler::MergedRegister bookings;
  if (books.problems.empty()) {
    bookings = reconciler::merge_bookings(std::move(books.rows.entries), books.rows.has_vouchers);
  }
  if (gstr2b_reader.joinable()) gstr2b_reader.join();
  split.reset();
  download.reset();  // the statement owns its texts

  if (!gstr2b.unreadable.empty() || !books.unreadable.empty()) {
    for (const auto& text : gstr2b.unreadable) fmt::print(session.err, "Error: {}\n", text);
    for (const auto& text : books.unreadable) fmt::print(session.err, "Error: {}\n", text);
    return std::nullopt;
  }
  formats::check_same_return(gstr2b.statements, gstr2b.problems);
  if (!gstr2b.problems.empty() || !books.problems.empty()) {
    gstr2b.problems.write(session.err);
    books.problems.write(session.err);
    return std::nullopt;
  }
  for (const auto& statement : gstr2b.statements) {
    for (const auto& warning : statement.warnings) {
      fmt::print(session.err, "Warning: {}\n", warning);
    }
  }
  for (const auto& warning : formats::check_declared_totals(gstr2b.statements)) {
    fmt::print(session.err, "Warning: {}\n", warning);
  }

  PurchaseFiles files;
  ReconcileRun& run = files.run;
  run.recipient_gstin = gstr2b.statements.front().gstin;
  run.period = gstr2b.statements.front().period;
  run.gstr2b_files = gstr2b.statements.size();
  run.register_rows = bookings.entries.size() + bookings.merged_rows;
  run.merged_rows = bookings.merged_rows;
  run.matching = matching;
  run.availed_itc = books.rows.has_availed_itc;

  if (gstr2b.statements.size() == 1) {
    files.lines = std::move(gstr2b.statements.front().entries);
  } else {
    for (auto& statement : gstr2b.statements) {
      for (auto& entry : statement.entries) files.lines.push_back(std::move(entry));
    }
  }
  if (gstr2b.indexed) {
    files.indexed = std::move(gstr2b.indexed);
  } else {
    files.indexed.emplace(files.lines, matching.full_rules);
  }
  files.bookings = std::move(bookings.entries);
  return files;
}

reconciler::ReconcileOptions engine_reconcile_options(const MatchingOptions& matching) {
  reconciler::ReconcileOptions options;
  options.tolerance = matching.tolerance;
  options.numbers = matching.loose_numbers ? reconciler::NumberMatching::Loose
                                           : reconciler::NumberMatching::Exact;
  // Dates, vouchers and trade names: the machine forms show them, the text its supplier list.
  options.record_sources = true;
  if (matching.full_rules) options.rules = reconciler::full_match_rules();
  options.rules.tax_heads = matching.compare_tax_heads;
  options.rules.pan_pass = matching.match_pan;
  return options;
}

std::optional<PurchaseReconciliation> reconcile_purchase_files(
    Session& session, const std::vector<std::string>& gstr2b_files,
    const std::string& register_file, const ColumnMappings& mappings,
    const MatchingOptions& matching, std::optional<std::uint64_t> max_input_size,
    std::string_view sheet) {
  auto files = read_purchase_files(session, gstr2b_files, register_file, mappings, matching,
                                   max_input_size, sheet);
  if (!files) return std::nullopt;
  PurchaseReconciliation result{std::move(*files), {}};
  result.summary = session.context.reconcile_2b(*result.files.indexed, result.files.bookings,
                                                engine_reconcile_options(matching));
  return result;
}

int reconcile_files(Session& session, const Reconcile& command) {
  auto destination = ReportDestination::open(session, command.report.output);
  if (!destination) return 1;
  std::optional<SupplierFolder> folder;
  if (!command.per_supplier_dir.empty()) {
    auto opened = SupplierFolder::open(session, command.per_supplier_dir, command.replace);
    if (!opened) return 1;
    folder.emplace(std::move(*opened));
  }
  std::ostream& out = destination->stream();
  if (command.report.format == ReportFormat::Csv && !folder) {
    // One row per result and nothing before them that needs them all: the rows are written
    // as the engine makes them, so that the results of a large month are never held at once.
    auto files =
        read_purchase_files(session, command.gstr2b_files, command.register_file, command.mappings,
                            command.matching, command.max_input_size, command.sheet);
    if (!files) return 1;
    ReconcileCsvReport report(out, ReconciledLists{files->lines, files->bookings},
                              files->run.availed_itc, command.matching.full_rules);
    reconciler::ReconcileOptions options = engine_reconcile_options(command.matching);
    options.batch_size = 8192;
    options.result_sink = [&report](reconciler::ResultBatch& batch) { report.add(batch); };
    session.context.reconcile_2b(*files->indexed, files->bookings, options);
    report.finish();
    // A large month's records are millions of blocks, and freeing them takes about as long
    // as closing and renaming the report: they are freed beside it.
    std::thread freeing([records = std::move(*files)] {});
    const int status = destination->finish(session);
    freeing.join();
    return status;
  }

  const auto reconciled = reconcile_purchase_files(
      session, command.gstr2b_files, command.register_file, command.mappings, command.matching,
      command.max_input_size, command.sheet);
  if (!reconciled) return 1;
  const ReconcileRun& run = reconciled->files.run;
  const reconciler::ReconciliationSummary& summary = reconciled->summary;
  const ReconciledLists lists{reconciled->files.lines, reconciled->files.bookings};
  switch (command.report.format) {
    case ReportFormat::Text:
      write_reconcile_text(out, run, summary, lists);
      break;
    case ReportFormat::Json:
      write_reconcile_json(out, run, summary, lists);
      break;
    case ReportFormat::Xlsx:
      if (destination->write_workbook(session,
                                      {"GSTR-2B reconciliation", run.recipient_gstin, run.period},
                                      [&](formats::WorkbookWriter& workbook) {
                                        write_reconcile_workbook(workbook, run, summary, lists);
                                      }) != 0) {
        return 1;
      }
      break;
    case ReportFormat::Csv: {
      // With the folder, whose workbooks need every result at once: the rows of the summary.
      ReconcileCsvReport report(out, lists, run.availed_itc, command.matching.full_rules);
      reconciler::ResultBatch batch{0, summary.results, summary.sources};
      report.add(batch);
      report.finish();
      break;
    }
  }
  if (folder) {
    if (folder->write(session, run, summary, lists) != 0) return 1;
    // The folder first: a report that names work to follow up appears only beside it.
    if (folder->commit(session) != 0) return 1;
  }
  return destination->finish(session);
}

}  // namespace taxmirlon
