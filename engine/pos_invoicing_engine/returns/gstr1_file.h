// The GSTR-1 return assembled from the sales register, section by section, as the portal's
// offline tool lays it out.
//
// `build_gstr1` places every document of the register in exactly one section and adds up
// the rest:
//   b2b    invoices to registered customers, per customer GSTIN (ctin);
//   b2cl   invoices to consumers that are inter-state and whose value exceeds the b2cl
//          threshold, per place of supply;
//   b2cs   every other consumer supply, notes included and netted, summed per place of
//          supply, supply type and rate;
//   cdnr   credit and debit notes to registered customers, per customer GSTIN;
//   cdnur  notes to consumers that b2cs cannot take: inter-state notes whose own value
//          exceeds the b2cl threshold (type "B2CL"), and notes on exports;
//   exp    zero-rated invoices to consumers (exports), per export type;
//   nil    documents whose lines are all nil-rated, exempt or non-GST.
// Nil-rated, exempt and non-GST lines of any document are summed in `nil`; the taxable and
// zero-rated lines of a document are its items, summed per rate. The HSN summary covers
// every line but the non-GST ones, split by whether the customer is registered (from May
// 2025; one table before), and
// `doc_issue` gives the number ranges of the documents issued.
//
// Which document goes where, from the document's first line: a customer GSTIN makes it
// registered; any zero-rated line makes it zero-rated (a registered customer's zero-rated
// invoice is a supply to an SEZ unit, in b2b with invoice type "SEWP" or "SEWOP"); its
// place of supply against the supplier's state (the first two characters of the supplier's
// GSTIN) makes it inter-state; its value is that of all its lines.
//
// The section records hold what the offline tool's JSON holds for them, under the same
// names, as plain values (the register has no HSN descriptions and no shipping bills, so
// those fields are absent; the version and hash fields of the file are the writer's): amounts are
// rupees with two decimals at most (each line rounded to the paisa and every sum taken in whole
// paise, so that the sections add up exactly to the register; only tax on nil-rated, exempt or
// non-GST lines has no place, and such lines are problems), rates are per cent, dates are
// "dd-mm-yyyy" (or the register's text when it is not a date), and the codes are the tool's own
// ("R", "INTER", "C"...). Sections without documents are empty. Writing the JSON is the caller's.
//
// Like the rest of the returns engine, this prints nothing, touches no file and rejects
// nothing: problems of the register are listed in `problems` and the file is built anyway.
#ifndef POS_INVOICING_ENGINE_RETURNS_GSTR1_FILE_H_
#define POS_INVOICING_ENGINE_RETURNS_GSTR1_FILE_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/gstr1_packaging.h"
#include "pos_invoicing_engine/returns/sales_register.h"

namespace pos_invoicing_engine::returns {

// The tax of one item (itm_det): the lines of one document at one rate, summed.
struct ItemDetail {
  double rt = 0.0;    // rate, per cent, to two decimals
  Money txval = 0.0;  // taxable value
  Money iamt = 0.0;   // IGST
  Money camt = 0.0;   // CGST
  Money samt = 0.0;   // SGST
  Money csamt = 0.0;  // cess

  friend bool operator==(const ItemDetail&, const ItemDetail&) = default;
};

// Items are numbered 1, 2, ... within their document, in ascending order of rate.
struct Item {
  std::uint64_t num = 0;
  ItemDetail itm_det{};

  friend bool operator==(const Item&, const Item&) = default;
};

struct B2bInvoice {
  std::string inum{};       // invoice number
  std::string idt{};        // invoice date, "dd-mm-yyyy"
  Money val = 0.0;          // invoice value: every line's taxable value, tax and cess
  std::string pos{};        // place of supply, two digits
  std::string rchrg = "N";  // reverse charge: "Y" when the register says so
  // "R" regular; "SEWP" / "SEWOP" a supply to an SEZ unit with / without IGST; "DE" a
  // deemed export: as the register states it, or "R", or for a zero-rated supply by its IGST
  std::string inv_typ = "R";
  std::vector<Item> itms{};
  std::string etin{};  // the e-commerce operator's GSTIN; empty when not through one

  friend bool operator==(const B2bInvoice&, const B2bInvoice&) = default;
};

struct B2bCustomer {
  std::string ctin{};  // the customer's GSTIN
  std::vector<B2bInvoice> inv{};

  friend bool operator==(const B2bCustomer&, const B2bCustomer&) = default;
};

struct B2clInvoice {
  std::string inum{};
  std::string idt{};
  Money val = 0.0;
  std::vector<Item> itms{};
  std::string etin{};  // as in B2bInvoice

