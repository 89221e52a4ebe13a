#include "main/package_command.h"

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/files.h"
#include "formats/gstr1_json.h"
#include "formats/purchase_register.h"
#include "formats/sales_register.h"
#include "formats/workbook.h"
#include "formats/writers.h"
#include "main/itc_radar_workspace.h"
#include "main/options.h"
#include "main/output.h"
#include "main/reconcile_files.h"
#include "main/reconcile_workspace.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_by_head.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/gstin.h"
#include "pos_invoicing_engine/returns/gstr1_file.h"
#include "pos_invoicing_engine/returns/gstr1_packaging.h"
#include "pos_invoicing_engine/returns/gstr3b.h"
#include "pos_invoicing_engine/returns/return_period.h"

namespace taxmirlon {
namespace {

namespace returns = pos_invoicing_engine::returns;
namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using pos_invoicing_engine::format_money;
using pos_invoicing_engine::Money;

constexpr OptionSpec kOptions[] = {
    {"-p", "--period", "PERIOD", "The return period, MMYYYY (any text without --sales)", "102026"},
    {"",
     "--sales",
     "FILE",
     "The sales register, CSV: the return from your books",
     {},
     false,
     FileRole::kInput},
    {"", "--gstin", "GSTIN", "The taxpayer whose return it is (needed with --sales)", {}},
    {"",
     "--map",
     "FIELD=COLUMN",
     "Read the sales register's FIELD from the column named COLUMN (repeatable)",
     {},
     true},
    {"",
     "--gstr1",
     "FILE",
     "Write the GSTR-1 JSON for the offline tool to FILE",
     {},
     false,
     FileRole::kOutput},
    {"",
     "--gstr2b",
     "FILE",
     "A GSTR-2B JSON download of the month, for the ITC (repeatable)",
     {},
     true,
     FileRole::kInput},
    {"",
     "--register",
     "FILE",
     "The purchase register, CSV, reconciled for the ITC",
     {},
     false,
     FileRole::kInput},
    {"",
     "--register-map",
     "FIELD=COLUMN",
     "Read the purchase register's FIELD from the column named COLUMN (repeatable)",
     {},
     true},
    {"", "--tolerance", "RUPEES", "As for reconcile", "0"},
    {.short_name = "",
     .long_name = "--match-numbers",
     .value_name = "MODE",
     .help = "As for reconcile: exact or loose",
     .default_value = "exact",
     .choices = kMatchNumbersChoices},
    {.short_name = "",
     .long_name = "--match-rules",
     .value_name = "RULES",
     .help = "As for reconcile: basic or full",
     .default_value = "basic",
     .choices = kMatchRulesChoices},
    {.short_name = "",
     .long_name = "--compare-tax",
     .value_name = "WHAT",
     .help = "As for reconcile: heads or total",
     .default_value = {},
     .choices = kCompareTaxChoices},
    {.short_name = "",
     .long_name = "--match-pan",
     .value_name = "SWITCH",
     .help = "As for reconcile: on or off",
     .default_value = {},
     .choices = kOnOffChoices},
    {"",
     "--eligible-itc",
     "HEAD=AMOUNT",
     "Eligible ITC of a head (igst, cgst, sgst, cess) instead of a reconciliation (repeatable)",
     {},
     true},
    {.short_name = "",
     .long_name = "--format",
     .value_name = "FORMAT",
     .help = "text, json or xlsx (a workbook: give --output)",
     .default_value = "text",
     .choices = kTextJsonXlsx},
    kOutputOption,
    kMaxInputSizeOption,
    kSheetOption,
    {"",
     "--workspace",
     "DIR",
     "Take the ITC claimable in the period, by head and after its decisions, from the workspace",
     {}},
};

constexpr ReportFormat kFormats[] = {ReportFormat::Text, ReportFormat::Json, ReportFormat::Xlsx};

std::optional<std::string> read_eligible_itc(const OptionValues& values, Package& command) {
  std::vector<std::string_view> given;  // the values read so far
  for (const std::string& value : values.all("--eligible-itc")) {
    const auto equals = value.find('=');
    const std::string_view head = equals == std::string::npos
                                      ? std::string_view()
                                      : std::string_view(value).substr(0, equals);
    double* slot = head == "igst"   ? &command.itc_igst
                   : head == "cgst" ? &command.itc_cgst
                   : head == "sgst" ? &command.itc_sgst
                   : head == "cess" ? &command.itc_cess
                                    : nullptr;
    if (slot == nullptr) {
      return fmt::format(
          "invalid value '{}' for '--eligible-itc HEAD=AMOUNT': expected igst, cgst, sgst or "
          "cess, '=' and an amount",
          value);
    }
    for (const std::string_view earlier : given) {
      if (earlier.substr(0, earlier.find('=')) == head) {
        return fmt::format(
            "invalid value '{}' for '--eligible-itc HEAD=AMOUNT': '{}' is given already, as '{}'",
            value, head, earlier);
      }
    }
    given.push_back(value);
    if (auto error = read_rupees(std::string_view(value).substr(equals + 1),
                                 "--eligible-itc HEAD=AMOUNT", true, *slot)) {
      return error;
    }
    command.itc_given = true;
  }
  return std::nullopt;
}

// The built-in package: no entries, the sample payable.
void run_builtin(Session& session, std::string_view period) {
  const std::string& gstin = session.context.taxpayer_gstin();
  fmt::print(session.out, "\n📦 Packaging 1-Click Cryptographically Signed GST Returns for {}...\n",
             period);

  const returns::Gstr1Return gstr1 = returns::package_gstr1(gstin, period);
  fmt::print(session.out,
             " GSTR-1 Period        : {}\n"
             " GSTR-1 SHA-256 Hash  : {}\n",
             gstr1.return_period, gstr1.chain_hash);

  const returns::Gstr3bReturn gstr3b = returns::compute_gstr3b(gstin, period);
  fmt::print(session.out,
             " GSTR-3B Tax Payable  : INR {}\n"
             " Ready for NIC/GSTN Direct File Upload ✅\n",
             format_money(gstr3b.net_tax_payable));
}

// "FILE:LINE: column 'HEADER': 'TEXT' WHAT" for what the returns engine found in the register.
std::string problem_message(const returns::SalesProblem& problem) {
  const std::string found = formats::quote_text(problem.found);
  switch (problem.kind) {
    case returns::SalesProblemKind::CustomerDiffers:
    case returns::SalesProblemKind::DateDiffers:
    case returns::SalesProblemKind::PlaceOfSupplyDiffers:
      return fmt::format("{} differs from {} on line {}, where the document begins", found,
                         formats::quote_text(problem.expected), problem.first_line_number);
    case returns::SalesProblemKind::InvalidCustomerGstin:
      return found + " is not a GSTIN: its check character does not match";
    case returns::SalesProblemKind::InvalidPlaceOfSupply:
      return found + " is not a state code (01 to 38, 96 or 97)";
    case returns::SalesProblemKind::InvalidDate:
      return found + " is not a date";
    case returns::SalesProblemKind::InvalidDocumentNumber:
      return found +
             " is not a document number the portal accepts (1 to 16 letters, digits, '/' or '-', "
             "not only zeros)";
    case returns::SalesProblemKind::TaxHeadMismatch:
      return found +
             " is tax of the wrong head for this supply (IGST between states and on zero-rated "
             "supplies, CGST and SGST within the state)";
    case returns::SalesProblemKind::TaxOnUntaxedSupply:
      return found + " is tax on a nil-rated, exempt or non-GST supply";
    case returns::SalesProblemKind::MixedZeroRatedAndTaxable:
      return fmt::format(
          "{} mixes zero-rated and taxable lines in the document that begins on "
          "line {}",
          found, problem.first_line_number);
    case returns::SalesProblemKind::DateAfterPeriod:
      return fmt::format("{} is after the return period {}: the document belongs to a later return",
                         found, problem.expected);
  }
  return found;
}

struct HeadRow {
  std::string_view name;
  const returns::HeadSetOff& head;
};

// The Rule 37A reversals that fall to the return, as a line of its own and one per document;
// only for a return that takes its ITC from a workspace.
void write_reversals_text(std::ostream& out, const std::vector<Rule37aLine>& reversals) {
  std::size_t reverse = 0;
  std::size_t not_known = 0;
  pos_invoicing_engine::MoneyTotal reverse_itc, not_known_itc;
  for (const Rule37aLine& line : reversals) {
    const bool known = line.test.outcome == returns::Rule37aOutcome::Reverse;
    ++(known ? reverse : not_known);
    (known ? reverse_itc : not_known_itc).add(line.document->total);
  }
  fmt::print(out,
             " GSTR-3B 4(B)(2) Rule 37A reversal       : INR {} ({} documents; the supplier's "
             "GSTR-3B not known for {}, ITC: INR {})\n",
             format_money(reverse_itc.value()), reverse, not_known,
             format_money(not_known_itc.value()));
  for (const Rule37aLine& line : reversals) {
    fmt::print(out,
               "   -> Invoice: {} | Supplier: {} | Date: {} | ITC: INR {} | GSTR-3B by {}: {} | "
               "Reverse by: {}\n",
               line.document->invoice_number, line.document->supplier_gstin,
               line.document->invoice_date, format_money(line.document->total), line.test.file_by,
               line.test.outcome == returns::Rule37aOutcome::Reverse ? "not filed" : "not known",
               line.test.reverse_by);
  }
}

void write_text(std::ostream& out, const Package& command, const returns::Gstr1Return& gstr1,
                const returns::Gstr3bComputation& gstr3b, std::string_view itc_source,
                const std::vector<Rule37aLine>* reversals) {
  fmt::print(out, "\n📦 Packaging 1-Click Cryptographically Signed GST Returns for {}...\n",
             gstr1.return_period);
  fmt::print(out,
             " GSTR-1 Period        : {}\n"
             " GSTR-1 SHA-256 Hash  : {}\n"
             " GSTR-3B Tax Payable  : INR {}\n"
             " Ready for NIC/GSTN Direct File Upload ✅\n",
             gstr1.return_period, gstr1.chain_hash,
             format_money(gstr3b.tax_payment.total_cash_payable));
  fmt::print(out,
             "\n"
             " Taxpayer GSTIN       : {}\n"
             " GSTR-1 Documents     : {} (Total Value: INR {})\n",
             gstr1.taxpayer_gstin, gstr1.entry_count, format_money(gstr1.total_value));
  if (!command.gstr1_file.empty())
    fmt::print(out, " GSTR-1 File          : {}\n", command.gstr1_file);
  const returns::OutwardSupplies& outward = gstr3b.outward;
  fmt::print(out, "\n GSTR-3B 3.1(a) Outward taxable supplies : INR {}\n",
             format_money(outward.taxable_value));
  if (outward.zero_rated_value != 0.0) {
    fmt::print(out, " GSTR-3B 3.1(b) Zero-rated supplies      : INR {}\n",
               format_money(outward.zero_rated_value));
  }
  if (outward.nil_rated_exempt_value != 0.0) {
    fmt::print(out, " GSTR-3B 3.1(c) Nil-rated and exempt     : INR {}\n",
               format_money(outward.nil_rated_exempt_value));
  }
  if (outward.non_gst_value != 0.0) {
    fmt::print(out, " GSTR-3B 3.1(e) Non-GST supplies         : INR {}\n",
               format_money(outward.non_gst_value));
  }
  fmt::print(out, " GSTR-3B 4(A)(5) ITC                     : {}\n", itc_source);
  if (reversals != nullptr) write_reversals_text(out, *reversals);
  const returns::SetOff& s = gstr3b.tax_payment;
  const HeadRow rows[] = {{"IGST", s.igst}, {"CGST", s.cgst}, {"SGST", s.sgst}, {"Cess", s.cess}};
  fmt::print(out, "\n {:<5} {:>14} {:>14} {:>14} {:>14} {:>14}\n", "Head", "Output tax",
             "ITC available", "ITC used", "Cash payable", "ITC carried");
  for (const HeadRow& row : rows) {
    fmt::print(out, " {:<5} {:>14} {:>14} {:>14} {:>14} {:>14}\n", row.name,
               format_money(row.head.output_tax), format_money(row.head.credit_available),
               format_money(row.head.credit_used), format_money(row.head.cash_payable),
               format_money(row.head.credit_carried_forward));
  }
  const returns::SetOffTotals total = returns::set_off_totals(s);
  fmt::print(out, " {:<5} {:>14} {:>14} {:>14} {:>14} {:>14}\n", "Total",
             format_money(total.output_tax), format_money(total.credit_available),
             format_money(total.credit_used), format_money(total.cash_payable),
             format_money(total.credit_carried_forward));
}

void write_json(std::ostream& out, const Package& command, const returns::Gstr1Return& gstr1,
                const returns::Gstr3bComputation& gstr3b, std::string_view itc_source,
                const std::vector<Rule37aLine>* reversals) {
  formats::JsonWriter json(out);
  json.begin_object();
  json.key("gstin").string(gstr1.taxpayer_gstin).key("period").string(gstr1.return_period);
  json.key("gstr1").begin_object();
  json.key("documents").number(gstr1.entry_count).key("total_value").money(gstr1.total_value);
  json.key("sha256").string(gstr1.chain_hash).key("file");
  if (command.gstr1_file.empty()) {
    json.null();
  } else {
    json.string(command.gstr1_file);
  }
  json.end_object();
  const returns::OutwardSupplies& outward = gstr3b.outward;
  json.key("gstr3b").begin_object();
  json.key("outward_taxable_value").money(outward.taxable_value);
  json.key("zero_rated_value").money(outward.zero_rated_value);
  json.key("nil_rated_exempt_value").money(outward.nil_rated_exempt_value);
  json.key("non_gst_value").money(outward.non_gst_value);
  json.key("itc_source").string(itc_source);
  if (reversals != nullptr) {
    json.key("rule_37a_reversals").begin_array();
    for (const Rule37aLine& line : *reversals) {
      json.begin_object();
      json.key("supplier_gstin").string(line.document->supplier_gstin);
      json.key("invoice_number").string(line.document->invoice_number);
      json.key("invoice_date").string(line.document->invoice_date);
      json.key("itc").money(line.document->total);
      json.key("gstr3b_by").string(line.test.file_by);
      json.key("gstr3b").string(
          line.test.outcome == returns::Rule37aOutcome::Reverse ? "not filed" : "not known");
      json.key("reverse_by").string(line.test.reverse_by);
      json.end_object();
    }
    json.end_array();
  }
  const returns::SetOff& s = gstr3b.tax_payment;
  const HeadRow rows[] = {{"igst", s.igst}, {"cgst", s.cgst}, {"sgst", s.sgst}, {"cess", s.cess}};
  json.key("heads").begin_object();
  for (const HeadRow& row : rows) {
    const returns::HeadSetOff& h = row.head;
    json.key(row.name).begin_object();
    json.key("output_tax").money(h.output_tax).key("itc_available").money(h.credit_available);
    json.key("paid_from_itc").begin_object();
    json.key("igst").money(h.paid_from_credit.igst).key("cgst").money(h.paid_from_credit.cgst);
    json.key("sgst").money(h.paid_from_credit.sgst).key("cess").money(h.paid_from_credit.cess);
    json.end_object();
    json.key("itc_used").money(h.credit_used).key("cash_payable").money(h.cash_payable);
    json.key("itc_carried_forward").money(h.credit_carried_forward).end_object();
  }
  json.end_object();
  json.key("total_cash_payable").money(s.total_cash_payable);
  json.end_object();
  json.end_object();
  json.finish();
}

using formats::SheetCell;

constexpr std::string_view kItemHeaders[] = {"Rate", "Taxable Value", "IGST",
                                             "CGST", "SGST",          "Cess"};

// The headers of a GSTR-1 sheet whose documents are listed one row per item (rate), as the
// offline tool's sheets list them: the document's own, then the item's.
std::vector<std::string_view> item_headers(std::initializer_list<std::string_view> document) {
  std::vector<std::string_view> headers(document);
  headers.insert(headers.end(), std::begin(kItemHeaders), std::end(kItemHeaders));
  return headers;
}

void add_tax_cells(std::vector<SheetCell>& row, double rate, Money txval, Money iamt, Money camt,
                   Money samt, Money csamt) {
  row.insert(row.end(),
             {SheetCell::of_number(rate), SheetCell::of_money(txval), SheetCell::of_money(iamt),
              SheetCell::of_money(camt), SheetCell::of_money(samt), SheetCell::of_money(csamt)});
}

// A row per item of a document whose own cells are `document`; one row without tax cells for
// a document without items.
void add_item_rows(formats::WorkbookWriter& workbook, const std::vector<SheetCell>& document,
                   const std::vector<returns::Item>& items) {
  if (items.empty()) workbook.add_row(document);
  for (const returns::Item& item : items) {
    std::vector<SheetCell> row = document;
    const returns::ItemDetail& d = item.itm_det;
    add_tax_cells(row, d.rt, d.txval, d.iamt, d.camt, d.samt, d.csamt);
    workbook.add_row(row);
  }
}

// A Summary of the text report's figures, the GSTR-3B set-off by head, and each section of
// the GSTR-1 return as the offline tool's sheets lay it out.
void write_workbook(formats::WorkbookWriter& workbook, const Package& command,
                    const returns::Gstr1Return& gstr1, const returns::Gstr1File& file,
                    const returns::Gstr3bComputation& gstr3b, std::string_view itc_source) {
  workbook.begin_figures("Summary");
  workbook.add_figure("Taxpayer GSTIN", SheetCell::of_text(gstr1.taxpayer_gstin));
  workbook.add_figure("Return Period", SheetCell::of_text(gstr1.return_period));
  workbook.add_figure("GSTR-1 Documents", SheetCell::of_count(gstr1.entry_count));
  workbook.add_figure("GSTR-1 Total Value", SheetCell::of_money(gstr1.total_value));
  workbook.add_figure("GSTR-1 SHA-256 Hash", SheetCell::of_text(gstr1.chain_hash));
  workbook.add_figure("GSTR-1 File", command.gstr1_file.empty()
                                         ? SheetCell::blank()
                                         : SheetCell::of_text(command.gstr1_file));
  const returns::OutwardSupplies& outward = gstr3b.outward;
  workbook.add_figure("GSTR-3B 3.1(a) Outward taxable supplies",
                      SheetCell::of_money(outward.taxable_value));
  workbook.add_figure("GSTR-3B 3.1(b) Zero-rated supplies",
                      SheetCell::of_money(outward.zero_rated_value));
  workbook.add_figure("GSTR-3B 3.1(c) Nil-rated and exempt",
                      SheetCell::of_money(outward.nil_rated_exempt_value));
  workbook.add_figure("GSTR-3B 3.1(e) Non-GST supplies",
                      SheetCell::of_money(outward.non_gst_value));
  workbook.add_figure("GSTR-3B 4(A)(5) ITC", SheetCell::of_text(itc_source));
  workbook.add_figure("GSTR-3B Tax Payable",
                      SheetCell::of_money(gstr3b.tax_payment.total_cash_payable));

  constexpr std::string_view kHeadHeaders[] = {"Head",     "Output Tax",   "ITC Available",
                                               "ITC Used", "Cash Payable", "ITC Carried Forward"};
  workbook.begin_list("GSTR-3B", kHeadHeaders);
  const returns::SetOff& s = gstr3b.tax_payment;
  const HeadRow rows[] = {{"IGST", s.igst}, {"CGST", s.cgst}, {"SGST", s.sgst}, {"Cess", s.cess}};
  for (const HeadRow& row : rows) {
    const SheetCell cells[] = {SheetCell::of_text(row.name),
                               SheetCell::of_money(row.head.output_tax),
                               SheetCell::of_money(row.head.credit_available),
                               SheetCell::of_money(row.head.credit_used),
                               SheetCell::of_money(row.head.cash_payable),
                               SheetCell::of_money(row.head.credit_carried_forward)};
    workbook.add_row(cells);
  }
  const returns::SetOffTotals total = returns::set_off_totals(s);
  const SheetCell totals[] = {SheetCell::of_text("Total"),
                              SheetCell::of_money(total.output_tax),
                              SheetCell::of_money(total.credit_available),
                              SheetCell::of_money(total.credit_used),
                              SheetCell::of_money(total.cash_payable),
                              SheetCell::of_money(total.credit_carried_forward)};
  workbook.add_row(totals);

  workbook.begin_list(
      "B2B", item_headers({"Customer GSTIN", "Invoice Number", "Invoice Date", "Invoice Value",
                           "Place of Supply", "Reverse Charge", "Invoice Type"}));
  for (const returns::B2bCustomer& customer : file.b2b) {
    for (const returns::B2bInvoice& inv : customer.inv) {
      add_item_rows(
          workbook,
          {SheetCell::of_text(customer.ctin), SheetCell::of_text(inv.inum),
           SheetCell::of_date(inv.idt), SheetCell::of_money(inv.val), SheetCell::of_text(inv.pos),
           SheetCell::of_text(inv.rchrg), SheetCell::of_text(inv.inv_typ)},
          inv.itms);
    }
  }
  workbook.begin_list(
      "B2CL", item_headers({"Place of Supply", "Invoice Number", "Invoice Date", "Invoice Value"}));
  for (const returns::B2clPlace& place : file.b2cl) {
    for (const returns::B2clInvoice& inv : place.inv) {
      add_item_rows(workbook,
                    {SheetCell::of_text(place.pos), SheetCell::of_text(inv.inum),
                     SheetCell::of_date(inv.idt), SheetCell::of_money(inv.val)},
                    inv.itms);
    }
  }
  workbook.begin_list("B2CS", item_headers({"Supply Type", "Place of Supply", "Type"}));
  for (const returns::B2csRow& row : file.b2cs) {
    std::vector<SheetCell> cells{SheetCell::of_text(row.sply_ty), SheetCell::of_text(row.pos),
                                 SheetCell::of_text(row.typ)};
    add_tax_cells(cells, row.rt, row.txval, row.iamt, row.camt, row.samt, row.csamt);
    workbook.add_row(cells);
  }
  workbook.begin_list(
      "CDNR", item_headers({"Customer GSTIN", "Note Type", "Note Number", "Note Date", "Note Value",
                            "Place of Supply", "Reverse Charge", "Invoice Type"}));
  for (const returns::CdnrCustomer& customer : file.cdnr) {
    for (const returns::CdnrNote& note : customer.nt) {
      add_item_rows(workbook,
                    {SheetCell::of_text(customer.ctin), SheetCell::of_text(note.ntty),
                     SheetCell::of_text(note.nt_num), SheetCell::of_date(note.nt_dt),
                     SheetCell::of_money(note.val), SheetCell::of_text(note.pos),
                     SheetCell::of_text(note.rchrg), SheetCell::of_text(note.inv_typ)},
                    note.itms);
    }
  }
  workbook.begin_list("CDNUR", item_headers({"Type", "Note Type", "Note Number", "Note Date",
                                             "Note Value", "Place of Supply"}));
  for (const returns::CdnurNote& note : file.cdnur) {
    add_item_rows(workbook,
                  {SheetCell::of_text(note.typ), SheetCell::of_text(note.ntty),
                   SheetCell::of_text(note.nt_num), SheetCell::of_date(note.nt_dt),
                   SheetCell::of_money(note.val), SheetCell::of_text(note.pos)},
                  note.itms);
  }
  workbook.begin_list(
      "EXP", item_headers({"Export Type", "Invoice Number", "Invoice Date", "Invoice Value"}));
  for (const returns::ExportGroup& group : file.exp) {
    for (const returns::ExportInvoice& inv : group.inv) {
      add_item_rows(workbook,
                    {SheetCell::of_text(group.exp_typ), SheetCell::of_text(inv.inum),
                     SheetCell::of_date(inv.idt), SheetCell::of_money(inv.val)},
                    inv.itms);
    }
  }
  constexpr std::string_view kNilHeaders[] = {"Supply Type", "Nil Rated", "Exempt", "Non-GST"};
  workbook.begin_list("NIL", kNilHeaders);
  for (const returns::NilRow& row : file.nil) {
    const SheetCell cells[] = {SheetCell::of_text(row.sply_ty), SheetCell::of_money(row.nil_amt),
                               SheetCell::of_money(row.expt_amt),
                               SheetCell::of_money(row.ngsup_amt)};
    workbook.add_row(cells);
  }
  workbook.begin_list("HSN", item_headers({"Table", "Number", "HSN", "UQC", "Quantity"}));
  const auto hsn_rows = [&workbook](std::string_view table,
                                    const std::vector<returns::HsnRow>& hsn) {
    for (const returns::HsnRow& row : hsn) {
      std::vector<SheetCell> cells{SheetCell::of_text(table), SheetCell::of_count(row.num),
                                   SheetCell::of_text(row.hsn_sc), SheetCell::of_text(row.uqc),
                                   SheetCell::of_number(row.qty)};
      add_tax_cells(cells, row.rt, row.txval, row.iamt, row.camt, row.samt, row.csamt);
      workbook.add_row(cells);
    }
  };
  hsn_rows("B2B", file.hsn.hsn_b2b);
  hsn_rows("B2C", file.hsn.hsn_b2c);
  constexpr std::string_view kDocHeaders[] = {"Document Type", "Number",    "From",      "To",
                                              "Total",         "Cancelled", "Net Issued"};
  workbook.begin_list("Documents Issued", kDocHeaders);
  for (const returns::DocumentIssue& issue : file.doc_issue) {
    for (const returns::DocumentRange& range : issue.docs) {
      const SheetCell cells[] = {
          SheetCell::of_text(issue.doc_typ),   SheetCell::of_count(range.num),
          SheetCell::of_text(range.from),      SheetCell::of_text(range.to),
          SheetCell::of_count(range.totnum),   SheetCell::of_count(range.cancel),
          SheetCell::of_count(range.net_issue)};
      workbook.add_row(cells);
    }
  }
}

int run_from_files(Session& session, const Package& command) {
  // Both outputs are opened before any input is read: a path that cannot be written fails
  // at once, and neither file appears unless the whole run succeeds.
  auto report = ReportDestination::open(session, command.report.output);
  if (!report) return 1;
  auto gstr1_out = command.gstr1_file.empty()
                       ? std::optional<ReportDestination>()
                       : ReportDestination::open(session, command.gstr1_file);
  if (!command.gstr1_file.empty() && !gstr1_out) return 1;
  const std::string& gstin = command.gstin;
  auto input = formats::InputFile::read(command.sales_file, command.max_input_size);
  if (auto* reason = std::get_if<std::string>(&input)) {
    fmt::print(session.err, "Error: {}: {}\n", command.sales_file, *reason);
    return 1;
  }
  formats::Problems problems;
  formats::SalesRegister sales = formats::read_sales_register(
      std::get<formats::InputFile>(input).text(), command.sales_file, command.sales_mappings,
      problems, {command.sheet, command.max_input_size});
  // The lines that were read are grouped and checked even when others were refused, so
  // that one run reports every problem.
  const returns::Gstr1File file = returns::build_gstr1(gstin, command.period, sales.lines);
  const returns::PeriodDates dates =
      returns::check_period_dates(gstin, command.period, sales.lines);
  std::vector<returns::SalesProblem> found = file.problems;
  found.insert(found.end(), dates.problems.begin(), dates.problems.end());
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.line_number < b.line_number; });
  const auto fields = formats::sales_register_fields();
  for (const returns::SalesProblem& problem : found) {
    std::string_view header = problem.field;  // as the file's header names it, where it has one
    std::optional<std::size_t> column;
    for (std::size_t i = 0; i < fields.size() && i < sales.headers.size(); ++i) {
      if (fields[i].name != problem.field) continue;
      if (!sales.headers[i].empty()) header = sales.headers[i];
      if (i < sales.columns.size()) column = sales.columns[i];
    }
    std::string message = fmt::format("column '{}': {}", header, problem_message(problem));
    if (sales.sheet.empty()) {
      problems.add(command.sales_file, problem.line_number, std::move(message));
    } else {
      // A sheet's problem names its cell, as the reader's own do.
      const auto row = static_cast<std::uint32_t>(problem.line_number);
      const std::string cell =
          column ? formats::cell_reference(sales.sheet, static_cast<std::uint32_t>(*column), row)
                 : fmt::format("{} row {}", sales.sheet, row);
      problems.add(command.sales_file, 0, fmt::format("{}: {}", cell, message));
    }
  }
  problems.write(session.err);
  if (problems.empty() && dates.documents_before > 0) {
    fmt::print(session.err,
               "Warning: {}: {} {} dated before the return period {}, reported late in it\n",
               command.sales_file, dates.documents_before,
               dates.documents_before == 1 ? "document" : "documents", command.period);
  }

