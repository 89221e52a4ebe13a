#include "formats/gstr2b_json.h"

#include <fmt/format.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "formats/files.h"
#include "formats/values.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/huge_pages.h"
#include "pos_invoicing_engine/money.h"
#include "pos_invoicing_engine/returns/return_period.h"

namespace taxmirlon::formats {
namespace {

namespace rec = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;
using rec::DocumentType;
using rec::detail::advise_huge_pages;

// The document shapes, each with its own key names.
enum class Kind : std::uint8_t { Invoice, Note, Isd, BillOfEntry };

struct KindKeys {
  std::string_view number;
  std::string_view date;
  std::string_view original;      // the amended document's number, in amendments
  std::string_view availability;  // whether ITC is available; empty when the kind has none
  std::string_view type;          // the document type; empty when the kind has one type only
};

constexpr std::array<KindKeys, 4> kKindKeys = {{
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
constexpr std::array<SectionInfo, kGstr2bSections> kSections = {{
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

constexpr std::array<std::string_view, kGstr2bHeads> kHeadKeys = {"txval", "igst", "cgst", "sgst",
                                                                  "cess"};

constexpr std::uint8_t kNoSection = 0xFF;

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
};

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

constexpr std::size_t kNoKey = 0xFF;
constexpr std::size_t kLongestKey = 8;

constexpr std::uint64_t pack_key(std::string_view key) {
  std::uint64_t packed = 0;
  for (std::size_t i = 0; i < key.size(); ++i) {
    packed |= std::uint64_t{static_cast<unsigned char>(key[i])} << (8 * i);
  }
  return packed;
}

// An entry for `name`; an empty name (a key the document kind lacks) matches nothing.
constexpr KeyEntry key_entry(std::string_view name, Field field, std::uint8_t head = 0) {
  return KeyEntry{name, field, head, pack_key(name), name.empty() ? kNoKey : name.size()};
}

constexpr std::size_t kKeySlots = 32;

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

constexpr std::size_t kDocumentKeyCount = 10 + kGstr2bHeads;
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
  } else {
    for (std::size_t k = 6; k < 10; ++k) keys[k] = key_entry({}, Field::Unknown);
  }
  for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
    keys[10 + h] = key_entry(kHeadKeys[h], Field::Head, static_cast<std::uint8_t>(h));
  }
  return keys;
}

constexpr std::array<KeyTable<kDocumentKeyCount>, kGstr2bSections> kDocumentKeys = [] {
  std::array<KeyTable<kDocumentKeyCount>, kGstr2bSections> all{};
  for (std::size_t s = 0; s < kGstr2bSections; ++s) {
    all[s] = KeyTable<kDocumentKeyCount>(document_keys(kSections[s]));
  }
  return all;
}();

constexpr std::array<KeyTable<3>, kGstr2bSections> kSupplierKeys = [] {
  std::array<KeyTable<3>, kGstr2bSections> all{};
  for (std::size_t s = 0; s < kGstr2bSections; ++s) {
    all[s] = KeyTable<3>(std::array<KeyEntry, 3>{
        key_entry("ctin", Field::Ctin), key_entry("trdnm", Field::TradeName),
        key_entry(kSections[s].list_key, Field::DocumentList)});
  }
  return all;
}();

constexpr KeyTable<kGstr2bHeads> kItemKeys = [] {
  std::array<KeyEntry, kGstr2bHeads> all{};
  for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
    all[h] = key_entry(kHeadKeys[h], Field::Head, static_cast<std::uint8_t>(h));
  }
  return KeyTable<kGstr2bHeads>(all);
}();

constexpr KeyTable<1> kRootKeys(std::array<KeyEntry, 1>{key_entry("data", Field::Data)});
constexpr KeyTable<4> kDataKeys(std::array<KeyEntry, 4>{
    key_entry("gstin", Field::Gstin), key_entry("rtnprd", Field::Period),
    key_entry("itcsumm", Field::Summary), key_entry("docdata", Field::Documents)});

std::uint8_t section_of_key(std::string_view key) {
  for (std::size_t s = 0; s < kSections.size(); ++s) {
    if (kSections[s].key == key) return static_cast<std::uint8_t>(s);
  }
  return kNoSection;
}

// A section as the summary names it: amended bills of entry count with their sections.
std::uint8_t summary_section_of_key(std::string_view key) {
  if (key == "impga") return static_cast<std::uint8_t>(Gstr2bSection::Impg);
  if (key == "impgasez") return static_cast<std::uint8_t>(Gstr2bSection::Impgsez);
  return section_of_key(key);
}

std::int64_t add_saturating(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max()
               : std::numeric_limits<std::int64_t>::min();
}

std::int64_t magnitude(std::int64_t paise) {
  if (paise == std::numeric_limits<std::int64_t>::min())
    return std::numeric_limits<std::int64_t>::max();
  return paise < 0 ? -paise : paise;
}

// Whole paise as "1180.00" or "-0.40".
std::string paise_text(std::int64_t paise) {
  std::string text;
  pos_invoicing_engine::append_paise(text, paise);
  return text;
}

// RapidJSON checks the UTF-8 of the file's strings, but an escape "\uDC00" (half of a
// surrogate pair, alone) still comes out as the three bytes ED B0 80, which are no character.
// Such bytes can only start with 0xED.
bool is_well_formed(std::string_view text) {
  bool suspect = false;
  for (const char c : text) suspect |= c == '\xED';
  return !suspect || is_valid_utf8(text);
}

bool is_key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool equals_ignoring_case(std::string_view text, std::string_view upper) {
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

void append_step(std::string& path, const Step& step) {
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
  std::uint64_t next_index = 0;  // arrays: elements begun so far
  std::uint64_t seen = 0;        // objects: the known keys met so far (see seen_bit)
  Step step;                     // where the container stands in its parent
};

enum class JsonType : std::uint8_t { String, Number, Boolean, Null, Object, Array };

std::string_view name_of(JsonType type) {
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

// The text as RapidJSON reads it: a piece of the text, or of a text of its own, and then,
// optionally, the text again from a place that `next` gives when the first piece has been
// read; positions are those of the text throughout. A read on past the end, or past a `next`
// that gives nothing, reads NUL, which RapidJSON takes for the end.
class SeamStream {
 public:
  using Ch = char;
  using Next = std::function<std::optional<std::size_t>()>;

  // All of `text`.
  explicit SeamStream(std::string_view text) : SeamStream(text, text, 0, nullptr) {}
  // `first` (which starts at byte `first_at` of `text`, or stands for it there), then `next`.
  SeamStream(std::string_view text, std::string_view first, std::size_t first_at, Next next)
      : text_(text),
        piece_(first.data()),
        src_(first.data()),
        end_(first.data() + first.size()),
        piece_at_(first_at),
        next_(std::move(next)) {}

  // Copies the text of a string to `out` (RapidJSON's buffer) up to its next quote, backslash
  // or control character, which RapidJSON then reads itself. Notes whether any byte copied
  // was not ASCII (see take_non_ascii).
  template <class Out>
  void scan_string(Out& out) {
    for (;;) {
      const char* const stop = string_stop(src_);
      while (src_ != stop) {
        // RapidJSON's stack counts in 32 bits.
        const auto length = static_cast<rapidjson::SizeType>(
            std::min<std::size_t>(static_cast<std::size_t>(stop - src_), std::size_t{1} << 30));
        std::memcpy(out.Push(length), src_, length);
        src_ += length;
      }
      if (src_ != end_ || !next_) return;
      next_piece();
    }
  }

  // Passes over the rest of a string whose opening quote has been taken, its closing quote
  // included, and returns its text, when the text has no escape and no control character and
  // ends within this piece of the stream: nearly every string of a download, keys included,
  // which the handler can then be given in place. Otherwise, and for a text too long for
  // RapidJSON's 32-bit lengths, gives nothing and leaves the stream as it was. Notes whether
  // the text has a byte that is not ASCII.
  std::optional<std::string_view> take_plain_string() {
    const char* const stop = string_stop(src_);
    if (stop == end_ || *stop != '"') return std::nullopt;
    if (static_cast<std::size_t>(stop - src_) >= std::numeric_limits<rapidjson::SizeType>::max()) {
      return std::nullopt;
    }
    const std::string_view text(src_, static_cast<std::size_t>(stop - src_));
    src_ = stop + 1;
    return text;
  }

  // Whether a string copied by scan_string since the last call had a byte that is not ASCII.
  bool take_non_ascii() { return std::exchange(non_ascii_, false); }

  // Passes over the number that starts here and returns its text, when it is a plain one of
  // at most kPlainNumber characters: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]{1,2})?, as
  // JSON writes numbers but with an exponent of at most two digits. Anything else, and a number
  // that reaches the end of a piece of the text, gives nothing and leaves the stream as it was.
  static constexpr std::size_t kPlainNumber = 32;
  std::optional<std::string_view> take_plain_number() {
    const char* p = src_;
    const auto digit = [this](const char* at) { return at != end_ && *at >= '0' && *at <= '9'; };
    if (p != end_ && *p == '-') ++p;
    if (!digit(p)) return std::nullopt;
    if (*p++ != '0') {
      while (digit(p)) ++p;
    }
    if (p != end_ && *p == '.') {
      if (!digit(++p)) return std::nullopt;
      while (digit(p)) ++p;
    }
    if (p != end_ && (*p == 'e' || *p == 'E')) {
      if (++p != end_ && (*p == '+' || *p == '-')) ++p;
      if (!digit(p)) return std::nullopt;
      if (digit(++p)) ++p;
      if (digit(p)) return std::nullopt;
    }
    if (p == end_ && next_) return std::nullopt;
    const auto length = static_cast<std::size_t>(p - src_);
    if (length > kPlainNumber) return std::nullopt;
    const std::string_view text(src_, length);
    src_ = p;
    return text;
  }

  [[gnu::always_inline]] Ch Peek() {
    if (src_ == end_) next_piece();
    return src_ != end_ ? *src_ : '\0';
  }
  [[gnu::always_inline]] Ch Take() {
    if (src_ == end_) next_piece();
    return src_ != end_ ? *src_++ : '\0';
  }
  // Passes over JSON white space, as RapidJSON's SkipWhitespace does with Peek and Take.
  [[gnu::always_inline]] void skip_space() {
    for (;;) {
      for (; src_ != end_; ++src_) {
        const char c = *src_;
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
      }
      if (!next_) return;
      next_piece();
    }
  }
  std::size_t Tell() const { return piece_at_ + static_cast<std::size_t>(src_ - piece_); }

  // Whether the stream has gone on at the place `next` gave.
  bool crossed() const { return crossed_; }
  // Ends the current piece here, to go on where `next` says once it is read to here.
  void cut_here(Next next) {
    end_ = src_;
    next_ = std::move(next);
  }
  // Ends the text here.
  void stop() {
    end_ = src_;
    next_ = nullptr;
  }

  // Writing, which RapidJSON needs only of streams parsed in place.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch /*c*/) {}
  void Flush() {}
  std::size_t PutEnd(Ch* /*begin*/) { return 0; }

 private:
  // The first quote, backslash or control character at or after `from` in this piece, or its
  // end; sixteen bytes at a time where it can. Notes whether a byte before it is not ASCII.
  const char* string_stop(const char* from) {
    const char* p = from;
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i below_space = _mm_set1_epi8(0x1F);
    while (end_ - p >= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i special =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, backslash)),
                       _mm_cmpeq_epi8(_mm_max_epu8(chunk, below_space), below_space));
      const auto stops = static_cast<unsigned>(_mm_movemask_epi8(special));
      const auto high = static_cast<unsigned>(_mm_movemask_epi8(chunk));
      if (stops != 0) {
        const auto length = static_cast<unsigned>(__builtin_ctz(stops));
        non_ascii_ |= (high & ((1U << length) - 1)) != 0;
        return p + length;
      }
      non_ascii_ |= high != 0;
      p += 16;
    }
#endif
    for (; p != end_; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"' || c == '\\' || c < 0x20) break;
      non_ascii_ |= c >= 0x80;
    }
    return p;
  }

