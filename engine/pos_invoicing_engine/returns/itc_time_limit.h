// The time limit on input tax credit: the credit on a document of a financial year can be
// taken no later than 30 November after the end of that year (section 16(4) of the CGST Act
// as amended in 2022). A financial year runs from 1 April to 31 March, so an invoice of
// 5 October 2026 and one of 10 February 2027 both belong to 2026-27, and their credit lapses
// after 30 November 2027. Also here: the return period a date falls in, and whole days
// between two dates, which a report of what is pending needs beside the limit.
//
// Pure functions over dates written in ISO form ("2026-10-05"); they keep nothing and never
// fail: a text that is not a date gives nothing.
#ifndef POS_INVOICING_ENGINE_RETURNS_ITC_TIME_LIMIT_H_
#define POS_INVOICING_ENGINE_RETURNS_ITC_TIME_LIMIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pos_invoicing_engine::returns {

// The last date on which credit on a document dated `document_date` can be taken, ISO
// ("2027-11-30"); nothing when `document_date` is not a real ISO date of years 1 to 9998.
std::optional<std::string> itc_last_date(std::string_view document_date);

// The return period ("MMYYYY") of the month `date` (ISO) falls in; nothing when it is not a
// date.
std::optional<std::string> return_period_of(std::string_view date);

// Whole days from `from` to `to` (both ISO), negative when `to` comes first; nothing when
// either is not a date.
std::optional<std::int64_t> days_between(std::string_view from, std::string_view to);

// A return period as a number that orders periods in time (YYYY * 12 + MM - 1); nothing for a
// text that is not a return period.
std::optional<std::int64_t> period_ordinal(std::string_view period);

// The day of ISO date `date` as a count of days from 1970-01-01; nothing when it is not a
// date. `iso_date_of_day` is its inverse.
std::optional<std::int64_t> day_number(std::string_view date);
std::string iso_date_of_day(std::int64_t day);

// The return period ("MMYYYY") of an ordinal of period_ordinal; nothing for a negative one or
// one past the year 9999.
std::optional<std::string> period_of_ordinal(std::int64_t ordinal);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_ITC_TIME_LIMIT_H_
