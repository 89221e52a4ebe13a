#include "main/reconcile_workspace.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/problems.h"
#include "formats/purchase_register.h"
#include "main/output.h"
#include "main/reconcile_files.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"
#include "pos_invoicing_engine/returns/sha256.h"
#include "workspace/store.h"

namespace taxmirlon {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
namespace returns = pos_invoicing_engine::returns;
using pos_invoicing_engine::format_money;

// A GSTIN as compared: blanks at either end and ASCII letter case aside.
std::string gstin_key(std::string_view gstin) {
  const auto first = gstin.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  gstin = gstin.substr(first, gstin.find_last_not_of(" \t") - first + 1);
  std::string key(gstin);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return key;
}

std::string utc_now() {
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{now - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     time.hours().count(), time.minutes().count(), time.seconds().count());
}

std::string utc_today() { return utc_now().substr(0, 10); }

workspace::FileRecord record_of(const formats::InputFile& input, std::string_view kind,
                                std::string period) {
  return {input.path(),      input.text().size(), returns::sha256_hex(input.text()),
          std::string(kind), std::move(period),   utc_now()};
}

// The files of the run, read and checked before the workspace is opened.
struct WorkspaceInputs {
  std::vector<formats::Gstr2bStatement> statements;
  std::vector<workspace::FileRecord> statement_files;  // statements[i] came from [i]
  std::optional<reconciler::MergedRegister> bookings;
  std::optional<workspace::FileRecord> register_file;
};

std::optional<WorkspaceInputs> read_inputs(Session& session, const Reconcile& command) {
  WorkspaceInputs inputs;
  std::vector<std::string> unreadable;
  formats::Problems problems;
  for (const std::string& path : command.gstr2b_files) {
    auto input = formats::InputFile::read(path, command.max_input_size);
    if (auto* reason = std::get_if<std::string>(&input)) {
      unreadable.push_back(fmt::format("{}: {}", path, *reason));
      continue;
    }
    const auto& file = std::get<formats::InputFile>(input);
    auto statement = formats::read_gstr2b(file.text(), path, problems);
    if (!statement) continue;
    inputs.statement_files.push_back(record_of(file, workspace::kGstr2bKind, statement->period));
    inputs.statements.push_back(std::move(*statement));
  }
  formats::PurchaseRegister rows;
  if (!command.register_file.empty()) {
    auto input = formats::InputFile::read(command.register_file, command.max_input_size);
    if (auto* reason = std::get_if<std::string>(&input)) {
      unreadable.push_back(fmt::format("{}: {}", command.register_file, *reason));
    } else {
      const auto& file = std::get<formats::InputFile>(input);
      rows = formats::read_purchase_register(file.text(), command.register_file, command.mappings,
                                             problems);
      inputs.register_file = record_of(file, workspace::kRegisterKind, "");
    }
  }
  if (!unreadable.empty()) {
    for (const auto& text : unreadable) fmt::print(session.err, "Error: {}\n", text);
    return std::nullopt;
  }
  if (!problems.empty()) {
    problems.write(session.err);
    return std::nullopt;
  }
  for (const auto& statement : inputs.statements) {
    for (const auto& warning : statement.warnings) {
      fmt::print(session.err, "Warning: {}\n", warning);
    }
  }
  if (inputs.register_file) {
    inputs.bookings = reconciler::merge_bookings(std::move(rows.entries), rows.has_vouchers);
  }
  return inputs;
}

// Settles whose workspace it is: the GSTIN held, else --gstin, else the first statement's.
// Every statement must be that taxpayer's. Returns false, having said why, when one is not.
bool settle_taxpayer(Session& session, const Reconcile& command, workspace::Store& store,
                     const WorkspaceInputs& inputs, std::string& gstin) {
  if (auto error = store.taxpayer(gstin)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return false;
  }
  if (!gstin.empty() && !command.gstin.empty() && gstin_key(gstin) != gstin_key(command.gstin)) {
    fmt::print(session.err, "Error: workspace {} is for GSTIN {}, not --gstin {}\n",
               command.workspace, gstin, command.gstin);
    return false;
  }
  const bool recorded = !gstin.empty();
  if (gstin.empty()) gstin = command.gstin;
  if (gstin.empty() && !inputs.statements.empty()) gstin = inputs.statements.front().gstin;
  bool refused = false;
  for (const auto& statement : inputs.statements) {
    if (gstin_key(statement.gstin) != gstin_key(gstin)) {
      fmt::print(session.err,
                 "Error: {}: the statement is for GSTIN {}, but workspace {} is for {}\n",
                 statement.file, statement.gstin, command.workspace, gstin);
      refused = true;
    }
  }
  if (refused) return false;
  if (!recorded && !gstin.empty() && inputs.statements.empty()) {
    if (auto error = store.set_taxpayer(gstin)) {
      fmt::print(session.err, "Error: {}\n", *error);
      return false;
    }
  }
  return true;
}

void say_import(Session& session, const Reconcile& command, std::string_view what,
                const workspace::ImportOutcome& outcome, std::string_view things) {
  if (outcome.already_held) {
    fmt::print(session.err, "Workspace {}: {} is held already: nothing changed\n",
               command.workspace, what);
  } else if (outcome.replaced > 0) {
    fmt::print(session.err, "Workspace {}: {} imported, {} {} in place of {}\n", command.workspace,
               what, outcome.added, things, outcome.replaced);
  } else {
    fmt::print(session.err, "Workspace {}: {} imported, {} {}\n", command.workspace, what,
               outcome.added, things);
  }
}

// Imports the statements, one transaction per return period (the files of one period make one
// return), then the register.
bool import_inputs(Session& session, const Reconcile& command, workspace::Store& store,
                   const std::string& gstin, WorkspaceInputs& inputs) {
  std::map<std::string, std::vector<std::size_t>> by_period;
  std::vector<std::string> order;
  for (std::size_t i = 0; i < inputs.statements.size(); ++i) {
    auto& files = by_period[inputs.statements[i].period];
    if (files.empty()) order.push_back(inputs.statements[i].period);
    files.push_back(i);
  }
  for (const std::string& period : order) {
    std::vector<workspace::FileRecord> records;
    std::vector<reconciler::Gstr2bEntry> documents;
    std::string names;
    for (std::size_t i : by_period[period]) {
      records.push_back(inputs.statement_files[i]);
      for (auto& entry : inputs.statements[i].entries) documents.push_back(std::move(entry));
      names += names.empty() ? "" : ", ";
      names += inputs.statement_files[i].path;
    }
    workspace::ImportOutcome outcome;
    if (auto error = store.import_statement(gstin, period, records, documents, outcome)) {
      fmt::print(session.err, "Error: {}\n", *error);
      return false;
    }
    say_import(session, command, fmt::format("GSTR-2B {} ({})", period, names), outcome,
               "documents");
  }
  if (inputs.register_file) {
    workspace::ImportOutcome outcome;
    if (auto error =
            store.import_register(*inputs.register_file, inputs.bookings->entries, outcome)) {
      fmt::print(session.err, "Error: {}\n", *error);
      return false;
    }
    say_import(session, command, fmt::format("register {}", inputs.register_file->path), outcome,
               "entries");
  }
  return true;
}

// One result seen from the report's period.
struct PlacedResult {
  const reconciler::ReconciliationResult* result = nullptr;
  const workspace::HeldEntry* entry = nullptr;        // null for a document missing in books
  const workspace::HeldDocument* document = nullptr;  // null for an entry missing in GSTR-2B
  pos_invoicing_engine::Money itc = 0.0;
};

std::string booked_in(const PlacedResult& placed) {
  return placed.entry->booking_period.empty() ? std::string("unknown")
                                              : placed.entry->booking_period;
}

void write_report(std::ostream& out, const Reconcile& command, const std::string& gstin,
                  const std::string& period, const std::string& as_of,
                  const std::vector<std::string>& periods,
                  const std::vector<workspace::HeldDocument>& documents,
                  const std::vector<workspace::HeldEntry>& entries,
                  const reconciler::ReconciliationSummary& summary) {
  const std::int64_t order = *returns::period_ordinal(period);
  std::vector<PlacedResult> matched_here;  // paired with a document of the period
  std::vector<PlacedResult> booked_elsewhere;
  std::vector<PlacedResult> pending;
  std::vector<PlacedResult> lapsed;
  std::vector<PlacedResult> missing_in_books;
  std::uint64_t matched_earlier = 0;
  pos_invoicing_engine::MoneyTotal earlier_itc;
  pos_invoicing_engine::MoneyTotal claimable;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const auto& result = summary.results[i];
    const auto& sources = summary.sources[i];
    PlacedResult placed{
        &result,
        sources.entry == reconciler::ResultSources::kNone ? nullptr : &entries[sources.entry],
        sources.line == reconciler::ResultSources::kNone ? nullptr : &documents[sources.line],
        reconciler::itc_of(result).amount};
    if (placed.entry == nullptr) {
      if (placed.document->return_period == period) missing_in_books.push_back(placed);
      continue;
    }
    // A document reported after the period was not there for it: seen from the period, its
    // entry is pending as one in no statement is.
    if (placed.document != nullptr &&
        *returns::period_ordinal(placed.document->return_period) > order) {
      placed.document = nullptr;
    }
    if (placed.document == nullptr) {
      // Entries booked after the period are not yet due in it.
      const auto booked = returns::period_ordinal(placed.entry->booking_period);
      if (booked && *booked > order) continue;
      const auto last = returns::itc_last_date(placed.entry->entry.invoice_date);
      const auto days = last ? returns::days_between(as_of, *last) : std::nullopt;
      if (days && *days < 0) {
        lapsed.push_back(placed);
      } else {
        pending.push_back(placed);
      }
      continue;
    }
    const std::int64_t reported = *returns::period_ordinal(placed.document->return_period);
    if (reported < order) {
      ++matched_earlier;
      earlier_itc.add(placed.itc);
    } else {
      matched_here.push_back(placed);
      if (reconciler::itc_of(result).standing == reconciler::ItcStanding::Claimable) {
        claimable.add(placed.itc);
      }
      if (placed.entry->booking_period != period) booked_elsewhere.push_back(placed);
    }
  }
  auto largest_first = [](const PlacedResult& a, const PlacedResult& b) { return a.itc > b.itc; };
  std::stable_sort(pending.begin(), pending.end(), largest_first);
  std::stable_sort(lapsed.begin(), lapsed.end(), largest_first);
  auto total_of = [](const std::vector<PlacedResult>& list) {
    pos_invoicing_engine::MoneyTotal total;
    for (const auto& placed : list) total.add(placed.itc);
    return total.value();
  };

