// The walk of a GSTR-2B download: RapidJSON's SAX events in, entries, sums and problems out.
// The handler follows the file with a stack of the containers it walks into (root, data,
// docdata, a section, a supplier, its documents, a document, its items), each with the keys
// met so far, and passes over every value it has no use for with a depth count alone. Each
// problem names its place as a path below `data`, made from that stack only when a problem
// is reported. The parse that drives it is in gstr2b_parse.cc; the split read, which runs
// several handlers over parts of one text, in gstr2b_split.cc.
//
// Internal to the GSTR-2B reader: include gstr2b_json.h instead.
#ifndef TAXMIRLON_FORMATS_GSTR2B_WALK_H_
#define TAXMIRLON_FORMATS_GSTR2B_WALK_H_

#include <rapidjson/reader.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/files.h"
#include "formats/gstr2b_json.h"
#include "formats/gstr2b_schema.h"
#include "formats/problems.h"
#include "formats/values.h"

namespace taxmirlon::formats::gstr2b_detail {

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
  std::size_t begin = 0;  // the `{` of its first supplier
  std::size_t end = 0;    // of the last part: the position of the `]` that closes b2b
  bool read = false;      // whether it was read to its end without a problem
};

// The entries a block of a tail part is made for: a few megabytes, the most ever held twice.
inline constexpr std::size_t kTailBlock = std::size_t{1} << 16;

// RapidJSON's default parse is recursive; the handler keeps that recursion, and its own stack
// of containers, bounded by refusing values nested deeper than this, which no GSTR-2B download
// comes near.
inline constexpr std::size_t kMaxNesting = 64;

// The SAX handler: follows the file's structure with a stack of the containers it walks
// into, and passes over every value it has no use for with a depth count alone.
// The text is read through RapidJSON's own string stream, whose position (Tell) is that of the
// whole text: for a part of it, the stream's `head_` is the start of the text and its `src_`
// where the part begins. The text is followed by kTextPadding NUL bytes; the stream ends at the
// first.
using Stream = rapidjson::StringStream;

class Gstr2bHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Gstr2bHandler> {
 public:
  // REQUIRES: `stream` is the stream being parsed; it tells how much of the text is read.
  // `input`, when given, holds the text and has its pages released as they are read; the
  // text parsed starts at byte `start` of it.
  Gstr2bHandler(std::string_view file, Stream& stream, std::size_t size, const InputFile* input,
                std::size_t start, Gstr2bStatement& out, Problems& problems)
      : file_(file),
        stream_(stream),
        size_(size),
        input_(input),
        start_(start),
        out_(out),
        problems_(problems) {}

  // Makes the handler check the UTF-8 of each string that is not ASCII, for a parse that does
  // not (kQuickParse).
  void check_strings() { check_strings_ = true; }

