#include "pos_invoicing_engine/returns/itc_time_limit.h"

#include <fmt/format.h>

#include <chrono>

#include "pos_invoicing_engine/returns/return_period.h"

namespace pos_invoicing_engine::returns {
namespace {

// "YYYY-MM-DD", every part digits, and a day the month has.
std::optional<std::chrono::year_month_day> parse_iso(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8};
  const std::size_t lengths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = starts[p]; i < starts[p] + lengths[p]; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                         std::chrono::month{static_cast<unsigned>(parts[1])},
                                         std::chrono::day{static_cast<unsigned>(parts[2])}};
  if (!date.ok() || parts[0] < 1 || parts[0] > 9998) return std::nullopt;
  return date;
}

}  // namespace

std::optional<std::string> itc_last_date(std::string_view document_date) {
  const auto date = parse_iso(document_date);
  if (!date) return std::nullopt;
  // The financial year ends on 31 March of the year after the date's, or of the date's own
  // year for January to March.
  const int year = static_cast<int>(date->year());
  const int year_end = static_cast<unsigned>(date->month()) >= 4 ? year + 1 : year;
  return fmt::format("{:04}-11-30", year_end);
}

std::optional<std::string> return_period_of(std::string_view date) {
  const auto parsed = parse_iso(date);
  if (!parsed) return std::nullopt;
  return fmt::format("{:02}{:04}", static_cast<unsigned>(parsed->month()),
                     static_cast<int>(parsed->year()));
}

std::optional<std::int64_t> days_between(std::string_view from, std::string_view to) {
  const auto a = parse_iso(from);
  const auto b = parse_iso(to);
  if (!a || !b) return std::nullopt;
  return (std::chrono::sys_days{*b} - std::chrono::sys_days{*a}).count();
}

std::optional<std::int64_t> period_ordinal(std::string_view period) {
  if (!is_return_period(period)) return std::nullopt;
  const std::int64_t month = (period[0] - '0') * 10 + (period[1] - '0');
  std::int64_t year = 0;
  for (std::size_t i = 2; i < 6; ++i) year = year * 10 + (period[i] - '0');
  return year * 12 + month - 1;
}

std::optional<std::int64_t> day_number(std::string_view date) {
  const auto parsed = parse_iso(date);
  if (!parsed) return std::nullopt;
  return std::chrono::sys_days{*parsed}.time_since_epoch().count();
}

std::string iso_date_of_day(std::int64_t day) {
  const std::chrono::year_month_day date{
      std::chrono::sys_days{std::chrono::days{static_cast<std::int32_t>(day)}}};
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
}

std::optional<std::string> period_of_ordinal(std::int64_t ordinal) {
  if (ordinal < 0 || ordinal / 12 > 9999) return std::nullopt;
  return fmt::format("{:02}{:04}", ordinal % 12 + 1, ordinal / 12);
}

}  // namespace pos_invoicing_engine::returns
