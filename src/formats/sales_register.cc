#include "formats/sales_register.h"

#include <optional>
#include <string>

#include "formats/csv.h"
#include "formats/files.h"
#include "pos_invoicing_engine/returns/gstin.h"

namespace taxmirlon::formats {
namespace {

namespace returns = pos_invoicing_engine::returns;
using returns::DocumentType;
using returns::SalesLine;
using returns::SupplyKind;

enum Field : std::size_t {
  kGstin,
  kPlace,
  kNumber,
  kDate,
  kDocumentType,
  kHsn,
  kUqc,
  kQuantity,
  kRate,
  kTaxable,
  kIgst,
  kCgst,
  kSgst,
  kCess,
  kSupplyKind,
  kDescription,
  kReverseCharge,
  kInvoiceType,
  kPort,
  kShippingBillNumber,
  kShippingBillDate,
  kEcommerceGstin,
};

constexpr std::string_view kGstinHeaders[] = {"GSTIN/UIN of Recipient", "Customer GSTIN",
                                              "Recipient GSTIN"};
constexpr std::string_view kPlaceHeaders[] = {"Place Of Supply", "POS"};
constexpr std::string_view kNumberHeaders[] = {"Invoice Number", "Invoice No", "Invoice No.",
                                               "Note Number"};
constexpr std::string_view kDateHeaders[] = {"Invoice Date", "Note Date"};
constexpr std::string_view kDocumentTypeHeaders[] = {"Document Type", "Note Type"};
constexpr std::string_view kHsnHeaders[] = {"HSN", "HSN/SAC", "HSN Code"};
constexpr std::string_view kUqcHeaders[] = {"UQC", "Unit"};
constexpr std::string_view kQuantityHeaders[] = {"Quantity", "Qty"};
constexpr std::string_view kRateHeaders[] = {"Rate", "Tax Rate"};
constexpr std::string_view kTaxableHeaders[] = {"Taxable Value"};
constexpr std::string_view kIgstHeaders[] = {"Integrated Tax", "IGST"};
constexpr std::string_view kCgstHeaders[] = {"Central Tax", "CGST"};
constexpr std::string_view kSgstHeaders[] = {"State/UT Tax", "SGST", "SGST/UTGST"};
constexpr std::string_view kCessHeaders[] = {"Cess"};
constexpr std::string_view kSupplyKindHeaders[] = {"Supply Kind", "Supply Type"};
constexpr std::string_view kDescriptionHeaders[] = {"Description", "Item Description",
                                                    "HSN Description"};
constexpr std::string_view kReverseChargeHeaders[] = {"Reverse Charge"};
constexpr std::string_view kInvoiceTypeHeaders[] = {"Invoice Type"};
constexpr std::string_view kPortHeaders[] = {"Port Code", "Shipping Bill Port Code"};
constexpr std::string_view kShippingBillNumberHeaders[] = {"Shipping Bill Number",
                                                           "Shipping Bill No", "Shipping Bill No.",
                                                           "Shipping Bill/ Bill of Export Number"};
constexpr std::string_view kShippingBillDateHeaders[] = {"Shipping Bill Date",
                                                         "Shipping Bill/ Bill of Export Date"};
constexpr std::string_view kEcommerceGstinHeaders[] = {"E-Commerce GSTIN", "Ecommerce GSTIN",
                                                       "E-Commerce Operator GSTIN"};

constexpr FieldSpec kFields[] = {
    {"customer_gstin", kGstinHeaders, true, true},
    {"place_of_supply", kPlaceHeaders},
    {"invoice_number", kNumberHeaders, true, true},
    {"invoice_date", kDateHeaders},
    {"document_type", kDocumentTypeHeaders, false},
    {"hsn", kHsnHeaders, true, true},
    {"uqc", kUqcHeaders, false},
    {"quantity", kQuantityHeaders, false},
    {"rate", kRateHeaders},
    {"taxable_value", kTaxableHeaders},
    {"igst", kIgstHeaders, false},
    {"cgst", kCgstHeaders, false},
    {"sgst", kSgstHeaders, false},
    {"cess", kCessHeaders, false},
    {"supply_kind", kSupplyKindHeaders, false},
    {"description", kDescriptionHeaders, false},
    {"reverse_charge", kReverseChargeHeaders, false},
    {"invoice_type", kInvoiceTypeHeaders, false},
    {"shipping_bill_port", kPortHeaders, false},
    {"shipping_bill_number", kShippingBillNumberHeaders, false},
    {"shipping_bill_date", kShippingBillDateHeaders, false},
    {"ecommerce_gstin", kEcommerceGstinHeaders, false},
};

std::optional<SupplyKind> supply_kind_of(std::string_view text) {
  std::string key = header_key(text);
  std::erase_if(key, [](char c) { return c == '_' || c == '-'; });
  if (key.empty() || key == "taxable") return SupplyKind::Taxable;
  if (key == "zerorated") return SupplyKind::ZeroRated;
  if (key == "nilrated" || key == "nil") return SupplyKind::NilRated;
  if (key == "exempt" || key == "exempted") return SupplyKind::Exempt;
  if (key == "nongst") return SupplyKind::NonGst;
  return std::nullopt;
}

// Y or N, in any case; blank is N.
std::optional<bool> reverse_charge_of(std::string_view text) {
  const std::string key = header_key(text);
  if (key.empty() || key == "n" || key == "no") return false;
  if (key == "y" || key == "yes") return true;
  return std::nullopt;
}

// The offline tool's invoice types, by their codes or as its sheets name them; blank says
// nothing.
std::optional<returns::InvoiceType> invoice_type_of(std::string_view text) {
  using returns::InvoiceType;
  const std::string key = header_key(text);
  if (key.empty()) return InvoiceType::Unstated;
  if (key == "r" || key == "regular" || key == "regularb2b") return InvoiceType::Regular;
  if (key == "sewp" || key == "sezsupplieswithpayment" || key == "sezwithpayment") {
    return InvoiceType::SezWithPayment;
  }
  if (key == "sewop" || key == "sezsupplieswithoutpayment" || key == "sezwithoutpayment") {
    return InvoiceType::SezWithoutPayment;
  }
  if (key == "de" || key == "deemedexp" || key == "deemedexport" || key == "deemedexports") {
    return InvoiceType::DeemedExport;
  }
  return std::nullopt;
}

// "29" from "29", and from "29-Karnataka" as the offline tool's sheets write it.
std::string_view state_code_of(std::string_view text) {
  if (text.size() > 2 && text[2] == '-') return text.substr(0, 2);
  return text;
}

}  // namespace

std::span<const FieldSpec> sales_register_fields() { return kFields; }

SalesRegister read_sales_register(std::string_view text, std::string_view file,
                                  const ColumnMapping& mapping, Problems& problems,
                                  const TableOptions& options) {
  SalesRegister result;
  TableInput input(text, file, options, problems);
  auto table = find_table(input, kFields, mapping, 0, file, problems);
  if (!table) return result;
  TableScanner& scanner = table->scanner;
  const TableLayout* layout = &table->layout;
  for (const auto& column : layout->column_of_field) {
    result.headers.push_back(column ? layout->header[*column] : std::string());
  }
  result.columns = layout->column_of_field;
  result.sheet = layout->sheet;
  // A row takes about 100 bytes; reserving saves the copies of a growing vector.
  result.lines.reserve(text.size() / 100);

  TableRecord record;
  while (scanner.next(record)) {
    if (record.blank()) {
      ++result.blank_rows;
      continue;
    }
    if (!check_shape(*layout, record, file, problems)) continue;
    Row row(*layout, record, file, problems);
    SalesLine line;
    line.line_number = row.line();
    line.customer_gstin = row.text(kGstin);
    if (!line.customer_gstin.empty() &&
        !returns::gstin_check_character_valid(line.customer_gstin)) {
      row.bad_value(kGstin, "is not a GSTIN: its check character does not match");
    }
    line.place_of_supply = state_code_of(row.text(kPlace));
    if (!returns::is_state_code(line.place_of_supply)) {
      row.bad_value(kPlace, "is not a state code (01 to 38, 96 or 97)");
    }
    line.invoice_number = row.text(kNumber);
    if (line.invoice_number.empty()) {
      row.bad_value(kNumber, "is blank: an invoice number is needed");
    }
    if (const auto date = row.date(kDate)) line.invoice_date = to_iso(*date);
    if (const auto type = parse_document_type<DocumentType>(row.text(kDocumentType))) {
      line.document_type = *type;
    } else {
      row.bad_value(kDocumentType, "is not a document type (invoice, credit_note, debit_note)");
    }
    line.hsn = row.text(kHsn);
    line.description = row.text(kDescription);
    line.uqc = row.text(kUqc);
    line.quantity = row.amount(kQuantity);
    std::string_view rate = row.text(kRate);
    if (!rate.empty() && rate.back() == '%') rate.remove_suffix(1);
    // A blank rate is 0, as on nil-rated and exempt lines.
    if (rate.empty()) {
      line.rate = 0.0;
    } else if (const auto value = parse_amount(rate); value && *value >= 0.0 && *value <= 100.0) {
      line.rate = *value;
    } else {
      row.bad_value(kRate, "is not a rate (per cent, 0 to 100)");
    }
    line.taxable_value = row.amount(kTaxable);
    line.igst = row.amount(kIgst);
    line.cgst = row.amount(kCgst);
    line.sgst = row.amount(kSgst);
    line.cess = row.amount(kCess);
    if (const auto kind = supply_kind_of(row.text(kSupplyKind))) {
      line.supply_kind = *kind;
    } else {
      row.bad_value(kSupplyKind,
                    "is not a kind of supply (taxable, zero_rated, nil_rated, exempt, non_gst)");
    }
    if (const auto reverse = reverse_charge_of(row.text(kReverseCharge))) {
      line.reverse_charge = *reverse;
    } else {
      row.bad_value(kReverseCharge, "is not Y or N");
    }
    if (const auto type = invoice_type_of(row.text(kInvoiceType))) {
      line.invoice_type = *type;
      if (*type != returns::InvoiceType::Unstated && line.customer_gstin.empty()) {
        row.bad_value(kInvoiceType, "needs the customer's GSTIN: it is for registered customers");
      }
    } else {
      row.bad_value(kInvoiceType,
                    "is not an invoice type (Regular, SEZ supplies with payment, SEZ supplies "
                    "without payment, Deemed Exp)");
    }
    line.shipping_bill_port = row.text(kPort);
    line.shipping_bill_number = row.text(kShippingBillNumber);
    if (const auto date = row.date(kShippingBillDate, false))
      line.shipping_bill_date = to_iso(*date);
    line.ecommerce_gstin = row.text(kEcommerceGstin);
    if (!line.ecommerce_gstin.empty() &&
        !returns::gstin_check_character_valid(line.ecommerce_gstin)) {
      row.bad_value(kEcommerceGstin, "is not a GSTIN: its check character does not match");
    }
    if (row.ok()) result.lines.push_back(std::move(line));
  }
  return result;
}

}  // namespace taxmirlon::formats
