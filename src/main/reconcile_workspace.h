// `reconcile --workspace DIR`: the client's year in one place. The files given are imported
// into the workspace (workspace/store.h), then every register entry held is reconciled
// against every statement document held, whatever their periods, and the report is for one
// return period: what was matched and can be claimed in it, what was claimed before, what it
// reported that was booked in another month, what is still pending with its section 16(4)
// last date, and what has lapsed.
//
// Bad input stops the run before the workspace is touched, as in `reconcile` over files. A
// statement of another taxpayer than the workspace's is refused, naming both GSTINs. What the
// import did goes to `session.err`, one line per file ("... imported", "... is held already:
// nothing changed"), so that the report itself is the same for the same data held.
#ifndef TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_
#define TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_

#include <optional>
#include <string>
#include <vector>

#include "main/cli.h"
#include "main/commands.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_facts.h"
#include "pos_invoicing_engine/tax_heads.h"

namespace taxmirlon {

int reconcile_workspace(Session& session, const Reconcile& command);

// The ITC claimable in `period` from what the workspace in `dir` holds, by head, after its
// decisions (a credit note's counting negative): for GSTR-3B. Imports nothing. Nothing, with
// the reason written to `session.err`, when the workspace cannot be used or holds no
// statement of the period.
std::optional<pos_invoicing_engine::TaxHeads> workspace_claimable_itc(
    Session& session, const std::string& dir, const std::string& period,
    const MatchingOptions& matching);

// A document whose ITC the workspace counts as claimed: matched in the statement of its return
// period and claimable there, after the decisions.
struct ClaimedDocument {
  std::string supplier_gstin;  // as the books write it
  std::string invoice_number;
  pos_invoicing_engine::DocumentType document_type = pos_invoicing_engine::DocumentType::Invoice;
  std::string invoice_date;            // the books', ISO
  std::string return_period;           // of the statement it was matched in
  pos_invoicing_engine::TaxHeads itc;  // by head, a credit note's negative
  pos_invoicing_engine::Money total = 0.0;
};

// What the supplier audit reads of a workspace: the books and the statements held, reconciled
// as `reconcile --workspace` reconciles them (with `matching`, after the decisions).
struct WorkspaceHoldings {
  std::string gstin;                 // the taxpayer's
  std::vector<std::string> periods;  // the statement periods held, in time order
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierBooking>
      bookings;  // one per register entry, in register order
  std::vector<pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierFiling> filings;
  std::vector<ClaimedDocument> claimed;  // in the reconciliation's order
};

// Reads the workspace in `dir`, importing nothing. Nothing, with the reason written to
// `session.err`, when it cannot be used or holds no statement.
std::optional<WorkspaceHoldings> workspace_holdings(Session& session, const std::string& dir,
                                                    const MatchingOptions& matching);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_RECONCILE_WORKSPACE_H_
