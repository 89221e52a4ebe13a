#include "main/reconcile_workspace.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "formats/actions_csv.h"
#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/ims_actions_json.h"
#include "formats/portal_workbook.h"
#include "formats/problems.h"
#include "formats/purchase_register.h"
#include "formats/writers.h"
#include "main/output.h"
#include "main/reconcile_files.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/key_normalization.h"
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
                                std::string period, std::string sha256) {
  return {input.path(),      input.text().size(), std::move(sha256),
          std::string(kind), std::move(period),   utc_now()};
}

// The files of the run, read and checked before the workspace is opened.
struct WorkspaceInputs {
  std::vector<formats::Gstr2bStatement> statements;
  std::vector<workspace::FileRecord> statement_files;  // statements[i] came from [i]
  std::optional<reconciler::MergedRegister> bookings;
  std::optional<workspace::FileRecord> register_file;
  std::vector<formats::ActionRow> actions;  // of --actions, checked against the workspace later
  bool has_actions = false;                 // --actions was given
  // What is wrong in the rows of --actions: written with what the workspace finds wrong in
  // the others, once it is open.
  formats::Problems action_problems;
};

// The register as read beside the statements.
struct RegisterRead {
  std::string unreadable;  // "FILE: reason"
  formats::Problems problems;
  bool has_availed_itc = false;
  std::optional<workspace::FileRecord> record;
  std::optional<reconciler::MergedRegister> bookings;  // when it has no problem
};

void read_register(const Reconcile& command, RegisterRead& read) {
  auto input = formats::InputFile::read(command.register_file, command.max_input_size);
  if (auto* reason = std::get_if<std::string>(&input)) {
    read.unreadable = fmt::format("{}: {}", command.register_file, *reason);
    return;
  }
  const auto& file = std::get<formats::InputFile>(input);
  formats::PurchaseRegister rows = formats::read_purchase_register(
      file.text(), command.register_file, command.mappings, read.problems);
  read.record = record_of(file, workspace::kRegisterKind, "", returns::sha256_hex(file.text()));
  if (read.problems.empty()) {
    read.bookings = reconciler::merge_bookings(std::move(rows.entries), rows.has_vouchers);
  }
}

