#include "main/reconcile_command.h"

#include <fmt/ostream.h>

#include "formats/purchase_register.h"
#include "main/options.h"
#include "main/reconcile_files.h"
#include "main/reconcile_workspace.h"
#include "pos_invoicing_engine/fatal.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"
#include "pos_invoicing_engine/returns/return_period.h"

namespace taxmirlon {

using pos_invoicing_engine::format_money;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ExactMatch;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::MatchStatus;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationResult;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary;

ReconcileDataSet reconcile_data() {
  return {
      .gstr2b =
          {
              {"27BBBBB1111B1Z2", "INV-101", "2026-10-05", 200000.00, 36000.00, 0.00, 0.00, true},
              {"07CCCCC2222C1Z4", "INV-808", "2026-10-12", 50000.00, 0.00, 4500.00, 4500.00, true},
          },
      .purchase_register =
          {
              {"27BBBBB1111B1Z2", "INV-101", "2026-10-05", "V-PO-900", 200000.00, 36000.00, 0.00,
               0.00},
              {"29DDDDD3333D1Z6", "INV-999", "2026-10-18", "V-PO-901", 80000.00, 14400.00, 0.00,
               0.00},
          },
  };
}

ReconcileDataSet demo_reconcile_data() {
  return {
      .gstr2b = {{"27BBBBB1111B1Z2", "DEMO-INV-500", "2026-10-01", 500000.00, 90000.00, 0.00, 0.00,
                  true}},
      .purchase_register = {{"27BBBBB1111B1Z2", "DEMO-INV-500", "2026-10-01", "V-PO-500", 500000.00,
                             90000.00, 0.00, 0.00}},
  };
}

void print_reconciliation(std::ostream& out, const ReconciliationSummary& summary) {
  // The value mismatches are not counted on any line; their register tax is part of the
  // at-risk amount.
  fmt::print(out,
             " Total Records Audited  : {}\n"
             " Exact Matched Count    : {} (Claimable ITC: INR {}) ✅\n"
             " Missing in Purchase    : {} Entries ⚠️\n"
             " Missing in GSTR-2B     : {} Entries (At-Risk ITC: INR {}) ❌\n",
             summary.total_records, summary.exact_match_count, format_money(summary.claimable_itc),
             summary.missing_in_purchase_books_count, summary.missing_in_gstr2b_count,
             format_money(summary.at_risk_itc));
  for (const ReconciliationResult& result : summary.results) {
    fmt::print(out, " -> Invoice: {} | Supplier: {} | Status: {}\n", result.invoice_number,
               result.supplier_gstin, result.match_status);
  }
}

namespace {

constexpr OptionSpec kOptions[] = {
    {"",
     "--gstr2b",
     "FILE",
     "A GSTR-2B JSON download of the month (repeatable: every file of a large return)",
     {},
     true,
     FileRole::kInput},
    {"",
     "--gstr2a",
     "FILE",
     "A GSTR-2A JSON of the month, instead of --gstr2b (repeatable: the download, or the API's "
     "sections)",
     {},
     true,
     FileRole::kInput},
    {"", "--register", "FILE", "The purchase register, CSV", {}, false, FileRole::kInput},
    kMapOption,
    {"", "--tolerance", "RUPEES",
     "Amounts agree when they differ by at most this much (taxable value and tax each)", "0"},
    {.short_name = "",
     .long_name = "--match-numbers",
     .value_name = "MODE",
     .help =
         "exact, or loose: also pair invoice numbers that differ in prefix, punctuation or year",
     .default_value = "exact",
     .choices = kMatchNumbersChoices},
    {.short_name = "",
     .long_name = "--match-rules",
     .value_name = "RULES",
     .help = "basic, or full: also compare tax heads, dates, place of supply, reverse charge and "
             "invoice value, pair the supplier's other GSTINs, suggest and explain",
     .default_value = "basic",
     .choices = kMatchRulesChoices},
    {.short_name = "",
     .long_name = "--compare-tax",
     .value_name = "WHAT",
     .help = "heads (each head of tax; the default with --match-rules full) or total",
     .default_value = {},
     .choices = kCompareTaxChoices},
    {.short_name = "",
     .long_name = "--match-pan",
     .value_name = "SWITCH",
     .help =
         "on or off: pair a supplier's other GSTIN of the same PAN (on with --match-rules full)",
     .default_value = {},
     .choices = kOnOffChoices},
    {.short_name = "",
     .long_name = "--format",
     .value_name = "FORMAT",
     .help = "text, csv, json or xlsx (a workbook: give --output)",
     .default_value = "text",
     .choices = kTextCsvJsonXlsx},
    kOutputOption,
    kMaxInputSizeOption,
    kSheetOption,
    {"",
     "--workspace",
     "DIR",
     "The client's workspace: import the files given into it, then reconcile all it holds",
     {}},
    {"",
     "--period",
     "MMYYYY",
     "With --workspace: the return period of the report (default: the latest held)",
     {}},
    {"",
     "--as-of",
     "YYYY-MM-DD",
     "With --workspace: the date the days left are counted to (default: today)",
     {}},
    {"",
     "--gstin",
     "GSTIN",
     "With --workspace: the taxpayer's GSTIN, before a statement gives it",
     {}},
    {"",
     "--actions",
     "FILE",
     "With --workspace: the decisions of the CSV report's action column, given back",
     {},
     false,
     FileRole::kInput},
    {"",
     "--ims-actions",
     "FILE",
     "With --workspace: write the period's IMS actions to FILE, as the IMS save request takes them",
     {},
     false,
     FileRole::kOutput},
    {"",
     "--per-supplier",
     "DIR",
     "Also write a workbook for each supplier to follow up, and index.csv, into the folder DIR",
     {},
     false,
     // An output: the MCP server keeps it inside its root folder, as every file it writes.
     FileRole::kOutput},
    {.short_name = "",
     .long_name = "--replace",
     .value_name = "",
     .help = "Replace the folder of --per-supplier when it is there",
     .default_value = {},
     .flag = true},
};

constexpr ReportFormat kFormats[] = {ReportFormat::Text, ReportFormat::Csv, ReportFormat::Json,
                                     ReportFormat::Xlsx};

// A workspace takes a statement, a register, both or neither: what it holds already makes up
// the rest.
MadeCommand make_workspace_reconcile(const OptionValues& values) {
  Reconcile command;
  command.workspace = values.text("--workspace");
  if (command.workspace.empty()) {
    return std::string("invalid value '' for '--workspace DIR': a path is needed");
  }
  if (values.given("--gstr2a")) {
    return std::string("--gstr2a reconciles files, not a --workspace: give --gstr2b");
  }
  command.gstr2b_files = values.all("--gstr2b");
  command.register_file = values.text("--register");
  for (const std::string& file : command.gstr2b_files) {
    if (file.empty()) return std::string("invalid value '' for '--gstr2b FILE': a path is needed");
  }
  if (values.get("--register") != nullptr && command.register_file.empty()) {
    return std::string("invalid value '' for '--register FILE': a path is needed");
  }
  command.period = values.text("--period");
  if (values.get("--period") != nullptr &&
      !pos_invoicing_engine::returns::is_return_period(command.period)) {
    return fmt::format("invalid value '{}' for '--period MMYYYY': a month and year, such as 102026",
                       command.period);
  }
  command.as_of = values.text("--as-of");
  if (values.get("--as-of") != nullptr &&
      !pos_invoicing_engine::returns::days_between(command.as_of, command.as_of)) {
    return fmt::format("invalid value '{}' for '--as-of YYYY-MM-DD': a date, such as 2026-12-31",
                       command.as_of);
  }
  command.actions_file = values.text("--actions");
  if (values.get("--actions") != nullptr && command.actions_file.empty()) {
    return std::string("invalid value '' for '--actions FILE': a path is needed");
  }
  command.ims_actions_file = values.text("--ims-actions");
  if (values.get("--ims-actions") != nullptr && command.ims_actions_file.empty()) {
    return std::string("invalid value '' for '--ims-actions FILE': a path is needed");
  }
  command.gstin = values.text("--gstin");
  if (values.get("--gstin") != nullptr && command.gstin.empty()) {
    return std::string("invalid value '' for '--gstin GSTIN': a GSTIN is needed");
  }
  if (auto error = read_mappings(values, formats::purchase_register_fields(), command.mappings)) {
    return *error;
  }
  if (auto error = read_matching(values, command.matching)) return *error;
  if (auto error = read_report_output(values, kFormats, command.report)) return *error;
  if (command.report.format == ReportFormat::Xlsx || values.given("--per-supplier") ||
      values.given("--replace")) {
    return std::string(
        "--format xlsx and --per-supplier write a reconciliation of files, not of --workspace");
  }
  if (auto error = read_max_input_size(values, command.max_input_size)) return *error;
  return command;
}

}  // namespace

std::span<const OptionSpec> reconcile_options() { return kOptions; }

MadeCommand make_reconcile(const OptionValues& values) {
  if (values.get("--workspace") != nullptr) return make_workspace_reconcile(values);
  for (const std::string_view option :
       {"--period", "--as-of", "--gstin", "--actions", "--ims-actions"}) {
    if (values.given(option)) {
      return fmt::format("{} applies to a workspace: give --workspace too", option);
    }
  }
  Reconcile command;
  command.gstr2b_files = values.all("--gstr2b");
  command.gstr2a_files = values.all("--gstr2a");
  command.register_file = values.text("--register");
  if (!command.gstr2b_files.empty() && !command.gstr2a_files.empty()) {
    return std::string(
        "--gstr2b and --gstr2a are two statements of the month: give the one to reconcile with");
  }
  if (!command.gstr2a_files.empty()) {
    if (values.get("--register") == nullptr) {
      return std::string("--gstr2a and --register go together: give both to reconcile your files");
    }
    for (const std::string& file : command.gstr2a_files) {
      if (file.empty()) {
        return std::string("invalid value '' for '--gstr2a FILE': a path is needed");
      }
    }
  } else if (command.gstr2b_files.empty() != (values.get("--register") == nullptr)) {
    return std::string(
        "--gstr2b and --register go together: give both to reconcile your files, or neither "
        "for the built-in example");
  }
  for (const std::string& file : command.gstr2b_files) {
    if (file.empty()) return std::string("invalid value '' for '--gstr2b FILE': a path is needed");
  }
  if (values.get("--register") != nullptr && command.register_file.empty()) {
    return std::string("invalid value '' for '--register FILE': a path is needed");
  }
  if (command.register_file.empty()) {
    for (const std::string_view option :
         {"--map", "--tolerance", "--match-numbers", "--match-rules", "--compare-tax",
          "--match-pan", "--format", "--output", "--max-input-size", "--sheet", "--per-supplier",
          "--replace"}) {
      if (values.given(option)) {
        return fmt::format("{} applies to your files: give --gstr2b and --register too", option);
      }
    }
  }
  if (auto error = read_mappings(values, formats::purchase_register_fields(), command.mappings)) {
    return *error;
  }
  if (auto error = read_matching(values, command.matching)) return *error;
  if (auto error = read_report_output(values, kFormats, command.report)) return *error;
  if (auto error = read_max_input_size(values, command.max_input_size)) return *error;
  if (auto error = read_sheet(values, command.sheet)) return *error;
  if (const std::string* dir = values.get("--per-supplier")) {
    if (dir->empty()) {
      return std::string("invalid value '' for '--per-supplier DIR': a path is needed");
    }
    command.per_supplier_dir = *dir;
  }
  command.replace = values.given("--replace");
  if (command.replace && command.per_supplier_dir.empty()) {
    return std::string("--replace applies to --per-supplier: give --per-supplier DIR too");
  }
  return command;
}

int run_reconcile(Session& session, const Reconcile& command) {
  if (!command.workspace.empty()) return reconcile_workspace(session, command);
  if (!command.gstr2b_files.empty() || !command.gstr2a_files.empty() ||
      !command.register_file.empty()) {
    return reconcile_files(session, command);
  }
  fmt::print(session.out, "\n⚡ Executing 1-Second GSTR-2B vs Purchase Book Reconciliation...\n");
  const ReconcileDataSet data = reconcile_data();
  const ReconciliationSummary summary =
      session.context.reconcile_2b(data.gstr2b, data.purchase_register);
  print_reconciliation(session.out, summary);
  return 0;
}

void demo_reconcile_step(Session& session, const ReconcileDataSet& data) {
  fmt::print(session.out,
             "\n[2/5] Testing 1-Second GSTR-2B Auto-Reconciler against Purchase Register...\n");
  const ReconciliationSummary summary =
      session.context.reconcile_2b(data.gstr2b, data.purchase_register);
  fmt::print(session.out, " -> Reconciled: {} matched invoices | Claimable ITC: INR {}\n",
             summary.exact_match_count, format_money(summary.claimable_itc));
  // The checks follow the result line, so a reviewer sees what the reconciler found.
  pos_invoicing_engine::check_index(summary.results.size(), 0);
  pos_invoicing_engine::check_eq(summary.results[0].match_status, MatchStatus{ExactMatch{}});
  fmt::print(session.out, " -> 1-Second GSTR-2B reconciliation passed ✅\n");
}

}  // namespace taxmirlon
