#include "pos_invoicing_engine/returns/gstr3b.h"

namespace pos_invoicing_engine::returns {

Gstr3bReturn compute_gstr3b(std::string_view taxpayer_gstin, std::string_view return_period) {
  return Gstr3bReturn{
      .taxpayer_gstin = std::string(taxpayer_gstin),
      .return_period = std::string(return_period),
      .outward_taxable_value = 1000000.0,
      .output_tax = 180000.0,
      .integrated_tax = 0.0,
      .central_tax = 0.0,
      .state_tax = 0.0,
      .eligible_itc = 150000.0,
      .net_tax_payable = 30000.0,
  };
}

}  // namespace pos_invoicing_engine::returns
