// The general path of the match-key normalisation (key_normalization.h), for the engine and
// its tests alone; not installed with the public headers.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEY_NORMALIZATION_INTERNAL_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEY_NORMALIZATION_INTERNAL_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail {

// The general path, which consults ICU for every code point; `append_normalized_key_part`
// takes a faster path of its own for pure ASCII text that gives the same bytes. The case
// mapping runs over pieces of at most `max_piece` bytes (ICU counts lengths in 32 bits),
// each ending on a code point boundary. Exposed so that tests can compare the two paths
// and exercise the piecewise mapping on small texts.
// REQUIRES: max_piece >= 4.
void append_normalized_key_part_unicode(std::string_view text, std::string& out,
                                        std::size_t max_piece = std::size_t{1} << 30);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEY_NORMALIZATION_INTERNAL_H_
