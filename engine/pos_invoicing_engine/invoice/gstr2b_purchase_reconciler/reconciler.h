// The GSTR-2B reconciler: compares the taxpayer's purchase register with its GSTR-2B
// statement invoice by invoice and totals the input tax credit (ITC) that can be claimed
// and the ITC that is at risk.
//
// `reconcile_2b` only reads the two lists, which the caller keeps; the summary it returns
// owns every string it holds (copies, never views into the inputs). It accepts any input:
// empty lists, duplicate keys, texts that are not UTF-8 and any amounts (NaN and the
// infinities included) all give a summary. It prints nothing, keeps nothing between calls
// and runs on the caller's thread alone; its time and memory grow linearly with the input.
//
// Entries of the two lists meet on their match key: the supplier GSTIN and the invoice
// number, both normalised as key_normalization.h describes (blanks at either end and the
// letter case make no difference), and the document type, so that a credit note never meets
// an invoice of the same number. Dates, voucher numbers and the split of the tax among its
// heads take no part in the comparison. With `ReconcileOptions` a caller may let amounts
// agree within a tolerance in rupees, pair what the key left over by loose invoice numbers
// (loose_number.h), and compare more (MatchRules: the tax heads, dates, place of supply,
// reverse charge, the invoice value, the supplier's other GSTINs) and say why what is
// unmatched is; the defaults reconcile on the key and to the paisa.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_RECONCILER_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_RECONCILER_H_

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pos_invoicing_engine/document_type.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/tax_heads.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// How invoice numbers are compared (ReconcileOptions::numbers).
enum class NumberMatching : std::uint8_t {
  Exact = 0,
  Loose = 1,
};

// What a document is (document_type.h); a credit note reduces the credit it reports.
using pos_invoicing_engine::document_type_name;
using pos_invoicing_engine::DocumentType;

// The part of the GSTR-2B statement a line comes from. Invoices (b2b, ecom), notes (cdnr)
// and their amendments are matched against the register; ISD distributions and imports
// have no register counterpart and are only counted.
enum class Gstr2bSection : std::uint8_t {
  B2b = 0,
  B2ba = 1,
  Cdnr = 2,
  Cdnra = 3,
  Ecom = 4,
  Ecoma = 5,
  Isd = 6,
  Isda = 7,
  Impg = 8,
  Impgsez = 9,
};

// Whether a supplier has filed a return for the period, as a GSTR-2A says (cfs, cfs3b).
enum class FilingStatus : std::uint8_t {
  Unknown = 0,  // the statement does not say (a GSTR-2B never does)
  Filed = 1,
  NotFiled = 2,
};

// What the statement says of the supplier's returns and registration. A GSTR-2B says none of
// it; a GSTR-2A says it for each supplier, and each of the supplier's documents carries it.
// Dates are numbers YYYYMMDD (20261031), 0 when the statement names none: every line of a
// large month carries them, which a text would make several times larger.
struct SupplierReturnStatus {
  FilingStatus gstr1 = FilingStatus::Unknown;   // the supplier's GSTR-1 for the period (cfs)
  FilingStatus gstr3b = FilingStatus::Unknown;  // its GSTR-3B for the period (cfs3b)
  std::uint32_t gstr1_filed_on = 0;             // when it filed that GSTR-1 (fldtr1)
  std::uint32_t cancelled_on = 0;               // when its registration was cancelled (dtcancel)

  friend bool operator==(const SupplierReturnStatus&, const SupplierReturnStatus&) = default;
};

// "Y" for Filed, "N" for NotFiled, "" for Unknown: as the statement writes it.
std::string_view filing_flag(FilingStatus status);
// A date of SupplierReturnStatus as ISO text ("2026-10-31"); "" for 0.
std::string filing_date_text(std::uint32_t date);

// The longest reason code a Gstr2bEntry holds.
inline constexpr std::size_t kStatementReasonSize = 6;

