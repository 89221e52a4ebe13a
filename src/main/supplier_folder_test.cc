#include "main/supplier_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace taxmirlon {
namespace {

TEST(SupplierFileStem, NamesAreSafeToBeFiles) {
  struct Case {
    std::string gstin;
    std::string trade_name;
    std::string stem;
  };
  const Case cases[] = {
      {"29DDDDD3333D1Z6", "DECCAN PARTS", "29DDDDD3333D1Z6 DECCAN PARTS"},
      {"29DDDDD3333D1Z6", "", "29DDDDD3333D1Z6"},
      {"29DDDDD3333D1Z6", "A/B\\C\tD\x7F", "29DDDDD3333D1Z6 A_B_C_D_"},
      {"..", "/etc/passwd", "_etc_passwd"},
      {" . ", "", "supplier"},
      {"", "", "supplier"},
      // Cut to 120 bytes at a character's boundary: "₹" is three bytes.
      {"29DDDDD3333D1Z6", std::string(103, 'x') + "₹₹", "29DDDDD3333D1Z6 " + std::string(103, 'x')},
      {"29DDDDD3333D1Z6", std::string(100, 'x') + "  ₹",
       "29DDDDD3333D1Z6 " + std::string(100, 'x')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(supplier_file_stem(c.gstin, c.trade_name), c.stem) << c.gstin << " " << c.trade_name;
    EXPECT_LE(supplier_file_stem(c.gstin, c.trade_name).size(), 120U);
  }
}

}  // namespace
}  // namespace taxmirlon