  [[gnu::noinline, gnu::cold]] void next_piece() {
    if (!next_) return;
    const std::optional<std::size_t> at = std::exchange(next_, nullptr)();
    if (!at || *at > text_.size()) return;
    piece_ = src_ = text_.data() + *at;
    end_ = text_.data() + text_.size();
    piece_at_ = *at;
    crossed_ = true;
  }

  std::string_view text_;
  const char* piece_;
  const char* src_;
  const char* end_;
  std::size_t piece_at_;  // the position of `piece_` in the text
  Next next_;
  bool crossed_ = false;
  bool non_ascii_ = false;
};

}  // namespace
}  // namespace taxmirlon::formats

// RapidJSON passes over white space and copies strings a byte at a time from any stream but
// its own string streams, which have ways of their own; these give SeamStream its own. The
// string copy is used only when RapidJSON does not check the UTF-8 of strings itself.
namespace rapidjson {
template <>
inline void SkipWhitespace(taxmirlon::formats::SeamStream& stream) {
  stream.skip_space();
}

template <>
template <>
inline void Reader::ScanCopyUnescapedString(taxmirlon::formats::SeamStream& in,
                                            Reader::StackStream<char>& out) {
  in.scan_string(out);
}
}  // namespace rapidjson

namespace taxmirlon::formats {
namespace {

// What a tail part of a download read in parts gives the head part: a run of suppliers of the
// b2b array (see Gstr2bSplitRead).
struct TailPart {
  // The entries in the order of the file, in blocks that the head part takes over one by one,
  // so that they are never held twice.
  std::vector<std::vector<Gstr2bEntry>> blocks;
  Gstr2bSectionSums sums;  // of the documents read
  // The least and the greatest value the running sums took, and whether one reached the end
  // of its range: the head part must get the same sums by adding them to its own as the
  // serial read gets by going on from its own, saturating.
  std::array<std::int64_t, kGstr2bHeads> lowest{};
  std::array<std::int64_t, kGstr2bHeads> highest{};
  bool saturated = false;
  std::uint64_t suppliers = 0;
  // Where the part before it ends: just after the `}` of the supplier before its first.
  std::size_t cut = 0;
  std::size_t end = 0;  // the position of the `]` that closes the array
  bool read = false;    // whether it was read to that `]` without a problem
};

// The tail parts in the order a helper read them. The first runs from its supplier to the end
// of b2b; each later one begins further back, nearer to the head part, and runs to where the
// one before it begins, from where its read goes on at the first one's `]`.
struct TailParts {
  std::deque<TailPart> parts;  // a deque: a part's handler holds on to it while more are added
  // How many of them, from the first, the head part takes in: the part it stopped for and
  // those after it in the text. Set when it has stopped and the helper is done.
  std::size_t taken = 0;
};

// Where the head part of a download read in parts stops for the tail parts, agreed while all
// are read. The head part publishes how far it has come, at the end of each supplier of
// docdata.b2b; a helper that comes to read a tail part chooses a place ahead of that and
// sets `cut`, and the head part stops there, if it meets it at the end of a supplier. Having
// read that part, the helper may move `cut` back, nearer to the head part, for another part
// before it; only the head part moves it the other way, back to a cut it saw before, when it
// finds `cut` behind itself.
struct Seam {
  static constexpr std::size_t kOpen = 0;
  static constexpr std::size_t kClosed = static_cast<std::size_t>(-1);
  static constexpr std::size_t kClaimed = kClosed - 1;
  // Where the head part is: just after the `}` of the last supplier of b2b it read.
  std::atomic<std::size_t> head_at{0};
  // kOpen; kClosed (the head part is past b2b, or past every cut: no tail part any more);
  // kClaimed (the head part has stopped at a cut); or a position just after the `}` of the
  // supplier after which a tail part begins.
  std::atomic<std::size_t> cut{kOpen};
  // The cut the head part stopped at; its own, as is `resume`.
  std::size_t claimed = 0;
  // Where the head part goes on once the tail parts are read; nothing when they could not be.
  std::function<std::optional<std::size_t>()> resume;
};

// The entries a block of a tail part is made for: a few megabytes, the most ever held twice.
constexpr std::size_t kTailBlock = std::size_t{1} << 16;

// RapidJSON's recursive parser is the faster one; the handler keeps its recursion, and
// its own stack of containers, bounded by refusing values nested deeper than this, which
// no GSTR-2B download comes near.
constexpr std::size_t kMaxNesting = 64;

// The SAX handler: follows the file's structure with a stack of the containers it walks
// into, and passes over every value it has no use for with a depth count alone.
class Gstr2bHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Gstr2bHandler> {
 public:
  // REQUIRES: `stream` is the stream being parsed; it tells how much of the text is read.
  // `input`, when given, holds the text and has its pages released as they are read; the
  // text parsed starts at byte `start` of it.
  Gstr2bHandler(std::string_view file, SeamStream& stream, std::size_t size, const InputFile* input,
                std::size_t start, Gstr2bStatement& out, Problems& problems)
      : file_(file),
        stream_(stream),
        size_(size),
        input_(input),
        start_(start),
        out_(out),
        problems_(problems) {}