  returns::TaxHeads itc;
  std::string_view itc_source = "none given";
  std::string workspace_source;               // the text itc_source views, for the workspace's ITC
  std::optional<WorkspaceHoldings> holdings;  // with a workspace: what the reversals point into
  std::optional<std::vector<Rule37aLine>> reversals;
  if (!command.register_file.empty()) {
    const auto files = read_purchase_files(session, command.gstr2b_files, command.register_file,
                                           command.register_mappings, command.matching,
                                           command.max_input_size, command.sheet);
    if (!files) return 1;
    // The statement must be this taxpayer's, of this month: another's ITC, or another
    // month's, has no place in the return.
    const std::string& statement = command.gstr2b_files.front();
    bool other_return = false;
    if (files->run.recipient_gstin != gstin) {
      fmt::print(session.err, "Error: {}: the GSTR-2B is of the recipient {}, not of --gstin {}\n",
                 statement, formats::escape_text(files->run.recipient_gstin), gstin);
      other_return = true;
    }
    if (files->run.period != command.period) {
      fmt::print(session.err, "Error: {}: the GSTR-2B is of the period {}, not of --period {}\n",
                 statement, formats::escape_text(files->run.period), command.period);
      other_return = true;
    }
    if (other_return) return 1;
    const reconciler::ReconciliationSummary summary = session.context.reconcile_2b(
        *files->indexed, files->bookings, engine_reconcile_options(command.matching));
    // With the heads compared, GSTR-3B takes them as the statement reports them, as the
    // portal does.
    itc = command.matching.compare_tax_heads
              ? reconciler::claimable_itc_by_statement_head(files->bookings, files->lines, summary)
              : reconciler::claimable_itc_by_head(files->bookings, summary);
    itc_source = "claimable in the purchase reconciliation";
  } else if (!command.workspace.empty()) {
    const auto held =
        workspace_claimable_itc(session, command.workspace, command.period, command.matching);
    if (!held) return 1;
    itc = *held;
    holdings = workspace_holdings(session, command.workspace, command.matching);
    if (!holdings) return 1;
    reversals = rule_37a_due(*holdings, command.period);
    workspace_source =
        fmt::format("claimable in workspace {}, after its decisions", command.workspace);
    itc_source = workspace_source;
  } else if (command.itc_given) {
    itc = {command.itc_igst, command.itc_cgst, command.itc_sgst, command.itc_cess};
    itc_source = "as given";
  }
  if (!problems.empty()) return 1;

