// The return period: the month a GST return is for, written "MMYYYY" as the portal writes it
// ("102026" is October 2026). Commands take it from the user and GSTR-2B downloads carry it
// (rtnprd); both hold it to one form, checked here.
//
// A pure function; it keeps nothing and never fails.
#ifndef POS_INVOICING_ENGINE_RETURNS_RETURN_PERIOD_H_
#define POS_INVOICING_ENGINE_RETURNS_RETURN_PERIOD_H_

#include <compare>
#include <optional>
#include <string_view>

namespace pos_invoicing_engine::returns {

// True when `text` is a return period: six ASCII digits whose first two are a month, 01 to
// 12. Any year is accepted, 0000 included.
bool is_return_period(std::string_view text);

// Where the month of `iso_date` ("yyyy-mm-dd", as the sales register holds dates) stands
// against the month `period` names: less for a date before that month, equal within it,
// greater after it. Nothing when the period is not one (is_return_period) or the date does
// not begin with four digits, '-', two digits of a month and '-'; its day is not examined.
std::optional<std::strong_ordering> compare_with_period(std::string_view iso_date,
                                                        std::string_view period);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_RETURN_PERIOD_H_