  bool StartObject() {
    if (frames_.size() + skip_depth_ >= kMaxNesting) return too_deep();
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (frames_.empty()) {
      frames_.push_back(Frame{Role::Root, false, kNoSection, 0, 0, {}});
      return true;
    }
    const Step step = begin_value();
    const Frame& top = frames_.back();
    if (top.array) {
      switch (top.role) {
        case Role::Section:
          if (kSections[top.section].list_key.empty()) {
            start_document(step, top.section);
          } else {
            start_supplier(step, top.section);
          }
          return true;
        case Role::DocumentList:
          start_document(step, top.section);
          return true;
        case Role::Items:
          push(Role::Item, false, top.section, step);
          return true;
        case Role::Summary:
          push_summary(false, kNoSection, step);
          return true;
        case Role::Root:
        case Role::Data:
        case Role::Docdata:
        case Role::Supplier:
        case Role::Document:
        case Role::Item:
          break;
      }
      return true;
    }
    switch (field_) {
      case Field::Data:
        push(Role::Data, false, kNoSection, step);
        return true;
      case Field::Documents:
        push(Role::Docdata, false, kNoSection, step);
        return true;
      case Field::Summary:
        out_.has_summary = true;
        push_summary(false, kNoSection, step);
        return true;
      case Field::Unknown:
      case Field::PlaceOfSupply:
      case Field::ReverseCharge:
      case Field::InvoiceValue:
        if (top.role == Role::Summary) {
          push_summary(false, field_section_, step);
        } else {
          skip_depth_ = 1;
        }
        return true;
      case Field::Section:
      case Field::DocumentList:
      case Field::Items:
      case Field::Gstin:
      case Field::Period:
      case Field::Ctin:
      case Field::TradeName:
      case Field::Number:
      case Field::Date:
      case Field::Original:
      case Field::Availability:
      case Field::Type:
      case Field::Head:
        field_of_wrong_type(step, JsonType::Object);
        return true;
    }
    return true;
  }

  bool StartArray() {
    if (frames_.size() + skip_depth_ >= kMaxNesting) return too_deep();
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (frames_.empty()) {
      not_a_download(JsonType::Array);
      skip_depth_ = 1;
      return true;
    }
    const Step step = begin_value();
    const Frame& top = frames_.back();
    if (top.array) {
      if (top.role == Role::Summary) {
        push_summary(true, kNoSection, step);
      } else {
        wrong_type(step, "an object", JsonType::Array);
      }
      return true;
    }
    switch (field_) {
      case Field::Section:
        push(Role::Section, true, field_section_, step);
        return true;
      case Field::DocumentList:
        push(Role::DocumentList, true, top.section, step);
        return true;
      case Field::Items:
        document_.has_items = true;
        push(Role::Items, true, top.section, step);
        return true;
      case Field::Unknown:
      case Field::PlaceOfSupply:
      case Field::ReverseCharge:
      case Field::InvoiceValue:
        if (top.role == Role::Summary) {
          push_summary(true, kNoSection, step);
        } else {
          skip_depth_ = 1;
        }
        return true;
      case Field::Data:
      case Field::Documents:
      case Field::Summary:
      case Field::Gstin:
      case Field::Period:
      case Field::Ctin:
      case Field::TradeName:
      case Field::Number:
      case Field::Date:
      case Field::Original:
      case Field::Availability:
      case Field::Type:
      case Field::Head:
        field_of_wrong_type(step, JsonType::Array);
        return true;
    }
    return true;
  }

