// The reader of the portal's workbooks, in three steps over the sheets in their order:
//
//  1. Each sheet is told by its name: a section's sheet, a summary sheet, or neither (a
//     warning). A workbook with neither sections nor summaries is not a download.
//  2. The summary sheets' title blocks give the recipient's GSTIN and the return period; two
//     sheets that give different values are a problem naming both cells.
//  3. Each section's sheet: the two-row header is looked for in its first rows, its columns
//     named (group and name) and the fields found among them; then the rows under it are read
//     through the table layer's `Row`, which reads and reports cells as for every other table,
//     and the rows of one document are added up into one entry.
//
// The fields of every kind of section are one table (kFields); which of them a section needs
// follows from the kind of its documents, as the JSON reader's kinds do.
#include "formats/portal_workbook.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "formats/table.h"
#include "formats/totals_label.h"
#include "formats/values.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"
#include "pos_invoicing_engine/returns/return_period.h"

namespace taxmirlon::formats {
namespace {

using pos_invoicing_engine::DocumentType;

constexpr PortalSectionSheet kGstr2bSectionSheets[] = {
    {"B2B", Gstr2bSection::B2b},       {"B2BA", Gstr2bSection::B2ba},
    {"B2B-CDNR", Gstr2bSection::Cdnr}, {"B2B-CDNRA", Gstr2bSection::Cdnra},
    {"ECO", Gstr2bSection::Ecom},      {"ECOA", Gstr2bSection::Ecoma},
    {"ISD", Gstr2bSection::Isd},       {"ISDA", Gstr2bSection::Isda},
    {"IMPG", Gstr2bSection::Impg},     {"IMPGSEZ", Gstr2bSection::Impgsez},
};
constexpr std::string_view kGstr2bSummaries[] = {"Read me", "ITC Available", "ITC not available",
                                                 "ITC Reversal", "ITC Rejected"};

// The header's first row stands within this many rows of the top of a section's sheet, and
// the summary sheets' labels within as many of theirs.
constexpr std::uint32_t kTitleRows = 30;

// The kinds of document, as the sections hold them.
enum class Kind : std::uint8_t { Invoice, Note, Isd, BillOfEntry };

Kind kind_of(Gstr2bSection section) {
  switch (section) {
    case Gstr2bSection::B2b:
    case Gstr2bSection::B2ba:
    case Gstr2bSection::Ecom:
    case Gstr2bSection::Ecoma:
      return Kind::Invoice;
    case Gstr2bSection::Cdnr:
    case Gstr2bSection::Cdnra:
      return Kind::Note;
    case Gstr2bSection::Isd:
    case Gstr2bSection::Isda:
      return Kind::Isd;
    case Gstr2bSection::Impg:
    case Gstr2bSection::Impgsez:
      return Kind::BillOfEntry;
  }
  return Kind::Invoice;
}

bool is_amendment(Gstr2bSection section) {
  return section == Gstr2bSection::B2ba || section == Gstr2bSection::Cdnra ||
         section == Gstr2bSection::Ecoma || section == Gstr2bSection::Isda;
}

// The fields read, in the order of kFields.
enum Field : std::size_t {
  kGstin,
  kTradeName,
  kNumber,
  kType,
  kDate,
  kValue,
  kPlaceOfSupply,
  kReverseCharge,
  kTaxableValue,
  kIgst,
  kCgst,
  kSgst,
  kCess,
  kAvailability,
  kOriginalNumber,
  kFiledPeriod,
  kFilingDate,
  kFieldCount,
};

struct PortalField {
  std::vector<std::string_view> names;  // the first is how a message names the field
  bool original = false;                // found only under a group "Original ..."
  bool text_only = false;               // an identifier
};

const std::array<PortalField, kFieldCount>& fields() {
  static const std::array<PortalField, kFieldCount> table = {{
      {{"GSTIN of supplier", "GSTIN of ECO", "GSTIN of ISD"}, false, true},
      {{"Trade/Legal name", "Trade name", "Legal name"}},
      {{"Invoice number", "Note number", "Document number", "Bill of entry number", "Number"},
       false,
       true},
      {{"Note type", "Document type", "ISD Document type"}},
      {{"Invoice Date", "Note date", "Document date", "Bill of entry date", "Date"}},
      {{"Invoice Value", "Note Value", "Document Value"}},
      {{"Place of supply"}},
      {{"Supply Attract Reverse Charge", "Reverse charge"}},
      {{"Taxable Value"}},
      {{"Integrated Tax"}},
      {{"Central Tax"}},
      {{"State/UT Tax"}},
      {{"Cess"}},
      {{"ITC Availability", "Eligibility of ITC", "ITC Eligibility"}},
      {{"Invoice number", "Note number", "Document number"}, true, true},
      {{"GSTR-1/IFF/GSTR-5 Period", "ISD GSTR-6 Period"}},
      {{"GSTR-1/IFF/GSTR-5 Filing Date", "ISD GSTR-6 Filing Date"}},
  }};
  return table;
}

// The fields a section's header must name.
std::vector<std::size_t> required_fields(Gstr2bSection section) {
  switch (kind_of(section)) {
    case Kind::Invoice:
      return {kGstin, kNumber, kDate, kTaxableValue};
    case Kind::Note:
      return {kGstin, kNumber, kType, kDate, kTaxableValue};
    case Kind::Isd:
      return {kGstin, kNumber, kType, kDate};
    case Kind::BillOfEntry:
      if (section == Gstr2bSection::Impgsez) return {kGstin, kNumber, kDate, kTaxableValue};
      return {kNumber, kDate, kTaxableValue};
  }
  return {};
}

// A name compared with others: as a table header's (header_key), with a currency mark
// "(₹)", "(Rs)" or "(INR)" and a colon at the end left out.
std::string name_key(std::string_view text) {
  std::string key = header_key(text);
  for (const std::string_view mark : {"(₹)", "(rs.)", "(rs)", "(inr)"}) {
    for (auto at = key.find(mark); at != std::string::npos; at = key.find(mark)) {
      key.erase(at, mark.size());
    }
  }
  while (!key.empty() && key.back() == ':') key.pop_back();
  return key;
}

// The text of the cell of `row` at `column`, if it holds text.
std::string_view text_at(const SheetRow& row, std::uint32_t column) {
  const auto found =
      std::lower_bound(row.cells.begin(), row.cells.end(), column,
                       [](const Cell& cell, std::uint32_t c) { return cell.column < c; });
  if (found == row.cells.end() || found->column != column || found->kind != CellKind::Text) {
    return {};
  }
  return trim(found->text);
}

struct HeaderColumn {
  std::string name;  // as written, for messages
  std::string key;   // name_key of the name
  bool original = false;
};

// The columns a two-row header names.
std::vector<HeaderColumn> header_columns(const SheetRow& upper, const SheetRow& lower) {
  std::uint32_t width = 0;
  for (const SheetRow* row : {&upper, &lower}) {
    if (!row->cells.empty()) width = std::max(width, row->cells.back().column + 1);
  }
  std::vector<HeaderColumn> columns(width);
  std::string group;  // the key of the group over the column
  for (std::uint32_t c = 0; c < width; ++c) {
    const std::string_view top = text_at(upper, c);
    const std::string_view bottom = text_at(lower, c);
    if (!top.empty()) group = bottom.empty() ? std::string() : name_key(top);
    if (bottom.empty()) group.clear();
    HeaderColumn& column = columns[c];
    column.name = std::string(bottom.empty() ? top : bottom);
    column.key = name_key(column.name);
    column.original = group.starts_with("original");
  }
  return columns;
}

// Where each field stands among `columns`; each column that a field finds after its first,
// with that first.
struct Located {
  std::array<std::optional<std::size_t>, kFieldCount> column_of{};
  std::vector<std::pair<std::size_t, std::size_t>> repeated;
};

// Per field, the keys of its names, made once: a hostile header has thousands of columns.
const std::array<std::vector<std::string>, kFieldCount>& field_keys() {
  static const std::array<std::vector<std::string>, kFieldCount> keys = [] {
    std::array<std::vector<std::string>, kFieldCount> made;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
      for (const std::string_view name : fields()[f].names) made[f].push_back(name_key(name));
    }
    return made;
  }();
  return keys;
}

Located locate(const std::vector<HeaderColumn>& columns) {
  Located located;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const PortalField& field = fields()[f];
    const std::vector<std::string>& keys = field_keys()[f];
    for (std::size_t c = 0; c < columns.size(); ++c) {
      if (columns[c].key.empty() || columns[c].original != field.original) continue;
      const bool named = std::find(keys.begin(), keys.end(), columns[c].key) != keys.end();
      if (!named) continue;
      if (!located.column_of[f]) {
        located.column_of[f] = c;
      } else if (columns[c].key == columns[*located.column_of[f]].key) {
        located.repeated.emplace_back(*located.column_of[f], c);
      }
    }
  }
  return located;
}