  const returns::Gstr1Return gstr1 =
      returns::package_gstr1(gstin, command.period, returns::return_entries(file));
  const returns::Gstr3bComputation gstr3b = returns::compute_gstr3b(
      gstin, command.period, returns::outward_supplies(gstin, sales.lines), itc);
  if (gstr1_out) formats::write_gstr1_json(gstr1_out->stream(), file);
  std::ostream& out = report->stream();
  switch (command.report.format) {
    case ReportFormat::Text:
    case ReportFormat::Csv:
      write_text(out, command, gstr1, gstr3b, itc_source, reversals ? &*reversals : nullptr);
      break;
    case ReportFormat::Json:
      write_json(out, command, gstr1, gstr3b, itc_source, reversals ? &*reversals : nullptr);
      break;
    case ReportFormat::Xlsx:
      if (report->write_workbook(session, {"GST returns", gstin, command.period},
                                 [&](formats::WorkbookWriter& workbook) {
                                   write_workbook(workbook, command, gstr1, file, gstr3b,
                                                  itc_source);
                                 }) != 0) {
        return 1;
      }
      break;
  }
  // The GSTR-1 file and the report are one result: both appear, or neither changes.
  std::vector<ReportDestination*> outputs{&*report};
  if (gstr1_out) outputs.push_back(&*gstr1_out);
  return ReportDestination::finish_together(session, outputs);
}

}  // namespace