  fmt::print(out, "Workspace {} | GSTIN {} | Period {} | As of {}\n", command.workspace, gstin,
             period, as_of);
  fmt::print(out, " Statements held        : {} ({} to {})\n", periods.size(), periods.front(),
             periods.back());
  fmt::print(out, " Register entries held  : {}\n", entries.size());
  fmt::print(out, " Matched in {}      : {} (Claimable ITC: INR {})\n", period, matched_here.size(),
             format_money(claimable.value()));
  fmt::print(out, " Matched earlier        : {} (ITC claimed before: INR {})\n", matched_earlier,
             format_money(earlier_itc.value()));
  fmt::print(out, " Booked in another month: {}\n", booked_elsewhere.size());
  fmt::print(out, " Pending                : {} (ITC: INR {})\n", pending.size(),
             format_money(total_of(pending)));
  fmt::print(out, " Lapsed under 16(4)     : {} (ITC: INR {})\n", lapsed.size(),
             format_money(total_of(lapsed)));
  fmt::print(out, " Missing in Purchase    : {} Entries\n", missing_in_books.size());

  fmt::print(out, "\nMatched in {}:\n", period);
  for (const auto& placed : matched_here) {
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Status: {} | Booked: {} | ITC: INR {}\n",
               placed.result->invoice_number, placed.result->supplier_gstin,
               placed.result->match_status, booked_in(placed), format_money(placed.itc));
  }
  fmt::print(out, "\nReported in {}, booked in another month:\n", period);
  for (const auto& placed : booked_elsewhere) {
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Booked: {} | Reported: {}\n",
               placed.result->invoice_number, placed.result->supplier_gstin, booked_in(placed),
               placed.document->return_period);
  }
  // Days left until the last date, or for a lapsed entry the days since.
  auto print_waiting = [&](const PlacedResult& placed, std::string_view days_label, int sign) {
    const auto last = returns::itc_last_date(placed.entry->entry.invoice_date);
    const auto days = last ? returns::days_between(as_of, *last) : std::nullopt;
    fmt::print(out,
               " -> Invoice: {} | Supplier: {} | Booked: {} | ITC: INR {} | Last date: {} | "
               "{}: {}\n",
               placed.result->invoice_number, placed.result->supplier_gstin, booked_in(placed),
               format_money(placed.itc), last.value_or("unknown"), days_label,
               days ? fmt::format("{}", sign * *days) : "unknown");
  };
  fmt::print(out, "\nPending, in no statement yet (largest ITC first):\n");
  for (const auto& placed : pending) print_waiting(placed, "Days left", 1);
  fmt::print(out, "\nLapsed, past the section 16(4) last date:\n");
  for (const auto& placed : lapsed) print_waiting(placed, "Days past", -1);
  fmt::print(out, "\nReported in {}, missing in the books:\n", period);
  for (const auto& placed : missing_in_books) {
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Tax: INR {}\n", placed.result->invoice_number,
               placed.result->supplier_gstin,
               format_money(placed.result->gstr2b_tax.value_or(0.0)));
  }
}

}  // namespace

