#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/keyed_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {
namespace {

// Key 00 01 .. 0f and messages 00 01 .. (n-1), as in the SipHash paper's vectors.
const HashKey kReferenceKey{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};

std::string counting_bytes(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes.push_back(static_cast<char>(i));
  return bytes;
}

TEST(KeyedHash, MatchesTheReferenceVectors) {
  struct Case {
    int length;
    std::uint64_t sip24;
    std::uint64_t sip13;
  } cases[] = {
      {0, 0x726fdb47dd0e0e31ULL, 0xabac0158050fc4dcULL},
      {8, 0x93f5f5799a932462ULL, 0},  // a whole word and nothing left over
      {15, 0xa129ca6149be45e5ULL, 0xd320d86d2a519956ULL},
  };
  for (const Case& c : cases) {
    const std::string message = counting_bytes(c.length);
    EXPECT_EQ(siphash_2_4(kReferenceKey, message), c.sip24) << "length " << c.length;
    if (c.sip13 != 0) {
      EXPECT_EQ(siphash_1_3(kReferenceKey, message), c.sip13) << "length " << c.length;
    }
  }
}

TEST(KeyedHash, DependsOnKeyLengthAndEveryByte) {
  const std::string message = "27BBBBB1111B1Z2INV-101";
  const std::uint64_t base = siphash_1_3(kReferenceKey, message);
  EXPECT_NE(siphash_1_3(HashKey{kReferenceKey.k0 ^ 1, kReferenceKey.k1}, message), base);
  EXPECT_NE(siphash_1_3(HashKey{kReferenceKey.k0, kReferenceKey.k1 ^ 1}, message), base);
  EXPECT_NE(siphash_1_3(kReferenceKey, message + std::string(1, '\0')), base);
  for (std::size_t i = 0; i < message.size(); ++i) {
    std::string changed = message;
    changed[i] ^= 0x20;
    EXPECT_NE(siphash_1_3(kReferenceKey, changed), base) << "byte " << i;
  }
}

TEST(KeyedHash, ProcessKeyIsDrawnOnceAndIsNotZero) {
  const HashKey& key = process_hash_key();
  EXPECT_EQ(&process_hash_key(), &key);
  EXPECT_TRUE(key.k0 != 0 || key.k1 != 0);  // false once in 2^128 runs
}

}  // namespace
}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler
