// The purchase register as accounting packages export it: CSV, one row per invoice line (a
// multi-rate invoice takes a row per rate), in the project's own columns, in the GSTR-2
// offline layout that several packages write, or in any layout through `--map`.
//
// Recognised columns (header texts compared as table.h describes; the field's own name is
// always recognised too):
//   supplier_gstin   GSTIN of Supplier, Supplier GSTIN, GSTIN/UIN of Supplier
//   invoice_number   Invoice Number, Invoice No, Invoice No., Note/Refund Voucher Number
//   invoice_date     Invoice Date, Note/Refund Voucher Date
//   voucher_number   Voucher Number, Voucher No, Voucher No.        (optional)
//   taxable_value    Taxable Value
//   igst             Integrated Tax Paid, Integrated Tax, IGST
//   cgst             Central Tax Paid, Central Tax, CGST
//   sgst             State/UT Tax Paid, State/UT Tax, SGST, SGST/UTGST
//   cess             Cess Paid, Cess                                (optional)
//   document_type    Document Type, Note/Refund Voucher Type       (optional; invoice,
//                    credit_note, debit_note, also "Credit Note", "C", "D")
//   itc_eligibility  Eligibility For ITC                            (optional; Inputs,
//                    Capital goods, Input services, Ineligible; blank says nothing)
//   itc_availed_igst Availed ITC Integrated Tax                     (optional)
//   itc_availed_cgst Availed ITC Central Tax                        (optional)
//   itc_availed_sgst Availed ITC State/UT Tax                       (optional)
//   itc_availed_cess Availed ITC Cess                               (optional)
// A register with any of the last five columns says what the books availed of each entry
// (`PurchaseRegisterEntry::itc_availed`): nothing for an Ineligible row, else its availed
// columns (a blank cell nothing availed), else, without them, its whole tax.
// Amounts may carry Indian digit grouping and a ₹ or Rs. prefix; a blank amount is zero.
// Dates may be in any form values.h reads and are kept in ISO form.
#ifndef TAXMIRLON_FORMATS_PURCHASE_REGISTER_H_
#define TAXMIRLON_FORMATS_PURCHASE_REGISTER_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/problems.h"
#include "formats/table.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace taxmirlon::formats {

// The fields of a register, for `--map` and its messages.
std::span<const FieldSpec> purchase_register_fields();

struct PurchaseRegister {
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
      entries;                   // one per data row, in file order
  bool has_vouchers = false;     // the file has a voucher column
  bool has_availed_itc = false;  // it has an eligibility or availed ITC column
  std::uint64_t blank_rows = 0;  // empty rows, left out
};

// Reads a register from `text`, the content of `file`: delimited text or a workbook
// (`options` picks its sheet). Every bad row is reported to
// `problems`; the result is complete only when no problem was added.
PurchaseRegister read_purchase_register(std::string_view text, std::string_view file,
                                        const ColumnMapping& mapping, Problems& problems,
                                        const TableOptions& options = {});

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_PURCHASE_REGISTER_H_
