// The keyed hash that the reconciler's index is built on: SipHash with a 128-bit key.
//
// The key of the running process is drawn once from the kernel's random source
// (getrandom), so nobody who supplies invoice data can predict which keys collide and slow
// the index down, and no two processes hash alike. Nothing that a caller sees depends on the
// hash values: the reconciler's output order comes from the input lists.
//
// SipHash-1-3 (one compression round per word, three finalisation rounds) is what the index
// uses; SipHash-2-4, the variant of the published test vectors, shares the code and lets the
// tests check it against them.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEYED_HASH_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEYED_HASH_H_

#include <cstdint>
#include <string_view>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

struct HashKey {
  std::uint64_t k0 = 0;  // the first eight key bytes, read little-endian
  std::uint64_t k1 = 0;  // the last eight
};

// The key of this process: random, drawn on first use, the same for the rest of the run.
// A kernel that cannot supply random bytes is a fault (the process aborts).
const HashKey& process_hash_key();

std::uint64_t siphash_1_3(const HashKey& key, std::string_view bytes);
std::uint64_t siphash_2_4(const HashKey& key, std::string_view bytes);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEYED_HASH_H_
