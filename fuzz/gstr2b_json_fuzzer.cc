// Fuzz target of the GSTR-2B JSON reader (`read_gstr2b`), on the raw bytes as a file.
//
// For any bytes:
//  - a statement comes back exactly when no problem was reported;
//  - every problem names the file and its text is well-formed UTF-8 without control
//    characters, so that it can go to a terminal as it is;
//  - every entry read has well-formed UTF-8 texts, a number that is not blank, an ISO date
//    that reads back to itself, finite amounts, a GSTIN unless it is an import of goods, the
//    document type its section allows, and an amended number only in amendments, never blank;
//  - the sums per section are those of the entries, in whole paise, for each set (the
//    month's documents, those rejected in IMS, those whose ITC is to be reversed, the last
//    in b2b, b2ba, cdnr and cdnra alone);
//  - the statement written back as a download (one supplier per document, amounts on the
//    document) reads to the same entries, bit for bit;
//  - a summary made of the documents' own sums gives no warning, and a statement agrees
//    with itself as one return;
//  - read in parts (Gstr2bSplitRead, cut into a count of parts taken from the bytes, the
//    tail parts read first), the same statement, or the same problems in the same order;
//  - read with RapidJSON checking every string's UTF-8 itself, the same again.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/gstr2b_json.h"
#include "formats/values.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/money.h"

namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using taxmirlon::formats::Gstr2bEntry;
using taxmirlon::formats::Gstr2bSection;
using taxmirlon::formats::Gstr2bStatement;
using taxmirlon::fuzzing::is_valid_utf8;
using taxmirlon::fuzzing::same_amount;

constexpr std::string_view kFile = "fuzz.json";

bool is_amendment(Gstr2bSection section) {
  return section == Gstr2bSection::B2ba || section == Gstr2bSection::Cdnra ||
         section == Gstr2bSection::Ecoma || section == Gstr2bSection::Isda;
}

bool is_note(Gstr2bSection section) {
  return section == Gstr2bSection::Cdnr || section == Gstr2bSection::Cdnra;
}

bool is_isd(Gstr2bSection section) {
  return section == Gstr2bSection::Isd || section == Gstr2bSection::Isda;
}

void check_entry(const Gstr2bEntry& e) {
  KT_INVARIANT(is_valid_utf8(e.supplier_gstin));
  KT_INVARIANT(is_valid_utf8(e.invoice_number));
  KT_INVARIANT(is_valid_utf8(e.original_number));
  KT_INVARIANT(is_valid_utf8(e.supplier_name));
  KT_INVARIANT(!taxmirlon::formats::is_blank(e.invoice_number));
  const auto date = taxmirlon::formats::parse_date(e.invoice_date);
  KT_INVARIANT(date.has_value() && taxmirlon::formats::to_iso(*date) == e.invoice_date);
  for (const double amount : {e.taxable_value, e.igst, e.cgst, e.sgst, e.cess}) {
    KT_INVARIANT(std::isfinite(amount));
  }
  KT_INVARIANT((e.section == Gstr2bSection::Impg) == e.supplier_gstin.empty());
  if (e.section != Gstr2bSection::Impg) {
    KT_INVARIANT(!taxmirlon::formats::is_blank(e.supplier_gstin));
  }
  // An amendment may lack its original number (it then amends nothing); one it has is never
  // blank, and only an amendment has one.
  if (!e.original_number.empty()) {
    KT_INVARIANT(is_amendment(e.section));
    KT_INVARIANT(!taxmirlon::formats::is_blank(e.original_number));
  }
  if (is_note(e.section)) {
    KT_INVARIANT(e.document_type != rec::DocumentType::Invoice);
  } else if (is_isd(e.section)) {
    KT_INVARIANT(e.document_type != rec::DocumentType::DebitNote);
  } else {
    KT_INVARIANT(e.document_type == rec::DocumentType::Invoice);
    if (e.section == Gstr2bSection::Impg || e.section == Gstr2bSection::Impgsez) {
      KT_INVARIANT(e.itc_available);
    }
  }
}

