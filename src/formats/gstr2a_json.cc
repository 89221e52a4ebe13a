// The GSTR-2A reader: RapidJSON parses the whole text into a document (its iterative parser,
// so that nesting costs heap rather than stack, with the UTF-8 of every string checked, and
// numbers read here from their text), then one walk over the document's known parts makes the
// entries. The walk knows the shape from the tables below, one row per section and one key table
// per kind of document; it keeps the place it stands at as a chain of steps on its own stack, made
// into a path only when a problem is reported. Each object's members are looked at once, in the
// file's order, so a key given twice is found where it is met the second time.
#include "formats/gstr2a_json.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "formats/gstr2b_schema.h"
#include "formats/values.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/itc_time_limit.h"
#include "pos_invoicing_engine/returns/return_period.h"

namespace taxmirlon::formats {
namespace {

namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using gstr2b_detail::add_saturating;
using gstr2b_detail::append_step;
using gstr2b_detail::equals_ignoring_case;
using gstr2b_detail::is_well_formed;
using gstr2b_detail::Step;
using reconciler::DocumentType;
using reconciler::FilingStatus;
using reconciler::SupplierReturnStatus;
using Value = rapidjson::Value;

// A place in the file: a step below the place of its parent (null at the top).
struct Place {
  const Place* parent = nullptr;
  Step step;
};

Place below(const Place& parent, std::string_view key) { return {&parent, {key, 0, false}}; }
Place at_index(const Place& parent, std::size_t index) {
  return {&parent, {{}, static_cast<std::uint64_t>(index), true}};
}

std::string path_of(const Place& place) {
  std::vector<const Step*> steps;
  for (const Place* p = &place; p != nullptr && p->parent != nullptr; p = p->parent) {
    steps.push_back(&p->step);
  }
  std::string path;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) append_step(path, **it);
  return path;
}

std::string_view type_name(const Value& value) {
  switch (value.GetType()) {
    case rapidjson::kNullType:
      return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return "true or false";
    case rapidjson::kObjectType:
      return "an object";
    case rapidjson::kArrayType:
      return "an array";
    case rapidjson::kStringType:
      return "a string";
    case rapidjson::kNumberType:
      return "a number";
  }
  return "a value";
}

std::string_view text_of(const Value& value) {
  return {value.GetString(), value.GetStringLength()};
}

// What a key of a document or an item is to the walk.
enum class Field : std::uint8_t {
  Number,        // the document's number
  Date,          // its date
  Original,      // of an amendment: the number of the document it amends
  OriginalDate,  // and that document's date
  InvoiceValue,
  PlaceOfSupply,
  ReverseCharge,
  InvoiceType,
  Items,
  NoteType,     // C or D
  IsdType,      // ISD or ISDCN
  Eligibility,  // itc_elg of an ISD document
  Head,         // an amount; `head` says which
  Text,         // a text the reader checks for its type alone
  ItemNumber,   // num of an item
  ItemDetail,   // itm_det
  Rate,         // rt
};

struct KeyEntry {
  std::string_view name;
  Field field;
  Gstr2bHead head = Gstr2bHead::TaxableValue;
};

// The document shapes, each with its own keys.
enum class Kind : std::uint8_t { Invoice, Note, Isd, BillOfEntry };

constexpr KeyEntry kInvoiceKeys[] = {
    {"inum", Field::Number},         {"idt", Field::Date},
    {"oinum", Field::Original},      {"oidt", Field::OriginalDate},
    {"val", Field::InvoiceValue},    {"pos", Field::PlaceOfSupply},
    {"rchrg", Field::ReverseCharge}, {"inv_typ", Field::InvoiceType},
    {"itms", Field::Items},
};
constexpr KeyEntry kNoteKeys[] = {
    {"ntty", Field::NoteType},     {"nt_num", Field::Number},       {"nt_dt", Field::Date},
    {"ont_num", Field::Original},  {"ont_dt", Field::OriginalDate}, {"val", Field::InvoiceValue},
    {"pos", Field::PlaceOfSupply}, {"rchrg", Field::ReverseCharge}, {"inv_typ", Field::InvoiceType},
    {"itms", Field::Items},
};
constexpr KeyEntry kIsdKeys[] = {
    {"isd_docty", Field::IsdType},
    {"docnum", Field::Number},
    {"docdt", Field::Date},
    {"odocnum", Field::Original},
    {"odocdt", Field::OriginalDate},
    {"itc_elg", Field::Eligibility},
    {"iamt", Field::Head, Gstr2bHead::Igst},
    {"camt", Field::Head, Gstr2bHead::Cgst},
    {"samt", Field::Head, Gstr2bHead::Sgst},
    {"cess", Field::Head, Gstr2bHead::Cess},
};
constexpr KeyEntry kBillOfEntryKeys[] = {
    {"benum", Field::Number},
    {"bedt", Field::Date},
    {"portcd", Field::Text},
    {"refdt", Field::Text},
    {"txval", Field::Head, Gstr2bHead::TaxableValue},
    {"iamt", Field::Head, Gstr2bHead::Igst},
    {"csamt", Field::Head, Gstr2bHead::Cess},
};
constexpr KeyEntry kItemKeys[] = {{"num", Field::ItemNumber}, {"itm_det", Field::ItemDetail}};
constexpr KeyEntry kItemDetailKeys[] = {
    {"rt", Field::Rate},
    {"txval", Field::Head, Gstr2bHead::TaxableValue},
    {"iamt", Field::Head, Gstr2bHead::Igst},
    {"camt", Field::Head, Gstr2bHead::Cgst},
    {"samt", Field::Head, Gstr2bHead::Sgst},
    {"csamt", Field::Head, Gstr2bHead::Cess},
};

struct KindInfo {
  std::span<const KeyEntry> keys;
  std::string_view number;    // the key of the number, for "'inum' is missing"
  std::string_view date;      // of the date
  std::string_view original;  // of the amended number
  std::string_view type;      // of the document type; empty when the kind has one type
  bool items = false;         // the amounts are in `itms`, which must be there
};

// In the order of Kind.
constexpr std::array<KindInfo, 4> kKinds = {{
    {kInvoiceKeys, "inum", "idt", "oinum", "", true},
    {kNoteKeys, "nt_num", "nt_dt", "ont_num", "ntty", true},
    {kIsdKeys, "docnum", "docdt", "odocnum", "isd_docty", false},
    {kBillOfEntryKeys, "benum", "bedt", "", "", false},
}};

struct SectionShape {
  std::string_view key;
  Gstr2bSection section;
  Kind kind;
  // The key of a supplier's list of documents; empty for a section that lists its documents
  // directly (imports of goods come from abroad, without a supplier GSTIN).
  std::string_view list_key;
  std::string_view gstin_key;  // of the supplier
  std::string_view name_key;   // of its trade name
  bool amendment;
};

constexpr SectionShape kShapes[] = {
    {"b2b", Gstr2bSection::B2b, Kind::Invoice, "inv", "ctin", "trdnm", false},
    {"b2ba", Gstr2bSection::B2ba, Kind::Invoice, "inv", "ctin", "trdnm", true},
    {"cdn", Gstr2bSection::Cdnr, Kind::Note, "nt", "ctin", "trdnm", false},
    {"cdna", Gstr2bSection::Cdnra, Kind::Note, "nt", "ctin", "trdnm", true},
    {"isd", Gstr2bSection::Isd, Kind::Isd, "doclist", "ctin", "trdnm", false},
    {"isda", Gstr2bSection::Isda, Kind::Isd, "doclist", "ctin", "trdnm", true},
    {"impg", Gstr2bSection::Impg, Kind::BillOfEntry, "", "", "", false},
    {"impgsez", Gstr2bSection::Impgsez, Kind::BillOfEntry, "boe", "sgstin", "tdname", false},
};

// Sections of the return that hold no purchases: passed over without a word.
constexpr std::string_view kPassedOver[] = {"tds", "tdsa", "tcs", "tcsa", "chksum"};

const KeyEntry* find_key(std::span<const KeyEntry> keys, std::string_view name) {
  for (const KeyEntry& entry : keys) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

std::uint32_t date_number(const Date& date) {
  return static_cast<std::uint32_t>(date.year * 10000 + date.month * 100 + date.day);
}

// The amounts of one document as they are read.
struct Amounts {
  std::array<double, kGstr2bHeads> heads{};
};

class Walk {
 public:
  Walk(std::string_view file, Gstr2bStatement& out, Problems& problems)
      : file_(file), out_(out), problems_(problems) {}

  void root(const Value& value) {
    if (!value.IsObject()) {
      problems_.add(file_, 0,
                    fmt::format("not a GSTR-2A download: the file holds {}, not an object",
                                type_name(value)));
      return;
    }
    const Place top;
    bool known = false;
    bool gstin_seen = false;
    bool period_seen = false;
    std::array<bool, std::size(kShapes)> sections_seen{};
    for (const auto& member : value.GetObject()) {
      const std::string_view key = text_of(member.name);
      const Place here = below(top, key);
      if (key == "gstin") {
        known = true;
        if (twice(gstin_seen, here, key)) continue;
        if (const auto text = string_value(member.value, here)) {
          out_.gstin.assign(*text);
          if (is_blank(*text)) problem(here, "'gstin' is blank");
        }
      } else if (key == "fp") {
        known = true;
        if (twice(period_seen, here, key)) continue;
        if (const auto text = string_value(member.value, here)) {
          if (pos_invoicing_engine::returns::is_return_period(*text)) {
            out_.period.assign(*text);
          } else {
            value_problem(here, *text, "is not a return period (MMYYYY)");
          }
        }
      } else if (const auto shape =
                     std::find_if(std::begin(kShapes), std::end(kShapes),
                                  [key](const SectionShape& s) { return s.key == key; });
                 shape != std::end(kShapes)) {
        known = true;
        const auto index = static_cast<std::size_t>(shape - std::begin(kShapes));
        if (twice(sections_seen[index], here, key)) continue;
        section(*shape, member.value, here);
      } else if (std::find(std::begin(kPassedOver), std::end(kPassedOver), key) !=
                 std::end(kPassedOver)) {
        known = known || key != "chksum";
      } else if (member.value.IsArray()) {
        out_.warnings.push_back(fmt::format("{}: {}: unknown section; its documents were not read",
                                            file_, path_of(here)));
      }
    }
    if (!known) {
      const auto data = value.FindMember("data");
      const bool gstr2b =
          data != value.MemberEnd() && data->value.IsObject() && data->value.HasMember("docdata");
      problems_.add(file_, 0,
                    gstr2b ? std::string("not a GSTR-2A download: it is a GSTR-2B (data.docdata); "
                                         "give it with --gstr2b")
                           : std::string("not a GSTR-2A download: it has neither 'gstin', 'fp' "
                                         "nor a section (b2b, b2ba, cdn, cdna, isd, isda, impg, "
                                         "impgsez)"));
    }
  }

 private:
  struct Supplier {
    std::string gstin;
    std::string name;
    SupplierReturnStatus filing;
    std::int32_t filed_day = 0;     // as Gstr2bEntry::supplier_filed_day (fldtr1)
    std::int32_t filed_period = 0;  // as Gstr2bEntry::supplier_filed_period (flprdr1, MMYYYY)
  };

  void section(const SectionShape& shape, const Value& value, const Place& here) {
    if (value.IsNull()) return;
    if (!value.IsArray()) {
      wrong_type(here, "an array", value);
      return;
    }
    const Supplier none;
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      const Place element = at_index(here, i);
      if (!value[i].IsObject()) {
        wrong_type(element, "an object", value[i]);
      } else if (shape.list_key.empty()) {
        document(shape, value[i], element, none);
      } else {
        supplier(shape, value[i], element);
      }
    }
  }

  void supplier(const SectionShape& shape, const Value& value, const Place& here) {
    Supplier supplier;
    const Value* documents = nullptr;
    std::string_view documents_key;
    std::vector<std::string_view> seen;
    for (const auto& member : value.GetObject()) {
      const std::string_view key = text_of(member.name);
      const Place at = below(here, key);
      const Value& v = member.value;
      const bool ours = key == shape.gstin_key || key == shape.name_key || key == shape.list_key ||
                        key == "cfs" || key == "cfs3b" || key == "flprdr1" || key == "fldtr1" ||
                        key == "dtcancel";
      if (!ours || seen_before(seen, at, key)) continue;
      if (key == shape.gstin_key) {
        if (const auto text = string_value(v, at)) {
          supplier.gstin.assign(*text);
          if (is_blank(*text)) problem(here, fmt::format("'{}' is blank", key));
        }
      } else if (key == shape.name_key) {
        if (const auto text = string_value(v, at)) supplier.name.assign(*text);
      } else if (key == shape.list_key) {
        if (v.IsArray()) {
          documents = &v;
          documents_key = key;
        } else if (!v.IsNull()) {
          wrong_type(at, "an array", v);
        }
      } else if (key == "cfs") {
        supplier.filing.gstr1 = filing_status(v, at);
      } else if (key == "cfs3b") {
        supplier.filing.gstr3b = filing_status(v, at);
      } else if (key == "flprdr1") {
        // A period in any other form than MMYYYY is kept by no one, as a GSTR-2B's supprd.
        if (const auto text = string_value(v, at)) {
          if (const auto ordinal = pos_invoicing_engine::returns::period_ordinal(*text)) {
            supplier.filed_period = static_cast<std::int32_t>(*ordinal);
          }
        }
      } else if (key == "fldtr1") {
        supplier.filing.gstr1_filed_on = optional_date(v, at);
        if (supplier.filing.gstr1_filed_on != 0) {
          const std::uint32_t d = supplier.filing.gstr1_filed_on;
          const auto day = pos_invoicing_engine::returns::day_number(
              fmt::format("{:04}-{:02}-{:02}", d / 10000, d / 100 % 100, d % 100));
          supplier.filed_day = day ? static_cast<std::int32_t>(*day) : 0;
        }
      } else {
        supplier.filing.cancelled_on = optional_date(v, at);
      }
    }
    if (!given(value, shape.gstin_key)) {
      problem(here, fmt::format("'{}' is missing", shape.gstin_key));
    }
    if (documents == nullptr) return;
    const Place list = below(here, documents_key);
    for (rapidjson::SizeType i = 0; i < documents->Size(); ++i) {
      const Place element = at_index(list, i);
      const Value& d = (*documents)[i];
      if (d.IsObject()) {
        document(shape, d, element, supplier);
      } else {
        wrong_type(element, "an object", d);
      }
    }
  }

  void document(const SectionShape& shape, const Value& value, const Place& here,
                const Supplier& supplier) {
    const KindInfo& kind = kKinds[static_cast<std::size_t>(shape.kind)];
    Gstr2bEntry entry;
    entry.section = shape.section;
    entry.supplier_gstin = supplier.gstin;
    entry.supplier_name = supplier.name;
    entry.supplier_status = supplier.filing;
    entry.supplier_filed_day = supplier.filed_day;
    entry.supplier_filed_period = supplier.filed_period;
    Amounts amounts;
    std::vector<std::string_view> seen;
    for (const auto& member : value.GetObject()) {
      const std::string_view key = text_of(member.name);
      const KeyEntry* known = find_key(kind.keys, key);
      if (known == nullptr) continue;
      const Place at = below(here, key);
      if (seen_before(seen, at, key)) continue;
      const Value& v = member.value;
      switch (known->field) {
        case Field::Number:
          if (const auto text = number_text(v, at, shape.kind == Kind::BillOfEntry)) {
            entry.invoice_number = *text;
            if (is_blank(*text)) problem(here, fmt::format("'{}' is blank", key));
          }
          break;
        case Field::Original:
          // Only an amendment amends: elsewhere the key is one the reader has no use for.
          if (!shape.amendment) break;
          if (const auto text = string_value(v, at)) {
            entry.original_number.assign(*text);
            if (is_blank(*text)) problem(here, fmt::format("'{}' is blank", key));
          }
          break;
        case Field::Date:
          if (const auto text = string_value(v, at)) {
            if (const auto date = parse_date(*text)) {
              entry.invoice_date = to_iso(*date);
            } else {
              value_problem(at, *text, "is not a date");
            }
          }
          break;
        case Field::OriginalDate:
          if (shape.amendment) optional_date(v, at);
          break;
        case Field::InvoiceValue:
          if (const auto amount = amount_value(v, at)) entry.invoice_value = *amount;
          break;
        case Field::PlaceOfSupply:
          if (const auto text = string_value(v, at)) entry.place_of_supply.assign(*text);
          break;
        case Field::ReverseCharge:
          if (const auto flag = yes_no(v, at, "is not a reverse charge flag (Y or N)")) {
            entry.reverse_charge = *flag;
          }
          break;
        case Field::Items:
          if (v.IsArray()) {
            items(v, at, amounts);
          } else if (!v.IsNull()) {
            wrong_type(at, "an array", v);
          }
          break;
        case Field::NoteType:
          if (const auto text = string_value(v, at)) {
            if (equals_ignoring_case(*text, "C")) {
              entry.document_type = DocumentType::CreditNote;
            } else if (equals_ignoring_case(*text, "D")) {
              entry.document_type = DocumentType::DebitNote;
            } else {
              value_problem(at, *text, "is not a note type (C or D)");
            }
          }
          break;
        case Field::IsdType:
          if (const auto text = string_value(v, at)) {
            if (equals_ignoring_case(*text, "ISD") || equals_ignoring_case(*text, "ISDI")) {
              entry.document_type = DocumentType::Invoice;
            } else if (equals_ignoring_case(*text, "ISDCN") ||
                       equals_ignoring_case(*text, "ISDC")) {
              entry.document_type = DocumentType::CreditNote;
            } else {
              value_problem(at, *text, "is not an ISD document type (ISD or ISDCN)");
            }
          }
          break;
        case Field::Eligibility:
          if (const auto flag = yes_no(v, at, "is not an ITC eligibility (Y or N)")) {
            entry.itc_available = *flag;
          }
          break;
        case Field::Head:
          if (const auto amount = amount_value(v, at)) {
            amounts.heads[static_cast<std::size_t>(known->head)] = *amount;
          }
          break;
        case Field::InvoiceType:
        case Field::Text:
          string_value(v, at);
          break;
        case Field::ItemNumber:
        case Field::ItemDetail:
        case Field::Rate:
          break;
      }
    }
    require(value, here, kind.number);
    require(value, here, kind.date);
    if (!kind.type.empty()) require(value, here, kind.type);
    if (kind.items) require(value, here, "itms");
    // An amendment that does not say what it amends is still a document of the month: kept as
    // one that supersedes nothing, and pointed out.
    if (shape.amendment && !given(value, kind.original)) {
      out_.warnings.push_back(
          fmt::format("{}: {}: '{}' is missing; kept as a document that amends nothing", file_,
                      path_of(here), kind.original));
    }
    entry.taxable_value = amounts.heads[0];
    entry.igst = amounts.heads[1];
    entry.cgst = amounts.heads[2];
    entry.sgst = amounts.heads[3];
    entry.cess = amounts.heads[4];
    Gstr2bSectionSums& sums = out_.read[static_cast<std::size_t>(shape.section)];
    ++sums.documents;
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      sums.paise[h] = add_saturating(sums.paise[h],
                                     pos_invoicing_engine::to_paise_saturating(amounts.heads[h]));
    }
    out_.entries.push_back(std::move(entry));
  }

