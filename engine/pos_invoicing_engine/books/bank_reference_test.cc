#include "pos_invoicing_engine/books/bank_reference.h"

#include <gtest/gtest.h>

namespace pos_invoicing_engine::books {
namespace {

TEST(BankReferenceTest, ChannelPrefixesAndZeroPaddingAreDropped) {
  struct Case {
    std::string_view reference;
    std::string_view key;
    bool prefixed;
  };
  const Case cases[] = {
      {"UPI/123456", "123456", true},
      {"upi/123456", "123456", true},
      {"NEFT/789012", "789012", true},
      {"NEFT-789012", "789012", true},
      {"RTGS:000789012", "789012", true},
      {"CHQ 000452", "452", true},
      {"CHQ  000452", "452", true},
      {"Cheque 452", "452", true},
      {"CLG/0000000451", "451", true},
      {"IMPS-P2A-123456", "123456", true},
      {"IMPS-612345678901-ACME", "612345678901", true},
      {"UPI/123456/ACME/okaxis", "123456", true},
      {"UPI/000", "0", true},
      {"NEFT/HDFCN5202610", "HDFCN5202610", true},
      {"NACH-DR-LIC", "DR-LIC", true},
      // No prefix: the reference itself, a number without its padding.
      {"000452", "452", false},
      {"452", "452", false},
      {"000", "0", false},
      {"ACH0042", "ACH0042", false},  // no separator after the channel's word
      {"CHQ999001", "CHQ999001", false},
      {"CHQ", "CHQ", false},
      {"CHQ /", "CHQ /", false},  // nothing after the prefix
      {"UPIX/12", "UPIX/12", false},
      {"N123456", "N123456", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    const ChannelReference got = channel_reference(c.reference);
    EXPECT_EQ(got.key, c.key);
    EXPECT_EQ(got.prefixed, c.prefixed);
  }
}

TEST(BankReferenceTest, UnpaddedReferenceTouchesOnlyNumbers) {
  EXPECT_EQ(unpadded_reference("000123"), "123");
  EXPECT_EQ(unpadded_reference("0"), "0");
  EXPECT_EQ(unpadded_reference("00"), "0");
  EXPECT_EQ(unpadded_reference("0A1"), "0A1");
  EXPECT_EQ(unpadded_reference(""), "");
}

}  // namespace
}  // namespace pos_invoicing_engine::books
