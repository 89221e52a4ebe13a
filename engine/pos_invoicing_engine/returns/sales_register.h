// The sales register: the taxpayer's outward supplies, one line per invoice line, and the
// documents (invoices, credit notes, debit notes) those lines make up.
//
// A document is the set of lines that share a document type and a document number, written
// exactly alike (no trimming, no case folding): "INV-7" as an invoice and "INV-7" as a
// credit note are two documents. Its customer, date and place of supply are those of its
// first line. A later line of the same document that names another customer, date or place
// of supply is not split off into a document of its own and does not stop the grouping:
// its amounts still count in the document, and it is reported as a `SalesProblem` naming
// the line, the field, the text found and the text of the document's first line. Callers
// decide what a problem means to them; a return built from a register with problems is
// complete in its sums but is not one the portal should be given.
//
// Amounts are counted in whole paise: each amount of a line is rounded to the paisa first
// (half away from zero), and everything built from the lines adds those paise exactly, so
// that sums taken one way equal sums taken another. Sums saturate at the 64-bit bounds
// instead of overflowing. A note's amounts are written as positive figures, as on the note
// itself; its type makes a credit note count negative wherever a total nets documents.
//
// Nothing here prints, reads files or fails: any text and any amount give a result.
#ifndef POS_INVOICING_ENGINE_RETURNS_SALES_REGISTER_H_
#define POS_INVOICING_ENGINE_RETURNS_SALES_REGISTER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/document_type.h"
#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::returns {

// Invoice, credit note or debit note: the same kinds the purchase side knows.
using pos_invoicing_engine::DocumentType;

// What the law makes of a line's supply. Only taxable lines carry tax in the normal way;
// zero-rated supplies are exports and supplies to SEZ units; nil-rated and exempt supplies
// carry no tax; non-GST supplies (petrol, alcohol for drinking) are outside the tax.
enum class SupplyKind : std::uint8_t {
  Taxable = 0,
  ZeroRated = 1,
  NilRated = 2,
  Exempt = 3,
  NonGst = 4,
};

// The invoice type a register may state for a supply to a registered customer; Unstated
// leaves it to the supply (R, or SEWP / SEWOP for a zero-rated one, by its IGST).
enum class InvoiceType : std::uint8_t {
  Unstated = 0,
  Regular = 1,            // "R"
  SezWithPayment = 2,     // "SEWP": to an SEZ unit or developer, with IGST
  SezWithoutPayment = 3,  // "SEWOP": to an SEZ unit or developer, under bond or LUT
  DeemedExport = 4,       // "DE"
};

// One line of the sales register, as the file gives it.
struct SalesLine {
  std::string customer_gstin{};   // the customer's GSTIN; empty for a consumer
  std::string place_of_supply{};  // two-digit state code, e.g. "29"
  std::string invoice_number{};   // the document's number
  std::string invoice_date{};     // "yyyy-mm-dd", e.g. "2026-10-05"
  DocumentType document_type = DocumentType::Invoice;
  std::string hsn{};      // HSN or SAC code
  std::string uqc{};      // unit quantity code, e.g. "NOS", "KGS"
  double quantity = 0.0;  // in `uqc` units
  double rate = 0.0;      // per cent: 18.0 is 18 %
  Money taxable_value = 0.0;
  Money igst = 0.0;  // integrated tax
  Money cgst = 0.0;  // central tax
  Money sgst = 0.0;  // state or union territory tax
  Money cess = 0.0;
  SupplyKind supply_kind = SupplyKind::Taxable;
  std::uint64_t line_number = 0;  // where the line stands in its file, for messages
  std::string description{};      // of the goods or service, for the HSN summary; may be empty
  // What the return needs to know of the document beyond its amounts, from its first line;
  // all optional.
  bool reverse_charge = false;  // the recipient pays the tax (rchrg "Y")
  InvoiceType invoice_type = InvoiceType::Unstated;
  std::string shipping_bill_port{};    // an export's shipping bill: the port's code,
  std::string shipping_bill_number{};  // the bill's number
  std::string shipping_bill_date{};    // and its date, "yyyy-mm-dd"
  std::string ecommerce_gstin{};       // the operator's GSTIN, for a supply through one

  friend bool operator==(const SalesLine&, const SalesLine&) = default;
};

// The five amounts of a line (or of a sum of lines) in whole paise.
struct PaiseAmounts {
  std::int64_t taxable_value = 0;
  std::int64_t igst = 0;
  std::int64_t cgst = 0;
  std::int64_t sgst = 0;
  std::int64_t cess = 0;

  // Adds field by field, saturating at the 64-bit bounds instead of overflowing.
  PaiseAmounts& operator+=(const PaiseAmounts& other);
  // Every field negated (the lowest value saturates to the highest).
  PaiseAmounts negated() const;
  // taxable_value + igst + cgst + sgst + cess, saturating: the value a document shows.
  std::int64_t value() const;