// Reads the files of the run, on two threads: this one parses the statements, the other reads
// the register, merges its bookings and then takes the statements' digests. What is said about
// them comes in the order of a read of one file after another: the statements', then the
// register's, then the actions'.
std::optional<WorkspaceInputs> read_inputs(Session& session, const Reconcile& command) {
  WorkspaceInputs inputs;
  std::vector<std::string> unreadable;
  formats::Problems problems;
  std::vector<std::optional<formats::InputFile>> statement_inputs;
  for (const std::string& path : command.gstr2b_files) {
    auto input = formats::InputFile::read(path, command.max_input_size);
    if (auto* reason = std::get_if<std::string>(&input)) {
      unreadable.push_back(fmt::format("{}: {}", path, *reason));
      statement_inputs.emplace_back();
    } else {
      statement_inputs.emplace_back(std::move(std::get<formats::InputFile>(input)));
    }
  }
  RegisterRead register_read;
  std::vector<std::string> digests(statement_inputs.size());
  std::thread beside([&] {
    if (!command.register_file.empty()) read_register(command, register_read);
    for (std::size_t i = 0; i < statement_inputs.size(); ++i) {
      if (statement_inputs[i]) digests[i] = returns::sha256_hex(statement_inputs[i]->text());
    }
  });
  std::vector<std::size_t> read_from;  // inputs.statements[k] came from statement_inputs[k]
  formats::WorkbookLimits limits;
  if (command.max_input_size) limits.max_uncompressed = *command.max_input_size;
  for (std::size_t i = 0; i < statement_inputs.size(); ++i) {
    if (!statement_inputs[i]) continue;
    auto statement = formats::read_gstr2b_download(statement_inputs[i]->text(),
                                                   command.gstr2b_files[i], limits, problems);
    if (!statement) continue;
    inputs.statements.push_back(std::move(*statement));
    read_from.push_back(i);
  }
  beside.join();
  for (std::size_t k = 0; k < read_from.size(); ++k) {
    inputs.statement_files.push_back(record_of(*statement_inputs[read_from[k]],
                                               workspace::kGstr2bKind, inputs.statements[k].period,
                                               std::move(digests[read_from[k]])));
  }
  statement_inputs.clear();
  if (!register_read.unreadable.empty()) unreadable.push_back(register_read.unreadable);
  problems.append(std::move(register_read.problems));
  inputs.register_file = std::move(register_read.record);
  inputs.bookings = std::move(register_read.bookings);
  if (!command.actions_file.empty()) {
    auto input = formats::InputFile::read(command.actions_file, command.max_input_size);
    if (auto* reason = std::get_if<std::string>(&input)) {
      unreadable.push_back(fmt::format("{}: {}", command.actions_file, *reason));
    } else {
      inputs.actions = formats::read_actions(std::get<formats::InputFile>(input).text(),
                                             command.actions_file, inputs.action_problems);
      inputs.has_actions = true;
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
    std::size_t count = 0;
    for (std::size_t i : by_period[period]) count += inputs.statements[i].entries.size();
    documents.reserve(count);
    for (std::size_t i : by_period[period]) {
      records.push_back(inputs.statement_files[i]);
      for (auto& entry : inputs.statements[i].entries) documents.push_back(std::move(entry));
      // What is imported is read back from the store: the rows as read go now, not at the end.
      std::vector<reconciler::Gstr2bEntry>().swap(inputs.statements[i].entries);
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
    inputs.bookings.reset();
  }
  return true;
}

// The key decisions are kept by: what the reconciler matches on.
struct DecisionKey {
  std::string supplier;
  std::string number;
  reconciler::DocumentType type = reconciler::DocumentType::Invoice;
  friend auto operator<=>(const DecisionKey&, const DecisionKey&) = default;
};

DecisionKey key_of(std::string_view supplier, std::string_view number,
                   reconciler::DocumentType type) {
  return {reconciler::normalize_key_part(supplier), reconciler::normalize_key_part(number), type};
}

DecisionKey key_of(const workspace::Decision& decision) {
  return {decision.supplier_key, decision.number_key, decision.document_type};
}

std::map<DecisionKey, const workspace::Decision*> index_decisions(
    const std::vector<workspace::Decision>& decisions) {
  std::map<DecisionKey, const workspace::Decision*> index;
  for (const auto& decision : decisions) index[key_of(decision)] = &decision;
  return index;
}

// Where a result stands, seen from the report's period.
enum class Place : std::uint8_t {
  MatchedHere = 0,     // paired with a document of the period
  MatchedEarlier = 1,  // paired with a document of an earlier period: claimed then
  Pending = 2,         // booked by the period, in no statement up to it, within 16(4)
  Lapsed = 3,          // the same, past the section 16(4) last date
  MissingInBooks = 4,  // a document of the period that the books lack
  Elsewhere = 5,       // booked after the period, or a document of another period unbooked
};

constexpr std::string_view kPlaceNames[] = {"matched", "matched_earlier",  "pending",
                                            "lapsed",  "missing_in_books", "other_period"};

// One result seen from the report's period.
struct PlacedResult {
  const reconciler::ReconciliationResult* result = nullptr;
  const reconciler::PurchaseRegisterEntry* entry = nullptr;  // null for a document missing in books
  const std::string* booking_period = nullptr;               // the entry's
  const reconciler::Gstr2bEntry* document = nullptr;         // null for an entry in no statement
  const std::string* return_period = nullptr;                // the document's
  Place place = Place::Elsewhere;
  pos_invoicing_engine::Money itc = 0.0;          // the register's, a credit note negative
  bool claimable = false;                         // matched here and its ITC can be claimed
  std::optional<std::string> last_date;           // for an entry in no statement: the 16(4) date
  std::optional<std::int64_t> days_left;          // to it from the as-of date; negative once past
  const workspace::Decision* decision = nullptr;  // the accountant's, if any
};

struct SupplierLine {
  std::string gstin;
  pos_invoicing_engine::MoneyTotal claimable, pending, lapsed;
};

struct PeriodView {
  std::vector<PlacedResult> results;  // in the reconciliation's order
  std::uint64_t counts[6] = {};       // by Place
  pos_invoicing_engine::MoneyTotal itc[6];
  pos_invoicing_engine::MoneyTotal claimable;
  std::uint64_t booked_elsewhere = 0;
  std::vector<SupplierLine> suppliers;  // largest pending and lapsed ITC first
};

PeriodView place_results(const std::string& period, const std::string& as_of,
                         const workspace::HeldDocuments& documents,
                         const workspace::HeldEntries& entries,
                         const reconciler::ReconciliationSummary& summary,
                         const std::vector<workspace::Decision>& decisions) {
  const std::int64_t order = *returns::period_ordinal(period);
  const auto decided = index_decisions(decisions);
  PeriodView view;
  std::map<std::string, std::size_t> supplier_index;  // by gstin_key
  std::unordered_map<std::string_view, std::size_t> supplier_by_text;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const auto& result = summary.results[i];
    const auto& sources = summary.sources[i];
    PlacedResult placed;
    placed.result = &result;
    if (sources.entry != reconciler::ResultSources::kNone) {
      placed.entry = &entries.bookings[sources.entry];
      placed.booking_period = &entries.booking_periods[sources.entry];
    }
    if (sources.line != reconciler::ResultSources::kNone) {
      placed.document = &documents.lines[sources.line];
      placed.return_period = &documents.return_periods[sources.line];
    }
    placed.itc = reconciler::itc_of(result).amount;
    const auto reported =
        placed.document ? returns::period_ordinal(*placed.return_period) : std::nullopt;
    if (placed.entry == nullptr) {
      placed.place = reported && *reported == order ? Place::MissingInBooks : Place::Elsewhere;
    } else if (reported && *reported <= order) {
      placed.place = *reported < order ? Place::MatchedEarlier : Place::MatchedHere;
      placed.claimable = placed.place == Place::MatchedHere &&
                         reconciler::itc_of(result).standing == reconciler::ItcStanding::Claimable;
    } else {
      // In no statement up to the period (a document reported after it was not there for it).
      const auto booked = returns::period_ordinal(*placed.booking_period);
      if (booked && *booked > order) {
        placed.place = Place::Elsewhere;
      } else {
        placed.last_date = returns::itc_last_date(placed.entry->invoice_date);
        if (placed.last_date) placed.days_left = returns::days_between(as_of, *placed.last_date);
        placed.place = placed.days_left && *placed.days_left < 0 ? Place::Lapsed : Place::Pending;
      }
    }
    // Normalising every result's key costs more than the rest of the placing: only with
    // decisions to find.
    if (const auto at = decided.empty()
                            ? decided.end()
                            : decided.find(key_of(result.supplier_gstin, result.invoice_number,
                                                  result.document_type));
        at != decided.end()) {
      placed.decision = at->second;
    }
    const std::string_view action =
        placed.decision ? std::string_view(placed.decision->action) : std::string_view();
    // Rejected and pending ITC is not claimed; an ignored entry leaves the lists' totals.
    if (action == "reject" || action == "pending") placed.claimable = false;
    const bool ignored = action == "ignore";
    const auto index = static_cast<std::size_t>(placed.place);
    if (!ignored || (placed.place != Place::Pending && placed.place != Place::Lapsed)) {
      ++view.counts[index];
      view.itc[index].add(placed.itc);
    }
    if (placed.claimable) view.claimable.add(placed.itc);
    if (placed.place == Place::MatchedHere && *placed.booking_period != period) {
      ++view.booked_elsewhere;
    }
    if (placed.entry != nullptr && !ignored &&
        (placed.claimable || placed.place == Place::Pending || placed.place == Place::Lapsed)) {
      // A supplier's GSTIN is mostly written one way: found by its text, its key is made once.
      auto spelled = supplier_by_text.find(result.supplier_gstin);
      if (spelled == supplier_by_text.end()) {
        auto [at, added] =
            supplier_index.emplace(gstin_key(result.supplier_gstin), view.suppliers.size());
        if (added) view.suppliers.push_back({result.supplier_gstin, {}, {}, {}});
        spelled = supplier_by_text.emplace(result.supplier_gstin, at->second).first;
      }
      SupplierLine& line = view.suppliers[spelled->second];
      (placed.claimable                 ? line.claimable
       : placed.place == Place::Pending ? line.pending
                                        : line.lapsed)
          .add(placed.itc);
    }
    view.results.push_back(std::move(placed));
  }
  std::stable_sort(view.suppliers.begin(), view.suppliers.end(),
                   [](const SupplierLine& a, const SupplierLine& b) {
                     return a.pending.value() + a.lapsed.value() >
                            b.pending.value() + b.lapsed.value();
                   });
  return view;
}

std::string booked_in(const PlacedResult& placed) {
  return placed.booking_period->empty() ? std::string("unknown") : *placed.booking_period;
}

// The header of each form: what is held and the counts of the period.
struct ReportHeading {
  std::string workspace;
  std::string gstin;
  std::string period;
  std::string as_of;
  const std::vector<std::string>* periods;
  std::size_t entries;
};

// The decision as the text shows it after a result's line, with its sign and date.
std::string decision_text(const PlacedResult& placed) {
  if (placed.decision == nullptr) return {};
  const auto& decision = *placed.decision;
  return fmt::format(" | Decision: {}{}{} ({}, {})", decision.action,
                     decision.linked_number.empty() ? "" : " ", decision.linked_number,
                     decision.decided_by, decision.decided_at);
}

std::string action_text(const PlacedResult& placed) {
  if (placed.decision == nullptr) return {};
  return placed.decision->linked_number.empty()
             ? placed.decision->action
             : fmt::format("{} {}", placed.decision->action, placed.decision->linked_number);
}

void write_text(std::ostream& out, const ReportHeading& heading, const PeriodView& view) {
  const std::string& period = heading.period;
  auto count = [&](Place place) { return view.counts[static_cast<std::size_t>(place)]; };
  auto itc = [&](Place place) {
    return format_money(view.itc[static_cast<std::size_t>(place)].value());
  };
  fmt::print(out, "Workspace {} | GSTIN {} | Period {} | As of {}\n", heading.workspace,
             heading.gstin, period, heading.as_of);
  fmt::print(out, " Statements held        : {} ({} to {})\n", heading.periods->size(),
             heading.periods->front(), heading.periods->back());
  fmt::print(out, " Register entries held  : {}\n", heading.entries);
  fmt::print(out, " Matched in {}      : {} (Claimable ITC: INR {})\n", period,
             count(Place::MatchedHere), format_money(view.claimable.value()));
  fmt::print(out, " Matched earlier        : {} (ITC claimed before: INR {})\n",
             count(Place::MatchedEarlier), itc(Place::MatchedEarlier));
  fmt::print(out, " Booked in another month: {}\n", view.booked_elsewhere);
  fmt::print(out, " Pending                : {} (ITC: INR {})\n", count(Place::Pending),
             itc(Place::Pending));
  fmt::print(out, " Lapsed under 16(4)     : {} (ITC: INR {})\n", count(Place::Lapsed),
             itc(Place::Lapsed));
  fmt::print(out, " Missing in Purchase    : {} Entries\n", count(Place::MissingInBooks));

  fmt::print(out, "\nMatched in {}:\n", period);
  for (const auto& placed : view.results) {
    if (placed.place != Place::MatchedHere) continue;
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Status: {} | Booked: {} | ITC: INR {}{}\n",
               placed.result->invoice_number, placed.result->supplier_gstin,
               placed.result->match_status, booked_in(placed), format_money(placed.itc),
               decision_text(placed));
  }
  fmt::print(out, "\nReported in {}, booked in another month:\n", period);
  for (const auto& placed : view.results) {
    if (placed.place != Place::MatchedHere || *placed.booking_period == period) continue;
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Booked: {} | Reported: {}\n",
               placed.result->invoice_number, placed.result->supplier_gstin, booked_in(placed),
               *placed.return_period);
  }
  // Largest ITC first; days left until the last date, or for a lapsed entry the days since.
  auto print_waiting = [&](Place place, std::string_view days_label, int sign) {
    std::vector<const PlacedResult*> list;
    for (const auto& placed : view.results) {
      if (placed.place == place) list.push_back(&placed);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const PlacedResult* a, const PlacedResult* b) { return a->itc > b->itc; });
    for (const PlacedResult* placed : list) {
      fmt::print(out,
                 " -> Invoice: {} | Supplier: {} | Booked: {} | ITC: INR {} | Last date: {} | "
                 "{}: {}{}\n",
                 placed->result->invoice_number, placed->result->supplier_gstin, booked_in(*placed),
                 format_money(placed->itc), placed->last_date.value_or("unknown"), days_label,
                 placed->days_left ? fmt::format("{}", sign * *placed->days_left) : "unknown",
                 decision_text(*placed));
    }
  };
  fmt::print(out, "\nPending, in no statement yet (largest ITC first):\n");
  print_waiting(Place::Pending, "Days left", 1);
  fmt::print(out, "\nLapsed, past the section 16(4) last date:\n");
  print_waiting(Place::Lapsed, "Days past", -1);
  fmt::print(out, "\nReported in {}, missing in the books:\n", period);
  for (const auto& placed : view.results) {
    if (placed.place != Place::MissingInBooks) continue;
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Tax: INR {}\n", placed.result->invoice_number,
               placed.result->supplier_gstin,
               format_money(placed.result->gstr2b_tax.value_or(0.0)));
  }
  fmt::print(out, "\nSuppliers (largest pending and lapsed ITC first):\n");
  for (const auto& line : view.suppliers) {
    fmt::print(out, " -> Supplier: {} | Claimable: INR {} | Pending: INR {} | Lapsed: INR {}\n",
               line.gstin, format_money(line.claimable.value()), format_money(line.pending.value()),
               format_money(line.lapsed.value()));
  }
}