// A place of supply as the statement holds it: the state's two-digit code. The portal's
// workbooks write a state's name, or its code and name ("27-Maharashtra").
constexpr std::pair<std::string_view, std::string_view> kStates[] = {
    {"jammuandkashmir", "01"},
    {"himachalpradesh", "02"},
    {"punjab", "03"},
    {"chandigarh", "04"},
    {"uttarakhand", "05"},
    {"uttaranchal", "05"},
    {"haryana", "06"},
    {"delhi", "07"},
    {"rajasthan", "08"},
    {"uttarpradesh", "09"},
    {"bihar", "10"},
    {"sikkim", "11"},
    {"arunachalpradesh", "12"},
    {"nagaland", "13"},
    {"manipur", "14"},
    {"mizoram", "15"},
    {"tripura", "16"},
    {"meghalaya", "17"},
    {"assam", "18"},
    {"westbengal", "19"},
    {"jharkhand", "20"},
    {"odisha", "21"},
    {"orissa", "21"},
    {"chhattisgarh", "22"},
    {"chattisgarh", "22"},
    {"madhyapradesh", "23"},
    {"gujarat", "24"},
    {"damananddiu", "25"},
    {"dadraandnagarhavelianddamananddiu", "26"},
    {"dadraandnagarhaveli", "26"},
    {"maharashtra", "27"},
    {"karnataka", "29"},
    {"goa", "30"},
    {"lakshadweep", "31"},
    {"kerala", "32"},
    {"tamilnadu", "33"},
    {"puducherry", "34"},
    {"pondicherry", "34"},
    {"andamanandnicobarislands", "35"},
    {"telangana", "36"},
    {"andhrapradesh", "37"},
    {"ladakh", "38"},
    {"othercountries", "96"},
    {"foreigncountry", "96"},
    {"otherterritory", "97"},
    {"centrejurisdiction", "99"},
};