// One invoice line of the GSTR-2B statement, as the supplier reported it.
struct Gstr2bEntry {
  std::string supplier_gstin;  // GSTIN of the supplier who reported the invoice
  std::string invoice_number;  // the supplier's invoice number
  std::string invoice_date;    // e.g. "2026-10-05"; carried, never compared
  Money taxable_value = 0.0;
  Money igst = 0.0;  // integrated tax
  Money cgst = 0.0;  // central tax
  Money sgst = 0.0;  // state tax
  // The statement's own per-line flag (itcavl): false when the supplier's document gives no
  // credit to the recipient.
  bool itc_available = true;
  // What the recipient did with the document in the Invoice Management System (imsStatus):
  // 'A' accepted, 'R' rejected, 'P' pending, 'N' no action; '\0' when the statement does
  // not say. Carried for the reports, never compared.
  char ims_status = '\0';
  Money cess = 0.0;
  DocumentType document_type = DocumentType::Invoice;
  Gstr2bSection section = Gstr2bSection::B2b;
  // The statement's reason code for the document's credit (rsn: why ITC is not available,
  // or why it is to be reversed, e.g. "R37A"), as written, NUL-padded; all NUL when it gives
  // none (statement_reason_of reads it). A code of a few letters, held in the room the
  // members beside it leave, so that a large statement costs no more memory for it: a
  // statement of a million documents is written into memory once, byte by byte.
  // Carried for the reports, never compared.
  std::array<char, kStatementReasonSize> statement_reason{};
  // For an amendment (b2ba, cdnra, ecoma), the number of the document it replaces; empty
  // otherwise.
  std::string original_number{};
  std::string supplier_name{};  // the supplier's trade name, when the statement gives one
  // The place of supply as the statement writes it (a two-digit state code, "27"); empty
  // when it gives none.
  std::string place_of_supply{};
  // Whether the recipient pays the tax under reverse charge (rchrg Y); nullopt when the
  // statement does not say.
  std::optional<bool> reverse_charge{};
  // The invoice value the supplier reported (val): the taxable value and the tax, and
  // whatever else the invoice charges; nullopt when not given.
  std::optional<Money> invoice_value{};
  // When the supplier filed the return that reported the document (supfildt) and for which of
  // its periods (supprd), kept small since a month holds a million documents: the day as
  // returns::day_number gives it and the period as returns::period_ordinal does, each 0 when
  // the statement does not say. Carried for the supplier audit, never compared.
  std::int32_t supplier_filed_day = 0;
  std::int32_t supplier_filed_period = 0;
  // The supplier's returns and registration, as the statement says them (a GSTR-2A).
  SupplierReturnStatus supplier_status{};

  friend bool operator==(const Gstr2bEntry&, const Gstr2bEntry&) = default;
};

// One purchase invoice as the taxpayer booked it.
struct PurchaseRegisterEntry {
  std::string supplier_gstin;
  std::string invoice_number;  // the supplier's invoice number as booked
  std::string invoice_date;    // carried, never compared
  std::string voucher_number;  // the register's own reference, e.g. "V-PO-900"; carried
  Money taxable_value = 0.0;
  Money igst = 0.0;
  Money cgst = 0.0;
  Money sgst = 0.0;
  Money cess = 0.0;
  DocumentType document_type = DocumentType::Invoice;
  // The credit the books availed of this entry's tax, by head, when the register says
  // (nothing availed for an entry it marks ineligible); nullopt when it does not, and then
  // the whole tax counts as availed. What the books did not avail is never claimable: see
  // availed_itc_by_head (itc_by_head.h).
  std::optional<TaxHeads> itc_availed{};
  std::string place_of_supply{};         // as booked; empty when the register has none
  std::optional<bool> reverse_charge{};  // as booked; nullopt when the register does not say

  friend bool operator==(const PurchaseRegisterEntry&, const PurchaseRegisterEntry&) = default;
};

// The entry's reason code as text: its characters up to the first NUL.
inline std::string_view statement_reason_of(const Gstr2bEntry& entry) {
  const std::string_view all(entry.statement_reason.data(), entry.statement_reason.size());
  return all.substr(0, std::min(all.find('\0'), all.size()));
}

// igst + cgst, then + sgst, then + cess, in that order. A zero cess leaves the sum of the
// three heads exactly as it is (a negative zero stays negative).
Money tax_total(const Gstr2bEntry& entry);
Money tax_total(const PurchaseRegisterEntry& entry);

// True for the sections whose documents are matched against the register (b2b, b2ba, cdnr,
// cdnra, ecom, ecoma); false for ISD distributions and imports.
bool is_matched_section(Gstr2bSection section);

