// Fuzz target of GSTR-1 packaging (`package_gstr1`) and the GSTR-3B summary
// (`compute_gstr3b`), which take the same two texts.
//
// For any GSTIN and period: `chain_hash` is 64 lower-case hexadecimal characters, equal to
// libcrypto's SHA-256 of "<gstin>:<period>:0:0.00" built here independently; the texts are
// copied byte for byte; the fixed fields hold their fixed values; and a second call returns
// an equal record.
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/returns/gstr1_packaging.h"
#include "pos_invoicing_engine/returns/gstr3b.h"

namespace {

std::string hex_sha256(const std::string& text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  std::string hex;
  for (const unsigned char octet : digest) {
    hex += "0123456789abcdef"[octet >> 4];
    hex += "0123456789abcdef"[octet & 0xf];
  }
  return hex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  taxmirlon::fuzzing::FuzzInput input(data, size);
  const std::string gstin = input.text(4096);
  const std::string period = input.rest();

  namespace returns = pos_invoicing_engine::returns;
  const returns::Gstr1Return package = returns::package_gstr1(gstin, period);

  KT_INVARIANT(package.chain_hash.size() == 64);
  KT_INVARIANT(package.chain_hash.find_first_not_of("0123456789abcdef") == std::string::npos);
  const std::string digest_text = gstin + ":" + period + ":0:0.00";
  KT_INVARIANT(returns::gstr1_digest_text(gstin, period, 0, 0.0) == digest_text);
  KT_INVARIANT(package.chain_hash == hex_sha256(digest_text));

  KT_INVARIANT(package.taxpayer_gstin == gstin);
  KT_INVARIANT(package.return_period == period);
  KT_INVARIANT(package.format_version == "GSTN_V1.4_KALMORITH");
  KT_INVARIANT(package.entries.empty());
  KT_INVARIANT(package.entry_count == 0);
  KT_INVARIANT(package.total_value == 0.0);
  KT_INVARIANT(returns::package_gstr1(gstin, period) == package);

  const returns::Gstr3bReturn summary = returns::compute_gstr3b(gstin, period);
  KT_INVARIANT(summary.taxpayer_gstin == gstin);
  KT_INVARIANT(summary.return_period == period);
  KT_INVARIANT(returns::compute_gstr3b(gstin, period) == summary);
  return 0;
}