// The code of a place of supply, or nothing when `text` names none.
std::optional<std::string> place_of_supply(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.size() >= 2 && digit(text[0]) && digit(text[1]) &&
      (text.size() == 2 || text[2] == '-' || text[2] == ' ')) {
    return std::string(text.substr(0, 2));
  }
  std::string key;
  for (const char c : header_key(text)) {
    if (c == '&') {
      key += "and";
    } else if (c != '.' && c != '-') {
      key += c;
    }
  }
  for (const auto& [name, code] : kStates) {
    if (name == key) return std::string(code);
  }
  return std::nullopt;
}

// "Yes"/"No", or "Y"/"N", in any case.
std::optional<bool> yes_or_no(std::string_view text) {
  const std::string key = header_key(text);
  if (key == "yes" || key == "y") return true;
  if (key == "no" || key == "n") return false;
  return std::nullopt;
}

// The month's number of a month's name, in full or its first three letters; 0 for none.
int month_of_name(std::string_view name) {
  static constexpr std::string_view kMonths[] = {"january",   "february", "march",    "april",
                                                 "may",       "june",     "july",     "august",
                                                 "september", "october",  "november", "december"};
  const std::string key = header_key(name);
  for (int m = 0; m < 12; ++m) {
    if (key == kMonths[m] || (key.size() == 3 && kMonths[m].starts_with(key))) return m + 1;
  }
  return 0;
}