using SectionSums =
    std::array<taxmirlon::formats::Gstr2bSectionSums, taxmirlon::formats::kGstr2bSections>;

void check_sums(const std::vector<Gstr2bEntry>& entries, const SectionSums& read) {
  SectionSums sums{};
  for (const Gstr2bEntry& e : entries) {
    auto& s = sums[static_cast<std::size_t>(e.section)];
    ++s.documents;
    const double amounts[] = {e.taxable_value, e.igst, e.cgst, e.sgst, e.cess};
    for (std::size_t h = 0; h < taxmirlon::formats::kGstr2bHeads; ++h) {
      std::int64_t sum = 0;
      if (__builtin_add_overflow(s.paise[h], pos_invoicing_engine::to_paise_saturating(amounts[h]),
                                 &sum)) {
        sum = amounts[h] > 0 ? INT64_MAX : INT64_MIN;
      }
      s.paise[h] = sum;
    }
  }
  for (std::size_t s = 0; s < sums.size(); ++s) {
    KT_INVARIANT(sums[s].documents == read[s].documents);
    KT_INVARIANT(sums[s].paise == read[s].paise);
  }
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
    } else {
      out += c;
    }
  }
  out += '"';
}

// The statement as a download the reader must read back to the same entries.
std::string download_of(const Gstr2bStatement& statement) {
  std::string out = "{\"data\":{\"gstin\":";
  append_string(out, statement.gstin);
  out += ",\"rtnprd\":";
  append_string(out, statement.period);
  out += ",\"docdata\":{";
  for (std::size_t i = 0; i < statement.entries.size(); ++i) {
    const Gstr2bEntry& e = statement.entries[i];
    const bool new_section = i == 0 || statement.entries[i - 1].section != e.section;
    if (new_section) {
      if (i > 0) out += "],";
      out += fmt::format("\"{}\":[", taxmirlon::formats::section_key(e.section));
    } else {
      out += ',';
    }
    const bool note = is_note(e.section);
    const bool isd = is_isd(e.section);
    const bool bill = e.section == Gstr2bSection::Impg || e.section == Gstr2bSection::Impgsez;
    if (e.section != Gstr2bSection::Impg) {
      out += "{\"ctin\":";
      append_string(out, e.supplier_gstin);
      out += ",\"trdnm\":";
      append_string(out, e.supplier_name);
      out += note ? ",\"nt\":[" : isd ? ",\"doclist\":[" : bill ? ",\"boe\":[" : ",\"inv\":[";
    }
    out += note ? "{\"ntnum\":" : isd ? "{\"docnum\":" : bill ? "{\"boenum\":" : "{\"inum\":";
    append_string(out, e.invoice_number);
    out += note ? ",\"dt\":" : isd ? ",\"docdt\":" : bill ? ",\"boedt\":" : ",\"dt\":";
    append_string(out, e.invoice_date);
    if (!e.original_number.empty()) {
      out += note ? ",\"ontnum\":" : isd ? ",\"odocnum\":" : ",\"oinum\":";
      append_string(out, e.original_number);
    }
    if (note)
      out += e.document_type == rec::DocumentType::CreditNote ? ",\"typ\":\"C\"" : ",\"typ\":\"D\"";
    if (isd) {
      out += e.document_type == rec::DocumentType::CreditNote ? ",\"doctyp\":\"ISDC\""
                                                              : ",\"doctyp\":\"ISDI\"";
    }
    if (!bill) {
      out += isd ? ",\"itcelg\":" : ",\"itcavl\":";
      out += e.itc_available ? "\"Y\"" : "\"N\"";
    }
    out += fmt::format(",\"txval\":{},\"igst\":{},\"cgst\":{},\"sgst\":{},\"cess\":{}}}",
                       e.taxable_value, e.igst, e.cgst, e.sgst, e.cess);
    if (e.section != Gstr2bSection::Impg) out += "]}";
  }
  if (!statement.entries.empty()) out += ']';
  out += "}}}";
  return out;
}

