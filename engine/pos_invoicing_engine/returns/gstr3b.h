// GSTR-3B computation: the monthly summary return of outward supplies, the tax on them, the
// input tax credit and the net tax to pay.
//
// `compute_gstr3b` is a pure function that yields a fixed sample summary: the amounts are
// the same for every GSTIN and every period, and the arguments are only copied into the
// record. It prints nothing, keeps no state and never fails. The record owns its texts and
// belongs to the caller.
#ifndef POS_INVOICING_ENGINE_RETURNS_GSTR3B_H_
#define POS_INVOICING_ENGINE_RETURNS_GSTR3B_H_

#include <string>
#include <string_view>

#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine::returns {

// All amounts in rupees. The sample is consistent: output tax is 18 per cent of the
// taxable value, and the net payable is the output tax less the eligible credit. Every
// amount is exactly representable as a double.
struct Gstr3bReturn {
  std::string taxpayer_gstin;
  std::string return_period;
  Money outward_taxable_value = 0.0;  // value of outward taxable supplies
  Money output_tax = 0.0;             // tax on those supplies
  Money integrated_tax = 0.0;         // IGST on inter-state supplies
  Money central_tax = 0.0;            // CGST on intra-state supplies
  Money state_tax = 0.0;              // SGST/UTGST on intra-state supplies
  Money eligible_itc = 0.0;           // input tax credit available
  Money net_tax_payable = 0.0;        // output_tax - eligible_itc

  bool operator==(const Gstr3bReturn&) const = default;
};

// The GSTR-3B summary of `taxpayer_gstin` for `return_period`.
Gstr3bReturn compute_gstr3b(std::string_view taxpayer_gstin, std::string_view return_period);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_GSTR3B_H_