// A supplier's return period as MMYYYY: MMYYYY itself, or a month's name and its year of two
// or four digits ("Oct'26", "Oct-2026", "October 2026").
std::optional<std::string> filing_period(std::string_view text) {
  if (pos_invoicing_engine::returns::is_return_period(text)) return std::string(text);
  std::size_t letters = 0;
  while (letters < text.size() && ((text[letters] >= 'a' && text[letters] <= 'z') ||
                                   (text[letters] >= 'A' && text[letters] <= 'Z'))) {
    ++letters;
  }
  const int month = month_of_name(text.substr(0, letters));
  std::size_t digits = letters;
  while (digits < text.size() && (text[digits] == '\'' || text[digits] == '-' ||
                                  text[digits] == ' ' || text[digits] == '/')) {
    ++digits;
  }
  const std::string_view year = text.substr(digits);
  if (month == 0 || digits == letters || (year.size() != 2 && year.size() != 4) ||
      !std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  return fmt::format("{:02}{}{}", month, year.size() == 2 ? "20" : "", year);
}

// A document being put together from its rows.
struct Pending {
  Gstr2bEntry entry;
  std::uint64_t first_row = 0;
  // The texts of the fields that belong to the document as a whole, on its first row.
  std::array<std::string, kFieldCount> whole{};
};

constexpr std::size_t kWholeDocumentFields[] = {kTradeName, kValue, kPlaceOfSupply, kReverseCharge,
                                                kAvailability};

class SectionReader {
 public:
  SectionReader(const Sheet& sheet, bool date1904, Gstr2bSection section, std::string_view file,
                Gstr2bStatement& out, Problems& problems)
      : sheet_(sheet),
        date1904_(date1904),
        section_(section),
        kind_(kind_of(section)),
        file_(file),
        out_(out),
        problems_(problems) {}

  void read() {
    if (!find_header()) return;
    TableScanner scanner(sheet_, date1904_);
    TableRecord record;
    while (scanner.next(record)) {
      if (record.line <= layout_.header_line || record.blank()) continue;
      if (!check_shape(layout_, record, file_, problems_)) continue;
      if (is_totals_row(record)) continue;
      read_row(record);
    }
    finish();
  }

 private:
  bool find_header() {
    const std::vector<std::size_t> required = required_fields(section_);
    const auto& rows = sheet_.rows;
    for (std::size_t i = 0; i + 1 < rows.size() && rows[i].number <= kTitleRows; ++i) {
      if (rows[i + 1].number != rows[i].number + 1) continue;
      const std::vector<HeaderColumn> columns = header_columns(rows[i], rows[i + 1]);
      Located located = locate(columns);
      if (!std::all_of(required.begin(), required.end(),
                       [&](std::size_t f) { return located.column_of[f].has_value(); })) {
        continue;
      }
      for (const auto& [a, b] : located.repeated) {
        problems_.add(file_, 0,
                      fmt::format("{} row {}: columns {} and {} have the same name {}", sheet_.name,
                                  rows[i].number, column_letters(static_cast<std::uint32_t>(a)),
                                  column_letters(static_cast<std::uint32_t>(b)),
                                  quote_text(columns[b].name)));
      }
      if (!located.repeated.empty()) return false;
      for (const HeaderColumn& column : columns) layout_.header.push_back(column.name);
      layout_.column_of_field.assign(located.column_of.begin(), located.column_of.end());
      layout_.header_line = rows[i + 1].number;
      for (const PortalField& field : fields()) layout_.text_only.push_back(field.text_only);
      layout_.sheet = sheet_.name;
      if (is_amendment(section_) && !located.column_of[kOriginalNumber]) {
        out_.warnings.push_back(fmt::format(
            "{}: {} row {}: no column {} under \"Original Details\"; its documents are kept as "
            "documents that amend nothing",
            file_, sheet_.name, rows[i].number, quote_text(display_name(kOriginalNumber))));
      }
      return true;
    }
    std::string names;
    for (const std::size_t f : required) {
      if (!names.empty()) names += ", ";
      names += quote_text(display_name(f));
    }
    problems_.add(file_, 0,
                  fmt::format("{}: no header of the section in its first {} rows: two rows, "
                              "the lower under the upper, that name {}",
                              sheet_.name, kTitleRows, names));
    return false;
  }

  // How a message names field `f` for this kind of document.
  std::string_view display_name(std::size_t f) const {
    const auto& names = fields()[f].names;
    std::size_t index = 0;
    if (f == kNumber || f == kDate || f == kOriginalNumber) {
      index = static_cast<std::size_t>(kind_);  // in the order of Kind
    } else if (f == kType && kind_ == Kind::Isd) {
      index = 2;
    }
    return names[std::min(index, names.size() - 1)];
  }

  bool is_totals_row(const TableRecord& record) const {
    const auto& number = layout_.column_of_field[kNumber];
    if (number && *number < record.fields.size() && !is_blank(record.fields[*number])) {
      return false;
    }
    return std::any_of(record.fields.begin(), record.fields.end(),
                       [](std::string_view text) { return is_totals_label(text); });
  }

  void read_row(const TableRecord& record) {
    Row row(layout_, record, file_, problems_);
    Gstr2bEntry entry;
    entry.section = section_;
    entry.supplier_gstin = std::string(row.text(kGstin));
    if (row.has(kGstin) && entry.supplier_gstin.empty()) row.bad_value(kGstin, "is blank");
    entry.supplier_name = std::string(row.text(kTradeName));
    entry.invoice_number = std::string(row.text(kNumber));
    if (entry.invoice_number.empty()) row.bad_value(kNumber, "is blank");
    if (const auto date = row.date(kDate)) entry.invoice_date = to_iso(*date);
    if (kind_ == Kind::Note || kind_ == Kind::Isd) entry.document_type = document_type(row);
    if (row.has(kValue)) entry.invoice_value = row.optional_amount(kValue);
    if (const std::string_view pos = row.text(kPlaceOfSupply); !pos.empty()) {
      if (auto code = place_of_supply(pos)) {
        entry.place_of_supply = std::move(*code);
      } else {
        row.bad_value(kPlaceOfSupply, "is not a place of supply (a state's code or name)");
      }
    }
    if (const std::string_view charge = row.text(kReverseCharge); !charge.empty()) {
      entry.reverse_charge = yes_or_no(charge);
      if (!entry.reverse_charge) row.bad_value(kReverseCharge, "is not Yes or No");
    }
    entry.itc_available = availability(row);
    supplier_filing(row, entry);
    if (is_amendment(section_)) {
      entry.original_number = std::string(row.text(kOriginalNumber));
      if (row.has(kOriginalNumber) && entry.original_number.empty() && row.ok()) {
        out_.warnings.push_back(fmt::format(
            "{}: {}: column {}: the amended document's number is blank; kept as a document "
            "that amends nothing",
            file_,
            cell_reference(sheet_.name,
                           static_cast<std::uint32_t>(*layout_.column_of_field[kOriginalNumber]),
                           static_cast<std::uint32_t>(record.line)),
            quote_text(layout_.header[*layout_.column_of_field[kOriginalNumber]])));
      }
    }
    const std::array<double, kGstr2bHeads> amounts = {row.amount(kTaxableValue), row.amount(kIgst),
                                                      row.amount(kCgst), row.amount(kSgst),
                                                      row.amount(kCess)};

    if (pending_ && same_document(pending_->entry, entry)) {
      for (const std::size_t f : kWholeDocumentFields) {
        if (!row.has(f) || row.text(f) == pending_->whole[f]) continue;
        row.bad_value(f, fmt::format("differs from {} on row {}, a row of the same document",
                                     quote_text(pending_->whole[f]), pending_->first_row));
      }
    } else {
      finish();
      pending_.emplace();
      pending_->entry = std::move(entry);
      pending_->first_row = record.line;
      for (const std::size_t f : kWholeDocumentFields) pending_->whole[f] = row.text(f);
    }
    Gstr2bEntry& into = pending_->entry;
    into.taxable_value += amounts[0];
    into.igst += amounts[1];
    into.cgst += amounts[2];
    into.sgst += amounts[3];
    into.cess += amounts[4];
  }

  // When the supplier filed the return that reported the document, and for which period: read
  // leniently, as the JSON reader reads them, since only the supplier audit uses them. The
  // period is MMYYYY or a month's name and its year ("Oct'26", "October 2026").
  void supplier_filing(const Row& row, Gstr2bEntry& entry) const {
    namespace returns = pos_invoicing_engine::returns;
    std::optional<Date> date = parse_date(row.text(kFilingDate));
    if (double serial = 0.0; !date && parse_plain_decimal(row.text(kFilingDate), serial)) {
      date = date_of_serial(serial, date1904_);  // a real date: its serial day
    }
    if (date) {
      const auto day = returns::day_number(to_iso(*date));
      entry.supplier_filed_day = day ? static_cast<std::int32_t>(*day) : 0;
    }
    if (const auto period = filing_period(row.text(kFiledPeriod))) {
      if (const auto ordinal = returns::period_ordinal(*period)) {
        entry.supplier_filed_period = static_cast<std::int32_t>(*ordinal);
      }
    }
  }

  static bool same_document(const Gstr2bEntry& a, const Gstr2bEntry& b) {
    return a.supplier_gstin == b.supplier_gstin && a.invoice_number == b.invoice_number &&
           a.invoice_date == b.invoice_date && a.document_type == b.document_type &&
           a.original_number == b.original_number;
  }

  DocumentType document_type(Row& row) {
    const std::string key = header_key(row.text(kType));
    if (kind_ == Kind::Isd) {
      if (key == "isdi" || key == "isdinvoice" || key == "invoice") return DocumentType::Invoice;
      if (key == "isdc" || key == "isdcreditnote" || key == "creditnote") {
        return DocumentType::CreditNote;
      }
      row.bad_value(kType, "is not an ISD document type (ISD Invoice or ISD Credit Note)");
      return DocumentType::Invoice;
    }
    if (key == "creditnote" || key == "c") return DocumentType::CreditNote;
    if (key == "debitnote" || key == "d") return DocumentType::DebitNote;
    row.bad_value(kType, "is not a note type (Credit Note or Debit Note)");
    return DocumentType::CreditNote;
  }

  bool availability(Row& row) {
    const std::string_view text = row.text(kAvailability);
    if (text.empty()) return true;
    if (const auto yes = yes_or_no(text)) return *yes;
    if (kind_ != Kind::Isd) {
      const std::string key = header_key(text);
      if (key == "t" || key == "temporary") return true;
    }
    row.bad_value(kAvailability, kind_ == Kind::Isd ? "is not an ITC eligibility (Yes or No)"
                                                    : "is not an ITC availability (Yes or No)");
    return true;
  }

  void finish() {
    if (!pending_) return;
    Gstr2bEntry& entry = pending_->entry;
    Gstr2bSectionSums& sums = out_.read[static_cast<std::size_t>(section_)];
    ++sums.documents;
    const std::array<double, kGstr2bHeads> amounts = {entry.taxable_value, entry.igst, entry.cgst,
                                                      entry.sgst, entry.cess};
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      std::int64_t sum = 0;
      const std::int64_t paise = pos_invoicing_engine::to_paise_saturating(amounts[h]);
      sums.paise[h] = __builtin_add_overflow(sums.paise[h], paise, &sum)
                          ? (paise > 0 ? INT64_MAX : INT64_MIN)
                          : sum;
    }
    out_.entries.push_back(std::move(entry));
    pending_.reset();
  }

  const Sheet& sheet_;
  bool date1904_;
  Gstr2bSection section_;
  Kind kind_;
  std::string_view file_;
  Gstr2bStatement& out_;
  Problems& problems_;
  TableLayout layout_;
  std::optional<Pending> pending_;
};

