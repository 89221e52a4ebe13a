// Fuzz target of the GSTR-2A JSON reader (`read_gstr2a`), on the raw bytes as a file.
//
// For any bytes:
//  - a statement comes back exactly when no problem was reported;
//  - every problem names the file and its text is well-formed UTF-8 without control
//    characters, so that it can go to a terminal as it is;
//  - the statement is of kind Gstr2a, without a summary of its own;
//  - every entry read has well-formed UTF-8 texts, a number that is not blank, an ISO date
//    that reads back to itself, finite amounts, a GSTIN unless it is an import of goods, the
//    document type its section allows, an amended number only in amendments, never blank, and
//    filing dates that are real days;
//  - the sums per section are those of the entries, in whole paise;
//  - the statement written back as a GSTR-2A (one supplier per document, its amounts in one
//    item) reads to the same entries, the suppliers' filing status included, bit for bit.
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/gstr2a_json.h"
#include "formats/values.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/invariant.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"

namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using taxmirlon::formats::Gstr2bEntry;
using taxmirlon::formats::Gstr2bSection;
using taxmirlon::formats::Gstr2bStatement;
using taxmirlon::fuzzing::is_valid_utf8;

constexpr std::string_view kFile = "fuzz.json";

bool is_amendment(Gstr2bSection section) {
  return section == Gstr2bSection::B2ba || section == Gstr2bSection::Cdnra ||
         section == Gstr2bSection::Isda;
}

bool is_note(Gstr2bSection section) {
  return section == Gstr2bSection::Cdnr || section == Gstr2bSection::Cdnra;
}

bool is_isd(Gstr2bSection section) {
  return section == Gstr2bSection::Isd || section == Gstr2bSection::Isda;
}

bool is_bill(Gstr2bSection section) {
  return section == Gstr2bSection::Impg || section == Gstr2bSection::Impgsez;
}

std::string_view key_of(Gstr2bSection section) {
  switch (section) {
    case Gstr2bSection::B2b:
      return "b2b";
    case Gstr2bSection::B2ba:
      return "b2ba";
    case Gstr2bSection::Cdnr:
      return "cdn";
    case Gstr2bSection::Cdnra:
      return "cdna";
    case Gstr2bSection::Isd:
      return "isd";
    case Gstr2bSection::Isda:
      return "isda";
    case Gstr2bSection::Impg:
      return "impg";
    case Gstr2bSection::Impgsez:
      return "impgsez";
    case Gstr2bSection::Ecom:
    case Gstr2bSection::Ecoma:
      break;
  }
  pos_invoicing_engine::fatal("a GSTR-2A has no e-commerce section");
}

void check_date(std::uint32_t date) {
  if (date == 0) return;
  const std::string text = rec::filing_date_text(date);
  const auto parsed = taxmirlon::formats::parse_date(text);
  KT_INVARIANT(parsed.has_value() && taxmirlon::formats::to_iso(*parsed) == text);
}

void check_entry(const Gstr2bEntry& e) {
  KT_INVARIANT(is_valid_utf8(e.supplier_gstin));
  KT_INVARIANT(is_valid_utf8(e.invoice_number));
  KT_INVARIANT(is_valid_utf8(e.original_number));
  KT_INVARIANT(is_valid_utf8(e.supplier_name));
  KT_INVARIANT(is_valid_utf8(e.place_of_supply));
  KT_INVARIANT(!taxmirlon::formats::is_blank(e.invoice_number));
  const auto date = taxmirlon::formats::parse_date(e.invoice_date);
  KT_INVARIANT(date.has_value() && taxmirlon::formats::to_iso(*date) == e.invoice_date);
  for (const double amount : {e.taxable_value, e.igst, e.cgst, e.sgst, e.cess}) {
    KT_INVARIANT(std::isfinite(amount));
  }
  if (e.invoice_value) KT_INVARIANT(taxmirlon::formats::is_readable_amount(*e.invoice_value));
  KT_INVARIANT((e.section == Gstr2bSection::Impg) == e.supplier_gstin.empty());
  if (e.section != Gstr2bSection::Impg) {
    KT_INVARIANT(!taxmirlon::formats::is_blank(e.supplier_gstin));
  }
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
    KT_INVARIANT(e.itc_available);
  }
  if (is_bill(e.section)) KT_INVARIANT(e.cgst == 0.0 && e.sgst == 0.0);
  check_date(e.supplier_status.gstr1_filed_on);
  check_date(e.supplier_status.cancelled_on);
}