void write_csv(std::ostream& out, const PeriodView& view) {
  formats::CsvWriter csv(out);
  for (std::string_view name :
       {"place", "supplier_gstin", "invoice_number", "document_type", "status", "booking_period",
        "return_period", "itc", "claimable", "last_date", "days_left", "action"}) {
    csv.plain(name);
  }
  csv.end_row();
  for (const auto& placed : view.results) {
    csv.plain(kPlaceNames[static_cast<std::size_t>(placed.place)])
        .text(placed.result->supplier_gstin)
        .text(placed.result->invoice_number)
        .plain(reconciler::document_type_name(placed.result->document_type))
        .field(reconciler::debug_text_of(placed.result->match_status))
        .plain(placed.entry ? *placed.booking_period : std::string())
        .plain(placed.document ? *placed.return_period : std::string())
        .money(placed.entry ? std::optional(placed.itc) : std::nullopt)
        .plain(placed.claimable ? "yes" : "no")
        .plain(placed.last_date.value_or(""));
    if (placed.days_left) {
      csv.number(*placed.days_left);
    } else {
      csv.plain("");
    }
    // The accountant's decision, filled in a spreadsheet.
    if (placed.decision) {
      csv.text(action_text(placed));
    } else {
      csv.plain("");
    }
    csv.end_row();
  }
}