// A value a summary sheet gives, and where.
struct Given {
  std::string value;
  std::string cell;  // "Read me!B4"
};

enum class Label : std::uint8_t { Gstin, FinancialYear, TaxPeriod };

// The labels of a summary sheet's title block, each with the value right of it (a number as
// its shortest decimal), in the order of the sheet.
std::vector<std::pair<Label, Given>> title_labels(const Sheet& sheet) {
  std::vector<std::pair<Label, Given>> labels;
  for (const SheetRow& row : sheet.rows) {
    if (row.number > kTitleRows) break;
    for (std::size_t i = 0; i + 1 < row.cells.size(); ++i) {
      const Cell& label = row.cells[i];
      if (label.kind != CellKind::Text) continue;
      const std::string key = name_key(label.text);
      Label kind = Label::Gstin;
      if (key == "gstin") {
        kind = Label::Gstin;
      } else if (key == "financialyear") {
        kind = Label::FinancialYear;
      } else if (key == "taxperiod" || key == "returnperiod") {
        kind = Label::TaxPeriod;
      } else {
        continue;
      }
      const Cell& value = row.cells[i + 1];
      std::string text = value.kind == CellKind::Number ? fmt::format("{}", value.number)
                                                        : std::string(trim(value.text));
      labels.emplace_back(
          kind, Given{std::move(text), cell_reference(sheet.name, value.column, row.number)});
    }
  }
  return labels;
}