  // RapidJSON's events. Each returns false, ending the parse, when the walk stops: at a value
  // nested too deep, at ill-formed UTF-8 it checks, and for a part of a download read in parts
  // at its first problem or where the part ends.
  bool StartObject() { return start_object() && !stopped_; }
  bool StartArray() { return start_array() && !stopped_; }
  bool Key(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return key(std::string_view(text, length)) && !stopped_;
  }
  bool String(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return string(std::string_view(text, length)) && !stopped_;
  }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
    return raw_number(std::string_view(text, length)) && !stopped_;
  }
  bool Bool(bool /*value*/) { return boolean() && !stopped_; }
  bool Null() { return null() && !stopped_; }
  bool EndObject(rapidjson::SizeType /*members*/) { return end_container() && !stopped_; }
  bool EndArray(rapidjson::SizeType /*elements*/) { return end_container() && !stopped_; }

  // Makes this the handler of a tail part of a download read in parts, which begins at
  // `tail.begin`, where a supplier of docdata.b2b probably begins: it stands as if inside the
  // value of docdata.b2b, which is opened. With a `stop` (not 0), the part ends at the end of
  // a supplier there (reached_stop), and the walk stops. Stops at its first problem.
  void read_tail(TailPart& tail, std::size_t stop);
  bool reached_stop() const { return reached_stop_; }

  // Makes this the handler of the head part: if it meets the end of a supplier of b2b at
  // `cut`, the walk stops there (cut), for its caller to read the tail parts and go on at the
  // `]` that ends the last of them (join_tail). Stops at its first problem.
  void read_head(std::size_t cut) {
    head_cut_ = cut;
    stop_at_problem_ = true;
  }

  // With the stream just past the `]` that ends the last of `tails`, after the head part
  // stopped at its cut: takes in their documents and sums and closes docdata.b2b; false when
  // that does not give what a serial read gives. The walk then goes on where it stopped.
  bool join_tail(std::span<TailPart> tails);

  // The containers open: 0 once the root value has ended.
  std::size_t depth() const { return frames_.size() + skip_depth_; }

  // Whether the head part stopped at a cut for tail parts, and whether it took them in.
  bool cut() const { return cut_; }
  bool joined() const { return joined_; }

 private:
  bool start_object();
  bool start_array();
  // Opens the container (`found`: an object or an array) that is the value of the member just
  // met, as its field's shape says: the walk's container for it, a summary, a value passed
  // over, or a value of the wrong type.
  void open_member(const Step& step, JsonType found);
  // False for a string with ill-formed UTF-8 when the handler checks strings: that read ends
  // here, to be made again with RapidJSON's check, which reports what is wrong.
  bool well_formed(std::string_view text);
  bool key(std::string_view key);
  bool string(std::string_view value);
  bool raw_number(std::string_view value);
  bool boolean();
  bool null();

  struct PendingSupplier {
    std::vector<Gstr2bEntry>* list = nullptr;  // the entries of its set
    std::size_t first_entry = 0;
    std::string gstin;
    std::string name;
    std::int32_t filed_day = 0;     // as Gstr2bEntry::supplier_filed_day
    std::int32_t filed_period = 0;  // as Gstr2bEntry::supplier_filed_period
  };
  struct PendingDocument {
    std::vector<Gstr2bEntry>* list = nullptr;  // the entries of its set
    std::size_t entry = 0;
    std::array<double, kGstr2bHeads> on_document{};
    std::uint8_t on_document_mask = 0;
    std::array<double, kGstr2bHeads> in_items{};
    bool has_items = false;
  };

  Gstr2bEntry& entry() { return (*document_.list)[document_.entry]; }

  // The entries, sums and declared sums of the documents of `set`.
  std::vector<Gstr2bEntry>& entries_of(DocumentSet set) {
    switch (set) {
      case DocumentSet::Month:
        break;
      case DocumentSet::Rejected:
        return out_.rejected;
      case DocumentSet::Reversal:
        return out_.reversals;
    }
    return out_.entries;
  }
  std::array<Gstr2bSectionSums, kGstr2bSections>& read_of(DocumentSet set) {
    switch (set) {
      case DocumentSet::Month:
        break;
      case DocumentSet::Rejected:
        return out_.rejected_read;
      case DocumentSet::Reversal:
        return out_.reversal_read;
    }
    return out_.read;
  }
  std::array<Gstr2bDeclaredSums, kGstr2bSections>& declared_of(DocumentSet set) {
    switch (set) {
      case DocumentSet::Month:
        break;
      case DocumentSet::Rejected:
        return out_.rejected_declared;
      case DocumentSet::Reversal:
        return out_.reversal_declared;
    }
    return out_.declared;
  }

  // The step of the value that begins now; in an array, counts the element.
  Step begin_value() {
    Frame& top = frames_.back();
    if (top.array) return Step{{}, top.next_index++, true};
    return Step{key_, 0, false};
  }

  // A container of the set of documents its parent belongs to.
  void push(Role role, bool array, std::uint8_t section, const Step& step) {
    const DocumentSet set = frames_.empty() ? DocumentSet::Month : frames_.back().set;
    frames_.push_back(Frame{role, array, section, 0, 0, step, set});
  }

  // A summary container; a member of one has the set its key names (field_set_).
  void push_summary(bool array, std::uint8_t section, Step step) {
    if (!step.is_index) step.key = summary_keys_.emplace_back(step.key);
    const bool member = !frames_.back().array;
    push(Role::Summary, array, section, step);
    if (member) frames_.back().set = field_set_;
  }

  // Opens the documents of `set` (docdata, docRejdata, docdata.itcrev).
  void push_documents(DocumentSet set, const Step& step) {
    push(Role::Docdata, false, kNoSection, step);
    frames_.back().set = set;
  }

  void start_supplier(const Step& step, std::uint8_t section);

  void start_document(const Step& step, std::uint8_t section);

  // Makes room for `count` entries and the documents the rest of the text holds at the
  // density seen so far, and a quarter more: a file's documents are much alike, so the vector
  // is seldom moved, and never held twice at its full size, as doubling would. Capacity never
  // written to costs address space, not memory. The tail part of a split read fills blocks
  // instead.
  void reserve_entries(std::size_t count);

  void take_key(const KeyEntry* entry);

  bool end_container();

  // The head part at the end of a supplier of b2b: stops for the tail parts if they begin
  // here, and reads on alone if it has passed that place, which then was no end of a supplier
  // of this array.
  void at_supplier_end();

  // A later tail part at the end of a supplier: ends if the part after it begins here, and
  // fails if it has passed that place, which then was no end of a supplier of this array.
  void at_tail_supplier_end();

  void end_supplier(const Frame& frame);

  // Adds the tail part's sums to those read so far, if that gives what adding its documents
  // one by one would.
  bool take_sums(const TailPart& tail);

  void end_document(const Frame& frame);

  // Adds `amount`, read from `value`, or says that it is too large to be read.
  void readable_amount(const Frame& top, const Step& step, std::string_view value, double amount);

  void add_amount(const Frame& top, double amount);

  void availability(const Step& step, std::string_view value, Kind kind);

  void document_type(const Step& step, std::string_view value, Kind kind);

  void ims_status(const Step& step, std::string_view value);

  void statement_reason(const Step& step, std::string_view value);

  // Copies a text the statement keeps; false, with a problem, when it is not UTF-8.
  bool kept_text(const Step& step, std::string_view value, std::string& into);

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
  static std::string_view expected_type(Field field);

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

  void not_a_download(JsonType found);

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
    if (stop_at_problem_) stopped_ = true;
  }

  // The path of the innermost container, or of its member or element at `step`; paths
  // start below the data object, which (like the root) is called "data" itself.
  std::string path_to(const Step* step) const;
  std::string path_here() const { return path_to(nullptr); }

  // The text read between two releases of its pages.
  static constexpr std::size_t kReleaseWindow = std::size_t{4} << 20;

  std::string_view file_;
  Stream& stream_;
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
  DocumentSet field_set_ = DocumentSet::Month;  // of a summary member
  std::size_t field_head_ = 0;
  std::string summary_key_;
  PendingSupplier supplier_;
  PendingDocument document_;
  // Reading one part of a download read in parts.
  bool stop_at_problem_ = false;
  TailPart* tail_ = nullptr;   // this reads a tail part into it
  std::size_t tail_stop_ = 0;  // where that part ends, if not with b2b; 0 once there
  bool reached_stop_ = false;
  std::size_t head_cut_ = 0;  // where the head part stops for the tail parts; 0 once past
  bool stopped_ = false;      // the walk has stopped
  bool cut_ = false;
  bool joined_ = false;
  bool check_strings_ = false;
};

// The checked parse: RapidJSON checks the UTF-8 of every string and says where it fails.
constexpr unsigned kCheckedParse =
    rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
// The quick parse: the handler checks the UTF-8 of the few strings that are not ASCII
// (Gstr2bHandler::check_strings), and stops at an ill-formed one.
constexpr unsigned kQuickParse = rapidjson::kParseNumbersAsStringsFlag;

// The length of a leading UTF-8 byte-order mark of `text`, which the reader skips.
std::size_t body_start(std::string_view text);

// How a read checks the UTF-8 of the strings it reads.
enum class Utf8Check : std::uint8_t {
  Quick,      // the quick parse first; the checked one when it does not go through cleanly
  RapidJson,  // RapidJSON checks every string itself
};

// A read of the whole of `text` (held by `input`, when given, whose pages it releases), as
// read_gstr2b makes it. REQUIRES: kTextPadding NUL bytes follow the text.
std::optional<Gstr2bStatement> read_text(std::string_view text, std::string_view file,
                                         const InputFile* input, Problems& problems,
                                         Utf8Check check = Utf8Check::Quick);

}  // namespace taxmirlon::formats::gstr2b_detail

#endif  // TAXMIRLON_FORMATS_GSTR2B_WALK_H_
