// The files of one month's purchase reconciliation, read at once: the GSTR-2B downloads and the
// purchase register, each checked, the register's rows of one booking merged, and the
// downloads' documents put together and indexed for the reconciler. One call reads them all
// and owns every thread it uses; when it returns, none is left.
//
// A download is the portal's JSON or its Excel workbook, told by the file's first bytes
// (portal_workbook.h); either gives the same statement. Several downloads are read in parallel, one
// per worker, beside the register; one large download is cut at fixed places into parts that the
// workers read at once (Gstr2bSplitRead, which falls back to a read of the whole wherever a cut
// cannot be proved right). Whatever the threads do, the result is what one thread reading the files
// one after another gives: the same statements, and the same problems and warnings in the same
// order.
//
// A GSTR-2A (gstr2a_json.h) is read whole by one worker, as a small GSTR-2B download is; its
// statement is of its own kind, with the same entries.
#ifndef TAXMIRLON_FORMATS_PURCHASE_MONTH_H_
#define TAXMIRLON_FORMATS_PURCHASE_MONTH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/gstr2b_json.h"
#include "formats/problems.h"
#include "formats/table.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace taxmirlon::formats {

struct PurchaseMonthFiles {
  std::vector<std::string> gstr2b;  // the GSTR-2B downloads (JSON or workbook), in order
  // The GSTR-2A files (gstr2a_json.h), in the order given, read after the GSTR-2B downloads
  // as statements of their own kind. A run gives one kind or the other; the loader takes both.
  std::vector<std::string> gstr2a;
  std::string purchase_register;
  ColumnMapping register_mapping;  // the register's `--map`
  std::string register_sheet;      // its `--sheet`, for a workbook; empty: the first that fits
  // Each file's limit, as formats::InputFile::read takes it.
  std::optional<std::uint64_t> max_input_size;
};

struct PurchaseMonthOptions {
  // How many threads read, the caller's included; 0: as many as the cores this process may
  // run on (available_cores). Never more than there is work for.
  std::size_t workers = 0;
  // A single download smaller than this is read whole, by one worker.
  std::size_t smallest_split = Gstr2bSplitRead::kSmallestSplit;
  // Index each dated document under its financial year too (IndexedGstr2b), as the
  // reconciler's full match rules key them.
  bool financial_year_in_key = false;
};

struct PurchaseMonth {
  // The statement of each download (the GSTR-2B downloads, then the GSTR-2A files), in the
  // order given, without its entries, which are in
  // `lines`. Complete only when `ok()`.
  std::vector<Gstr2bStatement> statements;
  // The documents of every download, in the order of the files and within each of the file.
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> lines;
  // The documents rejected in IMS and those whose ITC is to be reversed, of every download in
  // the same order (Gstr2bStatement::rejected, ::reversals), taken out of the statements too.
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> rejected;
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> reversals;
  // `lines` indexed for the reconciler, when `ok()`. It views `lines`, which must not change.
  std::optional<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::IndexedGstr2b> indexed;
  // The register's bookings (rows of one booking merged), in register order, when `ok()`.
  pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::MergedRegister bookings;
  bool register_has_availed_itc = false;  // PurchaseRegister::has_availed_itc
  // "FILE: reason" for each file that could not be read: the downloads in order, then the
  // register. When there is one, `problems` and `warnings` are left as they came.
  std::vector<std::string> unreadable;
  // Every problem of the files' content: the downloads' in order, then whether they are one
  // return (check_same_return), then the register's.
  Problems problems;
  // When the files are readable and have no problem: each statement's warnings in order, then
  // those of its declared totals (check_declared_totals); each to be written "Warning: TEXT".
  std::vector<std::string> warnings;

  bool ok() const { return unreadable.empty() && problems.empty(); }
};

// Reads and checks the month's files. Never throws for bad input: what is wrong is in the
// result.
PurchaseMonth load_purchase_month(const PurchaseMonthFiles& files,
                                  const PurchaseMonthOptions& options = {});

// The cores this process may run on (its CPU affinity, which `taskset` narrows), or
// std::thread::hardware_concurrency where that cannot be known; at least 1.
std::size_t available_cores();

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_PURCHASE_MONTH_H_