void check_sums(const Gstr2bStatement& statement) {
  std::array<taxmirlon::formats::Gstr2bSectionSums, taxmirlon::formats::kGstr2bSections> sums{};
  for (const Gstr2bEntry& e : statement.entries) {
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
    KT_INVARIANT(sums[s].documents == statement.read[s].documents);
    KT_INVARIANT(sums[s].paise == statement.read[s].paise);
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

void append_member(std::string& out, std::string_view key, std::string_view text) {
  out += fmt::format(",\"{}\":", key);
  append_string(out, text);
}

void append_flag(std::string& out, std::string_view key, rec::FilingStatus status) {
  if (status != rec::FilingStatus::Unknown) append_member(out, key, rec::filing_flag(status));
}

// The statement as a GSTR-2A the reader must read back to the same entries.
std::string download_of(const Gstr2bStatement& statement) {
  // A TDS section first: a file of no section, recipient or period is no GSTR-2A.
  std::string out = "{\"tds\":[]";
  if (!statement.gstin.empty()) append_member(out, "gstin", statement.gstin);
  if (!statement.period.empty()) append_member(out, "fp", statement.period);
  for (std::size_t i = 0; i < statement.entries.size(); ++i) {
    const Gstr2bEntry& e = statement.entries[i];
    const bool new_section = i == 0 || statement.entries[i - 1].section != e.section;
    if (new_section) {
      if (i > 0) out += ']';
      out += fmt::format(",\"{}\":[", key_of(e.section));
    } else {
      out += ',';
    }
    const bool note = is_note(e.section);
    const bool isd = is_isd(e.section);
    const bool bill = is_bill(e.section);
    if (e.section != Gstr2bSection::Impg) {
      const bool sez = e.section == Gstr2bSection::Impgsez;
      out += sez ? "{\"sgstin\":" : "{\"ctin\":";
      append_string(out, e.supplier_gstin);
      append_member(out, sez ? "tdname" : "trdnm", e.supplier_name);
      append_flag(out, "cfs", e.supplier_status.gstr1);
      append_flag(out, "cfs3b", e.supplier_status.gstr3b);
      append_member(out, "fldtr1", rec::filing_date_text(e.supplier_status.gstr1_filed_on));
      if (e.supplier_filed_period != 0) {
        append_member(
            out, "flprdr1",
            pos_invoicing_engine::returns::period_of_ordinal(e.supplier_filed_period).value_or(""));
      }
      append_member(out, "dtcancel", rec::filing_date_text(e.supplier_status.cancelled_on));
      out += note ? ",\"nt\":[" : isd ? ",\"doclist\":[" : bill ? ",\"boe\":[" : ",\"inv\":[";
    }
    out += note ? "{\"nt_num\":" : isd ? "{\"docnum\":" : bill ? "{\"benum\":" : "{\"inum\":";
    append_string(out, e.invoice_number);
    append_member(out, note ? "nt_dt" : isd ? "docdt" : bill ? "bedt" : "idt", e.invoice_date);
    if (!e.original_number.empty()) {
      append_member(out, note ? "ont_num" : isd ? "odocnum" : "oinum", e.original_number);
    }
    if (note) {
      append_member(out, "ntty", e.document_type == rec::DocumentType::CreditNote ? "C" : "D");
    }
    if (bill) {
      out +=
          fmt::format(",\"txval\":{},\"iamt\":{},\"csamt\":{}}}", e.taxable_value, e.igst, e.cess);
    } else if (isd) {
      append_member(out, "isd_docty",
                    e.document_type == rec::DocumentType::CreditNote ? "ISDCN" : "ISD");
      append_member(out, "itc_elg", e.itc_available ? "Y" : "N");
      out += fmt::format(",\"iamt\":{},\"camt\":{},\"samt\":{},\"cess\":{}}}", e.igst, e.cgst,
                         e.sgst, e.cess);
    } else {
      if (!e.place_of_supply.empty()) append_member(out, "pos", e.place_of_supply);
      if (e.reverse_charge) append_member(out, "rchrg", *e.reverse_charge ? "Y" : "N");
      if (e.invoice_value) out += fmt::format(",\"val\":{}", *e.invoice_value);
      out += fmt::format(
          ",\"itms\":[{{\"num\":1,\"itm_det\":{{\"txval\":{},\"iamt\":{},\"camt\":{},"
          "\"samt\":{},\"csamt\":{}}}}}]}}",
          e.taxable_value, e.igst, e.cgst, e.sgst, e.cess);
    }
    if (e.section != Gstr2bSection::Impg) out += "]}";
  }
  if (!statement.entries.empty()) out += ']';
  out += '}';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  taxmirlon::formats::Problems problems;
  const std::optional<Gstr2bStatement> statement =
      taxmirlon::formats::read_gstr2a(text, kFile, problems);

  KT_INVARIANT(statement.has_value() == problems.empty());
  KT_INVARIANT(problems.kept().size() <= problems.count());
  for (const taxmirlon::formats::Problem& problem : problems.kept()) {
    KT_INVARIANT(problem.file == kFile);
    KT_INVARIANT(!problem.message.empty() && is_valid_utf8(problem.message));
    for (const char c : problem.message) KT_INVARIANT(static_cast<unsigned char>(c) >= 0x20);
  }
  if (!statement) return 0;

  KT_INVARIANT(statement->file == kFile);
  KT_INVARIANT(statement->kind == taxmirlon::formats::StatementKind::Gstr2a);
  KT_INVARIANT(!statement->has_summary);
  KT_INVARIANT(is_valid_utf8(statement->gstin) && is_valid_utf8(statement->period));
  for (const Gstr2bEntry& e : statement->entries) check_entry(e);
  check_sums(*statement);
  for (const std::string& warning : statement->warnings) KT_INVARIANT(is_valid_utf8(warning));

  const std::string again = download_of(*statement);
  taxmirlon::formats::Problems again_problems;
  const std::optional<Gstr2bStatement> reread =
      taxmirlon::formats::read_gstr2a(again, kFile, again_problems);
  if (!reread) pos_invoicing_engine::fatal("the statement written back does not read:\n" + again);
  KT_INVARIANT(reread->gstin == statement->gstin && reread->period == statement->period);
  KT_INVARIANT(reread->entries == statement->entries);
  return 0;
}