  friend bool operator==(const B2clInvoice&, const B2clInvoice&) = default;
};

struct B2clPlace {
  std::string pos{};
  std::vector<B2clInvoice> inv{};

  friend bool operator==(const B2clPlace&, const B2clPlace&) = default;
};

// One b2cs row: every consumer supply of one place of supply, supply type and rate that is
// not in b2cl, cdnur or exp, invoices and debit notes added and credit notes subtracted (so
// a row may be negative).
struct B2csRow {
  std::string sply_ty{};   // "INTER" or "INTRA"
  std::string pos{};       // place of supply
  std::string typ = "OE";  // "OE", or "E" through the e-commerce operator `etin`
  double rt = 0.0;
  Money txval = 0.0;
  Money iamt = 0.0;
  Money camt = 0.0;
  Money samt = 0.0;
  Money csamt = 0.0;
  std::string etin{};  // empty for "OE"

  friend bool operator==(const B2csRow&, const B2csRow&) = default;
};

// A credit or debit note; `val` and the items are positive for both, `ntty` tells them apart.
struct CdnrNote {
  std::string ntty{};    // "C" credit note, "D" debit note
  std::string nt_num{};  // note number
  std::string nt_dt{};   // note date, "dd-mm-yyyy"
  Money val = 0.0;
  std::string pos{};
  std::string rchrg = "N";    // as in B2bInvoice
  std::string inv_typ = "R";  // as in B2bInvoice
  std::vector<Item> itms{};

  friend bool operator==(const CdnrNote&, const CdnrNote&) = default;
};

struct CdnrCustomer {
  std::string ctin{};
  std::vector<CdnrNote> nt{};

  friend bool operator==(const CdnrCustomer&, const CdnrCustomer&) = default;
};

struct CdnurNote {
  // "B2CL" a large inter-state consumer note; "EXPWP" / "EXPWOP" a note on an export with /
  // without IGST.
  std::string typ{};
  std::string ntty{};  // "C" or "D"
  std::string nt_num{};
  std::string nt_dt{};
  Money val = 0.0;
  std::string pos{};
  std::vector<Item> itms{};

  friend bool operator==(const CdnurNote&, const CdnurNote&) = default;
};

// An export invoice, with its shipping bill when the register gives one (empty texts when
// not: the offline tool takes the bill later). Its items are written flat by the tool (rate,
// taxable value, IGST, cess), as an export bears no CGST or SGST.
struct ExportInvoice {
  std::string inum{};
  std::string idt{};
  Money val = 0.0;
  std::vector<Item> itms{};
  std::string sbpcode{};  // the port's code
  std::string sbnum{};    // the shipping bill's number
  std::string sbdt{};     // its date, "dd-mm-yyyy"

  friend bool operator==(const ExportInvoice&, const ExportInvoice&) = default;
};

struct ExportGroup {
  std::string exp_typ{};  // "WPAY" with payment of IGST, "WOPAY" without
  std::vector<ExportInvoice> inv{};

  friend bool operator==(const ExportGroup&, const ExportGroup&) = default;
};

// Nil-rated, exempt and non-GST supplies of one kind of supply, netted like b2cs.
struct NilRow {
  // "INTRB2B" inter-state to registered, "INTRAB2B" intra-state to registered,
  // "INTRB2C" inter-state to consumers, "INTRAB2C" intra-state to consumers
  std::string sply_ty{};
  Money nil_amt = 0.0;    // nil-rated
  Money expt_amt = 0.0;   // exempt
  Money ngsup_amt = 0.0;  // non-GST

  friend bool operator==(const NilRow&, const NilRow&) = default;
};

// One HSN summary row: the lines of one HSN code, unit and rate, netted like b2cs. A
// service (a SAC, the code beginning "99") has no quantity: its unit is "NA" and its
// quantity 0, whatever the register says.
struct HsnRow {
  std::uint64_t num = 0;  // 1, 2, ... within its table
  std::string hsn_sc{};   // HSN or SAC code as the register writes it
  std::string uqc{};
  double qty = 0.0;  // to two decimals
  double rt = 0.0;
  Money txval = 0.0;
  Money iamt = 0.0;
  Money camt = 0.0;
  Money samt = 0.0;
  Money csamt = 0.0;
  std::string desc{};  // the first description the register gives the row's lines; may be empty

  friend bool operator==(const HsnRow&, const HsnRow&) = default;
};

// The HSN summary: split by whether the customer is registered from the period of May 2025
// (hsn_split_by_customer), one table of every supply before.
struct HsnSummary {
  std::vector<HsnRow> hsn_b2b{};  // supplies to registered customers
  std::vector<HsnRow> hsn_b2c{};  // supplies to consumers
  std::vector<HsnRow> data{};     // every supply, for a period before May 2025

