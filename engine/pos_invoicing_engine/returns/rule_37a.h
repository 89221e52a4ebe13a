// The reversal of input tax credit when the supplier has not paid (Rule 37A of the CGST
// Rules): credit taken on a document of a financial year whose supplier has not filed the
// GSTR-3B for that period by 30 September after the end of the year is reversed by
// 30 November after it. (The supplier may file later, and the credit is then taken again.)
//
// What the recipient knows of a supplier's GSTR-3B is what a statement said on the day it was
// taken (a GSTR-2A's cfs3b flag): "filed" seen on a day up to 30 September settles that it was
// filed in time, "not filed" seen after 30 September that it was not; anything else leaves it
// not known, and the test says so rather than guess.
//
// Pure functions over ISO dates ("2026-10-05"); they keep nothing and never fail.
#ifndef POS_INVOICING_ENGINE_RETURNS_RULE_37A_H_
#define POS_INVOICING_ENGINE_RETURNS_RULE_37A_H_

#include <optional>
#include <string>
#include <string_view>

namespace pos_invoicing_engine::returns {

// What a statement said of the supplier's GSTR-3B for the document's period.
enum class Gstr3bSeen {
  NotKnown,  // no statement said
  Filed,
  NotFiled,
};

struct Gstr3bKnowledge {
  Gstr3bSeen seen = Gstr3bSeen::NotKnown;
  std::string seen_on;  // ISO date of the statement that said it; empty with NotKnown

  friend bool operator==(const Gstr3bKnowledge&, const Gstr3bKnowledge&) = default;
};

enum class Rule37aOutcome {
  NotADate,   // the document's date is not an ISO date
  NotYetDue,  // the supplier has until `file_by`, which is not past on the as-of date
  Filed,      // the supplier filed by `file_by`: nothing to reverse
  Reverse,    // not filed by `file_by`: reverse the credit by `reverse_by`
  NotKnown,   // `file_by` is past and what the supplier did is not known
};

struct Rule37aTest {
  Rule37aOutcome outcome = Rule37aOutcome::NotADate;
  std::string file_by;     // 30 September after the end of the document's financial year
  std::string reverse_by;  // 30 November after it

  friend bool operator==(const Rule37aTest&, const Rule37aTest&) = default;
};

// The test for a document dated `document_date`, with what is known of its supplier's GSTR-3B,
// on the date `as_of`. A date `as_of` that is not one counts as before every `file_by`.
Rule37aTest rule_37a_test(std::string_view document_date, const Gstr3bKnowledge& known,
                          std::string_view as_of);

// The test as the GSTR-3B of `period` (MMYYYY) sees it: on the period's last day, and only
// when the reversal falls to that return, that is when 30 September is past by the period's
// end and 30 November not before its first day (the returns of October and November after
// the year). Nothing when it does not fall to it, when the supplier is known to have filed,
// or when `period` or the date is not one.
std::optional<Rule37aTest> rule_37a_due_in_return(std::string_view document_date,
                                                  const Gstr3bKnowledge& known,
                                                  std::string_view period);

// The outcome's name as reports print it: "not a date", "not due yet", "filed", "reverse",
// "not known".
std::string_view rule_37a_outcome_name(Rule37aOutcome outcome);

}  // namespace pos_invoicing_engine::returns

#endif  // POS_INVOICING_ENGINE_RETURNS_RULE_37A_H_