  void items(const Value& value, const Place& here, Amounts& amounts) {
    for (rapidjson::SizeType i = 0; i < value.Size(); ++i) {
      const Place element = at_index(here, i);
      const Value& item = value[i];
      if (!item.IsObject()) {
        wrong_type(element, "an object", item);
        continue;
      }
      std::vector<std::string_view> seen;
      for (const auto& member : item.GetObject()) {
        const std::string_view key = text_of(member.name);
        const KeyEntry* known = find_key(kItemKeys, key);
        if (known == nullptr) continue;
        const Place at = below(element, key);
        if (seen_before(seen, at, key)) continue;
        if (known->field == Field::ItemNumber) {
          if (!member.value.IsNumber() && !member.value.IsNull()) {
            wrong_type(at, "a number", member.value);
          }
        } else if (member.value.IsObject()) {
          item_detail(member.value, at, amounts);
        } else {
          wrong_type(at, "an object", member.value);
        }
      }
      require(item, element, "itm_det");
    }
  }

  void item_detail(const Value& value, const Place& here, Amounts& amounts) {
    std::vector<std::string_view> seen;
    for (const auto& member : value.GetObject()) {
      const std::string_view key = text_of(member.name);
      const KeyEntry* known = find_key(kItemDetailKeys, key);
      if (known == nullptr) continue;
      const Place at = below(here, key);
      if (seen_before(seen, at, key)) continue;
      // The rate is checked as an amount is: a number, or a string that holds one.
      if (const auto amount = amount_value(member.value, at);
          amount && known->field == Field::Head) {
        amounts.heads[static_cast<std::size_t>(known->head)] += *amount;
      }
    }
  }

