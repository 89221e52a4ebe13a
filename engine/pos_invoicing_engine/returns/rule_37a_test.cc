#include "pos_invoicing_engine/returns/rule_37a.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pos_invoicing_engine::returns {
namespace {

using Seen = Gstr3bSeen;
using Out = Rule37aOutcome;

struct Case {
  const char* document_date;
  Gstr3bKnowledge known;
  const char* as_of;
  Rule37aOutcome outcome;
};

TEST(Rule37a, TheBoundaryDays) {
  const Case cases[] = {
      // Nothing known: not due up to 30 September after the year, not known from 1 October.
      {"2026-10-05", {}, "2027-09-30", Out::NotYetDue},
      {"2026-10-05", {}, "2027-10-01", Out::NotKnown},
      {"2026-10-05", {}, "2028-01-15", Out::NotKnown},
      // The year's first and last days: 1 April 2026 and 31 March 2027 are both of 2026-27,
      // 31 March 2026 of 2025-26.
      {"2026-04-01", {}, "2027-10-01", Out::NotKnown},
      {"2027-03-31", {}, "2027-09-30", Out::NotYetDue},
      {"2026-03-31", {}, "2026-10-01", Out::NotKnown},
      {"2026-04-01", {}, "2026-10-01", Out::NotYetDue},
      // Filed, seen on or before 30 September: settled, whatever the as-of date.
      {"2026-10-05", {Seen::Filed, "2027-09-30"}, "2027-12-01", Out::Filed},
      {"2026-10-05", {Seen::Filed, "2026-12-20"}, "2027-05-01", Out::Filed},
      // Filed, seen only after it: it may have been filed late.
      {"2026-10-05", {Seen::Filed, "2027-10-01"}, "2027-10-02", Out::NotKnown},
      // Not filed, seen after 30 September: reverse; seen on it, the day was not over.
      {"2026-10-05", {Seen::NotFiled, "2027-10-01"}, "2027-10-01", Out::Reverse},
      {"2026-10-05", {Seen::NotFiled, "2027-09-30"}, "2027-10-01", Out::NotKnown},
      {"2026-10-05", {Seen::NotFiled, "2027-09-30"}, "2027-09-30", Out::NotYetDue},
      // Not a date; an as-of date that is not one is before every deadline.
      {"05-10-2026", {}, "2027-10-01", Out::NotADate},
      {"2026-10-05", {}, "", Out::NotYetDue},
  };
  for (const Case& c : cases) {
    const Rule37aTest test = rule_37a_test(c.document_date, c.known, c.as_of);
    EXPECT_EQ(test.outcome, c.outcome)
        << c.document_date << " as of " << c.as_of << ": " << rule_37a_outcome_name(test.outcome);
  }
}

TEST(Rule37a, TheDatesOfTheYear) {
  EXPECT_EQ(rule_37a_test("2026-10-05", {}, "2027-10-01"),
            (Rule37aTest{Out::NotKnown, "2027-09-30", "2027-11-30"}));
  EXPECT_EQ(rule_37a_test("2026-02-28", {Seen::NotFiled, "2026-10-10"}, "2026-10-10"),
            (Rule37aTest{Out::Reverse, "2026-09-30", "2026-11-30"}));
  EXPECT_EQ(rule_37a_test("2026-02-30", {}, "2026-10-10"), Rule37aTest{});
}

TEST(Rule37a, TheReturnsTheReversalFallsTo) {
  // A document of 2026-27: 30 September 2027 is past by the end of October's return, and
  // 30 November 2027 not before the start of November's.
  struct ReturnCase {
    const char* period;
    Gstr3bKnowledge known;
    std::optional<Rule37aOutcome> due;
  };
  const ReturnCase cases[] = {
      {"092027", {}, std::nullopt},
      {"102027", {}, Out::NotKnown},
      {"112027", {Seen::NotFiled, "2027-10-15"}, Out::Reverse},
      {"122027", {Seen::NotFiled, "2027-10-15"}, std::nullopt},
      {"102027", {Seen::Filed, "2027-09-01"}, std::nullopt},
      {"132027", {}, std::nullopt},
  };
  for (const ReturnCase& c : cases) {
    const auto test = rule_37a_due_in_return("2027-02-28", c.known, c.period);
    EXPECT_EQ(test ? std::optional(test->outcome) : std::nullopt, c.due) << c.period;
    if (test) {
      EXPECT_EQ(test->reverse_by, "2027-11-30");
    }
  }
  EXPECT_EQ(rule_37a_due_in_return("2027-02-30", {}, "102027"), std::nullopt);
}

}  // namespace
}  // namespace pos_invoicing_engine::returns
