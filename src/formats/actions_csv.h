// The accountant's decisions, given back as a CSV file: the workspace's CSV report of a
// reconciliation with its `action` column filled in a spreadsheet. Each row names what it
// decides by its key (supplier_gstin, invoice_number and, when the file has it,
// document_type) and says what to do in `action`:
//   accept | pending | reject | ignore | link NUMBER
// in any letter case, NUMBER being the GSTR-2B number an entry is to be paired with by hand.
// A row whose action is blank decides nothing and is passed over; every other column is
// ignored.
//
// Every bad row is reported to `Problems` with its line (and column for a bad value); the
// result is complete only when no problem was added. Whether the workspace holds what a row
// names is for the caller to check.
#ifndef TAXMIRLON_FORMATS_ACTIONS_CSV_H_
#define TAXMIRLON_FORMATS_ACTIONS_CSV_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/problems.h"
#include "pos_invoicing_engine/document_type.h"

namespace taxmirlon::formats {

enum class ActionKind : std::uint8_t { Accept = 0, Pending, Reject, Ignore, Link };

// "accept", "pending", "reject", "ignore", "link".
std::string_view action_name(ActionKind kind);

struct ActionRow {
  std::uint64_t line = 0;
  std::string supplier_gstin;  // as written
  std::string invoice_number;  // as written
  pos_invoicing_engine::DocumentType document_type = pos_invoicing_engine::DocumentType::Invoice;
  ActionKind kind = ActionKind::Accept;
  std::string linked_number;  // for Link: the GSTR-2B number, as written
};

std::vector<ActionRow> read_actions(std::string_view text, std::string_view file,
                                    Problems& problems);

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_ACTIONS_CSV_H_
