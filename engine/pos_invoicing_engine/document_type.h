// What a document is: an invoice, a credit note or a debit note. The purchase reconciler and
// the returns both key and sign documents by it, so it stands beside Money rather than in
// either engine.
#ifndef POS_INVOICING_ENGINE_DOCUMENT_TYPE_H_
#define POS_INVOICING_ENGINE_DOCUMENT_TYPE_H_

#include <cstdint>
#include <string_view>

namespace pos_invoicing_engine {

// A credit note reduces the credit or the tax it reports; the type is part of a match key, so
// a note never meets an invoice of the same number. The engines expect the enumerators alone:
// another value is no error, but where it goes is not specified.
enum class DocumentType : std::uint8_t {
  Invoice = 0,
  CreditNote = 1,
  DebitNote = 2,
};

// The variant name: "Invoice", "CreditNote" or "DebitNote".
std::string_view document_type_name(DocumentType type);

}  // namespace pos_invoicing_engine

#endif  // POS_INVOICING_ENGINE_DOCUMENT_TYPE_H_