  // The text of a string value; nothing, with a problem, for another type but null, which is
  // as good as absent.
  std::optional<std::string_view> string_value(const Value& value, const Place& at) {
    if (value.IsNull()) return std::nullopt;
    if (!value.IsString()) {
      wrong_type(at, "a string", value);
      return std::nullopt;
    }
    const std::string_view text = text_of(value);
    if (!is_well_formed(text)) {
      value_problem(at, text, "is not UTF-8 text (an escape names half a surrogate pair)");
      return std::nullopt;
    }
    return text;
  }

  // A document's number: a string, or for a bill of entry, which the portal numbers, also a
  // whole JSON number.
  std::optional<std::string> number_text(const Value& value, const Place& at,
                                         bool whole_number_too) {
    if (whole_number_too && value.IsUint64()) return std::to_string(value.GetUint64());
    if (const auto text = string_value(value, at)) return std::string(*text);
    return std::nullopt;
  }

  std::optional<double> amount_value(const Value& value, const Place& at) {
    if (value.IsNull()) return std::nullopt;
    if (value.IsNumber()) {
      const double amount = value.GetDouble();
      if (!std::isfinite(amount)) {
        problem(at, fmt::format("the number {}", kAmountTooLarge));
        return std::nullopt;
      }
      if (!is_readable_amount(amount)) {
        value_problem(at, fmt::format("{}", amount), kAmountTooLarge);
        return std::nullopt;
      }
      return amount;
    }
    if (!value.IsString()) {
      wrong_type(at, "a number", value);
      return std::nullopt;
    }
    const std::string_view text = text_of(value);
    if (is_blank(text)) return std::nullopt;
    const auto amount = parse_amount(text);
    if (!amount) {
      value_problem(at, text, "is not an amount");
      return std::nullopt;
    }
    if (!is_readable_amount(*amount)) {
      value_problem(at, text, kAmountTooLarge);
      return std::nullopt;
    }
    return amount;
  }

