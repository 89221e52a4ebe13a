#include "main/package_command.h"

#include <fmt/ostream.h>

#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/gstr1_packaging.h"
#include "pos_invoicing_engine/returns/gstr3b.h"

namespace taxmirlon {

namespace returns = pos_invoicing_engine::returns;

void run_package(Session& session, std::string_view period) {
  const std::string& gstin = session.context.taxpayer_gstin();
  fmt::print(session.out, "\n📦 Packaging 1-Click Cryptographically Signed GST Returns for {}...\n",
             period);

  const returns::Gstr1Return gstr1 = returns::package_gstr1(gstin, period);
  fmt::print(session.out,
             " GSTR-1 Period        : {}\n"
             " GSTR-1 SHA-256 Hash  : {}\n",
             gstr1.return_period, gstr1.chain_hash);

  const returns::Gstr3bReturn gstr3b = returns::compute_gstr3b(gstin, period);
  fmt::print(session.out,
             " GSTR-3B Tax Payable  : INR {}\n"
             " Ready for NIC/GSTN Direct File Upload ✅\n",
             pos_invoicing_engine::format_money(gstr3b.net_tax_payable));
}

}  // namespace taxmirlon