// The verdicts. Differences are in whole paise, GSTR-2B minus purchase register: a positive
// figure means the supplier reported more than was booked.
struct ExactMatch {
  friend bool operator==(const ExactMatch&, const ExactMatch&) = default;
};
struct ValueMismatch {
  std::int64_t diff_taxable = 0;  // paise
  std::int64_t diff_tax = 0;      // paise, of the tax totals
  friend bool operator==(const ValueMismatch&, const ValueMismatch&) = default;
};
struct MissingInGstr2b {
  friend bool operator==(const MissingInGstr2b&, const MissingInGstr2b&) = default;
};
struct MissingInPurchaseBooks {
  friend bool operator==(const MissingInPurchaseBooks&, const MissingInPurchaseBooks&) = default;
};

// Formats (fmt "{}") as its debug text: the variant name alone, or for a mismatch
// "ValueMismatch { diff_taxable: 100, diff_tax: -18 }".
using MatchStatus =
    std::variant<ExactMatch, ValueMismatch, MissingInGstr2b, MissingInPurchaseBooks>;

std::string debug_text_of(const MatchStatus& status);

// How a register entry found its GSTR-2B line.
enum class PairedBy : std::uint8_t {
  Key = 0,          // the match key (also the value of a result that pairs nothing)
  LooseNumber = 1,  // the second pass over what the key left: loose invoice numbers
  Pan = 2,          // the last pass: another GSTIN of the same PAN (MatchRules::pan_pass)
};

// A run of consecutive results of a reconciliation (below), and what receives them in
// order when the results are handed over as they are made (ReconcileOptions::result_sink).
// A sink may keep what it is given by swapping the batch's vectors with vectors of its own
// (which are cleared before they are filled again), so that the batch can be handed to
// another thread while the next is made.
struct ResultBatch;
using ResultSink = std::function<void(ResultBatch& batch)>;

// The comparisons beyond the match key and the two amounts (ReconcileOptions::rules). Each
// is off by default, which is the reconciliation on the key and the totals alone; a caller
// reconciling the user's files turns on what the user asks for. The texts they add to a
// result's `notes` are quoted below.
struct MatchRules {
  // Each head of tax (IGST, CGST, SGST, cess) must agree within the tolerance, not only
  // their total: a pair whose total agrees but whose split differs (IGST booked, CGST and
  // SGST reported: a wrong place of supply) is a ValueMismatch, noted as "tax heads differ:
  // books IGST 400.00, GSTR-2B CGST 200.00 + SGST 200.00".
  bool tax_heads = false;
  // Compare the other fields of a pair and list what differs (`differences`):
  //  - the dates, when both are ISO dates: "date +3 days" (GSTR-2B minus books); never a
  //    verdict of its own;
  //  - the place of supply, when both sides give one: a ValueMismatch, "place of supply 27
  //    booked, 29 reported" (it decides who owes which tax);
  //  - reverse charge, when both sides say: a ValueMismatch, "reverse charge Y reported, N
  //    booked";
  //  - the invoice value against the booked taxable value plus tax, beyond the tolerance:
  //    "invoice value 1180.00 reported, 1170.00 booked" (the invoice may charge more than
  //    taxable value and tax, so never a verdict of its own);
  //  - the tax heads and the taxable value beyond the tolerance, and a number that differs
  //    as written (a loose pair).
  bool fields = false;
  // The last pass: an entry and a line still unmatched, whose supplier GSTINs differ but
  // share the PAN (characters 3 to 12), whose numbers agree (normalised, or by their loose
  // forms when numbers are loose) and which are each other's only such candidate, pair as
  // a ValueMismatch noted "booked under 27AAACX1234A1ZX; reported under 29AAACX1234A1ZY":
  // the credit is at risk until the booking names the GSTIN that reported it.
  bool pan_pass = false;
  // For an entry still unmatched, the unmatched line of the same supplier and document
  // type whose taxable value and tax agree within the tolerance and whose date lies within
  // 10 days, when it is the entry's only such line and the entry is its only such entry:
  // offered as `suggested_match` on both results, which stay unmatched.
  bool suggestions = false;
  // Say in `notes` why a result stays unmatched. A MissingInGstr2b result carries the first
  // of these that holds:
  //  - "number in the statement under financial year 2025-26": the supplier's document of
  //    that number is there, dated in the financial year before or after (with the year in
  //    the key);
  //  - "supplier has 4 documents in the statement, none with a number near this one" (or
  //    "..., 2 with a number near this one": unmatched documents of the supplier whose
  //    loose numbers agree with this one), followed, where the statement says (a GSTR-2A:
  //    Gstr2bEntry::supplier_status), by "; GSTR-1 not filed" or "; GSTR-1 filed on
  //    2026-11-11";
  //  - "supplier not in the statement".
  //  (An entry whose key meets a document the recipient rejected says "rejected in IMS"
  //  instead, with or without this rule: see ReconcileOptions::rejected_in_ims.)
  // A MissingInPurchaseBooks result says "supplier has 3 other entries in the register" or
  // "supplier has no entries in the register".
  bool explain_missing = false;