  // Y or N in any case; nothing for a blank or null.
  std::optional<bool> yes_no(const Value& value, const Place& at, std::string_view what) {
    const auto text = string_value(value, at);
    if (!text || is_blank(*text)) return std::nullopt;
    if (equals_ignoring_case(trim(*text), "Y")) return true;
    if (equals_ignoring_case(trim(*text), "N")) return false;
    value_problem(at, *text, what);
    return std::nullopt;
  }

  FilingStatus filing_status(const Value& value, const Place& at) {
    const auto filed = yes_no(value, at, "is not a filing status (Y or N)");
    if (!filed) return FilingStatus::Unknown;
    return *filed ? FilingStatus::Filed : FilingStatus::NotFiled;
  }

  // A date that may be blank: its number, or 0.
  std::uint32_t optional_date(const Value& value, const Place& at) {
    const auto text = string_value(value, at);
    if (!text || is_blank(*text)) return 0;
    if (const auto date = parse_date(*text)) return date_number(*date);
    value_problem(at, *text, "is not a date");
    return 0;
  }

  bool seen_key(const std::vector<std::string_view>& seen, std::string_view key) const {
    return std::find(seen.begin(), seen.end(), key) != seen.end();
  }

  // Records `key` as met; true, with a problem, when it was met before.
  bool seen_before(std::vector<std::string_view>& seen, const Place& at, std::string_view key) {
    if (seen_key(seen, key)) {
      problem(*at.parent, fmt::format("'{}' appears twice", key));
      return true;
    }
    seen.push_back(key);
    return false;
  }

