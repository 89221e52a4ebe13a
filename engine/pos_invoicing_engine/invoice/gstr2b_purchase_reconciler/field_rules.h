// The reconciler's comparisons beyond the match key and the amounts (MatchRules in
// reconciler.h): dates and financial years, the fields of a pair and the texts that name
// their differences. Pure functions; shared by the reconciler and its tests, not installed.
#ifndef POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_FIELD_RULES_H_
#define POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_FIELD_RULES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/reconciler.h"

namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail {

// Days since 1970-01-01 of an ISO date "YYYY-MM-DD" (a real calendar date); nullopt for
// any other text.
std::optional<std::int64_t> day_number(std::string_view iso_date);

// The Indian financial year (April to March) of an ISO date as a tag: the year it begins
// plus 1, so that 0 means "no readable date".
std::uint32_t financial_year_tag(std::string_view iso_date);

// "2025-26" for the tag of the year beginning in April 2025.
std::string financial_year_text(std::uint32_t tag);

// The PAN inside a normalised GSTIN: its characters 3 to 12; empty when the text is not 15
// bytes long.
std::string_view pan_of(std::string_view normalized_gstin);

// Compares the fields of a pair that `rules` name and records in `result` (made by the
// comparison of the amounts, with its verdict) what differs: `differences`, `notes`, and
// the verdict turned into a ValueMismatch where a rule says so. `tolerance_paise` is the
// tolerance of the amounts.
void compare_fields(const MatchRules& rules, std::uint64_t tolerance_paise,
                    const PurchaseRegisterEntry& p, const Gstr2bEntry& g,
                    ReconciliationResult& result);

// Appends `part` to `notes`, after "; " when there is something already.
void add_note(std::string& notes, std::string_view part);

}  // namespace pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail

#endif  // POS_INVOICING_ENGINE_INVOICE_GSTR2B_PURCHASE_RECONCILER_FIELD_RULES_H_