  friend bool operator==(const MatchRules&, const MatchRules&) = default;
};

// Every rule of MatchRules on.
MatchRules full_match_rules();

// The fields a pair can differ in, as bits of ReconciliationResult::differences, in the
// fixed order of `difference_names`.
enum class Difference : std::uint8_t {
  Taxable = 0,
  Igst,
  Cgst,
  Sgst,
  Cess,
  Date,
  Pos,
  ReverseCharge,
  Value,
  Gstin,
  Number,
};
inline constexpr std::size_t kDifferenceCount = 11;

// "taxable", "igst", "cgst", "sgst", "cess", "date", "pos", "reverse_charge", "value",
// "gstin", "number".
std::string_view difference_name(Difference difference);

constexpr std::uint16_t difference_bit(Difference difference) {
  return static_cast<std::uint16_t>(1U << static_cast<unsigned>(difference));
}

// The names of the set bits, in the fixed order, joined by `separator`.
std::string difference_list(std::uint16_t differences, std::string_view separator);

// How the reconciler compares. The defaults give the reconciliation on the key and to the
// paisa, with results that carry no more than the verdict lines print.
struct ReconcileOptions {
  // Rupees. Two amounts agree when their difference in whole paise is at most the tolerance
  // in whole paise (each rounded half away from zero): 1.0 lets a pair differ by up to 100
  // paise in taxable value and, separately, in tax. 0, as also a negative or NaN tolerance,
  // is the paise rule: the difference must round to 0 paise.
  Money tolerance = 0.0;
  // Exact: entries meet on their match key alone. Loose: a second pass pairs the register
  // entries that the key left missing in GSTR-2B with the GSTR-2B lines it left missing in
  // the register, within one supplier GSTIN and document type, when their loose invoice
  // numbers agree and the pair is the only candidate on both sides (loose_number.h).
  NumberMatching numbers = NumberMatching::Exact;
  // Fill `ReconciliationSummary::sources`: which line and entry each result comes from, so
  // that a full report can print their dates, voucher and trade name beside it. Off,
  // `sources` stays empty.
  bool record_sources = false;
  // For results too many to hold at once: when set, the results (and their sources) go to
  // the sink as they are made, in order, in batches of `batch_size` (1 if given 0; the last
  // may be shorter), and the summary's `results` and `sources` stay empty while every count
  // and total, `total_records` included, is what it would be without. Besides the index of
  // the GSTR-2B lines the reconciliation then holds one batch of results at a time (and
  // whatever the sink keeps). The sink is not called when there are no results.
  ResultSink result_sink{};
  std::size_t batch_size = 8192;
  MatchRules rules{};
  // The documents the recipient rejected in the Invoice Management System (the statement's
  // `docRejdata`): they give no credit and pair with nothing. A register entry left
  // MissingInGstr2b whose match key (with its financial year when the index keys by year)
  // is that of a rejected document of a matched section says so: `rejected_in_ims`, the
  // note "rejected in IMS" (in place of any other explanation, since it names this very
  // document), and the summary's rejected_in_ims_count and _itc. A document that both the
  // statement and its rejected list hold is the statement's: the key pairs it as usual.
  // The span must outlive the call; empty, nothing changes.
  std::span<const Gstr2bEntry> rejected_in_ims{};
};

// The verdict on one invoice. Its strings are those of the entry it reports on, exactly as
// written there (not normalised): the purchase-register entry, except for
// `MissingInPurchaseBooks`, which reports a GSTR-2B line. The GSTR-2B amounts are absent for
// `MissingInGstr2b`, the books amounts for `MissingInPurchaseBooks`. Amounts and tax totals
// are those of the documents, positive for a credit note too; only the ITC totals of the
// summary count a credit note negative.
struct ReconciliationResult {
  std::string supplier_gstin;
  std::string invoice_number;
  MatchStatus match_status;
  std::optional<Money> gstr2b_taxable_value;
  std::optional<Money> books_taxable_value;
  std::optional<Money> gstr2b_tax;  // tax total of the GSTR-2B line
  std::optional<Money> books_tax;   // tax total of the register entry

  DocumentType document_type = DocumentType::Invoice;  // of the entry reported on
  // False when the GSTR-2B line of the result says that its document gives no credit
  // (itcavl N): the register's tax then counts as ITC not available. True without a line.
  bool itc_available = true;
  PairedBy paired_by = PairedBy::Key;
  // An ExactMatch that only the tolerance made one: its amounts differ by a paisa or more.
  bool within_tolerance = false;
  // A MissingInGstr2b entry whose document the recipient rejected in the Invoice
  // Management System (ReconcileOptions::rejected_in_ims).
  bool rejected_in_ims = false;
  // With loose numbers, for an entry or line that the second pass could not pair: how many
  // on the other side loosely agree with it (register entries of one key count once). 1
  // means that its one candidate agrees with others as well. 0 for everything else.
  std::uint32_t ambiguous_candidates = 0;
  // The differences that the tolerance absorbed, in paise, GSTR-2B minus register, as a
  // ValueMismatch would carry them; 0 for every other result.
  std::int64_t tolerated_diff_taxable = 0;
  std::int64_t tolerated_diff_tax = 0;
  // Of a loose pair, the GSTR-2B line's number as written there (`invoice_number` holds the
  // booked one); empty for every other result.
  std::string gstr2b_invoice_number{};
  // The part of `books_tax` that the books did not avail as credit (ineligible, or availed
  // for less than the tax), positive like `books_tax`; 0.0 when they availed it all, when
  // the register does not say, and for MissingInPurchaseBooks.
  Money itc_not_availed = 0.0;
  // With MatchRules::fields (and the passes that pair on more than the key): the fields of a
  // pair that differ, as difference_bit()s; 0 for every other result.
  std::uint16_t differences = 0;
  // What the rules of MatchRules found to say, parts joined by "; "; empty without them.
  std::string notes{};
  // With MatchRules::suggestions: the other side's number as written there, for an
  // unmatched result with one suggestion; empty otherwise.
  std::string suggested_match{};

  friend bool operator==(const ReconciliationResult&, const ReconciliationResult&) = default;
};

// Where a result comes from (ReconcileOptions::record_sources): positions in the two lists
// given to the reconciler. `line` is the GSTR-2B line the result was compared with or
// reports on, `entry` the register entry it reports on; `kNone` for a side it lacks.
struct ResultSources {
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::size_t line = kNone;
  std::size_t entry = kNone;

  friend bool operator==(const ResultSources&, const ResultSources&) = default;
};

// `results[i]` is result `first + i` of the whole list, and `sources[i]` its sources when
// they are recorded (empty otherwise).
struct ResultBatch {
  std::size_t first = 0;
  std::vector<ReconciliationResult> results;
  std::vector<ResultSources> sources;
};