bool same_entry(const Gstr2bEntry& a, const Gstr2bEntry& b) {
  return a.supplier_gstin == b.supplier_gstin && a.invoice_number == b.invoice_number &&
         a.invoice_date == b.invoice_date && same_amount(a.taxable_value, b.taxable_value) &&
         same_amount(a.igst, b.igst) && same_amount(a.cgst, b.cgst) &&
         same_amount(a.sgst, b.sgst) && same_amount(a.cess, b.cess) &&
         a.itc_available == b.itc_available && a.document_type == b.document_type &&
         a.section == b.section && a.original_number == b.original_number &&
         a.supplier_name == b.supplier_name;
}

// The same statement, field by field, or the same problems.
void check_same_read(const std::optional<Gstr2bStatement>& statement,
                     const taxmirlon::formats::Problems& problems,
                     const std::optional<Gstr2bStatement>& whole,
                     const taxmirlon::formats::Problems& whole_problems) {
  KT_INVARIANT(problems.count() == whole_problems.count());
  KT_INVARIANT(problems.kept().size() == whole_problems.kept().size());
  for (std::size_t i = 0; i < problems.kept().size(); ++i) {
    KT_INVARIANT(to_string(problems.kept()[i]) == to_string(whole_problems.kept()[i]));
  }
  KT_INVARIANT(statement.has_value() == whole.has_value());
  if (!statement) return;
  KT_INVARIANT(statement->file == whole->file && statement->gstin == whole->gstin &&
               statement->period == whole->period);
  KT_INVARIANT(statement->entries == whole->entries);
  for (std::size_t s = 0; s < taxmirlon::formats::kGstr2bSections; ++s) {
    KT_INVARIANT(statement->read[s].documents == whole->read[s].documents);
    KT_INVARIANT(statement->read[s].paise == whole->read[s].paise);
    KT_INVARIANT(statement->declared[s].paise == whole->declared[s].paise);
  }
  KT_INVARIANT(statement->has_summary == whole->has_summary);
  KT_INVARIANT(statement->warnings == whole->warnings);
  KT_INVARIANT(statement->rejected == whole->rejected);
  KT_INVARIANT(statement->reversals == whole->reversals);
  KT_INVARIANT(statement->has_rejected == whole->has_rejected);
  KT_INVARIANT(statement->has_reversals == whole->has_reversals);
  for (std::size_t s = 0; s < taxmirlon::formats::kGstr2bSections; ++s) {
    KT_INVARIANT(statement->rejected_read[s].paise == whole->rejected_read[s].paise);
    KT_INVARIANT(statement->reversal_read[s].paise == whole->reversal_read[s].paise);
    KT_INVARIANT(statement->rejected_declared[s].paise == whole->rejected_declared[s].paise);
    KT_INVARIANT(statement->reversal_declared[s].paise == whole->reversal_declared[s].paise);
  }
}

void check_split_read(std::string_view text, const std::optional<Gstr2bStatement>& whole,
                      const taxmirlon::formats::Problems& whole_problems) {
  // The count of parts comes from the bytes, which stay the file as it is. One tail part is
  // read first, the rest by the head part at its cut.
  std::uint32_t hash = 2166136261U;
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619U;
  const std::size_t parts = hash % 15 + 2;
  taxmirlon::formats::Problems problems;
  taxmirlon::formats::Gstr2bSplitRead split(text, kFile, parts, 0);
  split.help();
  const std::optional<Gstr2bStatement> statement = split.read(problems);
  KT_INVARIANT(!split.help());
  check_same_read(statement, problems, whole, whole_problems);
}

