// `reconcile` over the user's files: the GSTR-2B downloads and the purchase register are
// read (at once, by formats::load_purchase_month), checked, reconciled through the engine context
// and reported in the chosen form, to standard output or to a file that appears only complete.
//
// Bad input ends the run with status 1 before anything is reconciled: "Error: FILE: reason"
// for a file that cannot be read, or every problem found in the files, one per line, on
// `session.err`. Warnings (a file's own totals that disagree with its documents) go to
// `session.err` too and do not change the status.
#ifndef TAXMIRLON_MAIN_RECONCILE_FILES_H_
#define TAXMIRLON_MAIN_RECONCILE_FILES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/files.h"
#include "main/cli.h"
#include "main/commands.h"
#include "main/reconcile_report.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace taxmirlon {

int reconcile_files(Session& session, const Reconcile& command);

// The user's files of a purchase reconciliation, read and checked, before the engine meets
// them.
struct PurchaseFiles {
  ReconcileRun run;
  // The GSTR-2B lines of every file, in the order read.
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> lines;
  // The register's bookings (rows of one booking merged), in register order.
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::PurchaseRegisterEntry>
      bookings;
  // `lines` indexed for the reconciliation. Always there once the files are read; it views
  // `lines`, which must not change.
  std::optional<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::IndexedGstr2b> indexed;
  // The documents the recipient rejected in IMS, for the reconciliation to name
  // (ReconcileOptions::rejected_in_ims).
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry> rejected;
};

// A purchase reconciliation over the user's files, before it is reported:
// `summary.results[i]` reports on `files.bookings[i]` for every i below their count.
struct PurchaseReconciliation {
  PurchaseFiles files;
  pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary summary;
};

// Reads the GSTR-2B downloads (or the GSTR-2A files, `gstr2a_files`) and the purchase register
// (formats::load_purchase_month) and checks them, each file within `max_input_size` (see
// formats::InputFile::read). Bad input is written to `session.err` as `reconcile_files` writes it,
// and gives nothing; warnings are written and do not stop the run.
std::optional<PurchaseFiles> read_purchase_files(
    Session& session, const std::vector<std::string>& gstr2b_files,
    const std::string& register_file, const ColumnMappings& mappings,
    const MatchingOptions& matching, std::optional<std::uint64_t> max_input_size,
    std::string_view sheet = {}, const std::vector<std::string>& gstr2a_files = {});

// The engine's options for `matching`: how it reconciles the files, with the sources the
// reports print.
pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconcileOptions
engine_reconcile_options(const MatchingOptions& matching);

// `read_purchase_files`, then the reconciliation through the engine context.
std::optional<PurchaseReconciliation> reconcile_purchase_files(
    Session& session, const std::vector<std::string>& gstr2b_files,
    const std::string& register_file, const ColumnMappings& mappings,
    const MatchingOptions& matching, std::optional<std::uint64_t> max_input_size,
    std::string_view sheet = {}, const std::vector<std::string>& gstr2a_files = {});

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_RECONCILE_FILES_H_
