// The shape of a GSTR-2B download as the reader walks it: the kinds of document and their
// keys, the sections of `docdata`, the heads of an amount, and the tables the walk finds a
// key in. Everything here is a compile-time table or a small function over one; the walk
// (gstr2b_walk.h) and the checks of a statement (gstr2b_checks.cc) share them, so that a
// key's name is written once.
//
// Internal to the GSTR-2B reader: include gstr2b_json.h instead.
#ifndef TAXMIRLON_FORMATS_GSTR2B_SCHEMA_H_
#define TAXMIRLON_FORMATS_GSTR2B_SCHEMA_H_

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/problems.h"
#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats::gstr2b_detail {

// The document shapes, each with its own key names.
enum class Kind : std::uint8_t { Invoice, Note, Isd, BillOfEntry };

struct KindKeys {
  std::string_view number;
  std::string_view date;
  std::string_view original;      // the amended document's number, in amendments
  std::string_view availability;  // whether ITC is available; empty when the kind has none
  std::string_view type;          // the document type; empty when the kind has one type only
};

inline constexpr std::array<KindKeys, 4> kKindKeys = {{
    {"inum", "dt", "oinum", "itcavl", ""},
    {"ntnum", "dt", "ontnum", "itcavl", "typ"},
    {"docnum", "docdt", "odocnum", "itcelg", "doctyp"},
    {"boenum", "boedt", "", "", ""},
}};

struct SectionInfo {
  std::string_view key;
  Kind kind;
  // The key of a supplier's list of documents; empty for a section that lists its
  // documents directly (imports of goods come from abroad, without a supplier GSTIN).
  std::string_view list_key;
  bool amendment;
};

// In the order of Gstr2bSection.
inline constexpr std::array<SectionInfo, kGstr2bSections> kSections = {{
    {"b2b", Kind::Invoice, "inv", false},
    {"b2ba", Kind::Invoice, "inv", true},
    {"cdnr", Kind::Note, "nt", false},
    {"cdnra", Kind::Note, "nt", true},
    {"ecom", Kind::Invoice, "inv", false},
    {"ecoma", Kind::Invoice, "inv", true},
    {"isd", Kind::Isd, "doclist", false},
    {"isda", Kind::Isd, "doclist", true},
    {"impg", Kind::BillOfEntry, "", false},
    {"impgsez", Kind::BillOfEntry, "boe", false},
}};
static_assert(static_cast<std::size_t>(Gstr2bSection::Impgsez) + 1 == kGstr2bSections);

inline constexpr std::array<std::string_view, kGstr2bHeads> kHeadKeys = {"txval", "igst", "cgst",
                                                                         "sgst", "cess"};

inline constexpr std::uint8_t kNoSection = 0xFF;

// The three sets of documents a download holds, each in the sections of docdata, and the
// keys that hold them and their summaries below `itcsumm`: the documents of the month
// (`docdata`), those the recipient rejected in the Invoice Management System
// (`data.docRejdata`, summed up in `itcsumm.itcRejected`), and those whose ITC is to be
// reversed (`docdata.itcrev`, summed up in `itcsumm.itcrev`). Each set's summary is compared
// with its own documents alone.
enum class DocumentSet : std::uint8_t { Month = 0, Rejected, Reversal };

inline constexpr std::string_view kRejectedDocumentsKey = "docRejdata";
inline constexpr std::string_view kReversalsKey = "itcrev";
inline constexpr std::string_view kRejectedSummaryKey = "itcRejected";
inline constexpr std::string_view kReversalSummaryKey = "itcrev";

// The documents to reverse come in these sections only.
inline constexpr bool is_reversal_section(std::uint8_t section) {
  return section == static_cast<std::uint8_t>(Gstr2bSection::B2b) ||
         section == static_cast<std::uint8_t>(Gstr2bSection::B2ba) ||
         section == static_cast<std::uint8_t>(Gstr2bSection::Cdnr) ||
         section == static_cast<std::uint8_t>(Gstr2bSection::Cdnra);
}

