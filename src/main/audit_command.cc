#include "main/audit_command.h"

#include <fmt/format.h>

#include "formats/print.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon {

using pos_invoicing_engine::format_money;
using pos_invoicing_engine::books::AccountKind;
using pos_invoicing_engine::books::FinancialStatements;
using pos_invoicing_engine::books::LedgerAccount;

std::vector<LedgerAccount> audit_ledger_accounts() {
  return {
      {"CA1", "HDFC Current Account", 1500000.00, 0.00, AccountKind::Asset},
      {"FA1", "Plant & Hardware Servers", 2500000.00, 0.00, AccountKind::Asset},
      {"EQ1", "Shareholders Capital", 0.00, 4000000.00, AccountKind::Equity},
  };
}

std::vector<LedgerAccount> demo_ledger_accounts() {
  return {
      {"A1", "Bank", 1000000.00, 0.00, AccountKind::Asset},
      {"L1", "Equity", 0.00, 1000000.00, AccountKind::Equity},
  };
}

void print_audit_report(std::ostream& out, const FinancialStatements& statements) {
  const auto& [tb, bs] = statements;
  formats::print(out,
                 " Trial Balance Status : {}\n"
                 " Total Debits         : INR {}\n"
                 " Total Credits        : INR {}\n"
                 " Balance Sheet Assets : INR {}\n"
                 " Balance Sheet Liab   : INR {}\n"
                 " Schedule-III Audit   : {}\n",
                 tb.is_balanced ? "PERFECTLY BALANCED ✅" : "OUT OF BALANCE ❌",
                 format_money(tb.total_debits), format_money(tb.total_credits),
                 format_money(bs.total_assets),
                 format_money(bs.total_liabilities + bs.total_equity),
                 bs.is_schedule_iii_compliant ? "PASSED WITH ZERO DISCREPANCIES ✅" : "FAILED");
}

void run_audit(Session& session) {
  formats::print(session.out,
                 "\n⚖️ Auditing Trial Balance & Compiling Schedule-III Balance Sheet...\n");
  const std::vector<LedgerAccount> accounts = audit_ledger_accounts();
  print_audit_report(session.out,
                     pos_invoicing_engine::books::audit_financial_statements(accounts));
}

}  // namespace taxmirlon
