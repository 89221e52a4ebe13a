// The reconciler's parts that the engines of this folder and their tests share, and that no
// caller of the engine needs: the keyed hash of match keys, and an index built under a hash
// of one's choosing. Not installed with the public headers.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_RECONCILER_INTERNAL_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_RECONCILER_INTERNAL_H_

#include <cstdint>
#include <span>
#include <string_view>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

namespace detail {

// A hash of a normalised match key's bytes.
using KeyHash = std::uint64_t (*)(std::string_view key_bytes);

// The hash `reconcile_2b` uses: SipHash-1-3 under the process's random key.
std::uint64_t process_key_hash(std::string_view key_bytes);

}  // namespace detail

struct IndexedGstr2bAccess {
  // The index of `gstr2b` under `hash` instead of `detail::process_key_hash`, so that tests
  // can run a hash under which every key collides over the same cases as the real one: the
  // summary must not change.
  static IndexedGstr2b with_hash(std::span<const Gstr2bEntry> gstr2b, detail::KeyHash hash,
                                 bool financial_year_in_key = false);
};

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_RECONCILER_INTERNAL_H_
