// The sales register as accounting packages export it: CSV, one row per invoice line (an
// invoice at several rates takes a row per rate), in the project's own columns or in any
// layout through `--map`.
//
// Recognised columns (header texts compared as table.h describes; the field's own name is
// always recognised too):
//   customer_gstin   GSTIN/UIN of Recipient, Customer GSTIN, Recipient GSTIN (empty for a
//                    consumer)
//   place_of_supply  Place Of Supply, POS (a two-digit state code; "29-Karnataka" is read
//                    as "29")
//   invoice_number   Invoice Number, Invoice No, Invoice No., Note Number
//   invoice_date     Invoice Date, Note Date
//   document_type    Document Type, Note Type                      (optional; as in the
//                    purchase register; absent or blank is an invoice)
//   hsn              HSN, HSN/SAC, HSN Code
//   uqc              UQC, Unit                                     (optional)
//   quantity         Quantity, Qty                                 (optional)
//   rate             Rate, Tax Rate (per cent: "18" or "18%")
//   taxable_value    Taxable Value
//   igst             Integrated Tax, IGST                          (optional)
//   cgst             Central Tax, CGST                             (optional)
//   sgst             State/UT Tax, SGST, SGST/UTGST                (optional)
//   cess             Cess                                          (optional)
//   supply_kind      Supply Kind, Supply Type                      (optional: taxable,
//                    zero_rated, nil_rated, exempt, non_gst; blank is taxable)
//   description      Description, Item Description, HSN Description (optional: of the
//                    goods or service, for the HSN summary)
//   reverse_charge   Reverse Charge (optional: Y or N; blank is N)
//   invoice_type     Invoice Type (optional, for a registered customer: Regular, SEZ
//                    supplies with payment, SEZ supplies without payment, Deemed Exp, or
//                    the codes R, SEWP, SEWOP, DE; blank leaves it to the supply)
//   shipping_bill_port    Port Code                                (optional, exports)
//   shipping_bill_number  Shipping Bill Number, Shipping Bill No   (optional, exports)
//   shipping_bill_date    Shipping Bill Date                       (optional, exports)
//   ecommerce_gstin  E-Commerce GSTIN (optional: the operator a supply went through)
// Amounts are read as values.h reads them; blank or absent ones are zero. A customer GSTIN
// must pass the GSTIN check character, a place of supply must be a state code the portal
// knows; dates are kept in ISO form.
#ifndef TAXMIRLON_FORMATS_SALES_REGISTER_H_
#define TAXMIRLON_FORMATS_SALES_REGISTER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problems.h"
#include "formats/table.h"
#include "pos_invoicing_engine/returns/sales_register.h"

namespace taxmirlon::formats {

// The fields of a sales register, for `--map` and its messages.
std::span<const FieldSpec> sales_register_fields();

struct SalesRegister {
  std::vector<pos_invoicing_engine::returns::SalesLine> lines;  // one per data row, in order
  std::uint64_t blank_rows = 0;                                 // empty rows, left out
  // Per field of `sales_register_fields()`, the header text of its column as written; empty
  // when the file has none. Messages about a field name it so.
  std::vector<std::string> headers;
  // Per field, its column (0-based), when the file has one; and the sheet read, for a
  // workbook (empty for delimited text), so that a message can name the cell.
  std::vector<std::optional<std::size_t>> columns;
  std::string sheet;
};

// Reads a sales register from `text`, the content of `file`. Every bad row is reported to
// `problems`; the result is complete only when no problem was added. Each line keeps its
// line number in the file, so that what the returns engine finds can name it.
SalesRegister read_sales_register(std::string_view text, std::string_view file,
                                  const ColumnMapping& mapping, Problems& problems,
                                  const TableOptions& options = {});

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_SALES_REGISTER_H_