std::span<const OptionSpec> package_options() { return kOptions; }

MadeCommand make_package(const OptionValues& values) {
  Package command;
  command.period = values.text("--period");
  command.sales_file = values.text("--sales");
  if (values.get("--sales") == nullptr) {
    for (const std::string_view option :
         {"--gstin", "--map", "--gstr1", "--gstr2b", "--register", "--register-map", "--tolerance",
          "--match-numbers", "--match-rules", "--compare-tax", "--match-pan", "--eligible-itc",
          "--format", "--output", "--max-input-size", "--sheet"}) {
      if (values.given(option)) {
        return fmt::format("{} applies to the return from your books: give --sales too", option);
      }
    }
    if (values.given("--workspace")) {
      return std::string("--workspace applies to the return from your books: give --sales too");
    }
    return command;
  }
  command.workspace = values.text("--workspace");
  if (values.get("--workspace") != nullptr) {
    if (command.workspace.empty()) {
      return std::string("invalid value '' for '--workspace DIR': a path is needed");
    }
    for (const std::string_view option : {"--gstr2b", "--register", "--eligible-itc"}) {
      if (values.given(option)) {
        return fmt::format("{} and --workspace both give the ITC: give one or the other", option);
      }
    }
  }
  for (const std::string_view option : {"--sales", "--gstr1", "--register", "--output"}) {
    if (values.given(option) && values.text(option).empty()) {
      return fmt::format("invalid value '' for '{} FILE': a path is needed", option);
    }
  }
  if (!returns::is_return_period(command.period)) {
    return fmt::format("invalid value '{}' for '--period PERIOD': expected MMYYYY, e.g. 102026",
                       command.period);
  }
  command.gstin = values.text("--gstin");
  if (values.given("--gstin") && !returns::gstin_check_character_valid(command.gstin)) {
    return fmt::format(
        "invalid value '{}' for '--gstin GSTIN': not a GSTIN (fifteen capitals and digits "
        "ending in the right check character)",
        command.gstin);
  }
  command.gstr1_file = values.text("--gstr1");
  command.gstr2b_files = values.all("--gstr2b");
  command.register_file = values.text("--register");
  for (const std::string& file : command.gstr2b_files) {
    if (file.empty()) return std::string("invalid value '' for '--gstr2b FILE': a path is needed");
  }
  if (command.gstr2b_files.empty() != command.register_file.empty()) {
    return std::string(
        "--gstr2b and --register go together: give both to take the ITC from your purchases");
  }
  if (command.register_file.empty()) {
    for (const std::string_view option : {"--register-map", "--tolerance", "--match-numbers",
                                          "--match-rules", "--compare-tax", "--match-pan"}) {
      if (values.given(option)) {
        return fmt::format(
            "{} applies to the purchase reconciliation: give --gstr2b and "
            "--register too",
            option);
      }
    }
  } else if (values.given("--eligible-itc")) {
    return std::string(
        "--eligible-itc and --gstr2b/--register both give the ITC: give one or the other");
  }
  if (auto error =
          read_mappings(values, formats::sales_register_fields(), command.sales_mappings)) {
    return *error;
  }
  // --register-map is --map of the purchase register, read under its own name.
  if (auto error = read_mappings(values, formats::purchase_register_fields(),
                                 command.register_mappings, "--register-map")) {
    return *error;
  }
  if (auto error = read_matching(values, command.matching)) return *error;
  if (auto error = read_eligible_itc(values, command)) return *error;
  if (auto error = read_report_output(values, kFormats, command.report)) return *error;
  if (auto error = read_max_input_size(values, command.max_input_size)) return *error;
  if (auto error = read_sheet(values, command.sheet)) return *error;
  // Asked last, so that every other mistake of the command line is named as before.
  if (!values.given("--gstin")) {
    return std::string(
        "--gstin is needed with --sales: the built-in taxpayer's GSTIN fails its own check "
        "character, so a return for upload must never carry it");
  }
  return command;
}

int run_package(Session& session, const Package& command) {
  if (command.sales_file.empty()) {
    run_builtin(session, command.period);
    return 0;
  }
  return run_from_files(session, command);
}

}  // namespace taxmirlon