  bool twice(bool& seen, const Place& at, std::string_view key) {
    if (seen) {
      problem(*at.parent, fmt::format("'{}' appears twice", key));
      return true;
    }
    seen = true;
    return false;
  }

  // Whether `object` has `key` with a value other than null.
  static bool given(const Value& object, std::string_view key) {
    for (const auto& member : object.GetObject()) {
      if (text_of(member.name) == key && !member.value.IsNull()) return true;
    }
    return false;
  }

  // A key that must be given; null is as good as absent.
  void require(const Value& object, const Place& here, std::string_view key) {
    if (!given(object, key)) problem(here, fmt::format("'{}' is missing", key));
  }

  void wrong_type(const Place& at, std::string_view expected, const Value& found) {
    problem(at, fmt::format("expected {}, found {}", expected, type_name(found)));
  }

  void value_problem(const Place& at, std::string_view value, std::string_view what) {
    problem(at, fmt::format("{} {}", quote_text(value), what));
  }

  void problem(const Place& at, std::string_view message) {
    std::string path = path_of(at);
    if (path.empty()) {
      problems_.add(file_, 0, std::string(message));
    } else {
      problems_.add(file_, 0, fmt::format("{}: {}", path, message));
    }
  }

  std::string_view file_;
  Gstr2bStatement& out_;
  Problems& problems_;
};

