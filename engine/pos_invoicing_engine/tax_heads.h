// An amount for each of the four heads of GST. The purchase reconciler finds the credit of
// each head that can be claimed, and the returns set credit off against tax head by head,
// so the record stands beside Money rather than in either engine.
#ifndef POS_INVOICING_ENGINE_TAX_HEADS_H_
#define POS_INVOICING_ENGINE_TAX_HEADS_H_

#include "pos_invoicing_engine/money.h"

namespace pos_invoicing_engine {

// An amount for each of the four heads of tax, in rupees.
struct TaxHeads {
  Money igst = 0.0;  // integrated tax
  Money cgst = 0.0;  // central tax
  Money sgst = 0.0;  // state or union territory tax
  Money cess = 0.0;

  friend bool operator==(const TaxHeads&, const TaxHeads&) = default;
};

}  // namespace pos_invoicing_engine

#endif  // POS_INVOICING_ENGINE_TAX_HEADS_H_
