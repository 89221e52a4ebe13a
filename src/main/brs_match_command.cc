#include "main/brs_match_command.h"

#include <fmt/format.h>

#include "formats/print.h"
#include "pos_invoicing_engine/fatal.h"

namespace taxmirlon {

using pos_invoicing_engine::format_money;
using pos_invoicing_engine::books::BrsResult;

BrsDataSet brs_match_data() {
  return {
      .cashbook_balance = 323000.00,
      .bank_statement =
          {
              {"2026-10-15", "NEFT-APEX-LOGISTICS", "REF123456", 0.00, 177000.00, 500000.00},
              {"2026-10-20", "CHQ-CLEARING-VENDOR", "CHQ999001", 50000.00, 0.00, 450000.00},
          },
      .cash_book =
          {
              {"2026-10-15", "NEFT-APEX-LOGISTICS", "REF123456", "V-101", 0.00, 177000.00},
          },
  };
}

BrsDataSet demo_brs_data() {
  return {
      .cashbook_balance = 1000000.00,
      .bank_statement = {{"2026-10-10", "CLIENT-PAYMENT", "TXN1001", 0.00, 250000.00, 1000000.00}},
      .cash_book = {{"2026-10-10", "CLIENT-PAYMENT", "TXN1001", "V-50", 0.00, 250000.00}},
  };
}

void run_brs_match(Session& session) {
  const BrsDataSet data = brs_match_data();
  formats::print(session.out, "\n🏦 Running Automated Bank Reconciliation Statement (BRS)...\n");
  const BrsResult result =
      session.context.reconcile_brs(data.cashbook_balance, data.bank_statement, data.cash_book);
  formats::print(session.out,
                 " Cashbook Balance       : INR {}\n"
                 " Bank Balance Reconciled: INR {}\n"
                 " Discrepancy Amount     : INR {}\n",
                 format_money(result.cashbook_balance), format_money(result.reconciled_balance),
                 format_money(result.discrepancy));
}

void demo_brs_step(Session& session, const BrsDataSet& data) {
  formats::print(session.out,
                 "\n[4/5] Testing Automated Bank Statement Reconciliation (BRS Engine)...\n");
  const BrsResult result =
      session.context.reconcile_brs(data.cashbook_balance, data.bank_statement, data.cash_book);
  // The second figure is the reconciled balance, not the statement's closing balance.
  formats::print(session.out, " -> BRS Cashbook Bal: INR {} | Bank Bal: INR {}\n",
                 format_money(result.cashbook_balance), format_money(result.reconciled_balance));
  // Exact: the demonstration's books are built to reconcile to the paisa and beyond.
  pos_invoicing_engine::check_eq(result.discrepancy, 0.0);
  formats::print(session.out, " -> Automated BRS passed ✅\n");
}

}  // namespace taxmirlon
