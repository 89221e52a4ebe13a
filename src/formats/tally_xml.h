// Tally's XML export of a trial balance, read with expat.
//
// The export is an <ENVELOPE> of pairs: <DSPACCNAME><DSPDISPNAME>name</DSPDISPNAME>
// </DSPACCNAME> followed by <DSPACCINFO> holding <DSPCLDRAMT><DSPCLDRAMTA>, the closing
// debit written negative ("-70000.00"), and <DSPCLCRAMT><DSPCLCRAMTA>, the closing credit;
// either may be empty, and amounts may carry grouping commas. Other elements are left
// alone. Each name is a group Tally knows (find_account_group, account_groups.h), the
// ledger "Profit & Loss A/c" among them, which stands as one account under its head; or,
// in the exploded form, a ledger listed after its group, which then totals its ledgers:
// the ledgers are the accounts, under the group's head, and the sums of their debits and
// credits must be the group's.
//
// External entities are never loaded and a document type declaration is refused, so no
// entity can be declared: the export has none, and an entity that expands a billion times
// must not be read. A problem names the line and column expat reports.
#ifndef TAXMIRLON_FORMATS_TALLY_XML_H_
#define TAXMIRLON_FORMATS_TALLY_XML_H_

#include <string_view>

#include "formats/problems.h"
#include "formats/trial_balance.h"

namespace taxmirlon::formats {

// Whether the file is XML by its content: its first bytes that are not blanks are '<',
// after a byte order mark (UTF-8, UTF-16 LE or BE) if there is one.
bool looks_like_xml(std::string_view text);

// Reads the export from `text`, the content of `file`. Every problem is reported to
// `problems`; the result is complete only when none was added. An export without accounts
// is a problem.
TrialBalanceFile read_tally_trial_balance_xml(std::string_view text, std::string_view file,
                                              Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_TALLY_XML_H_
