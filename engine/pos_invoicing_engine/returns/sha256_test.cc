#include "pos_invoicing_engine/returns/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace pos_invoicing_engine::returns {
namespace {

using namespace std::string_view_literals;

TEST(Sha256Hex, Fips180Vectors) {
  struct Case {
    std::string_view message;
    std::string_view digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the padding no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sha256_hex(c.message), c.digest) << "message \"" << c.message << '"';
  }
}

TEST(Sha256Hex, MillionAsAndEmbeddedNul) {
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The whole view is digested, not just the part before a NUL.
  EXPECT_EQ(sha256_hex("a\0b"sv),
            "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138");
}

TEST(Sha256Hex, IsSixtyFourLowerCaseHexDigits) {
  for (std::string_view message : {""sv, "abc"sv, "\xff\x00\x80"sv}) {
    const std::string hex = sha256_hex(message);
    ASSERT_EQ(hex.size(), 64u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
  }
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