// What a reconciliation returns.
//
// ITC totals are running sums, in register order, of the register's tax totals (never the
// GSTR-2B figures), a credit note's counting negative; each is kept as a MoneyTotal, so
// that it does not drift from the sum of the results' taxes as printed however many there
// are. So are `isd_tax` and `import_tax`. Each paired entry adds to exactly one
// of `claimable_itc` (ExactMatch), `at_risk_itc` (ValueMismatch) and `itc_not_available`
// (either verdict, against a GSTR-2B line that gives no credit); each entry missing in
// GSTR-2B adds to `at_risk_itc`. A GSTR-2B line missing in the register adds to none. One
// exception: of an entry in `claimable_itc` or `at_risk_itc`, the part that the books did
// not avail (`ReconciliationResult::itc_not_availed`) adds to `itc_not_availed` instead, so
// that nothing claimable exceeds what the books availed. (A line that gives no credit keeps
// the entry's whole tax in `itc_not_available`.)
struct ReconciliationSummary {
  std::uint64_t total_records = 0;  // == results.size() == the sum of the four counts
  std::uint64_t exact_match_count = 0;
  std::uint64_t value_mismatch_count = 0;
  std::uint64_t missing_in_gstr2b_count = 0;
  std::uint64_t missing_in_purchase_books_count = 0;
  Money claimable_itc = 0.0;
  Money at_risk_itc = 0.0;
  Money itc_not_available = 0.0;
  std::uint64_t itc_not_available_count = 0;  // paired results whose line gives no credit
  // ITC not availed in the books: of the claimable and at-risk results, the tax the books
  // did not avail (credit notes negative), and how many results have such a part.
  Money itc_not_availed = 0.0;
  std::uint64_t itc_not_availed_count = 0;
  std::uint64_t loose_match_count = 0;       // results paired by loose numbers
  std::uint64_t within_tolerance_count = 0;  // ExactMatch results the tolerance made
  std::uint64_t ambiguous_count = 0;         // results with ambiguous_candidates > 0
  // GSTR-2B lines that an amendment superseded; they yield no result. (A line replaced by
  // a later line of the same key yields none either, and is not counted here.)
  std::uint64_t superseded_count = 0;
  std::uint64_t pan_match_count = 0;   // results paired by the PAN pass (MatchRules)
  std::uint64_t suggestion_count = 0;  // results with a suggested match (MatchRules)
  // The MissingInGstr2b results whose documents were rejected in IMS, and their part of
  // `at_risk_itc` (credit notes negative).
  std::uint64_t rejected_in_ims_count = 0;
  Money rejected_in_ims_itc = 0.0;
  // GSTR-2B lines that are never matched, counted with the sum of their tax totals (credit
  // notes negative): ISD distributions (isd, isda) and imports (impg, impgsez).
  std::uint64_t isd_count = 0;
  Money isd_tax = 0.0;
  std::uint64_t import_count = 0;
  Money import_tax = 0.0;
  // One result per purchase-register entry, in register order, then one per GSTR-2B key
  // that the register lacks, in the GSTR-2B list order.
  std::vector<ReconciliationResult> results;
  // Empty unless sources are recorded (ReconcileOptions::record_sources); then sources[i]
  // belongs to results[i].
  std::vector<ResultSources> sources;

  friend bool operator==(const ReconciliationSummary&, const ReconciliationSummary&) = default;
};

// Where the register's tax of a result counts in the ITC totals.
enum class ItcStanding : std::uint8_t {
  Claimable = 0,     // an ExactMatch against a line that gives credit
  AtRisk = 1,        // a ValueMismatch against such a line, or MissingInGstr2b
  NotAvailable = 2,  // either verdict against a line that gives no credit (itcavl N)
  None = 3,          // MissingInPurchaseBooks: nothing was booked
};

struct ResultItc {
  ItcStanding standing = ItcStanding::None;
  // The register's tax total, negative for a credit note; 0.0 for None. Of a Claimable or
  // AtRisk result only the part the books availed: the rest is `not_availed`.
  Money amount = 0.0;
  // Of a Claimable or AtRisk result, the tax the books did not avail (negative for a credit
  // note); 0.0 for the other standings, whose `amount` is the whole tax.
  Money not_availed = 0.0;
  friend bool operator==(const ResultItc&, const ResultItc&) = default;
};

// What `result` adds to which ITC total of its summary.
ResultItc itc_of(const ReconciliationResult& result);

// The differences of a result in paise, GSTR-2B minus register.
struct PaiseDifferences {
  std::int64_t taxable = 0;
  std::int64_t tax = 0;  // of the tax totals
  friend bool operator==(const PaiseDifferences&, const PaiseDifferences&) = default;
};

// Those of a ValueMismatch, or those an ExactMatch tolerated (0 and 0 when the amounts
// agree to the paisa); nullopt for a result that reports one side only.
std::optional<PaiseDifferences> paise_differences(const ReconciliationResult& result);

