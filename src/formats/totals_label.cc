#include "formats/totals_label.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "formats/table.h"

namespace taxmirlon::formats {
namespace {

// As header keys with the punctuation at either end taken off ("Grand Total:" is
// "grandtotal").
constexpr std::string_view kTotalsLabels[] = {
    "total", "totals", "grandtotal", "subtotal", "pagetotal", "closingtotal", "closingbalance",
};

}  // namespace

bool is_totals_label(std::string_view text) {
  const std::string key = header_key(text);
  const auto is_letter_or_digit = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  };
  std::size_t begin = 0;
  std::size_t end = key.size();
  while (begin < end && !is_letter_or_digit(key[begin])) ++begin;
  while (end > begin && !is_letter_or_digit(key[end - 1])) --end;
  const std::string_view label = std::string_view(key).substr(begin, end - begin);
  return std::find(std::begin(kTotalsLabels), std::end(kTotalsLabels), label) !=
         std::end(kTotalsLabels);
}

}  // namespace taxmirlon::formats