  // False for a string with ill-formed UTF-8 that the parse did not check (kQuickParse): that
  // read ends here, to be made again with the check, which reports what is wrong.
  bool well_formed(std::string_view text) {
    return !stream_.take_non_ascii() || is_valid_utf8(text);
  }

  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    const std::string_view key(text, length);
    if (!well_formed(key)) return false;
    if (skip_depth_ > 0) return true;
    Frame& top = frames_.back();
    field_ = Field::Unknown;
    key_ = key;
    switch (top.role) {
      case Role::Root:
        take_key(find_key(kRootKeys, key));
        break;
      case Role::Data:
        take_key(find_key(kDataKeys, key));
        break;
      case Role::Docdata:
        field_section_ = section_of_key(key);
        if (field_section_ != kNoSection) {
          field_ = Field::Section;
          key_ = kSections[field_section_].key;
        } else {
          const Step step{key, 0, false};
          out_.warnings.push_back(fmt::format(
              "{}: {}: unknown section; its documents were not read", file_, path_to(&step)));
        }
        break;
      case Role::Supplier:
        take_key(find_key(kSupplierKeys[top.section], key));
        break;
      case Role::Document:
        take_key(find_key(kDocumentKeys[top.section], key));
        break;
      case Role::Item:
        take_key(find_key(kItemKeys, key));
        break;
      case Role::Summary:
        // Keys below itcsumm are the file's own; the path needs a copy that outlives the
        // parser's buffer.
        summary_key_.assign(key);
        key_ = summary_key_;
        field_section_ = kNoSection;
        if (top.section != kNoSection) {
          if (const KeyEntry* head = find_key(kItemKeys, key)) {
            field_ = Field::Head;
            field_head_ = head->head;
          }
        } else {
          field_section_ = summary_section_of_key(key);
        }
        break;
      case Role::Section:
      case Role::DocumentList:
      case Role::Items:
        break;
    }
    if (field_ != Field::Unknown && top.role != Role::Summary) {
      const std::uint64_t bit = seen_bit();
      if ((top.seen & bit) != 0) {
        problem(path_here(), fmt::format("'{}' appears twice", key_));
        field_ = Field::Unknown;
      }
      top.seen |= bit;
    }
    return true;
  }

  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    const std::string_view value(text, length);
    if (!well_formed(value)) return false;
    if (skip_depth_ > 0) return true;
    if (frames_.empty()) {
      not_a_download(JsonType::String);
      return true;
    }
    const Step step = begin_value();
    Frame& top = frames_.back();
    if (top.array) {
      if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::String);
      return true;
    }
    switch (field_) {
      case Field::Gstin:
        if (kept_text(step, value, out_.gstin)) blank_check(value);
        return true;
      case Field::Period:
        if (!pos_invoicing_engine::returns::is_return_period(value)) {
          value_problem(step, value, "is not a return period (MMYYYY)");
        } else {
          out_.period.assign(value);
        }
        return true;
      case Field::Ctin:
        if (kept_text(step, value, supplier_.gstin)) blank_check(value);
        return true;
      case Field::TradeName:
        kept_text(step, value, supplier_.name);
        return true;
      case Field::Number:
        if (kept_text(step, value, entry().invoice_number)) blank_check(value);
        return true;
      case Field::Original:
        if (kept_text(step, value, entry().original_number)) blank_check(value);
        return true;
      case Field::Date:
        if (const auto date = parse_date(value)) {
          entry().invoice_date = to_iso(*date);
        } else {
          value_problem(step, value, "is not a date");
        }
        return true;
      case Field::Availability:
        availability(step, value, kSections[top.section].kind);
        return true;
      case Field::Type:
        document_type(step, value, kSections[top.section].kind);
        return true;
      case Field::Head:
        if (is_blank(value)) {
          forget_key(top);
        } else if (const auto amount = parse_amount(value)) {
          readable_amount(top, step, value, *amount);
        } else {
          value_problem(step, value, "is not an amount");
        }
        return true;
      case Field::PlaceOfSupply:
        entry().place_of_supply.assign(value);
        return true;
      case Field::ReverseCharge:
        if (equals_ignoring_case(value, "Y")) entry().reverse_charge = true;
        if (equals_ignoring_case(value, "N")) entry().reverse_charge = false;
        return true;
      case Field::InvoiceValue:
        if (const auto amount = parse_amount(value); amount && is_readable_amount(*amount)) {
          entry().invoice_value = *amount;
        }
        return true;
      case Field::Data:
      case Field::Documents:
      case Field::Summary:
      case Field::Section:
      case Field::DocumentList:
      case Field::Items:
      case Field::Unknown:
        field_of_wrong_type(step, JsonType::String);
        return true;
    }
    return true;
  }

  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    if (skip_depth_ > 0) return true;
    const std::string_view value(text, length);
    if (frames_.empty()) {
      not_a_download(JsonType::Number);
      return true;
    }
    const Step step = begin_value();
    Frame& top = frames_.back();
    if (top.array) {
      if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::Number);
      return true;
    }
    if (field_ == Field::Head) {
      if (double plain = 0.0; parse_plain_decimal(value, plain) && is_readable_amount(plain)) {
        add_amount(top, plain);
        return true;
      }
      // The grammar of JSON numbers is a subset of what from_chars reads; only a value
      // beyond the range of a double fails.
      double amount = 0.0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), amount);
      if (error != std::errc() || end != value.data() + value.size()) {
        value_problem(step, value, "is not an amount");
      } else {
        readable_amount(top, step, value, amount);
      }
      return true;
    }
    if (field_ == Field::PlaceOfSupply) {
      entry().place_of_supply.assign(value);
      return true;
    }
    if (field_ == Field::InvoiceValue) {
      if (double plain = 0.0; parse_plain_decimal(value, plain) && is_readable_amount(plain)) {
        entry().invoice_value = plain;
      }
      return true;
    }
    field_of_wrong_type(step, JsonType::Number);
    return true;
  }

  bool Bool(bool /*value*/) {
    if (skip_depth_ > 0) return true;
    if (frames_.empty()) {
      not_a_download(JsonType::Boolean);
      return true;
    }
    const Step step = begin_value();
    const Frame& top = frames_.back();
    if (top.array) {
      if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::Boolean);
      return true;
    }
    field_of_wrong_type(step, JsonType::Boolean);
    return true;
  }

  bool Null() {
    if (skip_depth_ > 0) return true;
    if (frames_.empty()) {
      not_a_download(JsonType::Null);
      return true;
    }
    const Step step = begin_value();
    Frame& top = frames_.back();
    if (top.array) {
      if (top.role != Role::Summary) wrong_type(step, "an object", JsonType::Null);
      return true;
    }
    // A null stands for an absent value.
    if (field_ != Field::Unknown && top.role != Role::Summary) forget_key(top);
    return true;
  }

  bool EndObject(rapidjson::SizeType /*members*/) { return end_container(); }

  bool EndArray(rapidjson::SizeType /*elements*/) {
    if (join_ != nullptr && stream_.crossed()) return join_tail();
    return end_container();
  }

  // Makes this the handler of a tail part of a download read in parts: the text it is given
  // is `[` and the text from byte `at` (of the whole) on, where a supplier of docdata.b2b
  // probably begins, and it reads as if it were inside the value of docdata.b2b. With a
  // `stop` (not 0), the part ends at the end of a supplier there, and its stream goes on at
  // `array_end`, the `]` of b2b. Stops at its first problem.
  void read_tail(TailPart& tail, std::size_t at, std::size_t stop = 0, std::size_t array_end = 0) {
    tail_ = &tail;
    tail_stop_ = stop;
    tail_array_end_ = array_end;
    stop_at_problem_ = true;
    release_from_ = start_ + at;
    next_release_ = at + kReleaseWindow;
    push(Role::Root, false, kNoSection, {});
    push(Role::Data, false, kNoSection, Step{"data", 0, false});
    push(Role::Docdata, false, kNoSection, Step{"docdata", 0, false});
    field_ = Field::Section;
    field_section_ = static_cast<std::uint8_t>(Gstr2bSection::B2b);
    key_ = kSections[field_section_].key;
  }

  // Makes this the handler of the head part: if it meets a cut that `seam` comes to hold at
  // the end of a supplier of b2b, its stream goes on from there at the `]` that ends the
  // tail parts, where this takes in those of `tails` that follow the cut. Stops at its first
  // problem.
  void read_head(TailParts& tails, Seam& seam) {
    join_ = &tails;
    seam_ = &seam;
    stop_at_problem_ = true;
  }

  // Whether the head part stopped at a cut for tail parts, and whether it took them in where
  // it expected to.
  bool cut() const { return cut_; }
  bool joined() const { return joined_; }

 private:
  struct PendingSupplier {
    std::size_t first_entry = 0;
    std::string gstin;
    std::string name;
  };
  struct PendingDocument {
    std::size_t entry = 0;
    std::array<double, kGstr2bHeads> on_document{};
    std::uint8_t on_document_mask = 0;
    std::array<double, kGstr2bHeads> in_items{};
    bool has_items = false;
  };

  Gstr2bEntry& entry() { return out_.entries[document_.entry]; }

  // The step of the value that begins now; in an array, counts the element.
  Step begin_value() {
    Frame& top = frames_.back();
    if (top.array) return Step{{}, top.next_index++, true};
    return Step{key_, 0, false};
  }

  void push(Role role, bool array, std::uint8_t section, const Step& step) {
    frames_.push_back(Frame{role, array, section, 0, 0, step});
  }

  void push_summary(bool array, std::uint8_t section, Step step) {
    if (!step.is_index) step.key = summary_keys_.emplace_back(step.key);
    push(Role::Summary, array, section, step);
  }

  void start_supplier(const Step& step, std::uint8_t section) {
    supplier_.first_entry = out_.entries.size();
    supplier_.gstin.clear();
    supplier_.name.clear();
    push(Role::Supplier, false, section, step);
  }

  void start_document(const Step& step, std::uint8_t section) {
    if (out_.entries.size() == out_.entries.capacity()) reserve_entries(out_.entries.size());
    if (input_ != nullptr && stream_.Tell() >= next_release_) {
      input_->release_range(release_from_, start_ + stream_.Tell());
      next_release_ = stream_.Tell() + kReleaseWindow;
    }
    document_ = PendingDocument{};
    document_.entry = out_.entries.size();
    Gstr2bEntry& e = out_.entries.emplace_back();
    e.section = static_cast<Gstr2bSection>(section);
    push(Role::Document, false, section, step);
  }

  // Makes room for `count` entries and the documents the rest of the text holds at the
  // density seen so far, and a quarter more: a file's documents are much alike, so the vector
  // is seldom moved, and never held twice at its full size, as doubling would. Capacity never
  // written to costs address space, not memory. The tail part of a split read fills blocks
  // instead.
  void reserve_entries(std::size_t count) {
    // The smallest document a file can hold without a problem, {"inum":"1","dt":"1/1/26"}
    // and a comma, bounds the count.
    constexpr std::size_t kSmallestDocument = 27;
    if (tail_ != nullptr) {
      out_.entries.reserve(std::max(kTailBlock, count + count / 2));
      advise_huge_pages(out_.entries.data(), out_.entries.capacity() * sizeof(Gstr2bEntry));
      return;
    }
    // The density of the first few thousand documents, not of the file's head and first
    // document, makes the estimate.
    constexpr std::size_t kFirstCapacity = 4096;
    if (count < kFirstCapacity) {
      out_.entries.reserve(std::max(count, kFirstCapacity));
      return;
    }
    const std::size_t read = std::max<std::size_t>(stream_.Tell(), 1);
    const double per_document = static_cast<double>(read) / static_cast<double>(count + 1);
    const double rest = static_cast<double>(size_ - std::min(read, size_)) / per_document;
    std::size_t target = count + static_cast<std::size_t>(rest * 1.25) + 16;
    target = std::min(target, size_ / kSmallestDocument + 16);
    // Documents with problems may be smaller still: grow in any case.
    target = std::max(target, count + count / 2 + 16);
    out_.entries.reserve(target);
    advise_huge_pages(out_.entries.data(), out_.entries.capacity() * sizeof(Gstr2bEntry));
  }

  void take_key(const KeyEntry* entry) {
    if (entry == nullptr) return;
    field_ = entry->field;
    field_head_ = entry->head;
    key_ = entry->name;
  }

  bool end_container() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    const Frame frame = frames_.back();
    switch (frame.role) {
      case Role::Root:
        if (!has(frame, Field::Data)) not_a_download_without_data();
        break;
      case Role::Data:
        require(frame, Field::Gstin, "gstin");
        require(frame, Field::Period, "rtnprd");
        break;
      case Role::Supplier:
        end_supplier(frame);
        break;
      case Role::Document:
        end_document(frame);
        break;
      case Role::Summary:
        if (!frame.step.is_index) summary_keys_.pop_back();
        break;
      case Role::Section:
        if (tail_ != nullptr) tail_->suppliers = frame.next_index;
        break;
      case Role::Docdata:
      case Role::DocumentList:
      case Role::Items:
      case Role::Item:
        break;
    }
    frames_.pop_back();
    if ((seam_ != nullptr || tail_stop_ != 0) &&
        frame.section == static_cast<std::uint8_t>(Gstr2bSection::B2b)) {
      // Root, data, docdata and the section stand below a supplier of docdata.b2b.
      constexpr std::size_t kSectionDepth = 4;
      if (frame.role == Role::Supplier && frames_.size() == kSectionDepth) {
        if (seam_ != nullptr) {
          at_supplier_end();
        } else {
          at_tail_supplier_end();
        }
      } else if (seam_ != nullptr && frame.role == Role::Section &&
                 frames_.size() == kSectionDepth - 1) {
        close_seam();
      }
    }
    return true;
  }

  // The head part at the end of a supplier of b2b: stops for the tail parts if the latest
  // begins here, or tells a helper how far it has come.
  void at_supplier_end() {
    const std::size_t at = stream_.Tell();
    std::size_t cut = seam_->cut.load(std::memory_order_acquire);
    std::size_t next = Seam::kClosed;
    do {
      if (cut == Seam::kOpen || cut > at) {
        if (cut != Seam::kOpen && (ahead_.empty() || ahead_.back() != cut)) ahead_.push_back(cut);
        seam_->head_at.store(at, std::memory_order_release);
        return;
      }
      // The cut is here; or behind: not the end of a supplier of this array after all, or
      // moved back by a helper after the head part came by. Then the latest cut seen before
      // that the head part has not passed holds again.
      while (!ahead_.empty() && ahead_.back() < at) ahead_.pop_back();
      if (cut == at || (!ahead_.empty() && ahead_.back() == at)) {
        next = Seam::kClaimed;
      } else {
        next = ahead_.empty() ? Seam::kClosed : ahead_.back();
      }
      // A helper may move the cut meanwhile; then `cut` holds where to, and this looks again.
    } while (!seam_->cut.compare_exchange_weak(cut, next, std::memory_order_acq_rel,
                                               std::memory_order_acquire));
    if (next == Seam::kClaimed) {
      seam_->claimed = at;
      stream_.cut_here(seam_->resume);
      cut_ = true;
      seam_ = nullptr;
    } else if (next == Seam::kClosed) {
      seam_ = nullptr;  // read on alone
    }
  }

  // The head part at the end of b2b: no tail part may begin any more.
  void close_seam() {
    seam_->cut.store(Seam::kClosed, std::memory_order_release);
    seam_ = nullptr;
  }

  // A later tail part at the end of a supplier: ends if the part after it begins here, and
  // fails if it has passed that place, which then was no end of a supplier of this array.
  void at_tail_supplier_end() {
    const std::size_t at = stream_.Tell();
    if (at < tail_stop_) return;
    if (at == tail_stop_) {
      stream_.cut_here([end = tail_array_end_] { return std::optional<std::size_t>(end); });
    } else {
      stream_.stop();
    }
    tail_stop_ = 0;
  }

  void end_supplier(const Frame& frame) {
    require(frame, Field::Ctin, "ctin");
    for (std::size_t i = supplier_.first_entry; i < out_.entries.size(); ++i) {
      out_.entries[i].supplier_gstin = supplier_.gstin;
      out_.entries[i].supplier_name = supplier_.name;
    }
    // A block of the tail part ends with a supplier, when it is nearly full.
    if (tail_ != nullptr && out_.entries.size() >= kTailBlock - kTailBlock / 8) {
      tail_->blocks.push_back(std::move(out_.entries));
      out_.entries = {};
    }
  }

  // At the `]` the head part's stream reads in place of the comma before the tail parts:
  // takes in their documents and sums, if the head part is where they began, at the end of an
  // element of docdata.b2b, and that `]` ends the array. Otherwise ends the parse.
  bool join_tail() {
    TailParts& tails = *std::exchange(join_, nullptr);
    Frame& top = frames_.back();
    const bool at_seam = skip_depth_ == 0 && frames_.size() == 4 && top.role == Role::Section &&
                         top.section == static_cast<std::uint8_t>(Gstr2bSection::B2b) &&
                         tails.taken > 0 && stream_.Tell() == tails.parts.front().end + 1;
    if (!at_seam) return false;
    // The parts follow one another in the text from the last taken to the first.
    std::size_t count = out_.entries.size();
    for (std::size_t i = tails.taken; i-- > 0;) {
      const TailPart& tail = tails.parts[i];
      if (!take_sums(tail)) return false;
      for (const std::vector<Gstr2bEntry>& block : tail.blocks) count += block.size();
    }
    if (count > out_.entries.capacity()) reserve_entries(count);
    for (std::size_t i = tails.taken; i-- > 0;) {
      TailPart& tail = tails.parts[i];
      for (std::vector<Gstr2bEntry>& block : tail.blocks) {
        out_.entries.insert(out_.entries.end(), std::make_move_iterator(block.begin()),
                            std::make_move_iterator(block.end()));
        std::vector<Gstr2bEntry>().swap(block);
      }
      tail.blocks.clear();
      top.next_index += tail.suppliers;
    }
    joined_ = true;
    return end_container();
  }

  // Adds the tail part's sums to those read so far, if that gives what adding its documents
  // one by one would.
  bool take_sums(const TailPart& tail) {
    if (tail.saturated) return false;
    Gstr2bSectionSums& sums = out_.read[static_cast<std::size_t>(Gstr2bSection::B2b)];
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      std::int64_t sum = 0;
      if (__builtin_add_overflow(sums.paise[h], tail.lowest[h], &sum) ||
          __builtin_add_overflow(sums.paise[h], tail.highest[h], &sum)) {
        return false;
      }
    }
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) sums.paise[h] += tail.sums.paise[h];
    sums.documents += tail.sums.documents;
    return true;
  }

  void end_document(const Frame& frame) {
    const SectionInfo& section = kSections[frame.section];
    const KindKeys& keys = kKindKeys[static_cast<std::size_t>(section.kind)];
    require(frame, Field::Number, keys.number);
    require(frame, Field::Date, keys.date);
    if (section.amendment) require(frame, Field::Original, keys.original);
    if (!keys.type.empty()) require(frame, Field::Type, keys.type);

    std::array<double, kGstr2bHeads> amounts{};
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      const bool on_document = (document_.on_document_mask & (1U << h)) != 0;
      if (on_document && document_.has_items &&
          pos_invoicing_engine::to_paise_saturating(document_.on_document[h]) !=
              pos_invoicing_engine::to_paise_saturating(document_.in_items[h])) {
        problem(path_here(),
                fmt::format("{} is {} on the document but {} in its items", kHeadKeys[h],
                            pos_invoicing_engine::format_money(document_.on_document[h]),
                            pos_invoicing_engine::format_money(document_.in_items[h])));
      }
      amounts[h] = on_document ? document_.on_document[h] : document_.in_items[h];
    }
    Gstr2bEntry& e = entry();
    e.taxable_value = amounts[0];
    e.igst = amounts[1];
    e.cgst = amounts[2];
    e.sgst = amounts[3];
    e.cess = amounts[4];

    Gstr2bSectionSums& sums = out_.read[frame.section];
    ++sums.documents;
    for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
      sums.paise[h] =
          add_saturating(sums.paise[h], pos_invoicing_engine::to_paise_saturating(amounts[h]));
    }
    if (tail_ != nullptr) {
      for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
        tail_->lowest[h] = std::min(tail_->lowest[h], sums.paise[h]);
        tail_->highest[h] = std::max(tail_->highest[h], sums.paise[h]);
        tail_->saturated |= sums.paise[h] == std::numeric_limits<std::int64_t>::max() ||
                            sums.paise[h] == std::numeric_limits<std::int64_t>::min();
      }
    }
  }

  // Adds `amount`, read from `value`, or says that it is too large to be read.
  void readable_amount(const Frame& top, const Step& step, std::string_view value, double amount) {
    if (is_readable_amount(amount)) {
      add_amount(top, amount);
    } else {
      value_problem(step, value, kAmountTooLarge);
    }
  }

  void add_amount(const Frame& top, double amount) {
    switch (top.role) {
      case Role::Document:
        document_.on_document[field_head_] = amount;
        document_.on_document_mask =
            static_cast<std::uint8_t>(document_.on_document_mask | (1U << field_head_));
        break;
      case Role::Item:
        document_.in_items[field_head_] += amount;
        break;
      case Role::Summary: {
        std::optional<std::int64_t>& declared = out_.declared[top.section].paise[field_head_];
        declared = add_saturating(declared.value_or(0),
                                  magnitude(pos_invoicing_engine::to_paise_saturating(amount)));
        break;
      }
      case Role::Root:
      case Role::Data:
      case Role::Docdata:
      case Role::Section:
      case Role::Supplier:
      case Role::DocumentList:
      case Role::Items:
        break;
    }
  }

  void availability(const Step& step, std::string_view value, Kind kind) {
    if (kind == Kind::Isd) {
      if (equals_ignoring_case(value, "Y") || equals_ignoring_case(value, "N")) {
        entry().itc_available = equals_ignoring_case(value, "Y");
      } else {
        value_problem(step, value, "is not an ITC eligibility (Y or N)");
      }
      return;
    }
    if (equals_ignoring_case(value, "Y") || equals_ignoring_case(value, "T")) {
      entry().itc_available = true;
    } else if (equals_ignoring_case(value, "N")) {
      entry().itc_available = false;
    } else {
      value_problem(step, value, "is not an ITC availability (Y, N or T)");
    }
  }

  void document_type(const Step& step, std::string_view value, Kind kind) {
    if (kind == Kind::Isd) {
      if (equals_ignoring_case(value, "ISDI")) {
        entry().document_type = DocumentType::Invoice;
      } else if (equals_ignoring_case(value, "ISDC")) {
        entry().document_type = DocumentType::CreditNote;
      } else {
        value_problem(step, value, "is not an ISD document type (ISDI or ISDC)");
      }
      return;
    }
    if (equals_ignoring_case(value, "C")) {
      entry().document_type = DocumentType::CreditNote;
    } else if (equals_ignoring_case(value, "D")) {
      entry().document_type = DocumentType::DebitNote;
    } else {
      value_problem(step, value, "is not a note type (C or D)");
    }
  }

  // Copies a text the statement keeps; false, with a problem, when it is not UTF-8.
  bool kept_text(const Step& step, std::string_view value, std::string& into) {
    if (!is_well_formed(value)) {
      value_problem(step, value, "is not UTF-8 text (an escape names half a surrogate pair)");
      return false;
    }
    into.assign(value);
    return true;
  }

  void blank_check(std::string_view value) {
    if (is_blank(value)) problem(path_here(), fmt::format("'{}' is blank", key_));
  }

  // The bit of `seen` that records the key just met. Sections (in docdata) and heads (in
  // documents and items) have one each, above the bits of the other fields.
  std::uint64_t seen_bit() const {
    if (field_ == Field::Section) return std::uint64_t{1} << (32U + field_section_);
    if (field_ == Field::Head) return std::uint64_t{1} << (32U + field_head_);
    return std::uint64_t{1} << static_cast<unsigned>(field_);
  }

  // Takes back the key of the value just met, as if it were absent.
  void forget_key(Frame& top) { top.seen &= ~seen_bit(); }

  static bool has(const Frame& frame, Field field) {
    return (frame.seen & (std::uint64_t{1} << static_cast<unsigned>(field))) != 0;
  }

  void require(const Frame& frame, Field field, std::string_view key) {
    if (!has(frame, field)) problem(path_here(), fmt::format("'{}' is missing", key));
  }

  // The JSON type a field's value must have; empty for a key the reader does not know,
  // whose value may be anything.
  static std::string_view expected_type(Field field) {
    switch (field) {
      case Field::Data:
      case Field::Documents:
      case Field::Summary:
        return "an object";
      case Field::Section:
      case Field::DocumentList:
      case Field::Items:
        return "an array";
      case Field::Gstin:
      case Field::Period:
      case Field::Ctin:
      case Field::TradeName:
      case Field::Number:
      case Field::Date:
      case Field::Original:
      case Field::Availability:
      case Field::Type:
        return "a string";
      case Field::Head:
        return "a number";
      case Field::Unknown:
      case Field::PlaceOfSupply:
      case Field::ReverseCharge:
      case Field::InvoiceValue:
        break;
    }
    return {};
  }

  // Reports the current field's value as of the wrong type, when the field has a type.
  void field_of_wrong_type(const Step& step, JsonType found) {
    if (const std::string_view expected = expected_type(field_); !expected.empty()) {
      wrong_type(step, expected, found);
    }
  }

  // Reports a value of the wrong JSON type and passes over it if it is a container.
  void wrong_type(const Step& step, std::string_view expected, JsonType found) {
    problem(path_to(&step), fmt::format("expected {}, found {}", expected, name_of(found)));
    if (found == JsonType::Object || found == JsonType::Array) skip_depth_ = 1;
  }

  void value_problem(const Step& step, std::string_view value, std::string_view what) {
    problem(path_to(&step), fmt::format("{} {}", quote_text(value), what));
  }

  // Ends the parse.
  bool too_deep() {
    problem(path_here(), fmt::format("values nested more than {} levels deep", kMaxNesting));
    return false;
  }

  void not_a_download(JsonType found) {
    stop_if_part();
    problems_.add(
        file_, 0,
        fmt::format("not a GSTR-2B download: the file holds {}, not an object", name_of(found)));
  }

  void not_a_download_without_data() {
    stop_if_part();
    problems_.add(file_, 0, "not a GSTR-2B download: 'data' is missing");
  }

  void problem(std::string path, std::string_view message) {
    stop_if_part();
    problems_.add(file_, 0, fmt::format("{}: {}", path, message));
  }

  // A part of a download read in parts stops at its first problem: the whole download is
  // read again, for the problems a serial read reports.
  void stop_if_part() {
    if (stop_at_problem_) stream_.stop();
  }

  // The path of the innermost container, or of its member or element at `step`; paths
  // start below the data object, which (like the root) is called "data" itself.
  std::string path_to(const Step* step) const {
    std::string path;
    for (std::size_t i = 2; i < frames_.size(); ++i) append_step(path, frames_[i].step);
    if (step != nullptr) append_step(path, *step);
    if (path.empty()) path = "data";
    return path;
  }
  std::string path_here() const { return path_to(nullptr); }

  // The text read between two releases of its pages.
  static constexpr std::size_t kReleaseWindow = std::size_t{4} << 20;

  std::string_view file_;
  SeamStream& stream_;
  std::size_t size_;  // of the text parsed
  const InputFile* input_;
  std::size_t start_;
  std::size_t release_from_ = 0;  // where in the text this handler's part begins
  std::size_t next_release_ = kReleaseWindow;
  Gstr2bStatement& out_;
  Problems& problems_;
  std::vector<Frame> frames_;
  std::deque<std::string> summary_keys_;  // the keys of the open summary containers
  std::uint64_t skip_depth_ = 0;          // > 0 while passing over a value
  // The member whose value comes next.
  Field field_ = Field::Unknown;
  std::string_view key_;
  std::uint8_t field_section_ = kNoSection;
  std::size_t field_head_ = 0;
  std::string summary_key_;
  PendingSupplier supplier_;
  PendingDocument document_;
  // Reading one part of a download read in parts.
  bool stop_at_problem_ = false;
  TailPart* tail_ = nullptr;        // this reads a tail part into it
  std::size_t tail_stop_ = 0;       // where that part ends, if not with b2b; 0 once there
  std::size_t tail_array_end_ = 0;  // and where its stream goes on then: the `]` of b2b
  TailParts* join_ = nullptr;       // this reads the head part and takes them in at the seam
  Seam* seam_ = nullptr;            // where this, the head part, agrees on the seam with a helper
  std::vector<std::size_t> ahead_;  // the cuts the head part saw ahead of itself, latest last
  bool cut_ = false;
  bool joined_ = false;
};