void check_checked_read(std::string_view text, const std::optional<Gstr2bStatement>& whole,
                        const taxmirlon::formats::Problems& whole_problems) {
  taxmirlon::formats::Problems problems;
  const std::optional<Gstr2bStatement> statement =
      taxmirlon::formats::detail::read_gstr2b_checked(text, kFile, problems);
  check_same_read(statement, problems, whole, whole_problems);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  taxmirlon::formats::Problems problems;
  const std::optional<Gstr2bStatement> statement =
      taxmirlon::formats::read_gstr2b(text, kFile, problems);

  KT_INVARIANT(statement.has_value() == problems.empty());
  KT_INVARIANT(problems.kept().size() <= problems.count());
  for (const taxmirlon::formats::Problem& problem : problems.kept()) {
    KT_INVARIANT(problem.file == kFile);
    KT_INVARIANT(!problem.message.empty() && is_valid_utf8(problem.message));
    for (const char c : problem.message) KT_INVARIANT(static_cast<unsigned char>(c) >= 0x20);
  }
  check_split_read(text, statement, problems);
  check_checked_read(text, statement, problems);
  if (!statement) return 0;

  KT_INVARIANT(statement->file == kFile);
  KT_INVARIANT(is_valid_utf8(statement->gstin) && is_valid_utf8(statement->period));
  for (const Gstr2bEntry& e : statement->entries) check_entry(e);
  for (const Gstr2bEntry& e : statement->rejected) check_entry(e);
  for (const Gstr2bEntry& e : statement->reversals) {
    check_entry(e);
    KT_INVARIANT(e.section == Gstr2bSection::B2b || e.section == Gstr2bSection::B2ba ||
                 e.section == Gstr2bSection::Cdnr || e.section == Gstr2bSection::Cdnra);
  }
  KT_INVARIANT(statement->has_rejected || statement->rejected.empty());
  KT_INVARIANT(statement->has_reversals || statement->reversals.empty());
  check_sums(statement->entries, statement->read);
  check_sums(statement->rejected, statement->rejected_read);
  check_sums(statement->reversals, statement->reversal_read);
  for (const std::string& warning : statement->warnings) KT_INVARIANT(is_valid_utf8(warning));

  const std::string again = download_of(*statement);
  taxmirlon::formats::Problems again_problems;
  const std::optional<Gstr2bStatement> reread =
      taxmirlon::formats::read_gstr2b(again, kFile, again_problems);
  if (!reread) pos_invoicing_engine::fatal("the statement written back does not read:\n" + again);
  KT_INVARIANT(reread->gstin == statement->gstin && reread->period == statement->period);
  KT_INVARIANT(reread->entries.size() == statement->entries.size());
  for (std::size_t i = 0; i < reread->entries.size(); ++i) {
    KT_INVARIANT(same_entry(reread->entries[i], statement->entries[i]));
  }

  for (const std::string& warning : taxmirlon::formats::check_declared_totals(
           std::span<const Gstr2bStatement>(&*statement, 1))) {
    KT_INVARIANT(warning.starts_with(kFile) && is_valid_utf8(warning));
  }
  Gstr2bStatement self_summarised = *statement;
  self_summarised.has_summary = true;
  const auto summarise = [](const SectionSums& read, auto& declared) {
    for (std::size_t s = 0; s < taxmirlon::formats::kGstr2bSections; ++s) {
      for (std::size_t h = 0; h < taxmirlon::formats::kGstr2bHeads; ++h) {
        const std::int64_t paise = read[s].paise[h];
        declared[s].paise[h] = paise == INT64_MIN ? INT64_MAX : (paise < 0 ? -paise : paise);
      }
    }
  };
  summarise(statement->read, self_summarised.declared);
  summarise(statement->rejected_read, self_summarised.rejected_declared);
  summarise(statement->reversal_read, self_summarised.reversal_declared);
  KT_INVARIANT(taxmirlon::formats::check_declared_totals(
                   std::span<const Gstr2bStatement>(&self_summarised, 1))
                   .empty());
  const std::vector<Gstr2bStatement> twice = {*statement, *statement};
  taxmirlon::formats::Problems return_problems;
  KT_INVARIANT(taxmirlon::formats::check_same_return(twice, return_problems));
  KT_INVARIANT(return_problems.empty());
  return 0;
}
