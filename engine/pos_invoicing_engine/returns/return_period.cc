#include "pos_invoicing_engine/returns/return_period.h"

#include <algorithm>

namespace pos_invoicing_engine::returns {

bool is_return_period(std::string_view text) {
  if (text.size() != 6) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  return month >= 1 && month <= 12;
}

}  // namespace pos_invoicing_engine::returns
