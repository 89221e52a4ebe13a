// What the candidate readers (gstr2b_candidates.h) share beyond their parsers: the keys of
// each object of a download, and a builder that takes the values a parser finds and makes
// the statement of them, checking them as read_gstr2b does but counting problems. Inline, so
// that each parser's loops get it inlined as read_gstr2b gets its handler.
#ifndef TAXMIRLON_BENCH_GSTR2B_CANDIDATE_STATEMENT_H_
#define TAXMIRLON_BENCH_GSTR2B_CANDIDATE_STATEMENT_H_

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/problems.h"
#include "formats/values.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon::bench::candidate {

using formats::Gstr2bStatement;
using formats::kGstr2bHeads;
using formats::kGstr2bSections;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::DocumentType;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bEntry;
using pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::Gstr2bSection;

enum class Kind : std::uint8_t { Invoice, Note, Isd, BillOfEntry };

struct SectionInfo {
  std::string_view key;
  Kind kind;
  bool has_suppliers;  // false for impg, which lists its bills of entry directly
  bool amendment;
};

inline constexpr std::array<SectionInfo, kGstr2bSections> kSections = {{
    {"b2b", Kind::Invoice, true, false},
    {"b2ba", Kind::Invoice, true, true},
    {"cdnr", Kind::Note, true, false},
    {"cdnra", Kind::Note, true, true},
    {"ecom", Kind::Invoice, true, false},
    {"ecoma", Kind::Invoice, true, true},
    {"isd", Kind::Isd, true, false},
    {"isda", Kind::Isd, true, true},
    {"impg", Kind::BillOfEntry, false, false},
    {"impgsez", Kind::BillOfEntry, true, false},
}};

inline constexpr std::uint8_t kNoSection = 0xFF;

// What a key means where it stands. The heads come last, in the order of Gstr2bHead.
enum class Key : std::uint8_t {
  Unknown,
  Data,
  Gstin,
  Period,
  Summary,
  Documents,
  Ctin,
  TradeName,
  List,
  Number,
  Date,
  Original,
  Availability,
  Type,
  Items,
  Txval,
  Igst,
  Cgst,
  Sgst,
  Cess,
};

inline bool is_head(Key key) { return key >= Key::Txval; }
inline std::size_t head_of(Key key) {
  return static_cast<std::size_t>(key) - static_cast<std::size_t>(Key::Txval);
}
inline std::uint32_t bit(Key key) { return std::uint32_t{1} << static_cast<unsigned>(key); }

// A key of at most seven bytes packed with its length, so that a switch finds it; longer
// keys pack to a value no case has.
constexpr std::uint64_t pack(std::string_view key) {
  if (key.size() > 7) return ~std::uint64_t{0};
  std::uint64_t packed = std::uint64_t{key.size()} << 56;
  for (std::size_t i = 0; i < key.size(); ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
  }
  return packed;
}

inline Key head_key(std::string_view key) {
  switch (pack(key)) {
    case pack("txval"):
      return Key::Txval;
    case pack("igst"):
      return Key::Igst;
    case pack("cgst"):
      return Key::Cgst;
    case pack("sgst"):
      return Key::Sgst;
    case pack("cess"):
      return Key::Cess;
    default:
      return Key::Unknown;
  }
}

inline Key document_key(const SectionInfo& section, std::string_view key) {
  const Kind kind = section.kind;
  const bool invoice_or_note = kind == Kind::Invoice || kind == Kind::Note;
  switch (pack(key)) {
    case pack("txval"):
      return Key::Txval;
    case pack("igst"):
      return Key::Igst;
    case pack("cgst"):
      return Key::Cgst;
    case pack("sgst"):
      return Key::Sgst;
    case pack("cess"):
      return Key::Cess;
    case pack("items"):
      return Key::Items;
    case pack("inum"):
      return kind == Kind::Invoice ? Key::Number : Key::Unknown;
    case pack("ntnum"):
      return kind == Kind::Note ? Key::Number : Key::Unknown;
    case pack("docnum"):
      return kind == Kind::Isd ? Key::Number : Key::Unknown;
    case pack("boenum"):
      return kind == Kind::BillOfEntry ? Key::Number : Key::Unknown;
    case pack("dt"):
      return invoice_or_note ? Key::Date : Key::Unknown;
    case pack("docdt"):
      return kind == Kind::Isd ? Key::Date : Key::Unknown;
    case pack("boedt"):
      return kind == Kind::BillOfEntry ? Key::Date : Key::Unknown;
    case pack("oinum"):
      return kind == Kind::Invoice && section.amendment ? Key::Original : Key::Unknown;
    case pack("ontnum"):
      return kind == Kind::Note && section.amendment ? Key::Original : Key::Unknown;
    case pack("odocnum"):
      return kind == Kind::Isd && section.amendment ? Key::Original : Key::Unknown;
    case pack("itcavl"):
      return invoice_or_note ? Key::Availability : Key::Unknown;
    case pack("itcelg"):
      return kind == Kind::Isd ? Key::Availability : Key::Unknown;
    case pack("typ"):
      return kind == Kind::Note ? Key::Type : Key::Unknown;
    case pack("doctyp"):
      return kind == Kind::Isd ? Key::Type : Key::Unknown;
    default:
      return Key::Unknown;
  }
}

