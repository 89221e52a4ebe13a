#include "main/brs_match_files.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "formats/bank_statement.h"
#include "formats/files.h"
#include "formats/print.h"
#include "formats/problems.h"
#include "formats/writers.h"
#include "main/brs_match_command.h"
#include "main/options.h"
#include "main/output.h"
#include "pos_invoicing_engine/books/itemised_reconciliation.h"

namespace taxmirlon {
namespace {

using formats::Escaped;
using pos_invoicing_engine::format_money;
using pos_invoicing_engine::books::BrsAmbiguity;
using pos_invoicing_engine::books::BrsItem;
using pos_invoicing_engine::books::BrsSection;
using pos_invoicing_engine::books::BrsStatement;

// As formats::bank_layout_names() lists them.
constexpr std::string_view kBanks[] = {"hdfc", "icici", "sbi", "axis", "kotak", "generic"};

constexpr OptionSpec kOptions[] = {
    {"",
     "--statement",
     "FILE",
     "The bank's statement, CSV or tab-separated",
     {},
     false,
     FileRole::kInput},
    {"",
     "--cash-book",
     "FILE",
     "The cash book of the same account, CSV",
     {},
     false,
     FileRole::kInput},
    {.short_name = "",
     .long_name = "--bank",
     .value_name = "BANK",
     .help = "The statement's layout: hdfc, icici, sbi, axis, kotak or generic (default: "
             "recognised from its header)",
     .default_value = {},
     .choices = kBanks},
    kMapOption,
    {"",
     "--cash-book-balance",
     "AMOUNT",
     "The cash book's closing balance (default: the last value of its balance column)",
     {}},
    {.short_name = "",
     .long_name = "--format",
     .value_name = "FORMAT",
     .help = "text, csv, json or xlsx (a workbook: give --output)",
     .default_value = "text",
     .choices = kTextCsvJsonXlsx},
    kOutputOption,
    kMaxInputSizeOption,
    kSheetOption,
};

constexpr ReportFormat kFormats[] = {ReportFormat::Text, ReportFormat::Csv, ReportFormat::Json,
                                     ReportFormat::Xlsx};

constexpr std::string_view kCashBookPrefix = "cash_book.";

// The names `--map` takes: the statement's fields, the cash book's own ones, and every cash
// book field as "cash_book.FIELD" for the names both files have.
const std::vector<formats::FieldSpec>& mapping_fields() {
  static const std::vector<formats::FieldSpec> fields = [] {
    static std::vector<std::string> qualified;
    std::vector<formats::FieldSpec> all;
    for (const auto& field : formats::bank_statement_fields()) all.push_back({field.name, {}});
    for (const auto& field : formats::cash_book_fields()) {
      bool shared = false;
      for (const auto& other : formats::bank_statement_fields()) {
        shared = shared || other.name == field.name;
      }
      if (!shared) all.push_back({field.name, {}});
    }
    qualified.reserve(formats::cash_book_fields().size());
    for (const auto& field : formats::cash_book_fields()) {
      qualified.push_back(std::string(kCashBookPrefix) + std::string(field.name));
    }
    for (const std::string& name : qualified) all.push_back({name, {}});
    return all;
  }();
  return fields;
}

bool is_statement_field(std::string_view name) {
  for (const auto& field : formats::bank_statement_fields()) {
    if (field.name == name) return true;
  }
  return false;
}

// The one name of the field a `--map` name stands for: a cash book field that the
// statement lacks goes by its own name and as "cash_book.FIELD".
std::string mapped_field(std::string_view name) {
  if (name.starts_with(kCashBookPrefix) || is_statement_field(name)) return std::string(name);
  return std::string(kCashBookPrefix) + std::string(name);
}

std::string plural(std::uint64_t count, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", count, count == 1 ? one : many);
}

// "1 totals row and 2 blank rows left out", or nothing to say.
std::string left_out(std::uint64_t totals, std::uint64_t blanks) {
  std::vector<std::string> parts;
  if (totals != 0) parts.push_back(plural(totals, "totals row", "totals rows"));
  if (blanks != 0) parts.push_back(plural(blanks, "blank row", "blank rows"));
  if (parts.empty()) return "";
  return fmt::format("{} left out", fmt::join(parts, " and "));
}

struct Section {
  std::string_view key;    // for the machine forms
  std::string_view title;  // for the text
  const BrsSection* section;
  std::string_view sheet;  // for the workbook
};

std::vector<Section> sections_of(const BrsStatement& s) {
  return {
      {"unpresented_payments", "Add: Payments booked, not yet presented", &s.unpresented_payments,
       "Unpresented Payments"},
      {"uncleared_receipts", "Less: Receipts booked, not yet credited", &s.uncleared_receipts,
       "Uncleared Receipts"},
      {"unrecorded_credits", "Add: Credits by the bank, not in the books", &s.unrecorded_credits,
       "Unrecorded Credits"},
      {"unrecorded_charges", "Less: Bank charges, not in the books", &s.unrecorded_charges,
       "Unrecorded Charges"},
      {"unrecorded_debits", "Less: Other bank debits, not in the books", &s.unrecorded_debits,
       "Unrecorded Debits"},
  };
}

std::string_view or_dash(std::string_view text) { return text.empty() ? "-" : text; }

struct Inputs {
  const BrsMatch& command;
  const formats::BankStatement& statement;
  const formats::CashBook& book;
};

// "V-104 (445566)": a cash-book entry as an ambiguity names it.
std::string entry_name(const Inputs& in, std::size_t position) {
  const auto& entry = in.book.entries[position];
  return fmt::format("{} ({})", or_dash(entry.voucher_number), or_dash(entry.reference));
}

// "2026-10-08 (IMPS-P2A-445566)": a statement line as an ambiguity names it.
std::string line_name(const Inputs& in, std::size_t position) {
  const auto& line = in.statement.lines[position];
  return fmt::format("{} ({})", or_dash(line.date), or_dash(line.reference));
}

std::string_view side_name(pos_invoicing_engine::books::BrsSide side) {
  return side == pos_invoicing_engine::books::BrsSide::Withdrawal ? "payment" : "receipt";
}

void write_text(std::ostream& out, const Inputs& in, const BrsStatement& s) {
  formats::print(out, "\n🏦 Running Automated Bank Reconciliation Statement (BRS)...\n");
  formats::print(out,
                 " Cashbook Balance       : INR {}\n"
                 " Bank Balance Reconciled: INR {}\n"
                 " Discrepancy Amount     : INR {}\n",
                 format_money(s.cashbook_balance), format_money(s.reconciled_balance),
                 format_money(s.discrepancy));
  formats::print(out, " Bank Statement         : {} ({} layout, {})\n", in.command.statement_file,
                 formats::bank_layout_name(in.statement.layout),
                 plural(in.statement.lines.size(), "line", "lines"));
  if (in.statement.newest_first) {
    formats::print(out, "   listed newest first: read in date order\n");
  }
  if (const auto note = left_out(in.statement.totals_rows, in.statement.blank_rows);
      !note.empty()) {
    formats::print(out, "   {}\n", note);
  }
  formats::print(out, " Cash Book              : {} ({})\n", in.command.cash_book_file,
                 plural(in.book.entries.size(), "entry", "entries"));
  if (const auto note = left_out(in.book.totals_rows, in.book.blank_rows); !note.empty()) {
    formats::print(out, "   {}\n", note);
  }
  formats::print(out, " Bank Closing Balance   : INR {}\n", format_money(s.closing_balance));
  for (const Section& section : sections_of(s)) {
    formats::print(out, " {}: {}, INR {}\n", section.title,
                   plural(section.section->items.size(), "item", "items"),
                   format_money(section.section->total));
    for (const BrsItem& item : section.section->items) {
      formats::print(out, "   {} | {} | {} | {} | INR {}\n", Escaped{or_dash(item.date)},
                     Escaped{or_dash(item.reference)}, Escaped{or_dash(item.voucher_number)},
                     Escaped{or_dash(item.description)}, format_money(item.amount));
    }
  }
  // Only where a reference with a channel's prefix fits more than one: the items stay in
  // the sections above, and this says why they were not paired.
  if (s.ambiguities.empty()) return;
  formats::print(out, " Left unpaired, the reference fits more than one: {}\n",
                 plural(s.ambiguities.size(), "reference", "references"));
  for (const BrsAmbiguity& ambiguity : s.ambiguities) {
    std::vector<std::string> entries;
    for (const std::size_t j : ambiguity.cash_book_positions) entries.push_back(entry_name(in, j));
    std::vector<std::string> lines;
    for (const std::size_t i : ambiguity.statement_positions) lines.push_back(line_name(in, i));
    formats::print(out, "   {} | {} | cash book {} | statement {}\n", Escaped{ambiguity.key},
                   side_name(ambiguity.side), Escaped{fmt::format("{}", fmt::join(entries, ", "))},
                   Escaped{fmt::format("{}", fmt::join(lines, ", "))});
  }
}

void write_csv(std::ostream& out, const BrsStatement& s) {
  formats::CsvWriter csv(out);
  csv.text("section")
      .text("date")
      .text("reference")
      .text("voucher_number")
      .text("description")
      .text("amount");
  csv.end_row();
  const auto total = [&](std::string_view name, double amount) {
    csv.text(name).field("").field("").field("").field("").money(amount);
    csv.end_row();
  };
  total("cashbook_balance", s.cashbook_balance);
  for (const Section& section : sections_of(s)) {
    for (const BrsItem& item : section.section->items) {
      csv.text(section.key)
          .text(item.date)
          .text(item.reference)
          .text(item.voucher_number)
          .text(item.description)
          .money(item.amount);
      csv.end_row();
    }
    total(fmt::format("{}_total", section.key), section.section->total);
  }
  total("reconciled_balance", s.reconciled_balance);
  total("closing_balance", s.closing_balance);
  total("discrepancy", s.discrepancy);
}

void write_json(std::ostream& out, const Inputs& in, const BrsStatement& s) {
  formats::JsonWriter json(out);
  json.begin_object();
  json.key("statement").begin_object();
  json.key("file").string(in.command.statement_file);
  json.key("layout").string(formats::bank_layout_name(in.statement.layout));
  json.key("lines").number(static_cast<std::uint64_t>(in.statement.lines.size()));
  json.key("newest_first").boolean(in.statement.newest_first);
  json.key("totals_rows").number(in.statement.totals_rows);
  json.key("blank_rows").number(in.statement.blank_rows);
  json.end_object();
  json.key("cash_book").begin_object();
  json.key("file").string(in.command.cash_book_file);
  json.key("entries").number(static_cast<std::uint64_t>(in.book.entries.size()));
  json.key("totals_rows").number(in.book.totals_rows);
  json.key("blank_rows").number(in.book.blank_rows);
  json.end_object();
  json.key("cashbook_balance").money(s.cashbook_balance);
  json.key("closing_balance").money(s.closing_balance);
  for (const Section& section : sections_of(s)) {
    json.key(section.key).begin_object();
    json.key("total").money(section.section->total);
    json.key("items").begin_array();
    for (const BrsItem& item : section.section->items) {
      json.begin_object();
      json.key("date").string(item.date);
      json.key("reference").string(item.reference);
      json.key("voucher_number").string(item.voucher_number);
      json.key("description").string(item.description);
      json.key("amount").money(item.amount);
      json.end_object();
    }
    json.end_array();
    json.end_object();
  }
  if (!s.ambiguities.empty()) {
    json.key("ambiguous_references").begin_array();
    for (const BrsAmbiguity& ambiguity : s.ambiguities) {
      json.begin_object();
      json.key("key").string(ambiguity.key);
      json.key("side").string(side_name(ambiguity.side));
      json.key("cash_book").begin_array();
      for (const std::size_t j : ambiguity.cash_book_positions) {
        const auto& entry = in.book.entries[j];
        json.begin_object();
        json.key("date").string(entry.date);
        json.key("reference").string(entry.reference);
        json.key("voucher_number").string(entry.voucher_number);
        json.end_object();
      }
      json.end_array();
      json.key("statement").begin_array();
      for (const std::size_t i : ambiguity.statement_positions) {
        const auto& line = in.statement.lines[i];
        json.begin_object();
        json.key("date").string(line.date);
        json.key("reference").string(line.reference);
        json.end_object();
      }
      json.end_array();
      json.end_object();
    }
    json.end_array();
  }
  json.key("reconciled_balance").money(s.reconciled_balance);
  json.key("discrepancy").money(s.discrepancy);
  json.end_object();
  json.finish();
}

// A Summary of the figures the text shows, then one sheet per section of the statement.
void write_workbook(formats::WorkbookWriter& workbook, const Inputs& in, const BrsStatement& s) {
  using formats::SheetCell;
  workbook.begin_figures("Summary");
  workbook.add_figure("Cashbook Balance", SheetCell::of_money(s.cashbook_balance));
  workbook.add_figure("Bank Balance Reconciled", SheetCell::of_money(s.reconciled_balance));
  workbook.add_figure("Discrepancy Amount", SheetCell::of_money(s.discrepancy));
  workbook.add_figure("Bank Closing Balance", SheetCell::of_money(s.closing_balance));
  workbook.add_figure("Bank Statement", SheetCell::of_text(in.command.statement_file));
  workbook.add_figure("Statement Layout",
                      SheetCell::of_text(formats::bank_layout_name(in.statement.layout)));
  workbook.add_figure("Statement Lines", SheetCell::of_count(in.statement.lines.size()));
  workbook.add_figure("Cash Book", SheetCell::of_text(in.command.cash_book_file));
  workbook.add_figure("Cash Book Entries", SheetCell::of_count(in.book.entries.size()));
  for (const Section& section : sections_of(s)) {
    workbook.add_figure(section.title, SheetCell::of_money(section.section->total));
  }
  constexpr std::string_view kHeaders[] = {"Date", "Reference", "Voucher Number", "Description",
                                           "Amount"};
  for (const Section& section : sections_of(s)) {
    workbook.begin_list(section.sheet, kHeaders);
    for (const BrsItem& item : section.section->items) {
      const SheetCell cells[] = {SheetCell::of_date(item.date), SheetCell::of_text(item.reference),
                                 SheetCell::of_text(item.voucher_number),
                                 SheetCell::of_text(item.description),
                                 SheetCell::of_money(item.amount)};
      workbook.add_row(cells);
    }
  }
}

int reconcile_brs_files(Session& session, const BrsMatch& command) {
  // A path that cannot be written fails before the inputs are read.
  auto destination = ReportDestination::open(session, command.report.output);
  if (!destination) return 1;
  auto statement_input = formats::InputFile::read(command.statement_file, command.max_input_size);
  auto book_input = formats::InputFile::read(command.cash_book_file, command.max_input_size);
  bool unreadable = false;
  if (auto* reason = std::get_if<std::string>(&statement_input)) {
    formats::print(session.err, "Error: {}: {}\n", command.statement_file, *reason);
    unreadable = true;
  }
  if (auto* reason = std::get_if<std::string>(&book_input)) {
    formats::print(session.err, "Error: {}: {}\n", command.cash_book_file, *reason);
    unreadable = true;
  }
  if (unreadable) return 1;

  formats::Problems problems;
  std::optional<formats::BankLayout> layout;
  if (!command.bank.empty()) layout = formats::bank_layout_of(command.bank);
  const formats::BankStatement statement = formats::read_bank_statement(
      std::get<formats::InputFile>(statement_input).text(), command.statement_file,
      command.statement_mappings, layout, problems, {command.sheet, command.max_input_size});
  const formats::CashBook book = formats::read_cash_book(
      std::get<formats::InputFile>(book_input).text(), command.cash_book_file,
      command.cash_book_mappings, problems, {command.sheet, command.max_input_size});
  if (!problems.empty()) {
    problems.write(session.err);
    return 1;
  }
  const auto balance = command.cash_book_balance ? command.cash_book_balance : book.closing_balance;
  if (!balance) {
    formats::print(session.err,
                   "error: {} has no balance column: give the cash book's closing balance with "
                   "--cash-book-balance AMOUNT\n\nFor more information, try '--help'.\n",
                   command.cash_book_file);
    return 2;
  }
  for (const std::string& warning : statement.warnings) {
    formats::print(session.err, "Warning: {}\n", warning);
  }
  const BrsStatement result =
      session.context.reconcile_brs_itemised(*balance, statement.lines, book.entries);
  const Inputs inputs{command, statement, book};
  std::ostream& out = destination->stream();
  switch (command.report.format) {
    case ReportFormat::Text:
      write_text(out, inputs, result);
      break;
    case ReportFormat::Csv:
      write_csv(out, result);
      break;
    case ReportFormat::Json:
      write_json(out, inputs, result);
      break;
    case ReportFormat::Xlsx:
      if (destination->write_workbook(
              session, {"Bank reconciliation statement", session.context.taxpayer_gstin(), ""},
              [&](formats::WorkbookWriter& workbook) {
                write_workbook(workbook, inputs, result);
              }) != 0) {
        return 1;
      }
      break;
  }
  return destination->finish(session);
}

}  // namespace

std::span<const OptionSpec> brs_match_options() { return kOptions; }

MadeCommand make_brs_match(const OptionValues& values) {
  BrsMatch command;
  command.statement_file = values.text("--statement");
  command.cash_book_file = values.text("--cash-book");
  const bool statement = values.get("--statement") != nullptr;
  const bool book = values.get("--cash-book") != nullptr;
  if (statement != book) {
    return std::string(
        "--statement and --cash-book go together: give both to reconcile your files, or neither "
        "for the built-in example");
  }
  if (statement && command.statement_file.empty()) {
    return std::string("invalid value '' for '--statement FILE': a path is needed");
  }
  if (book && command.cash_book_file.empty()) {
    return std::string("invalid value '' for '--cash-book FILE': a path is needed");
  }
  if (!statement) {
    for (const std::string_view option : {"--bank", "--map", "--cash-book-balance", "--format",
                                          "--output", "--max-input-size", "--sheet"}) {
      if (values.given(option)) {
        return fmt::format("{} applies to your files: give --statement and --cash-book too",
                           option);
      }
    }
    return command;
  }
  if (const std::string* bank = values.get("--bank")) {
    if (!formats::bank_layout_of(*bank)) {
      return fmt::format("invalid value '{}' for '--bank BANK': expected {}", *bank,
                         formats::bank_layout_names());
    }
    command.bank = *bank;
  }
  ColumnMappings mappings;
  if (auto error = read_mappings(values, mapping_fields(), mappings, "--map", mapped_field)) {
    return *error;
  }
  for (auto& [field, column] : mappings) {
    if (field.starts_with(kCashBookPrefix)) {
      command.cash_book_mappings.emplace_back(field.substr(kCashBookPrefix.size()), column);
    } else if (is_statement_field(field)) {
      command.statement_mappings.emplace_back(field, column);
    } else {
      command.cash_book_mappings.emplace_back(field, column);
    }
  }
  if (const std::string* text = values.get("--cash-book-balance")) {
    double amount = 0.0;
    if (auto error = read_rupees(*text, "--cash-book-balance AMOUNT", false, amount)) {
      return *error;
    }
    command.cash_book_balance = amount;
  }
  if (auto error = read_report_output(values, kFormats, command.report)) return *error;
  if (auto error = read_max_input_size(values, command.max_input_size)) return *error;
  if (auto error = read_sheet(values, command.sheet)) return *error;
  return command;
}

int run_brs_match_command(Session& session, const BrsMatch& command) {
  if (command.statement_file.empty()) {
    run_brs_match(session);
    return 0;
  }
  return reconcile_brs_files(session, command);
}

}  // namespace taxmirlon
