// The folder of `reconcile --per-supplier DIR`: one workbook for each supplier with something
// to follow up (see needs_follow_up), named "GSTIN trade-name.xlsx", and index.csv listing
// them (supplier, trade name, file, counts, at-risk ITC).
//
// The folder appears whole or not at all: it is written as a temporary folder beside DIR
// (".DIR.tmp-XXXXXX") and renamed to DIR once every file in it is complete. A DIR that is
// there already is an error unless it is to be replaced; then the old folder is renamed aside,
// the new one renamed in, and the old one removed, so that DIR names the old folder or the new
// one at every moment but between the two renames. Without `commit` the temporary folder is
// removed. (An interrupted run can leave the temporary folder: only files are removed on a
// signal, see formats/temporary_files.h.)
#ifndef TAXMIRLON_MAIN_SUPPLIER_FOLDER_H_
#define TAXMIRLON_MAIN_SUPPLIER_FOLDER_H_

#include <optional>
#include <string>
#include <string_view>

#include "main/commands.h"
#include "main/reconcile_report.h"

namespace taxmirlon {

class SupplierFolder {
 public:
  // Checks DIR and makes the temporary folder, before any input is read; nothing, after
  // "Error: DIR: reason" on `session.err`, when DIR is there and not to be replaced or the
  // temporary folder cannot be made.
  static std::optional<SupplierFolder> open(Session& session, const std::string& dir, bool replace);

  SupplierFolder(SupplierFolder&& other) noexcept;
  SupplierFolder& operator=(SupplierFolder&&) = delete;
  SupplierFolder(const SupplierFolder&) = delete;
  SupplierFolder& operator=(const SupplierFolder&) = delete;
  ~SupplierFolder();  // removes the temporary folder unless committed

  // Writes the workbooks and the index into the temporary folder. 0, or 1 after
  // "Error: FILE: reason".
  int write(Session& session, const ReconcileRun& run,
            const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::ReconciliationSummary&
                summary,
            const ReconciledLists& lists);

  // Puts the folder in its place. 0, or 1 after "Error: DIR: reason".
  int commit(Session& session);

 private:
  SupplierFolder(std::string dir, std::string temporary, bool replace)
      : dir_(std::move(dir)), temporary_(std::move(temporary)), replace_(replace) {}

  std::string dir_;
  std::string temporary_;  // empty once committed or moved from
  bool replace_ = false;
};

// The file name of a supplier's workbook, without ".xlsx": "GSTIN trade-name" (the GSTIN alone
// without a name) made safe to be a file's name whatever the download says: every "/", "\" and
// control character becomes "_", leading dots and blanks are dropped, a name left empty is
// "supplier", and the name is cut (at a character's boundary) to at most 120 bytes.
std::string supplier_file_stem(std::string_view gstin, std::string_view trade_name);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_SUPPLIER_FOLDER_H_