void write_json(std::ostream& out, const ReportHeading& heading, const PeriodView& view) {
  formats::JsonWriter json(out);
  json.begin_object();
  json.key("workspace").string(heading.workspace);
  json.key("gstin").string(heading.gstin);
  json.key("period").string(heading.period);
  json.key("as_of").string(heading.as_of);
  json.key("periods_held").begin_array();
  for (const auto& period : *heading.periods) json.string(period);
  json.end_array();
  json.key("register_entries").number(static_cast<std::uint64_t>(heading.entries));
  json.key("summary").begin_object();
  for (std::size_t place = 0; place < std::size(kPlaceNames); ++place) {
    json.key(kPlaceNames[place]).begin_object();
    json.key("count").number(view.counts[place]);
    json.key("itc").money(view.itc[place].value());
    json.end_object();
  }
  json.key("claimable_itc").money(view.claimable.value());
  json.key("booked_in_another_month").number(view.booked_elsewhere);
  json.end_object();
  json.key("suppliers").begin_array();
  for (const auto& line : view.suppliers) {
    json.begin_object();
    json.key("supplier_gstin").string(line.gstin);
    json.key("claimable_itc").money(line.claimable.value());
    json.key("pending_itc").money(line.pending.value());
    json.key("lapsed_itc").money(line.lapsed.value());
    json.end_object();
  }
  json.end_array();
  json.key("results").begin_array();
  for (const auto& placed : view.results) {
    json.begin_object();
    json.key("place").string(kPlaceNames[static_cast<std::size_t>(placed.place)]);
    json.key("supplier_gstin").string(placed.result->supplier_gstin);
    json.key("invoice_number").string(placed.result->invoice_number);
    json.key("document_type").string(reconciler::document_type_name(placed.result->document_type));
    json.key("status").string(reconciler::debug_text_of(placed.result->match_status));
    json.key("booking_period");
    if (placed.entry) {
      json.string(*placed.booking_period);
    } else {
      json.null();
    }
    json.key("return_period");
    if (placed.document) {
      json.string(*placed.return_period);
    } else {
      json.null();
    }
    json.key("itc").money(placed.entry ? std::optional(placed.itc) : std::nullopt);
    json.key("claimable").boolean(placed.claimable);
    json.key("last_date");
    if (placed.last_date) {
      json.string(*placed.last_date);
    } else {
      json.null();
    }
    json.key("days_left");
    if (placed.days_left) {
      json.number(*placed.days_left);
    } else {
      json.null();
    }
    json.key("decision");
    if (placed.decision) {
      json.begin_object();
      json.key("action").string(placed.decision->action);
      json.key("linked_number").string(placed.decision->linked_number);
      json.key("decided_by").string(placed.decision->decided_by);
      json.key("decided_at").string(placed.decision->decided_at);
      json.end_object();
    } else {
      json.null();
    }
    json.end_object();
  }
  json.end_array();
  json.end_object();
  json.finish();
}

