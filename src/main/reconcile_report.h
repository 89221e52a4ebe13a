// The reports of a reconciliation of the user's files: the console text, CSV (one row per
// result) and JSON (summary, suppliers and results). What the command found beyond the
// engine's summary (the files, the recipient and period they name, the rows merged) comes
// in a `ReconcileRun`.
#ifndef TAXMIRLON_MAIN_RECONCILE_REPORT_H_
#define TAXMIRLON_MAIN_RECONCILE_REPORT_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "formats/gstr2b_json.h"
#include "formats/workbook_writer.h"
#include "main/cli.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/itc_reversal.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_reconciliation.h"

namespace taxmirlon {

struct ReconcileRun {
  std::string recipient_gstin;     // as the GSTR-2B file names it; empty for the built-in data
  std::string period;              // MMYYYY, likewise
  std::uint64_t gstr2b_files = 0;  // the statement's files, of either kind
  // Which return the statement comes from. The reports name it only for a GSTR-2A, and then
  // show each supplier's filing status, so that every other report keeps its form.
  formats::StatementKind statement = formats::StatementKind::Gstr2b;
  std::uint64_t register_rows = 0;  // data rows of the register
  std::uint64_t merged_rows = 0;    // rows summed into the booking they belong to
  MatchingOptions matching;
  // The register says what the books availed as ITC: the reports then show the ITC not
  // availed in the books (and only then, so that other reports keep their form).
  bool availed_itc = false;
  // A download holds documents rejected in IMS: the reports then count the entries that meet
  // them, in the summary and by supplier (and only then, as above).
  bool rejected_in_ims = false;
  // The ITC to reverse that the downloads list (docdata.itcrev); shown only when they list
  // a document.
  pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ItcReversal itc_reversal;
  // A document of the downloads says its IMS status (imsStatus): the CSV and JSON results
  // then end in `ims_status` and `gstr2b_reason` (the line's rsn), and only then.
  bool ims_fields = false;
};

// A short note on a result for the accountant: how it was paired, what the tolerance
// absorbed, why its ITC is not available, why it stayed unmatched, and what the rules beyond
// the amounts found (the result's notes); empty when there is nothing to say. Parts are
// joined by "; ".
std::string reason_of(
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationResult& result);

// The lists a summary was reconciled from. Through the summary's recorded sources they give
// the texts printed beside each result: the GSTR-2B number, both dates, the voucher and the
// trade name. Without sources, or with empty lists, those columns stay blank (a loose
// pair still shows the GSTR-2B number its result holds).
struct ReconciledLists {
  std::span<const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> gstr2b;
  std::span<const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
      bookings;
};

// What the statement says of each supplier's returns (a GSTR-2A), for the reports to show.
struct SupplierStatuses;

// With --match-rules full, the suppliers' lines end in their count of suggestions, a result
// line with a suggestion in " | suggested: NUMBER", and a Differences section follows the
// result lines: the count of results by each field that differs. Of a GSTR-2A, the heading
// and a "Statement" line name it, and each supplier's line ends in its filing status.
void write_reconcile_text(
    std::ostream& out, const ReconcileRun& run,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary& summary,
    const ReconciledLists& lists);
// The CSV report, written as the results come: the header when it is made, then the rows of
// each batch handed to `add`, in order. The report's own thread writes every row and formats
// the batches the caller hands over; when one handed batch is already waiting, the caller
// formats the next batch itself and leaves only its writing to that thread, so the caller
// never waits on the file unless too much lies queued. The lists must outlive the report;
// the stream is written by that thread alone once the header is out, and not flushed.
//
// With `full_rules` (--match-rules full) each row ends in two more fields: `differences`,
// the fields that differ in their fixed order joined by ";", and `suggested_match`. With
// `filing_status` (a GSTR-2A) four more follow, the supplier's as the statement gives it:
// `supplier_gstr1_filed` and `supplier_gstr3b_filed` (Y, N or blank), `supplier_gstr1_filed_on`
// and `supplier_cancelled_on` (ISO dates or blank).
class ReconcileCsvReport {
 public:
  // `availed_itc`: add the column of the ITC not availed in the books (ReconcileRun).
  // `ims_fields`: end each row in the IMS status and reason code of its GSTR-2B line
  // (ReconcileRun).
  ReconcileCsvReport(std::ostream& out, const ReconciledLists& lists, bool availed_itc = false,
                     bool full_rules = false, bool filing_status = false, bool ims_fields = false);
  ReconcileCsvReport(const ReconcileCsvReport&) = delete;
  ReconcileCsvReport& operator=(const ReconcileCsvReport&) = delete;
  ~ReconcileCsvReport();  // finishes

  // Takes the batch's results and sources (swapping in vectors of the report's own).
  void add(pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ResultBatch& batch);
  // Returns once every row handed over is written.
  void finish();

 private:
  // A batch to format and write, or the text of one the caller formatted.
  struct Piece {
    pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ResultBatch batch;
    std::string text;
    bool formatted = false;
  };

  void write_pieces();

  std::ostream& out_;
  ReconciledLists lists_;
  std::unique_ptr<const SupplierStatuses> filings_;  // with `filing_status` alone
  bool availed_itc_ = false;
  bool full_rules_ = false;
  bool ims_fields_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Piece> queue_;      // in the order of the rows
  std::vector<Piece> spares_;    // pieces written out, kept for their memory
  std::size_t unformatted_ = 0;  // pieces waiting in the queue to be formatted there
  bool finished_ = false;        // no more batches come
  std::thread writer_;
};

void write_reconcile_json(
    std::ostream& out, const ReconcileRun& run,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary& summary,
    const ReconciledLists& lists);

// The workbook: a Summary sheet with the text report's figures, Suppliers (the most credit at
// risk first), Results (one row per result, the CSV report's columns), then the results of
// each status to follow up, those with ITC at risk first: Missing in GSTR-2B, Value
// Mismatches, Missing in Purchase. The exact matches are in Results alone: a sheet of their
// own would write most of a large month twice.
void write_reconcile_workbook(
    formats::WorkbookWriter& workbook, const ReconcileRun& run,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary& summary,
    const ReconciledLists& lists);

// The workbook for one supplier's follow-up: a Summary of the supplier's figures and the
// Documents to follow up (`results`, indices into the summary's results), both sides and the
// reason of each.
void write_supplier_workbook(
    formats::WorkbookWriter& workbook, const ReconcileRun& run,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary& summary,
    const ReconciledLists& lists,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierReconciliation&
        supplier,
    std::span<const std::size_t> results);

// Whether a result is one to follow up with its supplier: missing from the GSTR-2B, a value
// mismatch, or a document whose ITC is not available (rejected or pending there).
bool needs_follow_up(
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationResult& result);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_RECONCILE_REPORT_H_