// The checked parse: RapidJSON checks the UTF-8 of every string and says where it fails.
constexpr unsigned kCheckedParse =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
// The quick parse: the handler checks the UTF-8 of the few strings that are not ASCII, and
// stops at an ill-formed one; RapidJSON copies strings sixteen bytes at a time, and numbers
// are read as below.
constexpr unsigned kQuickParse = rapidjson::kParseNumbersAsStringsFlag;

}  // namespace
}  // namespace taxmirlon::formats

// RapidJSON reads a number a character at a time, working out its value on the way, and hands
// the handler a copy of its text. The quick parse hands over the text in place instead. It takes
// only the plain numbers that downloads are written with (SeamStream::take_plain_number): none
// is too large for RapidJSON, so the checked parse gives the handler exactly these texts too.
// Any other number fails the quick parse, and the text is read again with the checked parse.
namespace rapidjson {
template <>
template <>
inline void Reader::ParseNumber<taxmirlon::formats::kQuickParse, taxmirlon::formats::SeamStream,
                                taxmirlon::formats::Gstr2bHandler>(
    taxmirlon::formats::SeamStream& is, taxmirlon::formats::Gstr2bHandler& handler) {
  const std::size_t offset = is.Tell();
  const std::optional<std::string_view> text = is.take_plain_number();
  if (!text) RAPIDJSON_PARSE_ERROR(kParseErrorValueInvalid, offset);
  if (!handler.RawNumber(text->data(), static_cast<SizeType>(text->size()), false)) {
    RAPIDJSON_PARSE_ERROR(kParseErrorTermination, offset);
  }
}

// The tail part's parse, which stops at the end of its value, reads numbers alike.
template <>
template <>
inline void Reader::ParseNumber<taxmirlon::formats::kQuickParse | kParseStopWhenDoneFlag,
                                taxmirlon::formats::SeamStream, taxmirlon::formats::Gstr2bHandler>(
    taxmirlon::formats::SeamStream& is, taxmirlon::formats::Gstr2bHandler& handler) {
  ParseNumber<taxmirlon::formats::kQuickParse>(is, handler);
}

// RapidJSON copies every string, keys included, to a stack of its own before the handler sees
// it. The quick parse hands over in place the text of a string without escapes or control
// characters that ends within the current piece of the text (SeamStream::take_plain_string),
// and copies any other as RapidJSON does. The handler gets the same texts either way.
template <>
template <>
inline void Reader::ParseString<taxmirlon::formats::kQuickParse, taxmirlon::formats::SeamStream,
                                taxmirlon::formats::Gstr2bHandler>(
    taxmirlon::formats::SeamStream& is, taxmirlon::formats::Gstr2bHandler& handler, bool isKey) {
  is.Take();  // the opening quote
  bool success = false;
  if (const std::optional<std::string_view> text = is.take_plain_string()) {
    const auto length = static_cast<SizeType>(text->size());
    success = isKey ? handler.Key(text->data(), length, false)
                    : handler.String(text->data(), length, false);
  } else {
    StackStream<char> stackStream(stack_);
    ParseStringToStream<taxmirlon::formats::kQuickParse, UTF8<>, UTF8<>>(is, stackStream);
    RAPIDJSON_PARSE_ERROR_EARLY_RETURN_VOID;
    const auto length = static_cast<SizeType>(stackStream.Length()) - 1;
    const char* const str = stackStream.Pop();
    success = isKey ? handler.Key(str, length, true) : handler.String(str, length, true);
  }
  if (RAPIDJSON_UNLIKELY(!success)) RAPIDJSON_PARSE_ERROR(kParseErrorTermination, is.Tell());
}

template <>
template <>
inline void Reader::ParseString<taxmirlon::formats::kQuickParse | kParseStopWhenDoneFlag,
                                taxmirlon::formats::SeamStream, taxmirlon::formats::Gstr2bHandler>(
    taxmirlon::formats::SeamStream& is, taxmirlon::formats::Gstr2bHandler& handler, bool isKey) {
  ParseString<taxmirlon::formats::kQuickParse>(is, handler, isKey);
}
}  // namespace rapidjson