// Reconciles what is held, with the entries linked by hand paired: the linked document is
// given the entry's number, so that the engine compares the two and gives its verdict by
// their amounts. The held rows go to the engine as they are; only with links are the
// documents copied, into `linked_lines`, which must then outlive the result.
reconciler::ReconciliationSummary reconcile_held(
    Session& session, const Reconcile& command, const workspace::HeldDocuments& documents,
    const workspace::HeldEntries& entries, const std::vector<workspace::Decision>& decisions,
    std::vector<reconciler::Gstr2bEntry>& linked_lines) {
  std::map<DecisionKey, std::string> linked;  // document key -> the entry's number
  for (const auto& decision : decisions) {
    if (decision.action != "link") continue;
    linked[key_of(decision.supplier_key, decision.linked_number, decision.document_type)] =
        decision.number_key;
  }
  std::span<const reconciler::Gstr2bEntry> lines = documents.lines;
  linked_lines.clear();
  if (!linked.empty()) {
    linked_lines = documents.lines;
    for (auto& line : linked_lines) {
      const auto at =
          linked.find(key_of(line.supplier_gstin, line.invoice_number, line.document_type));
      if (at != linked.end()) line.invoice_number = at->second;
    }
    lines = linked_lines;
  }
  const reconciler::IndexedGstr2b indexed(lines);
  return session.context.reconcile_2b(indexed, entries.bookings,
                                      engine_reconcile_options(command.matching));
}

// Checks each row of the actions file against the latest reconciliation: what it names must be
// held, and the action one that IMS allows on it. Every problem is written; on any, nothing is
// taken.
bool check_actions(Session& session, const Reconcile& command,
                   const std::vector<formats::ActionRow>& rows,
                   const reconciler::ReconciliationSummary& summary, const std::string& as_of,
                   formats::Problems& problems, std::vector<workspace::Decision>& taken) {
  // Per key: whether it has a booked side, and the keys of documents the books lack.
  std::map<DecisionKey, bool> booked;
  for (const auto& result : summary.results) {
    const bool has_entry =
        !std::holds_alternative<reconciler::MissingInPurchaseBooks>(result.match_status);
    auto [at, added] = booked.emplace(
        key_of(result.supplier_gstin, result.invoice_number, result.document_type), has_entry);
    if (!added) at->second = at->second || has_entry;
  }
  const std::string& file = command.actions_file;
  for (const auto& row : rows) {
    const DecisionKey key = key_of(row.supplier_gstin, row.invoice_number, row.document_type);
    const auto at = booked.find(key);
    if (at == booked.end()) {
      problems.add(file, row.line,
                   fmt::format("workspace {} holds no {} '{}' of supplier '{}'", command.workspace,
                               reconciler::document_type_name(row.document_type),
                               row.invoice_number, row.supplier_gstin));
      continue;
    }
    if (row.kind == formats::ActionKind::Accept && !at->second) {
      problems.add(file, row.line,
                   fmt::format("'{}' of supplier '{}' is missing in the books: it cannot be "
                               "accepted (pending or reject it, or book it)",
                               row.invoice_number, row.supplier_gstin));
      continue;
    }
    if (row.kind == formats::ActionKind::Link) {
      const auto document =
          booked.find(key_of(row.supplier_gstin, row.linked_number, row.document_type));
      if (!at->second) {
        problems.add(file, row.line,
                     fmt::format("'{}' of supplier '{}' is a document missing in the books: link "
                                 "the entry to it instead",
                                 row.invoice_number, row.supplier_gstin));
        continue;
      }
      if (document == booked.end() || document->second) {
        problems.add(file, row.line,
                     fmt::format("no document '{}' of supplier '{}' missing in the books to link "
                                 "to",
                                 row.linked_number, row.supplier_gstin));
        continue;
      }
    }
    taken.push_back(
        {key.supplier, key.number, key.type, std::string(formats::action_name(row.kind)),
         row.kind == formats::ActionKind::Link ? reconciler::normalize_key_part(row.linked_number)
                                               : std::string(),
         "user", as_of});
  }
  if (!problems.empty()) {
    problems.write(session.err);
    return false;
  }
  return true;
}

