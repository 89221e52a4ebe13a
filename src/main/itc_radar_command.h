// The `itc-radar` subcommand and step 3 of the demonstration: the supplier ITC risk audit
// of a built-in profile, run through the engine context, which counts the audit.
//
// The GSTIN reaches the report exactly as given (no validation, no change of case); the
// profile's other facts are the same for every GSTIN. The demonstration step checks that the
// audit recommends blocking the ITC and ends the process through the fatal path when it
// does not.
#ifndef TAXMIRLON_MAIN_ITC_RADAR_COMMAND_H_
#define TAXMIRLON_MAIN_ITC_RADAR_COMMAND_H_

#include <ostream>
#include <string_view>

#include "main/commands.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/supplier_audit.h"

namespace taxmirlon {

// The `itc-radar` profile of `supplier_gstin`: cancelled, suspended, six months without a
// return and an erratic filing history.
pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierProfile itc_radar_profile(
    std::string_view supplier_gstin);

// The demonstration's profile, supplier 07FRAUD9999Z1Z0.
pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierProfile demo_supplier_profile();

// Prints the heading naming `supplier_gstin` as given, then the verdict of `result` with every
// anomaly.
void print_supplier_audit(
    std::ostream& out, std::string_view supplier_gstin,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierAuditResult& result);

// Prints the heading, audits `itc_radar_profile(supplier_gstin)` and prints the verdict with
// every anomaly.
void run_itc_radar(Session& session, std::string_view supplier_gstin);

// Demonstration step 3 over `profile`: heading, result line, the block check, pass line.
void demo_supplier_audit_step(
    Session& session,
    const pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::SupplierProfile& profile);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_ITC_RADAR_COMMAND_H_