// What the key of an object member means where it stands.
enum class Field : std::uint8_t {
  Unknown,
  Data,
  Gstin,
  Period,
  Summary,
  Documents,  // docdata
  Section,    // a section of docdata; which one is in `field_section_`
  Ctin,
  TradeName,
  DocumentList,
  Number,
  Date,
  Original,
  Availability,
  Type,
  Items,
  Head,  // an amount; which one is in `field_head_`
  // The fields an invoice or a note carries for a comparison beyond its amounts (pos, rev or
  // rchrg, val). Read leniently: a value that is not what it should be is left out, as the
  // key was before these fields were read.
  PlaceOfSupply,
  ReverseCharge,
  InvoiceValue,
  // Of a supplier: when it filed the return that reported its documents (supfildt) and for
  // which period (supprd). Read leniently too: the supplier audit alone uses them.
  SupplierFilingDate,
  SupplierFilingPeriod,
  // What the Invoice Management System says of an invoice or a note (imsStatus) and the
  // statement's reason code (rsn): read leniently too, for the reports.
  ImsStatus,
  StatementReason,
  RejectedDocuments,  // data.docRejdata
  Reversals,          // docdata.itcrev
};
inline constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Reversals) + 1;

enum class JsonType : std::uint8_t { String, Number, Boolean, Null, Object, Array };

// What the value of a field must be and, for a container, what the walk opens for it: the
// one table the walk's events consult to open a member, pass over it or call it of the wrong
// type.
enum class Shape : std::uint8_t {
  Any,  // a key read leniently, or not known: any value, a container passed over
  String,
  Number,
  DataObject,
  DocumentsObject,          // docdata
  RejectedDocumentsObject,  // docRejdata
  ReversalsObject,          // docdata.itcrev
  SummaryObject,            // itcsumm
  SectionArray,
  DocumentListArray,
  ItemsArray,
};

constexpr Shape shape_of_field(Field field) {
  switch (field) {
    case Field::Data:
      return Shape::DataObject;
    case Field::Documents:
      return Shape::DocumentsObject;
    case Field::RejectedDocuments:
      return Shape::RejectedDocumentsObject;
    case Field::Reversals:
      return Shape::ReversalsObject;
    case Field::Summary:
      return Shape::SummaryObject;
    case Field::Section:
      return Shape::SectionArray;
    case Field::DocumentList:
      return Shape::DocumentListArray;
    case Field::Items:
      return Shape::ItemsArray;
    case Field::Gstin:
    case Field::Period:
    case Field::Ctin:
    case Field::TradeName:
    case Field::Number:
    case Field::Date:
    case Field::Original:
    case Field::Availability:
    case Field::Type:
      return Shape::String;
    case Field::Head:
      return Shape::Number;
    case Field::PlaceOfSupply:
    case Field::ReverseCharge:
    case Field::InvoiceValue:
    case Field::ImsStatus:
    case Field::StatementReason:
    case Field::SupplierFilingDate:
    case Field::SupplierFilingPeriod:
    case Field::Unknown:
      break;
  }
  return Shape::Any;
}

inline constexpr std::array<Shape, kFieldCount> kFieldShapes = [] {
  std::array<Shape, kFieldCount> shapes{};
  for (std::size_t f = 0; f < kFieldCount; ++f) shapes[f] = shape_of_field(static_cast<Field>(f));
  return shapes;
}();

inline Shape shape_of(Field field) { return kFieldShapes[static_cast<std::size_t>(field)]; }

// The JSON type of a shape's values; Null (which any field may be) for Shape::Any.
constexpr JsonType type_of(Shape shape) {
  switch (shape) {
    case Shape::Any:
      break;
    case Shape::String:
      return JsonType::String;
    case Shape::Number:
      return JsonType::Number;
    case Shape::DataObject:
    case Shape::DocumentsObject:
    case Shape::RejectedDocumentsObject:
    case Shape::ReversalsObject:
    case Shape::SummaryObject:
      return JsonType::Object;
    case Shape::SectionArray:
    case Shape::DocumentListArray:
    case Shape::ItemsArray:
      return JsonType::Array;
  }
  return JsonType::Null;
}