// Decisions whose entry or document went (a statement regenerated without it, a register
// without the booking) are kept, in case it comes back, and said to be orphaned.
void report_orphans(Session& session, const Reconcile& command,
                    const reconciler::ReconciliationSummary& summary,
                    const std::vector<workspace::Decision>& decisions) {
  if (decisions.empty()) return;
  std::map<DecisionKey, bool> held;
  for (const auto& result : summary.results) {
    held[key_of(result.supplier_gstin, result.invoice_number, result.document_type)] = true;
  }
  for (const auto& decision : decisions) {
    if (held.count(key_of(decision)) > 0) continue;
    fmt::print(session.err,
               "Warning: workspace {}: the decision '{}' on {} '{}' of supplier '{}' is "
               "orphaned: the workspace holds that document no more\n",
               command.workspace, decision.action,
               reconciler::document_type_name(decision.document_type), decision.number_key,
               decision.supplier_key);
  }
}

// The IMS actions of `period`: one per document of its statement that IMS covers (invoices,
// notes and their amendments), as decided, or else proposed: accept for a match, pending for
// a value mismatch and for a document missing in the books; never reject without a decision.
// The statements as read carry no IMS status, so every document is taken to have none yet
// (N), and each action differs from it.
std::vector<formats::ImsRecord> ims_records(const std::string& period,
                                            const workspace::HeldDocuments& documents,
                                            const reconciler::ReconciliationSummary& summary,
                                            const std::vector<workspace::Decision>& decisions) {
  const auto decided = index_decisions(decisions);
  std::vector<formats::ImsRecord> records;
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const auto& sources = summary.sources[i];
    if (sources.line == reconciler::ResultSources::kNone) continue;
    const std::string& return_period = documents.return_periods[sources.line];
    if (return_period != period) continue;
    const reconciler::Gstr2bEntry& document = documents.lines[sources.line];
    const bool credit = document.document_type == reconciler::DocumentType::CreditNote;
    formats::ImsSection section;
    switch (document.section) {
      case reconciler::Gstr2bSection::B2b:
        section = formats::ImsSection::B2b;
        break;
      case reconciler::Gstr2bSection::B2ba:
        section = formats::ImsSection::B2ba;
        break;
      case reconciler::Gstr2bSection::Cdnr:
        section = credit ? formats::ImsSection::Cn : formats::ImsSection::Dn;
        break;
      case reconciler::Gstr2bSection::Cdnra:
        section = credit ? formats::ImsSection::Cna : formats::ImsSection::Dna;
        break;
      case reconciler::Gstr2bSection::Ecom:
      case reconciler::Gstr2bSection::Ecoma:
      case reconciler::Gstr2bSection::Isd:
      case reconciler::Gstr2bSection::Isda:
      case reconciler::Gstr2bSection::Impg:
      case reconciler::Gstr2bSection::Impgsez:
      default:
        continue;
    }
    const auto& result = summary.results[i];
    char action = std::holds_alternative<reconciler::ExactMatch>(result.match_status) ? 'A' : 'P';
    if (const auto at = decided.empty()
                            ? decided.end()
                            : decided.find(key_of(result.supplier_gstin, result.invoice_number,
                                                  result.document_type));
        at != decided.end()) {
      const std::string& decision = at->second->action;
      if (decision == "ignore") continue;  // not an IMS action
      action = decision == "reject" ? 'R' : decision == "pending" ? 'P' : 'A';
    }
    formats::ImsRecord record;
    record.section = section;
    record.supplier_gstin = document.supplier_gstin;
    record.number = document.invoice_number;
    record.date = document.invoice_date;
    record.return_period = return_period;
    // The invoice value is not carried by the statement as read: its amounts, added.
    record.value =
        document.taxable_value + document.igst + document.cgst + document.sgst + document.cess;
    record.taxable_value = document.taxable_value;
    record.igst = document.igst;
    record.cgst = document.cgst;
    record.sgst = document.sgst;
    record.cess = document.cess;
    record.action = action;
    record.prev_status.assign(1, 'N');  // (= "N" meets GCC 12's false -Wrestrict at -O3)
    records.push_back(std::move(record));
  }
  return records;
}