inline Key supplier_key(const SectionInfo& section, std::string_view key) {
  switch (pack(key)) {
    case pack("ctin"):
      return Key::Ctin;
    case pack("trdnm"):
      return Key::TradeName;
    case pack("inv"):
      return section.kind == Kind::Invoice ? Key::List : Key::Unknown;
    case pack("nt"):
      return section.kind == Kind::Note ? Key::List : Key::Unknown;
    case pack("doclist"):
      return section.kind == Kind::Isd ? Key::List : Key::Unknown;
    case pack("boe"):
      return section.kind == Kind::BillOfEntry ? Key::List : Key::Unknown;
    default:
      return Key::Unknown;
  }
}

inline Key data_key(std::string_view key) {
  switch (pack(key)) {
    case pack("gstin"):
      return Key::Gstin;
    case pack("rtnprd"):
      return Key::Period;
    case pack("itcsumm"):
      return Key::Summary;
    case pack("docdata"):
      return Key::Documents;
    default:
      return Key::Unknown;
  }
}

inline std::uint8_t section_of_key(std::string_view key) {
  for (std::size_t s = 0; s < kSections.size(); ++s) {
    if (kSections[s].key == key) return static_cast<std::uint8_t>(s);
  }
  return kNoSection;
}

inline std::uint8_t summary_section_of_key(std::string_view key) {
  if (key == "impga") return static_cast<std::uint8_t>(Gstr2bSection::Impg);
  if (key == "impgasez") return static_cast<std::uint8_t>(Gstr2bSection::Impgsez);
  return section_of_key(key);
}

// Whether the text is ASCII, eight bytes at a time.
inline bool is_ascii(std::string_view text) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    __builtin_memcpy(&word, text.data() + i, 8);
    high |= word;
  }
  for (; i < text.size(); ++i) high |= static_cast<unsigned char>(text[i]);
  return (high & 0x8080808080808080ULL) == 0;
}

// An escape such as "\uDC00" (half a surrogate pair) unescapes to bytes starting with 0xED.
inline bool is_well_formed(std::string_view text) {
  bool suspect = false;
  for (const char c : text) suspect |= c == '\xED';
  return !suspect || formats::is_valid_utf8(text);
}

inline bool equals_ignoring_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

inline std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

inline std::int64_t magnitude(std::int64_t paise) {
  if (paise == std::numeric_limits<std::int64_t>::min())
    return std::numeric_limits<std::int64_t>::max();
  return paise < 0 ? -paise : paise;
}

// A JSON number's text as an amount, as read_gstr2b reads it.
inline bool number_amount(std::string_view text, double& amount) {
  if (formats::parse_plain_decimal(text, amount)) return true;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), amount);
  return error == std::errc() && end == text.data() + text.size();
}

// Makes the statement of the values a parser finds. Objects keep the bits of the keys met in
// them (`seen`), which the parser holds per open object.
class Builder {
 public:
  // `size`: of the text, which the reservation of entries goes by.
  Builder(Gstr2bStatement& out, std::uint64_t& problems, std::size_t size)
      : out_(out), problems_(problems), size_(size) {}

  void problem() { ++problems_; }
  Gstr2bStatement& out() { return out_; }

  // Notes a known key in `seen`; false, with a problem, when it was met before.
  bool first_time(std::uint32_t& seen, Key key) {
    if (key == Key::Unknown) return true;
    if ((seen & bit(key)) != 0) {
      problem();
      return false;
    }
    seen |= bit(key);
    return true;
  }
  // A null stands for an absent value.
  static void forget(std::uint32_t& seen, Key key) { seen &= ~bit(key); }