// A key the reader looks for, with its text packed into an integer: a document has a dozen
// keys and a large file millions of documents, so finding a key is one of the reader's
// inner loops.
struct KeyEntry {
  std::string_view name;
  Field field = Field::Unknown;
  std::uint8_t head = 0;  // for Field::Head
  std::uint64_t packed = 0;
  std::size_t size = 0;  // of `name`; kNoKey for an entry that matches nothing
};

inline constexpr std::size_t kNoKey = 0xFF;
inline constexpr std::size_t kLongestKey = 8;

// The bytes of `key` (at most kLongestKey of them), the first in the lowest. At run time, on
// a little-endian machine, without a loop over them: a key of four bytes or more is two loads
// of four that overlap, one shorter its first, middle and last bytes; never a byte past it.
inline constexpr std::uint64_t pack_key(std::string_view key) {
  const std::size_t size = key.size();
  if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
    const char* bytes = key.data();
    if (size >= 4) {
      std::uint32_t low = 0;
      std::uint32_t high = 0;
      std::memcpy(&low, bytes, 4);
      std::memcpy(&high, bytes + size - 4, 4);
      return std::uint64_t{low} | std::uint64_t{high} << (8 * (size - 4));
    }
    if (size == 0) return 0;
    const auto byte = [bytes](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
    };
    return byte(0) | byte(size / 2) | byte(size - 1);
  }
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < size; ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
  }
  return packed;
}

// An entry for `name`; an empty name (a key the document kind lacks) matches nothing.
constexpr KeyEntry key_entry(std::string_view name, Field field, std::uint8_t head = 0) {
  return KeyEntry{name, field, head, pack_key(name), name.empty() ? kNoKey : name.size()};
}

inline constexpr std::size_t kKeySlots = 32;

// The keys of one kind of object, with an index over them made at compile time: a multiplier
// under which no two keys share a slot, so that a key is found, or found missing, by looking
// at one slot (a document has a dozen keys, a few of them unknown, and a large file millions
// of documents; a probe loop of varying length costs a mispredicted branch a key).
template <std::size_t N>
struct KeyTable {
  std::array<KeyEntry, N> entries{};
  std::array<std::uint8_t, kKeySlots> slots{};  // entry + 1; 0 for a free slot
  std::uint64_t multiplier = 0;

  constexpr std::size_t slot_of(std::uint64_t packed) const {
    return static_cast<std::size_t>((packed * multiplier) >> 59);
  }

  constexpr KeyTable() = default;
  constexpr explicit KeyTable(const std::array<KeyEntry, N>& keys) : entries(keys) {
    static_assert(kKeySlots == std::size_t{1} << (64 - 59));
    // Odd multipliers of a SplitMix64 sequence; a table of a dozen keys in 32 slots meets one
    // without a shared slot within a few dozen tries. None within the bound fails the build.
    std::uint64_t state = 0;
    for (int tried = 0; tried < 4096; ++tried) {
      std::uint64_t z = state += 0x9E3779B97F4A7C15ULL;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
      multiplier = (z ^ (z >> 31)) | 1;
      slots = {};
      bool distinct = true;
      for (std::size_t e = 0; e < N && distinct; ++e) {
        if (entries[e].size == kNoKey) continue;
        std::uint8_t& slot = slots[slot_of(entries[e].packed)];
        distinct = slot == 0;
        slot = static_cast<std::uint8_t>(e + 1);
      }
      if (distinct) return;
    }
    throw "no multiplier gives every key a slot of its own";
  }
};

template <std::size_t N>
const KeyEntry* find_key(const KeyTable<N>& table, std::string_view key) {
  if (key.size() > kLongestKey) return nullptr;
  const std::uint64_t packed = pack_key(key);
  const std::uint8_t entry = table.slots[table.slot_of(packed)];
  if (entry == 0) return nullptr;
  const KeyEntry& candidate = table.entries[entry - 1U];
  return candidate.packed == packed && candidate.size == key.size() ? &candidate : nullptr;
}

