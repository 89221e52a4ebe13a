#include "pos_invoicing_engine/document_type.h"

namespace pos_invoicing_engine {

std::string_view document_type_name(DocumentType type) {
  switch (type) {
    case DocumentType::Invoice:
      return "Invoice";
    case DocumentType::CreditNote:
      return "CreditNote";
    case DocumentType::DebitNote:
      return "DebitNote";
  }
  return "DocumentType(?)";
}

}  // namespace pos_invoicing_engine