int reconcile_workspace(Session& session, const Reconcile& command) {
  auto inputs = read_inputs(session, command);
  if (!inputs) return 1;
  auto opened = workspace::open_workspace(command.workspace);
  if (auto* error = std::get_if<std::string>(&opened)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return 1;
  }
  workspace::Store& store = *std::get<std::unique_ptr<workspace::Store>>(opened);
  std::string gstin;
  if (!settle_taxpayer(session, command, store, *inputs, gstin)) return 1;
  if (!import_inputs(session, command, store, gstin, *inputs)) return 1;

  std::vector<std::string> periods;
  std::vector<workspace::HeldDocument> documents;
  std::vector<workspace::HeldEntry> entries;
  for (auto error : {store.periods(periods), store.documents(documents), store.entries(entries)}) {
    if (error) {
      fmt::print(session.err, "Error: {}\n", *error);
      return 1;
    }
  }
  if (periods.empty()) {
    fmt::print(session.err,
               "Error: workspace {} holds no GSTR-2B statement yet: give one with --gstr2b\n",
               command.workspace);
    return 1;
  }
  const std::string period = command.period.empty() ? periods.back() : command.period;
  if (std::find(periods.begin(), periods.end(), period) == periods.end()) {
    fmt::print(session.err, "Error: workspace {} holds no GSTR-2B statement for {}\n",
               command.workspace, period);
    return 1;
  }

  std::vector<reconciler::Gstr2bEntry> lines;
  lines.reserve(documents.size());
  for (const auto& held : documents) lines.push_back(held.entry);
  std::vector<reconciler::PurchaseRegisterEntry> bookings;
  bookings.reserve(entries.size());
  for (const auto& held : entries) bookings.push_back(held.entry);
  const reconciler::IndexedGstr2b indexed(lines);
  const auto summary =
      session.context.reconcile_2b(indexed, bookings, engine_reconcile_options(command.matching));

  std::vector<workspace::KeptResult> kept;
  kept.reserve(summary.results.size());
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const auto& sources = summary.sources[i];
    workspace::KeptResult result;
    result.status = reconciler::debug_text_of(summary.results[i].match_status);
    if (sources.entry != reconciler::ResultSources::kNone) {
      result.entry_id = entries[sources.entry].id;
      result.booking_period = entries[sources.entry].booking_period;
    }
    if (sources.line != reconciler::ResultSources::kNone) {
      result.document_id = documents[sources.line].id;
      result.return_period = documents[sources.line].return_period;
    }
    kept.push_back(std::move(result));
  }
  if (auto error = store.keep_results(utc_now(), kept)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return 1;
  }

  auto destination = ReportDestination::open(session, command.report.output);
  if (!destination) return 1;
  write_report(destination->stream(), command, gstin, period,
               command.as_of.empty() ? utc_today() : command.as_of, periods, documents, entries,
               summary);
  return destination->finish(session);
}

}  // namespace taxmirlon
