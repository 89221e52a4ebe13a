// Match-key normalisation of the GSTR-2B reconciler: how a supplier GSTIN or an invoice
// number is brought to the form in which two spellings of one invoice compare equal.
//
// A key part is normalised by removing every code point with the Unicode White_Space
// property from both ends (tab, line feed, no-break space, the en quad ... hair space, the
// ideographic space and the rest, but not U+001C..U+001F, U+200B or U+FEFF) and then
// applying the full, locale-independent Unicode upper-case mapping to what remains, so one
// character may become several ("ß" -> "SS", "ﬁ" -> "FI", "ı" -> "I"). White space inside
// the text stays. The process's locale never changes the outcome: under a Turkish locale "i"
// still becomes "I".
//
// Any byte string is accepted. Bytes that are not well-formed UTF-8 are kept as they are
// (they are neither trimmed nor mapped) and never read past the end of the text.
//
// These functions only compute; they print nothing and keep no state.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEY_NORMALIZATION_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEY_NORMALIZATION_H_

#include <string>
#include <string_view>

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler {

// The normalised form of `text`.
std::string normalize_key_part(std::string_view text);

// Appends the normalised form of `text` to `out` and tells whether that form is `text`
// itself, byte for byte (true for most keys: already trimmed and in capitals). The
// reconciler uses the answer to avoid keeping a second copy of keys that need none.
bool append_normalized_key_part(std::string_view text, std::string& out);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_KEY_NORMALIZATION_H_