  void require(std::uint32_t seen, Key key) {
    if ((seen & bit(key)) == 0) problem();
  }

  void unknown_section(std::string_view key) {
    out_.warnings.push_back(fmt::format("docdata.{}: unknown section; its documents were not read",
                                        formats::quote_text(key)));
  }

  // data.gstin and data.rtnprd.
  void data_string(Key key, std::string_view value) {
    if (key == Key::Gstin) {
      if (kept(value, out_.gstin)) blank_check(value);
    } else if (key == Key::Period) {
      if (is_period(value)) {
        out_.period.assign(value);
      } else {
        problem();
      }
    }
  }
  void end_data(std::uint32_t seen) {
    require(seen, Key::Gstin);
    require(seen, Key::Period);
  }

  void start_supplier() {
    first_entry_ = out_.entries.size();
    gstin_.clear();
    name_.clear();
  }
  void supplier_string(Key key, std::string_view value) {
    if (key == Key::Ctin) {
      if (kept(value, gstin_)) blank_check(value);
    } else {
      kept(value, name_);
    }
  }
  void end_supplier(std::uint32_t seen) {
    require(seen, Key::Ctin);
    for (std::size_t i = first_entry_; i < out_.entries.size(); ++i) {
      out_.entries[i].supplier_gstin = gstin_;
      out_.entries[i].supplier_name = name_;
    }
  }

  // Room for the documents the rest of the text holds at the density seen so far (`at`: how
  // much of it is read), and a quarter more, as read_gstr2b makes it: a vector doubled would
  // be moved and held twice.
  void reserve(std::size_t at) {
    const std::size_t count = out_.entries.size();
    constexpr std::size_t kFirstCapacity = 4096;
    if (count < kFirstCapacity) {
      out_.entries.reserve(kFirstCapacity);
      return;
    }
    const double per_document =
        static_cast<double>(std::max<std::size_t>(at, 1)) / static_cast<double>(count + 1);
    const double rest = static_cast<double>(size_ - std::min(at, size_)) / per_document;
    std::size_t target = count + static_cast<std::size_t>(rest * 1.25) + 16;
    target = std::min(target, size_ / 27 + 16);
    target = std::max(target, count + count / 2 + 16);
    out_.entries.reserve(target);
    pos_invoicing_engine::invoice::gstr2b_purchase_reconciler::detail::advise_huge_pages(
        out_.entries.data(), out_.entries.capacity() * sizeof(Gstr2bEntry));
  }

