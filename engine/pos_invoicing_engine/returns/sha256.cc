#include "pos_invoicing_engine/returns/sha256.h"

#include <openssl/evp.h>

#include <array>

#include "pos_invoicing_engine/fatal.h"

namespace pos_invoicing_engine::returns {

std::string sha256_hex(std::string_view data) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    fatal("SHA-256 digest failed in libcrypto");
  }
  if (length != 32) fatal(fmt::format("SHA-256 digest has {} octets instead of 32", length));

  static constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHexDigits[digest[i] >> 4];
    hex += kHexDigits[digest[i] & 0x0f];
  }
  return hex;
}

}  // namespace pos_invoicing_engine::returns
