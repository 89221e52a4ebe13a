#include "pos_invoicing_engine/returns/gstr1_packaging.h"

#include <fmt/format.h>

#include "pos_invoicing_engine/returns/sha256.h"

namespace pos_invoicing_engine::returns {

std::string gstr1_digest_text(std::string_view taxpayer_gstin, std::string_view return_period,
                              std::uint64_t entry_count, Money total_value) {
  return fmt::format("{}:{}:{}:{}", taxpayer_gstin, return_period, entry_count,
                     format_money(total_value));
}

Gstr1Return package_gstr1(std::string_view taxpayer_gstin, std::string_view return_period) {
  Gstr1Return package;
  package.taxpayer_gstin = std::string(taxpayer_gstin);
  package.return_period = std::string(return_period);
  package.chain_hash = sha256_hex(gstr1_digest_text(package.taxpayer_gstin, package.return_period,
                                                    package.entry_count, package.total_value));
  return package;
}

}  // namespace pos_invoicing_engine::returns