inline constexpr std::size_t kDocumentKeyCount = 11 + kGstr2bHeads;
// The one key of a document longer than a KeyTable holds, looked up after it.
inline constexpr std::string_view kImsStatusKey = "imsStatus";
using DocumentKeys = std::array<KeyEntry, kDocumentKeyCount>;

// The keys of a document of `section`.
constexpr DocumentKeys document_keys(const SectionInfo& section) {
  const KindKeys& kind = kKindKeys[static_cast<std::size_t>(section.kind)];
  DocumentKeys keys = {
      key_entry(kind.number, Field::Number),
      key_entry(kind.date, Field::Date),
      key_entry(section.amendment ? kind.original : std::string_view(), Field::Original),
      key_entry(kind.availability, Field::Availability),
      key_entry(kind.type, Field::Type),
      key_entry("items", Field::Items),
  };
  if (section.kind == Kind::Invoice || section.kind == Kind::Note) {
    keys[6] = key_entry("pos", Field::PlaceOfSupply);
    keys[7] = key_entry("rev", Field::ReverseCharge);
    keys[8] = key_entry("rchrg", Field::ReverseCharge);
    keys[9] = key_entry("val", Field::InvoiceValue);
    keys[10] = key_entry("rsn", Field::StatementReason);
  } else {
    for (std::size_t k = 6; k < 11; ++k) keys[k] = key_entry({}, Field::Unknown);
  }
  for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
    keys[11 + h] = key_entry(kHeadKeys[h], Field::Head, static_cast<std::uint8_t>(h));
  }
  return keys;
}

inline constexpr std::array<KeyTable<kDocumentKeyCount>, kGstr2bSections> kDocumentKeys = [] {
  std::array<KeyTable<kDocumentKeyCount>, kGstr2bSections> all{};
  for (std::size_t s = 0; s < kGstr2bSections; ++s) {
    all[s] = KeyTable<kDocumentKeyCount>(document_keys(kSections[s]));
  }
  return all;
}();

inline constexpr std::array<KeyTable<5>, kGstr2bSections> kSupplierKeys = [] {
  std::array<KeyTable<5>, kGstr2bSections> all{};
  for (std::size_t s = 0; s < kGstr2bSections; ++s) {
    all[s] = KeyTable<5>(std::array<KeyEntry, 5>{
        key_entry("ctin", Field::Ctin), key_entry("trdnm", Field::TradeName),
        key_entry(kSections[s].list_key, Field::DocumentList),
        key_entry("supfildt", Field::SupplierFilingDate),
        key_entry("supprd", Field::SupplierFilingPeriod)});
  }
  return all;
}();

inline constexpr KeyTable<kGstr2bHeads> kItemKeys = [] {
  std::array<KeyEntry, kGstr2bHeads> all{};
  for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
    all[h] = key_entry(kHeadKeys[h], Field::Head, static_cast<std::uint8_t>(h));
  }
  return KeyTable<kGstr2bHeads>(all);
}();

inline constexpr KeyTable<1> kRootKeys(std::array<KeyEntry, 1>{key_entry("data", Field::Data)});
inline constexpr KeyTable<4> kDataKeys(std::array<KeyEntry, 4>{
    key_entry("gstin", Field::Gstin), key_entry("rtnprd", Field::Period),
    key_entry("itcsumm", Field::Summary), key_entry("docdata", Field::Documents)});

// Keys the portal writes beside the sections of `docdata` since the Invoice Management System
// (the ITC to reverse, read where docdata holds it, the supplier-wise summaries, the flag of
// a reversal amended, and the documents rejected in IMS, read where `data` holds them):
// known, so that a current file gives no "unknown section" warning, and passed over where
// no report reads them.
inline constexpr std::array<std::string_view, 5> kKnownDocdataKeys = {
    "itcrev", "cpsumm", "cpSummRej", "isITCRevAmd", "docRejdata"};

inline bool is_known_docdata_key(std::string_view key) {
  return std::find(kKnownDocdataKeys.begin(), kKnownDocdataKeys.end(), key) !=
         kKnownDocdataKeys.end();
}