  friend bool operator==(const PaiseAmounts&, const PaiseAmounts&) = default;
};

// Whole paise are added and turned back into rupees as money.h does it.
using pos_invoicing_engine::add_paise;
using pos_invoicing_engine::rupees;

// The amounts of `line`, each rounded to the paisa as `to_paise_saturating` does (NaN is 0).
PaiseAmounts paise_amounts(const SalesLine& line);

// `amounts` as a document of `type` adds them to a net total: negated for a credit note,
// unchanged for an invoice or a debit note.
PaiseAmounts signed_amounts(DocumentType type, const PaiseAmounts& amounts);

// The supplier's state: the first two characters of its GSTIN (fewer when it is shorter).
std::string_view state_of_gstin(std::string_view gstin);

// True when the supply is inter-state: its place of supply is not the supplier's state.
bool is_inter_state(std::string_view supplier_gstin, std::string_view place_of_supply);

// True when `code` is a place-of-supply code the portal accepts: "01" to "38" (the states
// and union territories), "96" (a foreign country) or "97" (other territory).
bool is_state_code(std::string_view code);

// True when `number` is a document number the portal accepts: 1 to 16 characters, each a
// letter, a digit, "/" or "-", and not made of zeros alone.
bool is_valid_document_number(std::string_view number);

// "yyyy-mm-dd" as the portal writes dates, "dd-mm-yyyy"; nothing when `iso_date` is not a
// date of the Gregorian calendar in that form.
std::optional<std::string> portal_date(std::string_view iso_date);

enum class SalesProblemKind : std::uint8_t {
  // A line's customer, date or place of supply differs from its document's first line.
  CustomerDiffers = 0,
  DateDiffers = 1,
  PlaceOfSupplyDiffers = 2,
  // A customer GSTIN that is not fifteen capitals and digits with the right check
  // character (gstin.h).
  InvalidCustomerGstin = 3,
  InvalidPlaceOfSupply = 4,  // not a code `is_state_code` accepts
  InvalidDate = 5,           // not a "yyyy-mm-dd" calendar date
  // The document number fails `is_valid_document_number`; reported on its first line.
  InvalidDocumentNumber = 6,
  // A taxable line with IGST while intra-state, or with CGST or SGST while inter-state;
  // a zero-rated line with CGST or SGST.
  TaxHeadMismatch = 7,
  // A nil-rated, exempt or non-GST line that carries tax: the return has no place for it.
  TaxOnUntaxedSupply = 8,
  // A document with both zero-rated and taxable lines; it is treated as zero-rated.
  // Reported once, on the line that first makes the document mixed.
  MixedZeroRatedAndTaxable = 9,
  // A document dated after the end of the return period: it belongs to a later return.
  // Reported on its first line (check_period_dates, gstr1_file.h), with the period as
  // `expected`.
  DateAfterPeriod = 10,
};

// Something in the register that a return should not carry.
struct SalesProblem {
  SalesProblemKind kind = SalesProblemKind::CustomerDiffers;
  std::uint64_t line_number = 0;  // the line it was found on
  // The register field it concerns, by its name in `SalesLine` ("customer_gstin",
  // "invoice_date", "place_of_supply", "invoice_number", "igst", "cgst", "sgst", "cess",
  // "supply_kind"). Views a string literal: it never dangles.
  std::string_view field{};
  // The field's text on that line: amounts in the two-decimal form, a supply kind by its
  // enumerator name ("Taxable").
  std::string found{};
  // For the three *Differs kinds and MixedZeroRatedAndTaxable: the document's first line
  // and, for *Differs, that line's text of the field; for DateAfterPeriod, the period.
  // Otherwise 0 and empty.
  std::uint64_t first_line_number = 0;
  std::string expected{};

  friend bool operator==(const SalesProblem&, const SalesProblem&) = default;
};

// One document: the lines of one (document type, number).
struct SalesDocument {
  DocumentType document_type = DocumentType::Invoice;
  std::string number{};
  // From the document's first line.
  std::string customer_gstin{};
  std::string place_of_supply{};
  std::string invoice_date{};
  std::uint64_t line_number = 0;  // of the first line
  // Positions of its lines in the register, in register order.
  std::vector<std::size_t> lines{};

  friend bool operator==(const SalesDocument&, const SalesDocument&) = default;
};

struct SalesDocuments {
  std::vector<SalesDocument> documents{};  // in the order of their first lines
  // Every problem found, in line order; problems of one line in the order of the kinds.
  std::vector<SalesProblem> problems{};

  friend bool operator==(const SalesDocuments&, const SalesDocuments&) = default;
};

// Groups `lines` into documents and checks them. `supplier_gstin` is the taxpayer whose
// register it is: its state decides which supplies are inter-state. The supplier's own
// GSTIN is not checked.
SalesDocuments group_documents(std::string_view supplier_gstin, std::span<const SalesLine> lines);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_SALES_REGISTER_H_
