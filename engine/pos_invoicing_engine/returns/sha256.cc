#include "pos_invoicing_engine/returns/sha256.h"

// libcrypto's SHA256_Init/Update/Final rather than EVP_Digest (or the one-shot SHA256(),
// which OpenSSL 3 routes through EVP): the first EVP call sets up OpenSSL's provider
// machinery and reads its configuration file, several million instructions — most of the
// start-up of a process that digests one short text. These calls run the same digest
// without that set-up. OpenSSL 3 marks them deprecated in favour of EVP, hence the
// suppression.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <array>

#include "pos_invoicing_engine/fatal.h"

namespace pos_invoicing_engine::returns {

std::string sha256_hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256_CTX context;
  if (SHA256_Init(&context) != 1 || SHA256_Update(&context, data.data(), data.size()) != 1 ||
      SHA256_Final(digest.data(), &context) != 1) {
    fatal("SHA-256 digest failed in libcrypto");
  }

  static constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const unsigned char octet : digest) {
    hex += kHexDigits[octet >> 4];
    hex += kHexDigits[octet & 0x0f];
  }
  return hex;
}

}  // namespace pos_invoicing_engine::returns
