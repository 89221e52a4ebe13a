#include "pos_invoicing_engine/returns/rule_37a.h"

#include <fmt/format.h>

#include <chrono>

#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace pos_invoicing_engine::returns {

Rule37aTest rule_37a_test(std::string_view document_date, const Gstr3bKnowledge& known,
                          std::string_view as_of) {
  Rule37aTest test;
  // The section 16(4) last date is 30 November after the end of the same financial year.
  const auto last = itc_last_date(document_date);
  if (!last) return test;
  const std::string year = last->substr(0, 4);
  test.file_by = year + "-09-30";
  test.reverse_by = *last;
  // Days from `file_by` to a date: 0 on 30 September itself, positive after it.
  auto past_file_by = [&](std::string_view date) {
    const auto days = days_between(test.file_by, date);
    return days.has_value() && *days > 0;
  };
  const auto seen_by = days_between(known.seen_on, test.file_by);
  if (known.seen == Gstr3bSeen::Filed && seen_by && *seen_by >= 0) {
    test.outcome = Rule37aOutcome::Filed;
  } else if (known.seen == Gstr3bSeen::NotFiled && past_file_by(known.seen_on)) {
    test.outcome = Rule37aOutcome::Reverse;
  } else if (!past_file_by(as_of)) {
    test.outcome = Rule37aOutcome::NotYetDue;
  } else {
    test.outcome = Rule37aOutcome::NotKnown;
  }
  return test;
}

std::optional<Rule37aTest> rule_37a_due_in_return(std::string_view document_date,
                                                  const Gstr3bKnowledge& known,
                                                  std::string_view period) {
  const auto order = period_ordinal(period);
  if (!order || *order / 12 < 1 || *order / 12 > 9998) return std::nullopt;
  const std::chrono::year_month first{std::chrono::year{static_cast<int>(*order / 12)},
                                      std::chrono::month{static_cast<unsigned>(*order % 12 + 1)}};
  const std::chrono::year_month_day last{first / std::chrono::last};
  const std::string first_day = fmt::format("{:04}-{:02}-01", static_cast<int>(first.year()),
                                            static_cast<unsigned>(first.month()));
  const std::string last_day =
      fmt::format("{}{:02}", first_day.substr(0, 8), static_cast<unsigned>(last.day()));
  Rule37aTest test = rule_37a_test(document_date, known, last_day);
  if (test.outcome != Rule37aOutcome::Reverse && test.outcome != Rule37aOutcome::NotKnown) {
    return std::nullopt;
  }
  const auto days = days_between(first_day, test.reverse_by);
  if (!days || *days < 0) return std::nullopt;
  return test;
}

std::string_view rule_37a_outcome_name(Rule37aOutcome outcome) {
  switch (outcome) {
    case Rule37aOutcome::NotADate:
      return "not a date";
    case Rule37aOutcome::NotYetDue:
      return "not due yet";
    case Rule37aOutcome::Filed:
      return "filed";
    case Rule37aOutcome::Reverse:
      return "reverse";
    case Rule37aOutcome::NotKnown:
      return "not known";
  }
  return {};  // not reached: the switch names every outcome
}

}  // namespace pos_invoicing_engine::returns
