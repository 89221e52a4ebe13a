// Links the installed engine library and checks a few results that are known by heart: the
// Money format, a balanced trial balance, and the GSTR-1 digest (which needs libcrypto
// through the package's dependencies). Exits 0 when all hold, 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "pos_invoicing_engine/books/financial_statements.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/gstr1_packaging.h"

namespace {

struct Checks {
  int failures = 0;

  void expect(const char* what, const std::string& found, const std::string& wanted) {
    const bool ok = found == wanted;
    std::printf("%s %s: %s\n", ok ? "ok  " : "FAIL", what, found.c_str());
    if (!ok) {
      std::printf("     wanted: %s\n", wanted.c_str());
      ++failures;
    }
  }
};

}  // namespace

int main() {
  namespace engine = pos_invoicing_engine;
  Checks checks;

  checks.expect("format_money", engine::format_money(30000.0), "30000.00");

  const std::vector<engine::books::LedgerAccount> accounts = {
      {"CA1", "HDFC Current Account", 1000000.0, 0.0, engine::books::AccountKind::Asset},
      {"SC1", "Share Capital", 0.0, 1000000.0, engine::books::AccountKind::Equity},
  };
  const engine::books::FinancialStatements statements =
      engine::books::audit_financial_statements(accounts);
  checks.expect("trial balance", statements.tb.is_balanced ? "balanced" : "unbalanced", "balanced");
  checks.expect("total assets", engine::format_money(statements.bs.total_assets), "1000000.00");

  const engine::returns::Gstr1Return gstr1 =
      engine::returns::package_gstr1("07AAAAA0000A1Z5", "102026");
  checks.expect("GSTR-1 digest", gstr1.chain_hash.substr(0, 24), "6ed3dbfb892d0ee97b2d83f8");

  return checks.failures == 0 ? 0 : 1;
}
