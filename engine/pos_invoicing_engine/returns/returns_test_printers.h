// GoogleTest printers for the returns records, so that a failed comparison shows the
// fields instead of the bytes. Test code only.
#ifndef POS_INVOICING_ENGINE_RETURNS_RETURNS_TEST_PRINTERS_H_
#define POS_INVOICING_ENGINE_RETURNS_RETURNS_TEST_PRINTERS_H_

#include <ostream>

#include "pos_invoicing_engine/returns/gstr1_file.h"
#include "pos_invoicing_engine/returns/gstr3b.h"
#include "pos_invoicing_engine/returns/sales_register.h"

namespace pos_invoicing_engine {

// TaxHeads is the engines' common record (tax_heads.h): its printer stands in its namespace.
inline void PrintTo(const TaxHeads& h, std::ostream* out) {
  *out << "{igst " << h.igst << ", cgst " << h.cgst << ", sgst " << h.sgst << ", cess " << h.cess
       << "}";
}

}  // namespace pos_invoicing_engine

namespace pos_invoicing_engine::returns {

inline void PrintTo(Gstr1Section section, std::ostream* out) {
  constexpr const char* kNames[] = {"B2b", "B2cl", "B2cs", "Cdnr", "Cdnur", "Exp", "Nil"};
  *out << kNames[static_cast<int>(section)];
}

inline void PrintTo(const SetOffTotals& t, std::ostream* out) {
  *out << "{output tax " << t.output_tax << ", credit " << t.credit_available << " used "
       << t.credit_used << " carried " << t.credit_carried_forward << ", cash " << t.cash_payable
       << "}";
}

inline void PrintTo(const PaiseAmounts& a, std::ostream* out) {
  *out << "{paise " << a.taxable_value << ", " << a.igst << ", " << a.cgst << ", " << a.sgst << ", "
       << a.cess << "}";
}

inline void PrintTo(const ItemDetail& d, std::ostream* out) {
  *out << "{rt " << d.rt << ": " << d.txval << ", " << d.iamt << ", " << d.camt << ", " << d.samt
       << ", " << d.csamt << "}";
}

inline void PrintTo(const Item& item, std::ostream* out) {
  *out << item.num << " ";
  PrintTo(item.itm_det, out);
}

inline void PrintTo(const B2csRow& r, std::ostream* out) {
  *out << "{" << r.sply_ty << " " << r.pos << " " << r.typ << " rt " << r.rt << ": " << r.txval
       << ", " << r.iamt << ", " << r.camt << ", " << r.samt << ", " << r.csamt << "}";
}

inline void PrintTo(const HsnRow& r, std::ostream* out) {
  *out << "{" << r.num << " " << r.hsn_sc << " " << r.uqc << " qty " << r.qty << " rt " << r.rt
       << ": " << r.txval << ", " << r.iamt << ", " << r.camt << ", " << r.samt << ", " << r.csamt
       << "}";
}

inline void PrintTo(const NilRow& r, std::ostream* out) {
  *out << "{" << r.sply_ty << ": " << r.nil_amt << ", " << r.expt_amt << ", " << r.ngsup_amt << "}";
}

inline void PrintTo(const DocumentRange& r, std::ostream* out) {
  *out << "{" << r.num << " " << r.from << ".." << r.to << " " << r.totnum << " - " << r.cancel
       << " = " << r.net_issue << "}";
}

inline void PrintTo(const DocumentPlacement& d, std::ostream* out) {
  *out << "{type " << static_cast<int>(d.document_type) << " " << d.number << " in ";
  PrintTo(d.section, out);
  *out << ", " << d.value << ", line " << d.line_number << "}";
}

inline void PrintTo(const SalesProblem& p, std::ostream* out) {
  *out << "{kind " << static_cast<int>(p.kind) << ", line " << p.line_number << ", " << p.field
       << " '" << p.found << "'";
  if (p.first_line_number != 0) *out << " against line " << p.first_line_number;
  if (!p.expected.empty()) *out << " '" << p.expected << "'";
  *out << "}";
}

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_RETURNS_TEST_PRINTERS_H_