namespace taxmirlon::formats {
namespace {

void report_syntax_error(std::string_view text, std::size_t offset, std::string_view message,
                         std::string_view file, Problems& problems) {
  offset = std::min(offset, text.size());
  const std::size_t newline = text.rfind('\n', offset == 0 ? 0 : offset - 1);
  const std::size_t line_start =
      newline == std::string_view::npos || newline >= offset ? 0 : newline + 1;
  problems.add(file, line_of(text, offset),
               fmt::format("column {}: not valid JSON: {}", offset - line_start + 1, message));
}

}  // namespace

std::string_view section_key(Gstr2bSection section) {
  return kSections[static_cast<std::size_t>(section)].key;
}

std::string_view head_key(Gstr2bHead head) { return kHeadKeys[static_cast<std::size_t>(head)]; }

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::size_t body_start(std::string_view text) {
  return text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
}

// How a read checks the UTF-8 of the strings it reads.
enum class Utf8Check : std::uint8_t {
  Quick,      // the quick parse first; the checked one when it does not go through cleanly
  RapidJson,  // RapidJSON checks every string itself
};

std::optional<Gstr2bStatement> read_text(std::string_view text, std::string_view file,
                                         const InputFile* input, Problems& problems,
                                         Utf8Check check = Utf8Check::Quick) {
  const std::uint64_t problems_before = problems.count();
  const std::size_t start = body_start(text);
  const std::string_view body = text.substr(start);
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    problems.add(file, 0, "the file is empty");
    return std::nullopt;
  }