inline std::uint8_t section_of_key(std::string_view key) {
  for (std::size_t s = 0; s < kSections.size(); ++s) {
    if (kSections[s].key == key) return static_cast<std::uint8_t>(s);
  }
  return kNoSection;
}

// A section as the summary names it: amended bills of entry count with their sections.
inline std::uint8_t summary_section_of_key(std::string_view key) {
  if (key == "impga") return static_cast<std::uint8_t>(Gstr2bSection::Impg);
  if (key == "impgasez") return static_cast<std::uint8_t>(Gstr2bSection::Impgsez);
  return section_of_key(key);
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

// Whole paise as "1180.00" or "-0.40".
inline std::string paise_text(std::int64_t paise) {
  std::string text;
  pos_invoicing_engine::append_paise(text, paise);
  return text;
}

// Whether every byte of `text` is ASCII, as nearly every string of a download is: eight bytes
// at a time, the last eight (overlapping) for the rest, so that short strings such as GSTINs,
// dates and numbers take two loads rather than a loop over their bytes.
inline bool is_ascii(std::string_view text) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  const std::size_t size = text.size();
  if (size < 8) {
    unsigned high = 0;
    for (const char c : text) high |= static_cast<unsigned char>(c);
    return high < 0x80;
  }
  std::uint64_t high = 0;
  std::uint64_t word = 0;
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    std::memcpy(&word, text.data() + at, 8);
    high |= word;
  }
  std::memcpy(&word, text.data() + size - 8, 8);
  return ((high | word) & kHighBits) == 0;
}

// RapidJSON checks the UTF-8 of the file's strings, but an escape "\uDC00" (half of a
// surrogate pair, alone) still comes out as the three bytes ED B0 80, which are no character.
// Such bytes can only start with 0xED.
inline bool is_well_formed(std::string_view text) {
  if (is_ascii(text)) return true;
  bool suspect = false;
  for (const char c : text) suspect |= c == '\xED';
  return !suspect || is_valid_utf8(text);
}

inline bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

inline bool equals_ignoring_case(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'a' && text[i] <= 'z' ? static_cast<char>(text[i] - 32) : text[i];
    if (c != upper[i]) return false;
  }
  return true;
}

// One step of a path: a member key, or a position in an array.
struct Step {
  std::string_view key;
  std::uint64_t index = 0;
  bool is_index = false;
};

inline void append_step(std::string& path, const Step& step) {
  if (step.is_index) {
    fmt::format_to(std::back_inserter(path), "[{}]", step.index);
    return;
  }
  const bool plain =
      !step.key.empty() && std::all_of(step.key.begin(), step.key.end(), is_key_char);
  if (plain) {
    if (!path.empty()) path += '.';
    path += step.key;
  } else {
    path += '[';
    path += quote_text(step.key);
    path += ']';
  }
}

// The containers the reader walks into.
enum class Role : std::uint8_t {
  Root,
  Data,
  Docdata,
  Section,       // array of suppliers (or of documents, for impg)
  Supplier,      // object
  DocumentList,  // array of documents
  Document,      // object
  Items,         // array of items
  Item,          // object
  Summary,       // any container below itcsumm
};

struct Frame {
  Role role = Role::Root;
  bool array = false;
  // The section the container belongs to; for a summary container, the section it is
  // named after, or kNoSection.
  std::uint8_t section = kNoSection;
  std::uint64_t next_index = 0;          // arrays: elements begun so far
  std::uint64_t seen = 0;                // objects: the known keys met so far (see seen_bit)
  Step step;                             // where the container stands in its parent
  DocumentSet set = DocumentSet::Month;  // the documents (or their summary) it belongs to
};

inline std::string_view name_of(JsonType type) {
  switch (type) {
    case JsonType::String:
      return "a string";
    case JsonType::Number:
      return "a number";
    case JsonType::Boolean:
      return "true or false";
    case JsonType::Null:
      return "null";
    case JsonType::Object:
      return "an object";
    case JsonType::Array:
      return "an array";
  }
  return "a value";
}

}  // namespace taxmirlon::formats::gstr2b_detail

#endif  // TAXMIRLON_FORMATS_GSTR2B_SCHEMA_H_