// Builds a document of the text RapidJSON's reader parses, its SAX events handed on to the
// document as they come (GenericDocument::Populate), but for numbers: the reader gives their
// text (kParseNumbersAsStringsFlag), read here as every amount of a file is read (from_chars,
// to the nearest double), so that the file's amounts are those a GSTR-2B of the same figures
// gives; RapidJSON's own conversion is left alone.
template <typename Document>
class NumberReadingHandler {
 public:
  explicit NumberReadingHandler(Document& document) : document_(document) {}

  bool Null() { return document_.Null(); }
  bool Bool(bool b) { return document_.Bool(b); }
  bool Int(int i) { return document_.Int(i); }
  bool Uint(unsigned i) { return document_.Uint(i); }
  bool Int64(std::int64_t i) { return document_.Int64(i); }
  bool Uint64(std::uint64_t i) { return document_.Uint64(i); }
  bool Double(double d) { return document_.Double(d); }
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.String(text, length, copy);
  }
  bool StartObject() { return document_.StartObject(); }
  bool Key(const char* text, rapidjson::SizeType length, bool copy) {
    return document_.Key(text, length, copy);
  }
  bool EndObject(rapidjson::SizeType members) { return document_.EndObject(members); }
  bool StartArray() { return document_.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return document_.EndArray(elements); }

  // The text is a JSON number, as the reader checked it.
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
    const char* end = text + length;
    const bool whole =
        std::find_if(text, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
    if (whole && *text != '-') {
      std::uint64_t value = 0;
      if (std::from_chars(text, end, value).ec == std::errc{}) return document_.Uint64(value);
    } else if (whole) {
      std::int64_t value = 0;
      if (std::from_chars(text, end, value).ec == std::errc{}) return document_.Int64(value);
    }
    double value = 0.0;
    if (std::from_chars(text, end, value).ec == std::errc::result_out_of_range) {
      // Beyond a double: infinite when the exponent makes it large, else as good as zero.
      const char* e = std::find_if(text, end, [](char c) { return c == 'e' || c == 'E'; });
      const bool tiny = e != end && e + 1 != end && e[1] == '-';
      value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
      if (*text == '-') value = -value;
    }
    return document_.Double(value);
  }

 private:
  Document& document_;
};