// Whether `text` can be a GSTIN: fifteen ASCII letters and digits. A sheet's other texts
// beside a label "GSTIN" (a glossary's explanation) are passed over.
bool looks_like_gstin(std::string_view text) {
  return text.size() == 15 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
         });
}

// The return period MMYYYY a summary sheet's tax period gives: MMYYYY itself, or a month's
// name (in full or its first three letters) in the financial year "2026-27" or "2026-2027",
// which runs from April to March.
std::optional<std::string> return_period(std::string_view period,
                                         const std::optional<Given>& financial_year) {
  if (pos_invoicing_engine::returns::is_return_period(period)) return std::string(period);
  const int month = month_of_name(period);
  if (month == 0 || !financial_year) return std::nullopt;
  const std::string_view year = trim(financial_year->value);
  int first = 0;
  const auto [end, error] = std::from_chars(year.data(), year.data() + year.size(), first);
  if (error != std::errc() || end != year.data() + 4 || year.size() < 6 || year[4] != '-' ||
      first < 1900 || first > 2198) {
    return std::nullopt;
  }
  return fmt::format("{:02}{}", month, month >= 4 ? first : first + 1);
}

// Keeps the first value given of one kind, and reports each later one that differs.
void take_given(std::optional<Given>& kept, Given given, std::string_view what,
                std::string_view file, Problems& problems) {
  if (!kept) {
    kept = std::move(given);
  } else if (kept->value != given.value) {
    problems.add(file, 0,
                 fmt::format("{}: {} {} differs from {} at {}", given.cell, what,
                             quote_text(given.value), quote_text(kept->value), kept->cell));
  }
}

