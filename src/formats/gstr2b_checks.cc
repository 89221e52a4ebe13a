// The checks of GSTR-2B statements once read: each file's own summary against the documents
// read (of the file, or of all the files of a return together, since a large return comes as
// several files whose summaries may describe either), and the files of a run against the
// first as one return. Both only compare what the reads gathered: the sums per section and
// head in whole paise, saturating, and the recipient and period as written.
#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/gstr2b_json.h"
#include "formats/gstr2b_schema.h"
#include "formats/values.h"

namespace taxmirlon::formats {

using gstr2b_detail::add_saturating;
using gstr2b_detail::kHeadKeys;
using gstr2b_detail::kSections;
using gstr2b_detail::magnitude;
using gstr2b_detail::paise_text;

namespace {

// One set of a statement's documents, as the check of its totals sees it.
struct SetOfDocuments {
  bool (*present)(const Gstr2bStatement&);
  const std::array<Gstr2bSectionSums, kGstr2bSections> Gstr2bStatement::*read;
  const std::array<Gstr2bDeclaredSums, kGstr2bSections> Gstr2bStatement::*declared;
  std::string_view summary;    // how the warning names the summary
  std::string_view documents;  // and the documents
};

constexpr SetOfDocuments kSets[] = {
    {[](const Gstr2bStatement&) { return true; }, &Gstr2bStatement::read,
     &Gstr2bStatement::declared, "summary (itcsumm)", "documents"},
    {[](const Gstr2bStatement& s) { return s.has_rejected; }, &Gstr2bStatement::rejected_read,
     &Gstr2bStatement::rejected_declared, "summary of rejected ITC (itcsumm.itcRejected)",
     "rejected documents (docRejdata)"},
    {[](const Gstr2bStatement& s) { return s.has_reversals; }, &Gstr2bStatement::reversal_read,
     &Gstr2bStatement::reversal_declared, "summary of ITC to reverse (itcsumm.itcrev)",
     "documents to reverse (docdata.itcrev)"},
};

void check_set(std::span<const Gstr2bStatement> statements, const SetOfDocuments& set,
               std::vector<std::string>& warnings) {
  std::array<Gstr2bSectionSums, kGstr2bSections> all{};
  for (const Gstr2bStatement& statement : statements) {
    for (std::size_t s = 0; s < kGstr2bSections; ++s) {
      for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
        all[s].paise[h] = add_saturating(all[s].paise[h], (statement.*set.read)[s].paise[h]);
      }
    }
  }
  for (const Gstr2bStatement& statement : statements) {
    if (!statement.has_summary || !set.present(statement)) continue;
    for (std::size_t s = 0; s < kGstr2bSections; ++s) {
      for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
        const std::optional<std::int64_t>& declared = (statement.*set.declared)[s].paise[h];
        if (!declared) continue;
        const std::int64_t own = magnitude((statement.*set.read)[s].paise[h]);
        const std::int64_t whole = magnitude(all[s].paise[h]);
        if (*declared == own || *declared == whole) continue;
        std::string text = fmt::format("{}: the file's {} gives {} {} {} but its {} add up to {}",
                                       statement.file, set.summary, kSections[s].key, kHeadKeys[h],
                                       paise_text(*declared), set.documents, paise_text(own));
        if (statements.size() > 1) {
          text += fmt::format(" (all {} files: {})", statements.size(), paise_text(whole));
        }
        warnings.push_back(std::move(text));
      }
    }
  }
}

}  // namespace

std::vector<std::string> check_declared_totals(std::span<const Gstr2bStatement> statements) {
  std::vector<std::string> warnings;
  for (const SetOfDocuments& set : kSets) check_set(statements, set, warnings);
  return warnings;
}

bool check_same_return(std::span<const Gstr2bStatement> statements, Problems& problems) {
  if (statements.empty()) return true;
  const auto gstin_key = [](std::string_view gstin) {
    std::string key(trim(gstin));
    for (char& c : key) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return key;
  };
  const Gstr2bStatement& first = statements.front();
  bool same = true;
  for (const Gstr2bStatement& other : statements.subspan(1)) {
    if (gstin_key(other.gstin) != gstin_key(first.gstin)) {
      problems.add(other.file, 0,
                   fmt::format("gstin {} differs from {} in {}: the files of one run must be "
                               "one return",
                               quote_text(other.gstin), quote_text(first.gstin), first.file));
      same = false;
    }
    if (trim(other.period) != trim(first.period)) {
      problems.add(other.file, 0,
                   fmt::format("{} {} differs from {} in {}: the files of one run must be "
                               "one return",
                               first.kind == StatementKind::Gstr2a ? "fp" : "rtnprd",
                               quote_text(other.period), quote_text(first.period), first.file));
      same = false;
    }
  }
  return same;
}

}  // namespace taxmirlon::formats
