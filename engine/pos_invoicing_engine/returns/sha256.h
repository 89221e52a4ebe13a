// The project's SHA-256 (FIPS 180-4) helper, over OpenSSL's libcrypto.
//
// `sha256_hex` digests a byte string in one pass, with no key and no salt, and returns the
// 32 digest octets as 64 lower-case hexadecimal characters, high four bits first. It keeps
// no state between calls. A failure inside libcrypto is an internal fault, not an ordinary
// result: it ends the process through `fatal` instead of yielding an empty or partial digest,
// because a caller would otherwise seal a package with a fingerprint that means nothing.
#ifndef POS_INVOICING_ENGINE_RETURNS_SHA256_H_
#define POS_INVOICING_ENGINE_RETURNS_SHA256_H_

#include <string>
#include <string_view>

namespace pos_invoicing_engine::returns {

// The SHA-256 digest of the bytes of `data` (UTF-8 text is digested as its encoding).
std::string sha256_hex(std::string_view data);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_SHA256_H_
