#include "pos_invoicing_engine/returns/return_period.h"

#include <algorithm>
#include <cstddef>

namespace pos_invoicing_engine::returns {

bool is_return_period(std::string_view text) {
  if (text.size() != 6) return false;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  const int month = (text[0] - '0') * 10 + (text[1] - '0');
  return month >= 1 && month <= 12;
}

namespace {

bool digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of a run of ASCII digits.
int number(std::string_view text) {
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::optional<std::strong_ordering> compare_with_period(std::string_view iso_date,
                                                        std::string_view period) {
  if (!is_return_period(period)) return std::nullopt;
  if (iso_date.size() < 8 || !digits(iso_date.substr(0, 4)) || iso_date[4] != '-' ||
      !digits(iso_date.substr(5, 2)) || iso_date[7] != '-') {
    return std::nullopt;
  }
  const int month = number(iso_date.substr(5, 2));
  if (month < 1 || month > 12) return std::nullopt;
  // Months counted from year 0: both fit an int many times over.
  const int date_month = number(iso_date.substr(0, 4)) * 12 + month;
  const int period_month = number(period.substr(2, 4)) * 12 + number(period.substr(0, 2));
  return date_month <=> period_month;
}

}  // namespace pos_invoicing_engine::returns
