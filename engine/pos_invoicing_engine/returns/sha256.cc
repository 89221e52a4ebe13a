#include "pos_invoicing_engine/returns/sha256.h"

// libcrypto's one-shot SHA256() rather than EVP_Digest: the first EVP call sets up OpenSSL's
// provider machinery (and reads its configuration file), which costs several million
// instructions — most of the start-up of a process that digests one short text. SHA256()
// runs the same implementation without that set-up. It is marked deprecated in OpenSSL 3
// in favour of EVP, hence the suppression.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <array>

#include "pos_invoicing_engine/fatal.h"

namespace pos_invoicing_engine::returns {

std::string sha256_hex(std::string_view data) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  if (SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data()) ==
      nullptr) {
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
