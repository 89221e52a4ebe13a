#include "formats/purchase_register.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "formats/csv.h"
#include "formats/files.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::DocumentType;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail::advise_huge_pages;

enum Field : std::size_t {
  kGstin,
  kNumber,
  kDate,
  kVoucher,
  kTaxable,
  kIgst,
  kCgst,
  kSgst,
  kCess,
  kDocumentType,
  kEligibility,
  kAvailedIgst,
  kAvailedCgst,
  kAvailedSgst,
  kAvailedCess,
};

constexpr std::string_view kGstinHeaders[] = {"GSTIN of Supplier", "Supplier GSTIN",
                                              "GSTIN/UIN of Supplier"};
constexpr std::string_view kNumberHeaders[] = {"Invoice Number", "Invoice No", "Invoice No.",
                                               "Note/Refund Voucher Number"};
constexpr std::string_view kDateHeaders[] = {"Invoice Date", "Note/Refund Voucher Date"};
constexpr std::string_view kVoucherHeaders[] = {"Voucher Number", "Voucher No", "Voucher No."};
constexpr std::string_view kTaxableHeaders[] = {"Taxable Value"};
constexpr std::string_view kIgstHeaders[] = {"Integrated Tax Paid", "Integrated Tax", "IGST"};
constexpr std::string_view kCgstHeaders[] = {"Central Tax Paid", "Central Tax", "CGST"};
constexpr std::string_view kSgstHeaders[] = {"State/UT Tax Paid", "State/UT Tax", "SGST",
                                             "SGST/UTGST"};
constexpr std::string_view kCessHeaders[] = {"Cess Paid", "Cess"};
constexpr std::string_view kDocumentTypeHeaders[] = {"Document Type", "Note/Refund Voucher Type"};
constexpr std::string_view kEligibilityHeaders[] = {"Eligibility For ITC"};
constexpr std::string_view kAvailedIgstHeaders[] = {"Availed ITC Integrated Tax"};
constexpr std::string_view kAvailedCgstHeaders[] = {"Availed ITC Central Tax"};
constexpr std::string_view kAvailedSgstHeaders[] = {"Availed ITC State/UT Tax"};
constexpr std::string_view kAvailedCessHeaders[] = {"Availed ITC Cess"};

constexpr FieldSpec kFields[] = {
    {"supplier_gstin", kGstinHeaders, true, true},
    {"invoice_number", kNumberHeaders, true, true},
    {"invoice_date", kDateHeaders},
    {"voucher_number", kVoucherHeaders, false, true},
    {"taxable_value", kTaxableHeaders},
    {"igst", kIgstHeaders},
    {"cgst", kCgstHeaders},
    {"sgst", kSgstHeaders},
    {"cess", kCessHeaders, false},
    {"document_type", kDocumentTypeHeaders, false},
    {"itc_eligibility", kEligibilityHeaders, false},
    {"itc_availed_igst", kAvailedIgstHeaders, false},
    {"itc_availed_cgst", kAvailedCgstHeaders, false},
    {"itc_availed_sgst", kAvailedSgstHeaders, false},
    {"itc_availed_cess", kAvailedCessHeaders, false},
};

constexpr Field kAvailedFields[] = {kAvailedIgst, kAvailedCgst, kAvailedSgst, kAvailedCess};

// What an eligibility cell says of the row's credit.
enum class Eligibility : std::uint8_t { Unstated, Eligible, Ineligible };

// "Inputs", "Capital goods", "Input services" or "Ineligible" as the GSTR-2 layout writes
// them, in any case and spacing, or the field names' own spelling ("capital_goods"); blank
// says nothing.
std::optional<Eligibility> parse_eligibility(std::string_view text) {
  const std::string key = header_key(text);
  if (key.empty()) return Eligibility::Unstated;
  for (const std::string_view eligible :
       {"inputs", "capitalgoods", "capital_goods", "inputservices", "input_services"}) {
    if (key == eligible) return Eligibility::Eligible;
  }
  if (key == "ineligible") return Eligibility::Ineligible;
  return std::nullopt;
}

}  // namespace

std::span<const FieldSpec> purchase_register_fields() { return kFields; }

PurchaseRegister read_purchase_register(std::string_view text, std::string_view file,
                                        const ColumnMapping& mapping, Problems& problems,
                                        const TableOptions& options) {
  PurchaseRegister result;
  TableInput input(text, file, options, problems);
  auto table = find_table(input, kFields, mapping, 0, file, problems);
  if (!table) return result;
  TableScanner& scanner = table->scanner;
  const TableLayout* layout = &table->layout;
  result.has_vouchers = layout->column_of_field[kVoucher].has_value();
  const auto has = [&](Field field) { return layout->column_of_field[field].has_value(); };
  const bool has_availed = std::any_of(std::begin(kAvailedFields), std::end(kAvailedFields), has);
  result.has_availed_itc = has(kEligibility) || has_availed;
  // No more entries than lines: reserved once, the vector is never moved while it fills,
  // and room that no entry reaches costs address space only. Where the system will not
  // give that much address space, the vector grows as it fills instead.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  try {
    result.entries.reserve(lines);
    advise_huge_pages(result.entries.data(), lines * sizeof(PurchaseRegisterEntry));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }

  TableRecord record;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (!check_shape(*layout, record, file, problems)) continue;
    Row row(*layout, record, file, problems);
    PurchaseRegisterEntry entry;
    entry.supplier_gstin = row.raw(kGstin);
    entry.invoice_number = row.raw(kNumber);
    if (row.text(kGstin).empty()) row.bad_value(kGstin, "is blank: a supplier GSTIN is needed");
    if (row.text(kNumber).empty()) {
      row.bad_value(kNumber, "is blank: an invoice number is needed");
    }
    if (const auto date = row.date(kDate)) entry.invoice_date = to_iso(*date);
    entry.voucher_number = row.text(kVoucher);
    entry.taxable_value = row.amount(kTaxable);
    entry.igst = row.amount(kIgst);
    entry.cgst = row.amount(kCgst);
    entry.sgst = row.amount(kSgst);
    entry.cess = row.amount(kCess);
    if (const auto type = parse_document_type<DocumentType>(row.text(kDocumentType))) {
      entry.document_type = *type;
    } else {
      row.bad_value(kDocumentType, "is not a document type (invoice, credit_note, debit_note)");
    }
    if (result.has_availed_itc) {
      const auto eligibility = parse_eligibility(row.text(kEligibility));
      if (!eligibility) {
        row.bad_value(kEligibility,
                      "is not an ITC eligibility (Inputs, Capital goods, Input services, "
                      "Ineligible)");
      }
      // Ineligible avails nothing, whatever the availed columns say; otherwise the availed
      // columns say what was availed (a blank cell nothing), and without them all was.
      if (eligibility == Eligibility::Ineligible) {
        entry.itc_availed = pos_invoicing_engine::TaxHeads{};
      } else if (has_availed) {
        entry.itc_availed =
            pos_invoicing_engine::TaxHeads{row.amount(kAvailedIgst), row.amount(kAvailedCgst),
                                           row.amount(kAvailedSgst), row.amount(kAvailedCess)};
      }
    }
    if (row.ok()) result.entries.push_back(std::move(entry));
  }
  return result;
}

}  // namespace taxmirlon::formats