  // Whether the entries need room (`reserve`) before the next document.
  bool full() const { return out_.entries.size() == out_.entries.capacity(); }
  void start_document(std::uint8_t section) {
    section_ = &kSections[section];
    section_index_ = section;
    on_document_ = {};
    in_items_ = {};
    on_document_mask_ = 0;
    has_items_ = false;
    out_.entries.emplace_back().section = static_cast<Gstr2bSection>(section);
  }
  void document_string(Key key, std::string_view value, std::uint32_t& seen) {
    Gstr2bEntry& e = out_.entries.back();
    switch (key) {
      case Key::Number:
        if (kept(value, e.invoice_number)) blank_check(value);
        return;
      case Key::Original:
        if (kept(value, e.original_number)) blank_check(value);
        return;
      case Key::Date:
        if (const auto date = formats::parse_date(value)) {
          e.invoice_date = formats::to_iso(*date);
        } else {
          problem();
        }
        return;
      case Key::Availability:
        availability(value, e);
        return;
      case Key::Type:
        document_type(value, e);
        return;
      case Key::Txval:
      case Key::Igst:
      case Key::Cgst:
      case Key::Sgst:
      case Key::Cess:
        string_amount(key, value, seen, false);
        return;
      case Key::Items:
        problem();  // expected an array
        return;
      case Key::Unknown:
      case Key::Data:
      case Key::Gstin:
      case Key::Period:
      case Key::Summary:
      case Key::Documents:
      case Key::Ctin:
      case Key::TradeName:
      case Key::List:
        return;
    }
  }
  void start_items() { has_items_ = true; }
  // An amount of the document (`in_item` false) or of one of its items.
  void amount(Key key, double value, bool in_item) {
    const std::size_t h = head_of(key);
    if (in_item) {
      in_items_[h] += value;
    } else {
      on_document_[h] = value;
      on_document_mask_ = static_cast<std::uint8_t>(on_document_mask_ | (1U << h));
    }
  }
  void string_amount(Key key, std::string_view value, std::uint32_t& seen, bool in_item) {
    if (formats::is_blank(value)) {
      forget(seen, key);
    } else if (const auto parsed = formats::parse_amount(value)) {
      amount(key, *parsed, in_item);
    } else {
      problem();
    }
  }
  void end_document(std::uint32_t seen) {
    const SectionInfo& section = *section_;
    require(seen, Key::Number);
    require(seen, Key::Date);
    if (section.amendment) require(seen, Key::Original);
    if (section.kind == Kind::Note || section.kind == Kind::Isd) require(seen, Key::Type);
    std::array<double, kGstr2bHeads> amounts{};
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      const bool on_document = (on_document_mask_ & (1U << h)) != 0;
      if (on_document && has_items_ &&
          pos_invoicing_engine::to_paise_saturating(on_document_[h]) !=
              pos_invoicing_engine::to_paise_saturating(in_items_[h])) {
        problem();
      }
      amounts[h] = on_document ? on_document_[h] : in_items_[h];
    }
    Gstr2bEntry& e = out_.entries.back();
    e.taxable_value = amounts[0];
    e.igst = amounts[1];
    e.cgst = amounts[2];
    e.sgst = amounts[3];
    e.cess = amounts[4];
    formats::Gstr2bSectionSums& sums = out_.read[section_index_];
    ++sums.documents;
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      sums.paise[h] =
          add_saturating(sums.paise[h], pos_invoicing_engine::to_paise_saturating(amounts[h]));
    }
  }

  // A figure of the summary object named after `section`.
  void declared(std::uint8_t section, Key head, double value) {
    std::optional<std::int64_t>& sum = out_.declared[section].paise[head_of(head)];
    sum = add_saturating(sum.value_or(0),
                         magnitude(pos_invoicing_engine::to_paise_saturating(value)));
  }
  void declared_string(std::uint8_t section, Key head, std::string_view value) {
    if (formats::is_blank(value)) return;
    if (const auto parsed = formats::parse_amount(value)) {
      declared(section, head, *parsed);
    } else {
      problem();
    }
  }

 private:
  static bool is_period(std::string_view text) {
    if (text.size() != 6) return false;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
    }
    const int month = (text[0] - '0') * 10 + (text[1] - '0');
    return month >= 1 && month <= 12;
  }

  bool kept(std::string_view value, std::string& into) {
    if (!is_well_formed(value)) {
      problem();
      return false;
    }
    into.assign(value);
    return true;
  }

  void blank_check(std::string_view value) {
    if (formats::is_blank(value)) problem();
  }

  void availability(std::string_view value, Gstr2bEntry& e) {
    if (section_->kind == Kind::Isd) {
      if (equals_ignoring_case(value, "Y") || equals_ignoring_case(value, "N")) {
        e.itc_available = equals_ignoring_case(value, "Y");
      } else {
        problem();
      }
    } else if (equals_ignoring_case(value, "Y") || equals_ignoring_case(value, "T")) {
      e.itc_available = true;
    } else if (equals_ignoring_case(value, "N")) {
      e.itc_available = false;
    } else {
      problem();
    }
  }

  void document_type(std::string_view value, Gstr2bEntry& e) {
    if (section_->kind == Kind::Isd) {
      if (equals_ignoring_case(value, "ISDI")) {
        e.document_type = DocumentType::Invoice;
      } else if (equals_ignoring_case(value, "ISDC")) {
        e.document_type = DocumentType::CreditNote;
      } else {
        problem();
      }
    } else if (equals_ignoring_case(value, "C")) {
      e.document_type = DocumentType::CreditNote;
    } else if (equals_ignoring_case(value, "D")) {
      e.document_type = DocumentType::DebitNote;
    } else {
      problem();
    }
  }

  Gstr2bStatement& out_;
  std::uint64_t& problems_;
  std::size_t size_;
  std::size_t first_entry_ = 0;
  std::string gstin_;
  std::string name_;
  const SectionInfo* section_ = &kSections[0];
  std::uint8_t section_index_ = 0;
  std::array<double, kGstr2bHeads> on_document_{};
  std::array<double, kGstr2bHeads> in_items_{};
  std::uint8_t on_document_mask_ = 0;
  bool has_items_ = false;
};

}  // namespace taxmirlon::bench::candidate

#endif  // TAXMIRLON_BENCH_GSTR2B_CANDIDATE_STATEMENT_H_
