#include "main/audit_files.h"

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <variant>

#include "formats/files.h"
#include "formats/print.h"
#include "formats/problems.h"
#include "formats/tally_xml.h"
#include "formats/trial_balance.h"
#include "formats/writers.h"
#include "main/audit_command.h"
#include "main/options.h"
#include "main/output.h"
#include "pos_invoicing_engine/books/trial_balance_detail.h"

namespace taxmirlon {
namespace {

namespace books = pos_invoicing_engine::books;
using formats::Escaped;
using pos_invoicing_engine::format_money;

constexpr OptionSpec kOptions[] = {
    {"",
     "--trial-balance",
     "FILE",
     "The ledger's trial balance, CSV or Tally's XML export",
     {},
     false,
     FileRole::kInput},
    kMapOption,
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

// How many accounts are listed for checking when the books do not balance.
constexpr std::size_t kAccountsToCheck = 5;

std::string_view side_name(books::LedgerSide side) {
  return side == books::LedgerSide::Debit ? "debit" : "credit";
}

struct Audited {
  const Audit& command;
  const formats::TrialBalanceFile& file;
  books::FinancialStatements statements;
  books::TrialBalanceDetail detail;
};

void write_text(std::ostream& out, const Audited& a) {
  formats::print(out,
                 "\n⚖️ Auditing Trial Balance & Compiling Schedule-III Balance Sheet...\n");
  print_audit_report(out, a.statements);
  formats::print(out, " Trial Balance File   : {} ({} account{})\n", a.command.trial_balance_file,
                 a.file.accounts.size(), a.file.accounts.size() == 1 ? "" : "s");
  std::string left_out;
  if (a.file.totals_rows != 0) {
    left_out =
        fmt::format("{} totals row{}", a.file.totals_rows, a.file.totals_rows == 1 ? "" : "s");
  }
  if (a.file.blank_rows != 0) {
    left_out += fmt::format("{}{} blank row{}", left_out.empty() ? "" : " and ", a.file.blank_rows,
                            a.file.blank_rows == 1 ? "" : "s");
  }
  if (!left_out.empty()) formats::print(out, "   {} left out\n", left_out);
  for (const books::HeadTotals& head : a.detail.heads) {
    formats::print(out, " {:<10}: {} account{} | Debits INR {} | Credits INR {} | Net INR {}\n",
                   books::account_kind_name(head.kind), head.account_count,
                   head.account_count == 1 ? "" : "s", format_money(head.debits),
                   format_money(head.credits), format_money(head.net));
  }
  // Only where such a balance exists: an entry not yet put where it belongs.
  if (!a.file.to_clear.empty()) {
    formats::print(
        out, " Accounts to clear    : {} account{} under Suspense A/c or Branch / Divisions\n",
        a.file.to_clear.size(), a.file.to_clear.size() == 1 ? "" : "s");
    for (const formats::AccountToClear& entry : a.file.to_clear) {
      const auto& account = a.file.accounts[entry.position];
      formats::print(out, "   line {} | {} | {} | {} | Debit INR {} | Credit INR {}\n",
                     a.file.lines[entry.position],
                     Escaped{account.code.empty() ? std::string_view("-") : account.code},
                     Escaped{account.name}, entry.group, format_money(account.debit),
                     format_money(account.credit));
    }
  }
  if (!a.detail.out_of_balance) return;
  formats::print(out, " Difference           : INR {} (debits less credits)\n",
                 format_money(a.detail.difference));
  if (!a.detail.heavier_side || !a.detail.difference_head) return;
  formats::print(out, " Check first          : the {} side of {}, largest first\n",
                 side_name(*a.detail.heavier_side),
                 books::account_kind_name(*a.detail.difference_head));
  for (const books::AccountToCheck& account : a.detail.accounts_to_check) {
    formats::print(out, "   line {} | {} | {} | Debit INR {} | Credit INR {}\n",
                   a.file.lines[account.position],
                   Escaped{account.code.empty() ? std::string_view("-") : account.code},
                   Escaped{account.name}, format_money(account.debit),
                   format_money(account.credit));
  }
}

void write_csv(std::ostream& out, const Audited& a) {
  formats::CsvWriter csv(out);
  csv.text("record")
      .text("head")
      .text("code")
      .text("name")
      .text("accounts")
      .text("debit")
      .text("credit")
      .text("net");
  csv.end_row();
  for (const books::HeadTotals& head : a.detail.heads) {
    csv.text("head")
        .text(books::account_kind_name(head.kind))
        .field("")
        .field("")
        .number(head.account_count)
        .money(head.debits)
        .money(head.credits)
        .money(head.net);
    csv.end_row();
  }
  const auto& [tb, bs] = a.statements;
  csv.text("trial_balance")
      .field("")
      .field("")
      .field("")
      .number(tb.account_count)
      .money(tb.total_debits)
      .money(tb.total_credits)
      .money(a.detail.difference);
  csv.end_row();
  for (const formats::AccountToClear& entry : a.file.to_clear) {
    const auto& account = a.file.accounts[entry.position];
    csv.text("account_to_clear")
        .text(books::account_kind_name(account.kind))
        .text(account.code)
        .text(account.name)
        .field("")
        .money(account.debit)
        .money(account.credit)
        .field("");
    csv.end_row();
  }
  for (const books::AccountToCheck& account : a.detail.accounts_to_check) {
    csv.text("account_to_check")
        .text(books::account_kind_name(account.kind))
        .text(account.code)
        .text(account.name)
        .field("")
        .money(account.debit)
        .money(account.credit)
        .field("");
    csv.end_row();
  }
}

void write_json(std::ostream& out, const Audited& a) {
  const auto& [tb, bs] = a.statements;
  formats::JsonWriter json(out);
  json.begin_object();
  json.key("file").string(a.command.trial_balance_file);
  json.key("accounts").number(static_cast<std::uint64_t>(a.file.accounts.size()));
  json.key("totals_rows").number(a.file.totals_rows);
  json.key("blank_rows").number(a.file.blank_rows);
  json.key("trial_balance").begin_object();
  json.key("balanced").boolean(tb.is_balanced);
  json.key("total_debits").money(tb.total_debits);
  json.key("total_credits").money(tb.total_credits);
  json.key("difference").money(a.detail.difference);
  json.end_object();
  json.key("balance_sheet").begin_object();
  json.key("compliant").boolean(bs.is_schedule_iii_compliant);
  json.key("total_assets").money(bs.total_assets);
  json.key("total_liabilities").money(bs.total_liabilities);
  json.key("total_equity").money(bs.total_equity);
  json.key("net_profit").money(bs.net_profit);
  json.end_object();
  json.key("heads").begin_array();
  for (const books::HeadTotals& head : a.detail.heads) {
    json.begin_object();
    json.key("head").string(books::account_kind_name(head.kind));
    json.key("accounts").number(head.account_count);
    json.key("debits").money(head.debits);
    json.key("credits").money(head.credits);
    json.key("net").money(head.net);
    json.end_object();
  }
  json.end_array();
  json.key("heavier_side");
  if (a.detail.heavier_side) {
    json.string(side_name(*a.detail.heavier_side));
  } else {
    json.null();
  }
  json.key("difference_head");
  if (a.detail.difference_head) {
    json.string(books::account_kind_name(*a.detail.difference_head));
  } else {
    json.null();
  }
  if (!a.file.to_clear.empty()) {
    json.key("accounts_to_clear").begin_array();
    for (const formats::AccountToClear& entry : a.file.to_clear) {
      const auto& account = a.file.accounts[entry.position];
      json.begin_object();
      json.key("line").number(a.file.lines[entry.position]);
      json.key("code").string(account.code);
      json.key("name").string(account.name);
      json.key("group").string(entry.group);
      json.key("debit").money(account.debit);
      json.key("credit").money(account.credit);
      json.end_object();
    }
    json.end_array();
  }
  json.key("accounts_to_check").begin_array();
  for (const books::AccountToCheck& account : a.detail.accounts_to_check) {
    json.begin_object();
    json.key("line").number(a.file.lines[account.position]);
    json.key("code").string(account.code);
    json.key("name").string(account.name);
    json.key("debit").money(account.debit);
    json.key("credit").money(account.credit);
    json.end_object();
  }
  json.end_array();
  json.end_object();
  json.finish();
}

// A Summary of the verdicts and totals, the Heads with their totals, the Accounts by head
// (in the heads' order, and in file order within a head), and the Accounts to Check.
void write_workbook(formats::WorkbookWriter& workbook, const Audited& a) {
  using formats::SheetCell;
  const auto& [tb, bs] = a.statements;
  workbook.begin_figures("Summary");
  workbook.add_figure("Trial Balance File", SheetCell::of_text(a.command.trial_balance_file));
  workbook.add_figure("Accounts", SheetCell::of_count(a.file.accounts.size()));
  workbook.add_figure("Balanced", SheetCell::of_text(tb.is_balanced ? "Yes" : "No"));
  workbook.add_figure("Total Debits", SheetCell::of_money(tb.total_debits));
  workbook.add_figure("Total Credits", SheetCell::of_money(tb.total_credits));
  workbook.add_figure("Difference", SheetCell::of_money(a.detail.difference));
  workbook.add_figure("Schedule III Compliant",
                      SheetCell::of_text(bs.is_schedule_iii_compliant ? "Yes" : "No"));
  workbook.add_figure("Total Assets", SheetCell::of_money(bs.total_assets));
  workbook.add_figure("Total Liabilities", SheetCell::of_money(bs.total_liabilities));
  workbook.add_figure("Total Equity", SheetCell::of_money(bs.total_equity));
  workbook.add_figure("Net Profit", SheetCell::of_money(bs.net_profit));
  workbook.add_figure("Heavier Side", a.detail.heavier_side
                                          ? SheetCell::of_text(side_name(*a.detail.heavier_side))
                                          : SheetCell::blank());
  workbook.add_figure("Difference Head",
                      a.detail.difference_head
                          ? SheetCell::of_text(books::account_kind_name(*a.detail.difference_head))
                          : SheetCell::blank());

  constexpr std::string_view kHeadHeaders[] = {"Head", "Accounts", "Debits", "Credits", "Net"};
  workbook.begin_list("Heads", kHeadHeaders);
  for (const books::HeadTotals& head : a.detail.heads) {
    const SheetCell cells[] = {SheetCell::of_text(books::account_kind_name(head.kind)),
                               SheetCell::of_count(head.account_count),
                               SheetCell::of_money(head.debits), SheetCell::of_money(head.credits),
                               SheetCell::of_money(head.net)};
    workbook.add_row(cells);
  }

  constexpr std::string_view kAccountHeaders[] = {"Head",  "Code",   "Name",
                                                  "Debit", "Credit", "Line"};
  workbook.begin_list("Accounts", kAccountHeaders);
  for (const books::HeadTotals& head : a.detail.heads) {
    for (std::size_t i = 0; i < a.file.accounts.size(); ++i) {
      const books::LedgerAccount& account = a.file.accounts[i];
      if (account.kind != head.kind) continue;
      const SheetCell cells[] = {SheetCell::of_text(books::account_kind_name(account.kind)),
                                 SheetCell::of_text(account.code),
                                 SheetCell::of_text(account.name),
                                 SheetCell::of_money(account.debit),
                                 SheetCell::of_money(account.credit),
                                 SheetCell::of_count(a.file.lines[i])};
      workbook.add_row(cells);
    }
  }

  workbook.begin_list("Accounts to Check", kAccountHeaders);
  for (const books::AccountToCheck& account : a.detail.accounts_to_check) {
    const SheetCell cells[] = {SheetCell::of_text(books::account_kind_name(account.kind)),
                               SheetCell::of_text(account.code),
                               SheetCell::of_text(account.name),
                               SheetCell::of_money(account.debit),
                               SheetCell::of_money(account.credit),
                               SheetCell::of_count(a.file.lines[account.position])};
    workbook.add_row(cells);
  }
}

int audit_file(Session& session, const Audit& command) {
  // A path that cannot be written fails before the inputs are read.
  auto destination = ReportDestination::open(session, command.report.output);
  if (!destination) return 1;
  auto input = formats::InputFile::read(command.trial_balance_file, command.max_input_size);
  if (auto* reason = std::get_if<std::string>(&input)) {
    formats::print(session.err, "Error: {}: {}\n", command.trial_balance_file, *reason);
    return 1;
  }
  formats::Problems problems;
  // Tally's XML export is told by its content, whatever the file's name.
  const std::string_view text = std::get<formats::InputFile>(input).text();
  const formats::TrialBalanceFile file =
      formats::looks_like_xml(text)
          ? formats::read_tally_trial_balance_xml(text, command.trial_balance_file, problems)
          : formats::read_trial_balance(text, command.trial_balance_file, command.mappings,
                                        problems, {command.sheet, command.max_input_size});
  if (!problems.empty()) {
    problems.write(session.err);
    return 1;
  }
  const Audited audited{command, file, books::audit_financial_statements(file.accounts),
                        books::detail_financial_statements(file.accounts, kAccountsToCheck)};
  std::ostream& out = destination->stream();
  switch (command.report.format) {
    case ReportFormat::Text:
      write_text(out, audited);
      break;
    case ReportFormat::Csv:
      write_csv(out, audited);
      break;
    case ReportFormat::Json:
      write_json(out, audited);
      break;
    case ReportFormat::Xlsx:
      if (destination->write_workbook(
              session, {"Trial balance audit", session.context.taxpayer_gstin(), ""},
              [&](formats::WorkbookWriter& workbook) { write_workbook(workbook, audited); }) != 0) {
        return 1;
      }
      break;
  }
  return destination->finish(session);
}

}  // namespace

std::span<const OptionSpec> audit_options() { return kOptions; }

MadeCommand make_audit(const OptionValues& values) {
  Audit command;
  const std::string* file = values.get("--trial-balance");
  if (file == nullptr) {
    for (const std::string_view option :
         {"--map", "--format", "--output", "--max-input-size", "--sheet"}) {
      if (values.given(option)) {
        return fmt::format("{} applies to your file: give --trial-balance too", option);
      }
    }
    return command;
  }
  if (file->empty()) {
    return std::string("invalid value '' for '--trial-balance FILE': a path is needed");
  }
  command.trial_balance_file = *file;
  if (auto error = read_mappings(values, formats::trial_balance_fields(), command.mappings)) {
    return *error;
  }
  if (auto error = read_report_output(values, kFormats, command.report)) return *error;
  if (auto error = read_max_input_size(values, command.max_input_size)) return *error;
  if (auto error = read_sheet(values, command.sheet)) return *error;
  return command;
}

int run_audit_command(Session& session, const Audit& command) {
  if (command.trial_balance_file.empty()) {
    run_audit(session);
    return 0;
  }
  return audit_file(session, command);
}

}  // namespace taxmirlon
