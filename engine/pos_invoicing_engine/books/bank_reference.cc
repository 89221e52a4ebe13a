#include "pos_invoicing_engine/books/bank_reference.h"

#include <algorithm>
#include <array>

namespace pos_invoicing_engine::books {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_separator(char c) { return c == '/' || c == '-' || c == ':' || c == ' '; }
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_ascii_digit);
}

// The channels whose prefix banks put before the transaction's own number, lower case.
constexpr std::array<std::string_view, 10> kChannels = {"upi",    "neft", "rtgs", "imps", "chq",
                                                        "cheque", "clg",  "nach", "ach",  "ecs"};

// The length of the channel word `reference` begins with, when a separator follows it; 0
// when it begins with none.
std::size_t channel_prefix(std::string_view reference) {
  for (const std::string_view channel : kChannels) {
    if (reference.size() > channel.size() && is_separator(reference[channel.size()]) &&
        std::equal(channel.begin(), channel.end(), reference.begin(),
                   [](char key, char text) { return fold_ascii(text) == key; })) {
      return channel.size();
    }
  }
  return 0;
}

}  // namespace

std::string_view unpadded_reference(std::string_view reference) {
  if (!all_digits(reference)) return reference;
  const std::size_t first = reference.find_first_not_of('0');
  return first == std::string_view::npos ? reference.substr(reference.size() - 1)
                                         : reference.substr(first);
}

ChannelReference channel_reference(std::string_view reference) {
  std::size_t start = channel_prefix(reference);
  if (start == 0) return {unpadded_reference(reference), false};
  while (start < reference.size() && is_separator(reference[start])) ++start;
  const std::string_view rest = reference.substr(start);
  if (rest.empty()) return {unpadded_reference(reference), false};
  std::string_view last_number;
  for (std::size_t i = 0; i < rest.size();) {
    std::size_t end = i;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    if (const std::string_view part = rest.substr(i, end - i); all_digits(part)) {
      last_number = part;
    }
    i = end + 1;
  }
  if (!last_number.empty()) return {unpadded_reference(last_number), true};
  return {rest, true};
}

}  // namespace pos_invoicing_engine::books