std::string quoted_names(std::span<const PortalSectionSheet> sections,
                         std::span<const std::string_view> summaries) {
  std::string list;
  for (const auto& section : sections) {
    if (!list.empty()) list += ", ";
    list += section.name;
  }
  for (const std::string_view name : summaries) {
    list += ", ";
    list += quote_text(name);
  }
  return list;
}

}  // namespace

const PortalDownload kGstr2bDownload{"GSTR-2B", kGstr2bSectionSheets, kGstr2bSummaries};

std::optional<Gstr2bStatement> read_portal_workbook(std::string_view text, std::string_view file,
                                                    const PortalDownload& download,
                                                    const WorkbookLimits& limits,
                                                    Problems& problems) {
  const std::uint64_t before = problems.count();
  auto workbook = Workbook::open(text, file, limits, problems);
  if (!workbook) return std::nullopt;
  Gstr2bStatement statement;
  statement.file = std::string(file);

  struct Role {
    std::optional<Gstr2bSection> section;  // a section's sheet
    bool summary = false;
  };
  const auto& names = workbook->sheet_names();
  std::vector<Role> roles(names.size());
  bool any = false;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string key = name_key(names[i]);
    for (const auto& section : download.sections) {
      if (name_key(section.name) == key) roles[i].section = section.section;
    }
    for (const std::string_view summary : download.summaries) {
      if (name_key(summary) == key) roles[i].summary = true;
    }
    any |= roles[i].section || roles[i].summary;
  }
  if (!any) {
    problems.add(file, 0,
                 fmt::format("not a {} download: none of its sheets is one of {}", download.title,
                             quoted_names(download.sections, download.summaries)));
    return std::nullopt;
  }

  // The recipient and period: the first value of each that is one, and the first passed
  // over, for the message when none is.
  std::optional<Given> gstin, period, other_gstin, other_period;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!roles[i].summary) continue;
    const Sheet* sheet = workbook->sheet(i, problems);
    if (sheet == nullptr) continue;
    const auto labels = title_labels(*sheet);
    std::optional<Given> financial_year;
    for (const auto& [label, given] : labels) {
      if (label == Label::FinancialYear && !financial_year) financial_year = given;
    }
    bool took_gstin = false;
    bool took_period = false;
    for (const auto& [label, given] : labels) {
      if (label == Label::Gstin && !took_gstin) {
        if (looks_like_gstin(given.value)) {
          take_given(gstin, given, "GSTIN", file, problems);
          took_gstin = true;
        } else if (!other_gstin) {
          other_gstin = given;
        }
      } else if (label == Label::TaxPeriod && !took_period) {
        if (auto mmyyyy = return_period(given.value, financial_year)) {
          take_given(period, Given{std::move(*mmyyyy), given.cell}, "return period", file,
                     problems);
          took_period = true;
        } else if (!other_period) {
          other_period = given;
        }
      }
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (roles[i].summary) continue;
    if (!roles[i].section) {
      statement.warnings.push_back(
          fmt::format("{}: sheet {} is not a sheet of the {} download; its rows were not read",
                      file, quote_text(names[i]), download.title));
      continue;
    }
    const Sheet* sheet = workbook->sheet(i, problems);
    if (sheet == nullptr) continue;
    SectionReader(*sheet, workbook->date1904(), *roles[i].section, file, statement, problems)
        .read();
  }
  const std::string_view summaries = download.summaries.empty() ? "" : download.summaries[0];
  const auto passed_over = [](const std::optional<Given>& other, std::string_view what) {
    return other ? fmt::format("; {} holds {}, which is no {}", other->cell,
                               quote_text(other->value), what)
                 : std::string();
  };
  if (!gstin) {
    problems.add(file, 0,
                 fmt::format("no sheet names the recipient's GSTIN (a cell \"GSTIN\" with the "
                             "GSTIN right of it, in {} or another summary sheet){}",
                             quote_text(summaries), passed_over(other_gstin, "GSTIN")));
  }
  if (!period) {
    problems.add(file, 0,
                 fmt::format("no sheet names the return period (a cell \"Tax Period\" with "
                             "MMYYYY, or a month's name and a \"Financial Year\" such as "
                             "2026-27, right of it, in {} or another summary sheet){}",
                             quote_text(summaries), passed_over(other_period, "tax period")));
  }
  if (problems.count() != before) return std::nullopt;
  statement.gstin = gstin->value;
  statement.period = period->value;
  return statement;
}

std::optional<Gstr2bStatement> read_gstr2b_download(std::string_view text, std::string_view file,
                                                    const WorkbookLimits& limits,
                                                    Problems& problems) {
  if (workbook_kind(text) != WorkbookKind::None) {
    return read_portal_workbook(text, file, kGstr2bDownload, limits, problems);
  }
  return read_gstr2b(text, file, problems);
}

}  // namespace taxmirlon::formats