  // Parses the body with the parse flags `flags` stands for into `statement`; returns RapidJSON's
  // result and where the text ended for it.
  const auto parse = [&](auto flags, Gstr2bStatement& statement, Problems& found) {
    statement.file = file;
    SeamStream stream(body);
    Gstr2bHandler handler(file, stream, body.size(), input, start, statement, found);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<decltype(flags)::value>(stream, handler);
    return std::pair{result, stream.Tell()};
  };

  if (check == Utf8Check::Quick) {
    // Nearly every download is well-formed JSON in well-formed UTF-8, which the quick parse
    // reads. Anything else is read again with RapidJSON's own checks, whose problems, in
    // their order, are what the user is told.
    Problems found;
    Gstr2bStatement statement;
    const auto [result, end] =
        parse(std::integral_constant<unsigned, kQuickParse>{}, statement, found);
    if (!result.IsError() && end == body.size()) {
      if (found.empty()) return statement;
      problems.append(std::move(found));
      return std::nullopt;
    }
  }

  Gstr2bStatement statement;
  const auto [result, end] =
      parse(std::integral_constant<unsigned, kCheckedParse>{}, statement, problems);
  if (result.IsError()) {
    const std::size_t offset = start + result.Offset();
    if (result.Code() == rapidjson::kParseErrorTermination) {
      // The handler stopped the parse and said why.
    } else if (result.Code() == rapidjson::kParseErrorStringInvalidEncoding) {
      // Every ill-formed sequence of the file, not just the first.
      if (check_utf8(text, file, problems)) {
        report_syntax_error(text, offset, rapidjson::GetParseError_En(result.Code()), file,
                            problems);
      }
    } else {
      // RapidJSON calls a file cut short "Invalid value." or worse; say what happened.
      const std::string_view message = result.Offset() == body.size()
                                           ? "the file ends before the JSON does (cut short?)"
                                           : rapidjson::GetParseError_En(result.Code());
      report_syntax_error(text, offset, message, file, problems);
      check_utf8(text, file, problems);
    }
  } else if (end != body.size()) {
    // The stream ends at a NUL byte, which RapidJSON cannot tell from the end of the text.
    report_syntax_error(text, start + end,
                        rapidjson::GetParseError_En(rapidjson::kParseErrorDocumentRootNotSingular),
                        file, problems);
  }
  if (problems.count() != problems_before) return std::nullopt;
  return statement;
}

}  // namespace

std::optional<Gstr2bStatement> read_gstr2b(std::string_view text, std::string_view file,
                                           Problems& problems) {
  return read_text(text, file, nullptr, problems);
}

namespace detail {

std::optional<Gstr2bStatement> read_gstr2b_checked(std::string_view text, std::string_view file,
                                                   Problems& problems) {
  return read_text(text, file, nullptr, problems, Utf8Check::RapidJson);
}

}  // namespace detail

std::optional<Gstr2bStatement> read_gstr2b(const InputFile& input, Problems& problems) {
  return read_text(input.text(), input.path(), &input, problems);
}

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Where the tail part of `body` may begin: a supplier object `{"ctin"` at or after
// `from`, after a comma and the `}` of the object before it, that lists invoices. In valid
// JSON those bytes cannot lie inside a string, but they may begin a supplier of another
// section, or an object passed over: only a guess, which the parse confirms. Returns the
// positions just after that `}` and of the `{`, or nothing when there is no such place near
// `from`.
std::optional<std::pair<std::size_t, std::size_t>> find_split(std::string_view body,
                                                              std::size_t from) {
  constexpr std::string_view kSupplier = R"({"ctin")";
  // Far enough for a supplier with thousands of invoices; the pages looked at are soon read.
  constexpr std::size_t kSearched = std::size_t{8} << 20;
  // The keys of a supplier before its invoices are short.
  constexpr std::size_t kSupplierHead = 1024;
  const std::string_view searched = body.substr(0, std::min(body.size(), from + kSearched));
  for (std::size_t at = searched.find(kSupplier, from); at != std::string_view::npos;
       at = searched.find(kSupplier, at + 1)) {
    std::size_t comma = at;
    while (comma > 0 && is_json_space(body[comma - 1])) --comma;
    if (comma == 0 || body[comma - 1] != ',') continue;
    --comma;
    std::size_t before = comma;
    while (before > 0 && is_json_space(body[before - 1])) --before;
    if (before == 0 || body[before - 1] != '}') continue;
    if (body.substr(at, kSupplierHead).find(R"("inv")") == std::string_view::npos) continue;
    return std::pair{before, at};
  }
  return std::nullopt;
}

