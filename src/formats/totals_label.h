// The labels by which exports mark the rows that total the rows above them ("Total",
// "Grand Total:", "Closing Balance"), told only when the label stands alone in a field: a
// word inside a text ("TOTALENERGIES", "Cash deposited TOTAL") is a transaction's or an
// account's, and leaving its row out would lose its amount without a word.
#ifndef TAXMIRLON_FORMATS_TOTALS_LABEL_H_
#define TAXMIRLON_FORMATS_TOTALS_LABEL_H_

#include <string_view>

namespace taxmirlon::formats {

// True when `text`, compared as a header is (case, blanks and inner punctuation aside), with
// the punctuation at either end taken off, is one of the labels: total, totals, grand total,
// sub total, page total, closing total, closing balance.
bool is_totals_label(std::string_view text);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_TOTALS_LABEL_H_