// Writes the IMS actions of the period to `path` (complete or not at all) and records them.
bool write_ims_actions(Session& session, const Reconcile& command, workspace::Store& store,
                       const std::string& gstin, const std::string& period,
                       const std::vector<formats::ImsRecord>& records) {
  auto created = formats::OutputFile::create(command.ims_actions_file);
  if (auto* reason = std::get_if<std::string>(&created)) {
    fmt::print(session.err, "Error: {}: {}\n", command.ims_actions_file, *reason);
    return false;
  }
  auto& file = std::get<formats::OutputFile>(created);
  formats::write_ims_save_request(file.stream(), gstin, records);
  if (auto reason = file.commit()) {
    fmt::print(session.err, "Error: {}: {}\n", command.ims_actions_file, *reason);
    return false;
  }
  std::vector<workspace::ImsActionWritten> written;
  for (const auto& record : records) {
    written.push_back(
        {record.supplier_gstin, record.number, std::string(1, record.action), record.prev_status});
  }
  if (auto error = store.record_ims_actions(period, utc_now(), command.ims_actions_file, written)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return false;
  }
  fmt::print(session.err, "Workspace {}: {} IMS actions for {} written to {}\n", command.workspace,
             records.size(), period, command.ims_actions_file);
  return true;
}

// What decides the results of a reconciliation of what is held: every file imported, in order
// (what is held follows from them), the decisions (links pair by hand) and the matching
// options; as a digest.
std::optional<std::string> results_basis(workspace::Store& store,
                                         const std::vector<workspace::Decision>& decisions,
                                         const MatchingOptions& matching, std::string& error) {
  std::vector<workspace::FileRecord> files;
  if (auto failed = store.files(files)) {
    error = *failed;
    return std::nullopt;
  }
  std::string text =
      fmt::format("options {} {} {} {} {}\n", matching.tolerance, matching.loose_numbers,
                  matching.full_rules, matching.compare_tax_heads, matching.match_pan);
  for (const auto& file : files) text += fmt::format("file {} {}\n", file.kind, file.sha256);
  for (const auto& d : decisions) {
    text += fmt::format("decision {}\x1f{}\x1f{}\x1f{}\x1f{}\n", d.supplier_key, d.number_key,
                        static_cast<int>(d.document_type), d.action, d.linked_number);
  }
  return returns::sha256_hex(text);
}

// Keeps the results as the latest reconciliation: the ids of both sides and the verdict.
workspace::StoreError keep_results(workspace::Store& store, std::string_view basis,
                                   const reconciler::ReconciliationSummary& summary,
                                   const workspace::HeldDocuments& documents,
                                   const workspace::HeldEntries& entries) {
  std::vector<workspace::KeptResult> kept;
  kept.reserve(summary.results.size());
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const auto& sources = summary.sources[i];
    workspace::KeptResult result;
    result.status = summary.results[i].match_status;
    if (sources.entry != reconciler::ResultSources::kNone)
      result.entry_id = entries.ids[sources.entry];
    if (sources.line != reconciler::ResultSources::kNone)
      result.document_id = documents.ids[sources.line];
    kept.push_back(result);
  }
  return store.keep_results(utc_now(), basis, kept);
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
  workspace::HeldDocuments documents;
  workspace::HeldEntries entries;
  for (auto error : {store.periods(periods), store.held(documents, entries)}) {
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

  const std::string as_of = command.as_of.empty() ? utc_today() : command.as_of;
  std::vector<workspace::Decision> decisions;
  if (auto error = store.decisions(decisions)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return 1;
  }
  std::vector<reconciler::Gstr2bEntry> linked_lines;
  reconciler::ReconciliationSummary summary =
      reconcile_held(session, command, documents, entries, decisions, linked_lines);
  if (inputs->has_actions) {
    std::vector<workspace::Decision> taken;
    if (!check_actions(session, command, inputs->actions, summary, as_of, inputs->action_problems,
                       taken)) {
      return 1;
    }
    if (auto error = store.record_decisions(taken)) {
      fmt::print(session.err, "Error: {}\n", *error);
      return 1;
    }
    fmt::print(session.err, "Workspace {}: {} decisions recorded from {}\n", command.workspace,
               taken.size(), command.actions_file);
    if (auto error = store.decisions(decisions)) {
      fmt::print(session.err, "Error: {}\n", *error);
      return 1;
    }
    summary = reconcile_held(session, command, documents, entries, decisions, linked_lines);
  }
  report_orphans(session, command, summary, decisions);

  // The results are kept on a thread of their own while this one places them for the report;
  // the store is used again only once they are kept.
  std::string failed;
  const auto basis = results_basis(store, decisions, command.matching, failed);
  if (!basis) {
    fmt::print(session.err, "Error: {}\n", failed);
    return 1;
  }
  workspace::StoreError kept;
  std::thread keeping([&] { kept = keep_results(store, *basis, summary, documents, entries); });
  const PeriodView view = place_results(period, as_of, documents, entries, summary, decisions);
  keeping.join();
  if (kept) {
    fmt::print(session.err, "Error: {}\n", *kept);
    return 1;
  }

  if (!command.ims_actions_file.empty() &&
      !write_ims_actions(session, command, store, gstin, period,
                         ims_records(period, documents, summary, decisions))) {
    return 1;
  }

  auto destination = ReportDestination::open(session, command.report.output);
  if (!destination) return 1;
  const ReportHeading heading{command.workspace,      gstin, period, as_of, &periods,
                              entries.bookings.size()};
  switch (command.report.format) {
    case ReportFormat::Text:
      write_text(destination->stream(), heading, view);
      break;
    case ReportFormat::Csv:
      write_csv(destination->stream(), view);
      break;
    case ReportFormat::Json:
      write_json(destination->stream(), heading, view);
      break;
    case ReportFormat::Xlsx:
      break;  // refused with --workspace when the command line is read
  }
  return destination->finish(session);
}

}  // namespace taxmirlon