enum TailClaim : int { kTailFree, kTailTaken, kTailDone };

}  // namespace

struct Gstr2bSplitRead::State {
  std::string_view text;
  std::string_view file;
  const InputFile* input = nullptr;
  std::size_t start = 0;  // of the body, after a byte-order mark
  std::string_view body;
  double tail_share = 0.0;
  bool splittable = false;  // large enough, and a share to split at
  // Less than this left to the head part before the latest cut is not cut again.
  std::size_t smallest_cut = 0;
  std::atomic<int> claim{kTailFree};
  Seam seam;
  TailParts tails;
  std::size_t parts = 1;  // of the statement `read` gave

  // Reads the tail part that begins at `split` and ends at `stop` (0: with b2b), into
  // `tails.parts.back()`; true when it got there without a problem.
  bool read_tail(std::size_t split, std::size_t stop) {
    TailPart& tail = tails.parts.back();
    const std::size_t array_end = stop == 0 ? 0 : tails.parts.front().end;
    Problems problems;
    Gstr2bStatement part;
    part.file = file;
    static constexpr std::string_view kOpen = "[";
    SeamStream stream(body, kOpen, split - 1, [split] { return std::optional(split); });
    Gstr2bHandler handler(file, stream, (stop == 0 ? body.size() : stop) - split, input, start,
                          part, problems);
    handler.read_tail(tail, split, stop, array_end);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<kQuickParse | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (!part.entries.empty()) tail.blocks.push_back(std::move(part.entries));
    tail.sums = part.read[static_cast<std::size_t>(Gstr2bSection::B2b)];
    tail.end = stream.Tell() - 1;
    tail.read = !result.IsError() && problems.empty() && part.warnings.empty() && !tail.saturated &&
                (stop == 0 || tail.end == array_end);
    if (!tail.read) tail.blocks.clear();
    return tail.read;
  }

  // Chooses where a tail part begins, `tail_share` of the way from the head part to `end`,
  // and sets the cut there if it still is `expected`; returns where the part begins, or
  // nothing when the head part has less than `least` left before `end`, there is no such
  // place, or the cut has moved.
  std::optional<std::size_t> cut_ahead(std::size_t expected, std::size_t end, std::size_t least) {
    const std::size_t head_at = seam.head_at.load(std::memory_order_acquire);
    if (head_at >= end || end - head_at < least) return std::nullopt;
    const auto from =
        head_at + static_cast<std::size_t>(static_cast<double>(end - head_at) * (1.0 - tail_share));
    const auto found = find_split(body.substr(0, end), from);
    if (!found || found->first <= head_at) return std::nullopt;
    if (!seam.cut.compare_exchange_strong(expected, found->first, std::memory_order_acq_rel)) {
      return std::nullopt;
    }
    tails.parts.emplace_back().cut = found->first;
    return found->second;
  }

  // Reads a tail part ahead of the head part, if it has not gone past b2b; then, as long as
  // the head part has much left before it, another just before that, and so on, so that the
  // two threads finish together however fast each goes.
  void help() {
    std::optional<std::size_t> split = cut_ahead(Seam::kOpen, body.size(), 0);
    if (!split || !read_tail(*split, 0)) return;
    for (;;) {
      const std::size_t stop = tails.parts.back().cut;
      split = cut_ahead(stop, stop, smallest_cut);
      if (!split) return;
      if (!read_tail(*split, stop)) {
        // Points the head part back to the part before, unless it has stopped already.
        std::size_t cut = tails.parts.back().cut;
        seam.cut.compare_exchange_strong(cut, stop, std::memory_order_acq_rel);
        return;
      }
    }
  }

  // The end of the tail parts, once the helper has read them, if the head part can take in
  // those from the cut it stopped at on; nothing otherwise.
  std::optional<std::size_t> tail_end() {
    claim.wait(kTailTaken);
    const auto stopped_for = std::ranges::find(tails.parts, seam.claimed, &TailPart::cut);
    if (stopped_for == tails.parts.end() ||
        !std::all_of(tails.parts.begin(), stopped_for + 1,
                     [](const TailPart& part) { return part.read; })) {
      return std::nullopt;
    }
    tails.taken = static_cast<std::size_t>(stopped_for - tails.parts.begin()) + 1;
    return tails.parts.front().end;
  }

  std::optional<Gstr2bStatement> read_head() {
    Problems problems;
    Gstr2bStatement statement;
    statement.file = file;
    SeamStream stream(body);
    seam.resume = [this] { return tail_end(); };
    Gstr2bHandler handler(file, stream, body.size(), input, start, statement, problems);
    handler.read_head(tails, seam);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kQuickParse>(stream, handler);
    if (result.IsError() || stream.Tell() != body.size() || handler.joined() != handler.cut() ||
        !problems.empty()) {
      return std::nullopt;
    }
    parts = handler.joined() ? tails.taken + 1 : 1;
    return statement;
  }

  // Keeps a helper from starting, or waits for it to finish.
  void settle_tail() {
    int free = kTailFree;
    if (!claim.compare_exchange_strong(free, kTailDone)) claim.wait(kTailTaken);
    tails = TailParts{};
  }
};

Gstr2bSplitRead::Gstr2bSplitRead(const InputFile& input, double tail_share,
                                 std::size_t smallest_split)
    : Gstr2bSplitRead(input.text(), input.path(), tail_share, smallest_split) {
  state_->input = &input;
}

Gstr2bSplitRead::Gstr2bSplitRead(std::string_view text, std::string_view file, double tail_share,
                                 std::size_t smallest_split)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.text = text;
  s.file = file;
  s.start = body_start(text);
  s.body = text.substr(s.start);
  s.tail_share = tail_share;
  // A part of an eighth of the least text split costs little beside what it saves.
  s.smallest_cut = smallest_split / 8;
  s.splittable = s.body.size() >= smallest_split && tail_share > 0.0 && tail_share < 1.0;
  if (!s.splittable) s.claim.store(kTailDone);
}

Gstr2bSplitRead::~Gstr2bSplitRead() = default;

void Gstr2bSplitRead::help() {
  State& s = *state_;
  int free = kTailFree;
  if (!s.claim.compare_exchange_strong(free, kTailTaken)) return;
  s.help();
  s.claim.store(kTailDone);
  s.claim.notify_all();
}

std::optional<Gstr2bStatement> Gstr2bSplitRead::read(Problems& problems) {
  State& s = *state_;
  if (s.splittable) {
    std::optional<Gstr2bStatement> statement = s.read_head();
    s.settle_tail();
    if (statement) return statement;
  }
  return read_text(s.text, s.file, s.input, problems);
}

std::size_t Gstr2bSplitRead::parts() const { return state_->parts; }

std::vector<std::string> check_declared_totals(std::span<const Gstr2bStatement> statements) {
  std::array<Gstr2bSectionSums, kGstr2bSections> all{};
  for (const Gstr2bStatement& statement : statements) {
    for (std::size_t s = 0; s < kGstr2bSections; ++s) {
      for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
        all[s].paise[h] = add_saturating(all[s].paise[h], statement.read[s].paise[h]);
      }
    }
  }
  std::vector<std::string> warnings;
  for (const Gstr2bStatement& statement : statements) {
    if (!statement.has_summary) continue;
    for (std::size_t s = 0; s < kGstr2bSections; ++s) {
      for (std::size_t h = 0; h < kGstr2bHeads; ++h) {
        const std::optional<std::int64_t>& declared = statement.declared[s].paise[h];
        if (!declared) continue;
        const std::int64_t own = magnitude(statement.read[s].paise[h]);
        const std::int64_t whole = magnitude(all[s].paise[h]);
        if (*declared == own || *declared == whole) continue;
        std::string text = fmt::format(
            "{}: the file's summary (itcsumm) gives {} {} {} but its documents add up to {}",
            statement.file, kSections[s].key, kHeadKeys[h], paise_text(*declared), paise_text(own));
        if (statements.size() > 1) {
          text += fmt::format(" (all {} files: {})", statements.size(), paise_text(whole));
        }
        warnings.push_back(std::move(text));
      }
    }
  }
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
                   fmt::format("rtnprd {} differs from {} in {}: the files of one run must be "
                               "one return",
                               quote_text(other.period), quote_text(first.period), first.file));
      same = false;
    }
  }
  return same;
}

}  // namespace taxmirlon::formats
