#include "formats/actions_csv.h"

#include "formats/csv.h"
#include "formats/files.h"
#include "formats/table.h"

namespace taxmirlon::formats {
namespace {

enum Field : std::size_t { kGstin, kNumber, kDocumentType, kAction };

constexpr std::string_view kNoHeaders[] = {""};
constexpr FieldSpec kFields[] = {
    {"supplier_gstin", std::span(kNoHeaders, 0)},
    {"invoice_number", std::span(kNoHeaders, 0)},
    {"document_type", std::span(kNoHeaders, 0), false},
    {"action", std::span(kNoHeaders, 0)},
};

constexpr std::string_view kNames[] = {"accept", "pending", "reject", "ignore", "link"};

}  // namespace

std::string_view action_name(ActionKind kind) { return kNames[static_cast<std::size_t>(kind)]; }

std::vector<ActionRow> read_actions(std::string_view text, std::string_view file,
                                    Problems& problems) {
  std::vector<ActionRow> rows;
  check_utf8(text, file, problems);
  CsvScanner scanner(text, CsvScanner::guess_delimiter(text));
  const auto layout = find_header(scanner, kFields, {}, 0, file, problems);
  if (!layout) return rows;
  CsvRecord record;
  while (scanner.next(record)) {
    if (record.blank()) continue;
    if (!check_shape(*layout, record, file, problems)) continue;
    Row row(*layout, record, file, problems);
    const std::string_view action = row.text(kAction);
    if (action.empty()) continue;
    ActionRow decided;
    decided.line = row.line();
    decided.supplier_gstin = row.raw(kGstin);
    decided.invoice_number = row.raw(kNumber);
    if (row.text(kGstin).empty()) row.bad_value(kGstin, "is blank: a supplier GSTIN is needed");
    if (row.text(kNumber).empty()) {
      row.bad_value(kNumber, "is blank: an invoice number is needed");
    }
    // The report writes the engine's names ("CreditNote"); a spreadsheet may write others.
    const std::string type_key = header_key(row.text(kDocumentType));
    if (type_key == "creditnote") {
      decided.document_type = pos_invoicing_engine::DocumentType::CreditNote;
    } else if (type_key == "debitnote") {
      decided.document_type = pos_invoicing_engine::DocumentType::DebitNote;
    } else if (const auto type = parse_document_type<pos_invoicing_engine::DocumentType>(
                   row.text(kDocumentType))) {
      decided.document_type = *type;
    } else {
      row.bad_value(kDocumentType, "is not a document type (invoice, credit_note, debit_note)");
    }
    const std::string key = header_key(action.substr(0, action.find(' ')));
    bool known = false;
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (key == kNames[i]) {
        decided.kind = static_cast<ActionKind>(i);
        known = true;
      }
    }
    const std::size_t blank = action.find(' ');
    std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : action.substr(blank + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (!known) {
      row.bad_value(kAction, "is not an action (accept, pending, reject, ignore, link NUMBER)");
    } else if (decided.kind == ActionKind::Link && rest.empty()) {
      row.bad_value(kAction, "links nothing: write link and the GSTR-2B number");
    } else if (decided.kind != ActionKind::Link && !rest.empty()) {
      row.bad_value(kAction, "has more than an action: only link takes a number");
    }
    decided.linked_number = std::string(rest);
    if (row.ok()) rows.push_back(std::move(decided));
  }
  return rows;
}

}  // namespace taxmirlon::formats