  friend bool operator==(const HsnSummary&, const HsnSummary&) = default;
};

// One series of document numbers: numbers that differ only in their trailing digits.
struct DocumentRange {
  std::uint64_t num = 0;        // 1, 2, ... within its document kind
  std::string from{};           // lowest number of the series
  std::string to{};             // highest
  std::uint64_t totnum = 0;     // documents of the series in the register
  std::uint64_t cancel = 0;     // the register records no cancelled documents
  std::uint64_t net_issue = 0;  // totnum - cancel

  friend bool operator==(const DocumentRange&, const DocumentRange&) = default;
};

// The tool's document kinds that the register can hold.
inline constexpr std::uint64_t kDocIssueInvoices = 1;
inline constexpr std::uint64_t kDocIssueDebitNotes = 4;
inline constexpr std::uint64_t kDocIssueCreditNotes = 5;

struct DocumentIssue {
  std::uint64_t doc_num = 0;  // one of the kDocIssue* kinds
  std::string doc_typ{};      // "Invoices for outward supply", "Debit Note" or "Credit Note"
  std::vector<DocumentRange> docs{};

  friend bool operator==(const DocumentIssue&, const DocumentIssue&) = default;
};

enum class Gstr1Section : std::uint8_t {
  B2b = 0,
  B2cl = 1,
  B2cs = 2,
  Cdnr = 3,
  Cdnur = 4,
  Exp = 5,
  Nil = 6,
};

// Where one document of the register went.
struct DocumentPlacement {
  DocumentType document_type = DocumentType::Invoice;
  std::string number{};
  Gstr1Section section = Gstr1Section::B2b;
  Money value = 0.0;              // the document's value, positive for notes too
  std::uint64_t line_number = 0;  // of its first line

  friend bool operator==(const DocumentPlacement&, const DocumentPlacement&) = default;
};

struct Gstr1File {
  std::string gstin{};  // the supplier
  std::string fp{};     // the return period, "mmyyyy"
  // The sections. Customers, places, rows and tables are sorted by their codes (ctin, pos,
  // then supply type and rate; HSN, unit, rate); documents within them keep register order.
  std::vector<B2bCustomer> b2b{};
  std::vector<B2clPlace> b2cl{};
  std::vector<B2csRow> b2cs{};
  std::vector<CdnrCustomer> cdnr{};
  std::vector<CdnurNote> cdnur{};
  std::vector<ExportGroup> exp{};  // "WPAY" first
  std::vector<NilRow> nil{};       // the kinds of supply that occur, in the order listed above
  HsnSummary hsn{};
  std::vector<DocumentIssue> doc_issue{};  // invoices, debit notes, credit notes, those present
  // Every document of the register once, in the order of its first line.
  std::vector<DocumentPlacement> documents{};
  // What group_documents found (sales_register.h).
  std::vector<SalesProblem> problems{};

  friend bool operator==(const Gstr1File&, const Gstr1File&) = default;
};

// The b2cl threshold for `period` ("mmyyyy"): a consumer invoice must be worth more than
// this to be reported on its own. Rs 1,00,000 from August 2024; Rs 2,50,000 for earlier
// periods. A period that is not six digits gets the current threshold.
Money b2cl_threshold(std::string_view period);

// Whether the HSN summary of `period` ("mmyyyy") is split into supplies to registered
// customers and to consumers: from May 2025 on. A period that is not six digits gets the
// current form, split.
bool hsn_split_by_customer(std::string_view period);

// The GSTR-1 return of `gstin` for `period` from the sales register `lines`.
Gstr1File build_gstr1(std::string_view gstin, std::string_view period,
                      std::span<const SalesLine> lines);

// The documents of a register against its return period. A document dated after the
// period's last day belongs to a later return: a DateAfterPeriod problem on its first line.
// One dated before it may still be reported (late reporting is allowed): it is counted.
// Documents whose date is not a date (InvalidDate) are neither.
struct PeriodDates {
  std::vector<SalesProblem> problems{};  // in line order
  std::uint64_t documents_before = 0;

  friend bool operator==(const PeriodDates&, const PeriodDates&) = default;
};

// The dates of the documents of `lines` (grouped as group_documents groups them) against
// `period` ("mmyyyy"); a period that is not one finds nothing.
PeriodDates check_period_dates(std::string_view gstin, std::string_view period,
                               std::span<const SalesLine> lines);

// The package entries of `file`: one per document, in the file's document order, with the
// document's number and its value, negative for a credit note.
std::vector<ReturnEntry> return_entries(const Gstr1File& file);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_GSTR1_FILE_H_
