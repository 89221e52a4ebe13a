#include "main/reconcile_files.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "formats/purchase_month.h"
#include "main/output.h"
#include "main/reconcile_report.h"
#include "main/supplier_folder.h"

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

}  // namespace

std::optional<PurchaseFiles> read_purchase_files(
    Session& session, const std::vector<std::string>& gstr2b_files,
    const std::string& register_file, const ColumnMappings& mappings,
    const MatchingOptions& matching, std::optional<std::uint64_t> max_input_size,
    std::string_view sheet, const std::vector<std::string>& gstr2a_files) {
  formats::PurchaseMonth month = formats::load_purchase_month(
      {gstr2b_files, gstr2a_files, register_file, mappings, std::string(sheet), max_input_size},
      {.financial_year_in_key = matching.full_rules});
  if (!month.unreadable.empty()) {
    for (const auto& text : month.unreadable) fmt::print(session.err, "Error: {}\n", text);
    return std::nullopt;
  }
  if (!month.problems.empty()) {
    month.problems.write(session.err);
    return std::nullopt;
  }
  for (const auto& warning : month.warnings) fmt::print(session.err, "Warning: {}\n", warning);

  PurchaseFiles files;
  ReconcileRun& run = files.run;
  run.recipient_gstin = month.statements.front().gstin;
  run.period = month.statements.front().period;
  run.gstr2b_files = month.statements.size();
  run.statement = month.statements.front().kind;
  run.register_rows = month.bookings.entries.size() + month.bookings.merged_rows;
  run.merged_rows = month.bookings.merged_rows;
  run.matching = matching;
  run.availed_itc = month.register_has_availed_itc;
  run.rejected_in_ims = !month.rejected.empty();
  run.itc_reversal = reconciler::summarise_itc_reversal(month.reversals);
  // `rsn` is older than the Invoice Management System (files of before carry it): an IMS
  // status alone tells a download of its schema.
  run.ims_fields = std::any_of(month.lines.begin(), month.lines.end(),
                               [](const auto& line) { return line.ims_status != '\0'; });
  files.rejected = std::move(month.rejected);
  // Moving the lines keeps them where they are, and the index valid.
  files.lines = std::move(month.lines);
  files.indexed = std::move(month.indexed);
  files.bookings = std::move(month.bookings.entries);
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
    std::string_view sheet, const std::vector<std::string>& gstr2a_files) {
  auto files = read_purchase_files(session, gstr2b_files, register_file, mappings, matching,
                                   max_input_size, sheet, gstr2a_files);
  if (!files) return std::nullopt;
  PurchaseReconciliation result{std::move(*files), {}};
  reconciler::ReconcileOptions options = engine_reconcile_options(matching);
  options.rejected_in_ims = result.files.rejected;
  result.summary =
      session.context.reconcile_2b(*result.files.indexed, result.files.bookings, options);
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
    auto files = read_purchase_files(session, command.gstr2b_files, command.register_file,
                                     command.mappings, command.matching, command.max_input_size,
                                     command.sheet, command.gstr2a_files);
    if (!files) return 1;
    ReconcileCsvReport report(out, ReconciledLists{files->lines, files->bookings},
                              files->run.availed_itc, command.matching.full_rules,
                              files->run.statement == formats::StatementKind::Gstr2a,
                              files->run.ims_fields);
    reconciler::ReconcileOptions options = engine_reconcile_options(command.matching);
    options.rejected_in_ims = files->rejected;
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
      command.max_input_size, command.sheet, command.gstr2a_files);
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
      if (destination->write_workbook(
              session,
              {run.statement == formats::StatementKind::Gstr2a ? "GSTR-2A reconciliation"
                                                               : "GSTR-2B reconciliation",
               run.recipient_gstin, run.period},
              [&](formats::WorkbookWriter& workbook) {
                write_reconcile_workbook(workbook, run, summary, lists);
              }) != 0) {
        return 1;
      }
      break;
    case ReportFormat::Csv: {
      // With the folder, whose workbooks need every result at once: the rows of the summary.
      ReconcileCsvReport report(out, lists, run.availed_itc, command.matching.full_rules,
                                run.statement == formats::StatementKind::Gstr2a, run.ims_fields);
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