namespace taxmirlon {

std::optional<pos_invoicing_engine::TaxHeads> workspace_claimable_itc(
    Session& session, const std::string& dir, const std::string& period,
    const MatchingOptions& matching) {
  auto opened = workspace::open_workspace(dir);
  if (auto* error = std::get_if<std::string>(&opened)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return std::nullopt;
  }
  workspace::Store& store = *std::get<std::unique_ptr<workspace::Store>>(opened);
  std::vector<std::string> periods;
  workspace::HeldDocuments documents;
  workspace::HeldEntries entries;
  std::vector<workspace::Decision> decisions;
  for (auto error :
       {store.periods(periods), store.held(documents, entries), store.decisions(decisions)}) {
    if (error) {
      fmt::print(session.err, "Error: {}\n", *error);
      return std::nullopt;
    }
  }
  if (std::find(periods.begin(), periods.end(), period) == periods.end()) {
    fmt::print(session.err, "Error: workspace {} holds no GSTR-2B statement for {}\n", dir, period);
    return std::nullopt;
  }
  Reconcile command;
  command.workspace = dir;
  command.matching = matching;
  std::vector<reconciler::Gstr2bEntry> linked_lines;
  const auto summary =
      reconcile_held(session, command, documents, entries, decisions, linked_lines);
  const PeriodView view =
      place_results(period, utc_today(), documents, entries, summary, decisions);
  pos_invoicing_engine::MoneyTotal igst, cgst, sgst, cess;
  for (const PlacedResult& placed : view.results) {
    if (!placed.claimable) continue;
    const auto& entry = *placed.entry;
    const double sign = entry.document_type == reconciler::DocumentType::CreditNote ? -1.0 : 1.0;
    igst.add(sign * entry.igst);
    cgst.add(sign * entry.cgst);
    sgst.add(sign * entry.sgst);
    cess.add(sign * entry.cess);
  }
  return pos_invoicing_engine::TaxHeads{igst.value(), cgst.value(), sgst.value(), cess.value()};
}

}  // namespace taxmirlon

namespace taxmirlon {

std::optional<WorkspaceHoldings> workspace_holdings(Session& session, const std::string& dir,
                                                    const MatchingOptions& matching) {
  auto opened = workspace::open_workspace(dir);
  if (auto* error = std::get_if<std::string>(&opened)) {
    fmt::print(session.err, "Error: {}\n", *error);
    return std::nullopt;
  }
  workspace::Store& store = *std::get<std::unique_ptr<workspace::Store>>(opened);
  WorkspaceHoldings holdings;
  workspace::HeldDocuments documents;
  workspace::HeldEntries entries;
  std::vector<workspace::Decision> decisions;
  for (auto error : {store.taxpayer(holdings.gstin), store.periods(holdings.periods),
                     store.held(documents, entries), store.decisions(decisions),
                     store.supplier_filings(holdings.filings)}) {
    if (error) {
      fmt::print(session.err, "Error: {}\n", *error);
      return std::nullopt;
    }
  }
  if (holdings.periods.empty()) {
    fmt::print(session.err,
               "Error: workspace {} holds no GSTR-2B statement yet: give one to reconcile "
               "--workspace with --gstr2b\n",
               dir);
    return std::nullopt;
  }
  Reconcile command;
  command.workspace = dir;
  command.matching = matching;
  std::vector<reconciler::Gstr2bEntry> linked_lines;
  const auto summary =
      reconcile_held(session, command, documents, entries, decisions, linked_lines);
  const auto decided = index_decisions(decisions);
  holdings.bookings.resize(entries.bookings.size());
  for (std::size_t i = 0; i < entries.bookings.size(); ++i) {
    holdings.bookings[i] = {entries.bookings[i].supplier_gstin, entries.booking_periods[i], 0.0,
                            false};
  }
  for (std::size_t i = 0; i < summary.results.size(); ++i) {
    const auto& result = summary.results[i];
    const auto& sources = summary.sources[i];
    if (sources.entry == reconciler::ResultSources::kNone) continue;
    const auto itc = reconciler::itc_of(result);
    auto& booking = holdings.bookings[sources.entry];
    booking.itc = itc.amount;
    booking.in_a_statement = sources.line != reconciler::ResultSources::kNone;
    if (!booking.in_a_statement || itc.standing != reconciler::ItcStanding::Claimable) continue;
    if (const auto at = decided.empty()
                            ? decided.end()
                            : decided.find(key_of(result.supplier_gstin, result.invoice_number,
                                                  result.document_type));
        at != decided.end() &&
        (at->second->action == "reject" || at->second->action == "pending")) {
      continue;
    }
    const auto& entry = entries.bookings[sources.entry];
    const double sign = entry.document_type == reconciler::DocumentType::CreditNote ? -1.0 : 1.0;
    holdings.claimed.push_back(
        {entry.supplier_gstin,
         entry.invoice_number,
         entry.document_type,
         entry.invoice_date,
         documents.return_periods[sources.line],
         {sign * entry.igst, sign * entry.cgst, sign * entry.sgst, sign * entry.cess},
         itc.amount});
  }
  return holdings;
}

}  // namespace taxmirlon
