#include "pos_invoicing_engine/returns/gstr3b.h"

#include <gtest/gtest.h>

#include <string_view>

namespace pos_invoicing_engine::returns {
namespace {

TEST(ComputeGstr3b, SameAmountsForAnyArguments) {
  for (std::string_view period : {"102026", "042027", "", "abc", "अक्टूबर"}) {
    SCOPED_TRACE(period);
    const Gstr3bReturn summary = compute_gstr3b("07AAAAA0000A1Z5", period);
    EXPECT_EQ(summary, (Gstr3bReturn{.taxpayer_gstin = "07AAAAA0000A1Z5",
                                     .return_period = std::string(period),
                                     .outward_taxable_value = 1000000.0,
                                     .output_tax = 180000.0,
                                     .integrated_tax = 0.0,
                                     .central_tax = 0.0,
                                     .state_tax = 0.0,
                                     .eligible_itc = 150000.0,
                                     .net_tax_payable = 30000.0}));
    EXPECT_EQ(summary.output_tax, 0.18 * summary.outward_taxable_value);
    EXPECT_EQ(summary.net_tax_payable, summary.output_tax - summary.eligible_itc);
  }
  EXPECT_EQ(compute_gstr3b("", "").net_tax_payable, 30000.0);
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