// The generator GenericDocument::Populate takes: the reader over `stream`, and its result.
struct DocumentReader {
  rapidjson::StringStream& stream;
  rapidjson::ParseResult result{};

  template <typename Document>
  bool operator()(Document& document) {
    NumberReadingHandler<Document> handler(document);
    rapidjson::Reader reader;
    result =
        reader.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag |
                     rapidjson::kParseIterativeFlag>(stream, handler);
    return !result.IsError();
  }
};

// Reads `text`, which kTextPadding NUL bytes follow.
std::optional<Gstr2bStatement> read_padded(std::string_view text, std::string_view file,
                                           Problems& problems) {
  const std::uint64_t problems_before = problems.count();
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  const std::size_t start = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
  const std::string_view body = text.substr(start);
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    problems.add(file, 0, "the file is empty");
    return std::nullopt;
  }
  rapidjson::Document document;
  // The stream ends at the first NUL byte, where the padding begins or, in a file that holds
  // one, earlier: where it ended then tells the two apart.
  rapidjson::StringStream stream(body.data());
  DocumentReader reader{stream};
  document.Populate(reader);
  const rapidjson::ParseResult& result = reader.result;
  if (result.IsError()) {
    const std::size_t offset = start + result.Offset();
    if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding) {
      // Every ill-formed sequence of the file, not just the first.
      if (check_utf8(text, file, problems)) {
        report_json_syntax_error(text, offset, rapidjson::GetParseError_En(result.Code()), file,
                                 problems);
      }
    } else {
      // RapidJSON calls a file cut short "Invalid value." or worse; say what happened.
      const std::string_view message = result.Offset() >= body.size()
                                           ? "the file ends before the JSON does (cut short?)"
                                           : rapidjson::GetParseError_En(result.Code());
      report_json_syntax_error(text, offset, message, file, problems);
      check_utf8(text, file, problems);
    }
    return std::nullopt;
  }
  if (stream.Tell() != body.size()) {
    report_json_syntax_error(
        text, start + stream.Tell(),
        rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular), file, problems);
    return std::nullopt;
  }
  Gstr2bStatement statement;
  statement.kind = StatementKind::Gstr2a;
  statement.file = file;
  Walk(file, statement, problems).root(document);
  if (problems.count() != problems_before) return std::nullopt;
  return statement;
}

}  // namespace

std::optional<Gstr2bStatement> read_gstr2a(std::string_view text, std::string_view file,
                                           Problems& problems) {
  const PaddedText padded(text);
  return read_padded(padded.text(), file, problems);
}

std::optional<Gstr2bStatement> read_gstr2a(const InputFile& input, Problems& problems) {
  return read_padded(input.text(), input.path(), problems);
}

}  // namespace taxmirlon::formats