// Reconciles `gstr2b` against `purchase_register`.
//
// Which GSTR-2B lines take part:
//  - Lines of ISD and import sections are only counted (`isd_count`, `import_count`).
//  - An amendment (a line with an `original_number`) supersedes the document it amends:
//    every other line of the same supplier and document type whose number is the
//    original number (both normalised), wherever the two stand in the list. Of several
//    amendments of one document only the last stands; the others are superseded too.
//    Superseded lines yield no result and are counted in `superseded_count`.
//  - Of the lines left, several with one key give way to the last of them: a supplier's
//    later line for an invoice replaces what it filed before, and the earlier ones yield
//    no result at all.
// Register entries are never merged here (merge_bookings is the step for rows of one
// booking): each gives its own result and counts in the totals, duplicates included.
//
// Two amounts agree when 100 times their difference, rounded half away from zero, is
// within the tolerance in paise (0 by default); taxable values and tax totals must both
// agree for an `ExactMatch`. Differences beyond the 64-bit range saturate at its bounds and
// a NaN difference counts as 0.
//
// The `MissingInPurchaseBooks` results follow the GSTR-2B list order of the lines they
// report (for a repeated key, the position of its last line), so that a report is the same
// in every run even though the index's hash is seeded at random per process.
//
// This form reconciles with the default options; the one below takes options and a
// statement indexed beforehand.
ReconciliationSummary reconcile_2b(std::span<const Gstr2bEntry> gstr2b,
                                   std::span<const PurchaseRegisterEntry> purchase_register);

// The GSTR-2B side of a reconciliation, made ready before the register is: the statement's
// lines indexed by match key, amendments and repeated keys settled as `reconcile_2b`
// describes. That is the part of a reconciliation that needs the statement alone, so a
// caller may build it on one thread while another is still reading the register.
//
// It keeps a view of the lines it is given, which must outlive it unchanged (a vector that
// holds them may be moved, not changed). Once built it is only read: any number of
// reconciliations may use it, at once too.
//
// The index refers to a line in 32 bits: a statement of 2^31 lines or more (some 460 GB of
// entries) is a fault, and the process ends through `fatal`.
//
// With `financial_year_in_key`, the match key of a document with an ISO date holds the
// Indian financial year (April to March) of that date too, since suppliers restart their
// numbering each year: invoice "1" of 2025-26 never meets invoice "1" of 2026-27, and the
// loose pass stays within one financial year. A document without a readable date keys
// without a year, and so meets only documents without one. Every reconciliation over the
// index keys the register the same way.
class IndexedGstr2b {
 public:
  static constexpr std::size_t kMaxLines = (std::size_t{1} << 31) - 1;

  explicit IndexedGstr2b(std::span<const Gstr2bEntry> gstr2b, bool financial_year_in_key = false);
  IndexedGstr2b(IndexedGstr2b&&) noexcept;
  IndexedGstr2b& operator=(IndexedGstr2b&&) noexcept;
  IndexedGstr2b(const IndexedGstr2b&) = delete;
  IndexedGstr2b& operator=(const IndexedGstr2b&) = delete;
  ~IndexedGstr2b();

  std::span<const Gstr2bEntry> lines() const;

 private:
  struct State;
  explicit IndexedGstr2b(std::unique_ptr<const State> state);
  std::unique_ptr<const State> state_;

  friend struct IndexedGstr2bAccess;  // the engine's own ways in (reconciler_internal.h)
  friend ReconciliationSummary reconcile_2b(
      const IndexedGstr2b& gstr2b, std::span<const PurchaseRegisterEntry> purchase_register,
      const ReconcileOptions& options);
};

// `reconcile_2b` over a statement indexed beforehand, with options: the same summary and
// results as over `gstr2b.lines()`.
ReconciliationSummary reconcile_2b(const IndexedGstr2b& gstr2b,
                                   std::span<const PurchaseRegisterEntry> purchase_register,
                                   const ReconcileOptions& options);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

template <>
struct fmt::formatter<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::MatchStatus>
    : fmt::formatter<std::string_view> {
  auto format(const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::MatchStatus& status,
              fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(
        pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::debug_text_of(status), context);
  }
};

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_RECONCILER_H_
