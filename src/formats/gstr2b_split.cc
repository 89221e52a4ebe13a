// The split read of one GSTR-2B download: the text is cut at fixed places, about equal
// parts of it, into a head part and tail parts of docdata.b2b, each a run of whole suppliers;
// the thread that calls `read` reads the head part, any thread that calls `help` reads a tail
// part nobody has taken (the last first), and the head part, once it comes to the first cut,
// reads those still left itself (the first first), waits for the rest, and puts them all
// together into the statement a read of the whole gives. No place moves once chosen, and no
// thread waits for another except the head part at its cut, for parts being read.
//
// A cut is a guess (find_split: a supplier object after a comma and a `}`), which nothing
// trusts: a tail part's handler reads "[" and the text from its supplier on as if it stood
// inside docdata.b2b, must meet the end of a supplier of that array exactly where the next
// part begins (where its stream then reads a `]` of its own) or, the last, the `]` that
// closes it, and stops at its first problem. The head part takes the tail parts in only when
// it meets the end of a supplier of b2b exactly at the first cut and every part was read
// without a problem; its stream then goes on at the `]` that closes b2b, where their entries
// and sums are added to its own. Each part thus begins where a serial read would stand in the
// same state, so the parts together read what it reads. Anything else (a guess the parse
// does not confirm, a problem in any part, sums that would saturate) has the text read whole,
// and again as one, for the problems of a serial read in their order.
#include <fmt/format.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <utility>

#include "formats/gstr2b_json.h"
#include "formats/gstr2b_walk.h"

namespace taxmirlon::formats {
namespace gstr2b_detail {

void Gstr2bHandler::read_tail(TailPart& tail, std::size_t stop) {
  tail_ = &tail;
  tail_stop_ = stop;
  stop_at_problem_ = true;
  release_from_ = start_ + tail.begin;
  next_release_ = tail.begin + kReleaseWindow;
  push(Role::Root, false, kNoSection, {});
  push(Role::Data, false, kNoSection, Step{"data", 0, false});
  push(Role::Docdata, false, kNoSection, Step{"docdata", 0, false});
  field_ = Field::Section;
  field_section_ = static_cast<std::uint8_t>(Gstr2bSection::B2b);
  key_ = kSections[field_section_].key;
  start_array();
}

void Gstr2bHandler::at_supplier_end() {
  const std::size_t at = stream_.Tell();
  if (at < head_cut_) return;
  if (at == head_cut_) {
    cut_ = true;
    stopped_ = true;
  }
  head_cut_ = 0;
}

void Gstr2bHandler::at_tail_supplier_end() {
  const std::size_t at = stream_.Tell();
  if (at < tail_stop_) return;
  reached_stop_ = at == tail_stop_;
  stopped_ = true;
  tail_stop_ = 0;
}

bool Gstr2bHandler::join_tail(std::span<TailPart> tails) {
  stopped_ = false;
  Frame& top = frames_.back();
  const bool at_seam = cut_ && skip_depth_ == 0 && frames_.size() == 4 &&
                       top.role == Role::Section && top.set == DocumentSet::Month &&
                       top.section == static_cast<std::uint8_t>(Gstr2bSection::B2b);
  if (!at_seam) return false;
  std::size_t count = out_.entries.size();
  for (const TailPart& tail : tails) {
    if (!take_sums(tail)) return false;
    for (const std::vector<Gstr2bEntry>& block : tail.blocks) count += block.size();
  }
  if (count > out_.entries.capacity()) reserve_entries(count);
  for (TailPart& tail : tails) {
    for (std::vector<Gstr2bEntry>& block : tail.blocks) {
      out_.entries.insert(out_.entries.end(), std::make_move_iterator(block.begin()),
                          std::make_move_iterator(block.end()));
      std::vector<Gstr2bEntry>().swap(block);
    }
    tail.blocks.clear();
    top.next_index += tail.suppliers;
  }
  joined_ = true;
  return end_container() && !stopped_;
}

bool Gstr2bHandler::take_sums(const TailPart& tail) {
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

// A tail part is free, being read, or read (or given up).
enum TailClaim : int { kTailFree, kTailTaken, kTailDone };

void skip_space(Stream& stream) {
  while (is_json_space(stream.Peek())) stream.Take();
}

// Gives the walk a string parsed as a value of its own as the key it is.
struct KeyOf : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, KeyOf> {
  Gstr2bHandler& handler;
  explicit KeyOf(Gstr2bHandler& walk) : handler(walk) {}
  bool String(const char* text, rapidjson::SizeType length, bool copy) {
    return handler.Key(text, length, copy);
  }
  bool Default() { return false; }
};

}  // namespace
}  // namespace gstr2b_detail

using gstr2b_detail::body_start;
using gstr2b_detail::find_split;
using gstr2b_detail::Gstr2bHandler;
using gstr2b_detail::KeyOf;
using gstr2b_detail::kQuickParse;
using gstr2b_detail::kTailDone;
using gstr2b_detail::kTailFree;
using gstr2b_detail::kTailTaken;
using gstr2b_detail::read_text;
using gstr2b_detail::skip_space;
using gstr2b_detail::Stream;
using gstr2b_detail::TailPart;

struct Gstr2bSplitRead::State {
  PaddedText copy;        // of a text of the caller's, which is not known to be padded
  std::string_view text;  // followed by kTextPadding NUL bytes
  std::string_view file;
  const InputFile* input = nullptr;
  std::size_t start = 0;  // of the body, after a byte-order mark
  std::string_view body;
  std::vector<TailPart> tails;  // in the order of the text; none when the text is read whole
  std::unique_ptr<std::atomic<int>[]> claims;  // one per tail part
  std::size_t parts = 1;                       // of the statement `read` gave

  // Takes `whole` (followed by kTextPadding NUL bytes) and chooses the cuts: about `parts` equal
  // parts, each beginning at a supplier found at or after its share of the text, after the one
  // before; none for a text smaller than `smallest_split`.
  void cut(std::string_view whole, std::string_view name, std::size_t parts_wanted,
           std::size_t smallest_split) {
    text = whole;
    file = name;
    start = body_start(text);
    body = text.substr(start);
    if (body.size() < smallest_split) parts_wanted = 1;
    for (std::size_t k = 1; k < parts_wanted; ++k) {
      const std::size_t from = body.size() / parts_wanted * k;
      const std::size_t after = tails.empty() ? 0 : tails.back().begin + 1;
      const auto found = find_split(body, std::max(from, after));
      if (!found) continue;
      TailPart& tail = tails.emplace_back();
      tail.cut = found->first;
      tail.begin = found->second;
    }
    claims = std::make_unique<std::atomic<int>[]>(tails.size());
    for (std::size_t k = 0; k < tails.size(); ++k) claims[k].store(kTailFree);
  }

  // Reads tail part `k`, which runs to where the next begins, or the last to the end of b2b:
  // its suppliers one by one, each a value of its own, and between them the commas, and the
  // `]` of b2b, which the walk is told of as RapidJSON would tell it.
  void read_tail(std::size_t k) {
    TailPart& tail = tails[k];
    const std::size_t stop = k + 1 < tails.size() ? tails[k + 1].cut : 0;
    Problems problems;
    Gstr2bStatement part;
    part.file = file;
    Stream stream(body.data());
    stream.src_ = body.data() + tail.begin;
    Gstr2bHandler handler(file, stream, (stop == 0 ? body.size() : stop) - tail.begin, input, start,
                          part, problems);
    handler.check_strings();
    handler.read_tail(tail, stop);
    rapidjson::Reader reader;
    bool read = false;
    for (;;) {
      const rapidjson::ParseResult result =
          reader.Parse<kQuickParse | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
      if (handler.reached_stop()) {
        read = problems.empty();
        handler.EndArray(0);  // counts the suppliers
        break;
      }
      if (result.IsError()) break;
      skip_space(stream);
      const char c = stream.Take();
      if (c == ',') continue;
      if (c == ']' && stop == 0 && handler.EndArray(0) && handler.depth() == 3) {
        tail.end = stream.Tell() - 1;
        read = true;
      }
      break;
    }
    if (!part.entries.empty()) tail.blocks.push_back(std::move(part.entries));
    tail.sums = part.read[static_cast<std::size_t>(Gstr2bSection::B2b)];
    tail.read = read && problems.empty() && part.warnings.empty() && !tail.saturated;
    if (!tail.read) tail.blocks.clear();
  }

  bool take(std::size_t k) {
    int free = kTailFree;
    return claims[k].compare_exchange_strong(free, kTailTaken, std::memory_order_acq_rel);
  }

  void done(std::size_t k) {
    claims[k].store(kTailDone, std::memory_order_release);
    claims[k].notify_all();
  }

  void wait_for_all() {
    for (std::size_t k = 0; k < tails.size(); ++k) claims[k].wait(kTailTaken);
  }

  // At the head part's cut: reads the tail parts nobody has taken, the first first, waits
  // for the rest, and gives whether every one was read cleanly.
  bool tails_read() {
    for (std::size_t k = 0; k < tails.size(); ++k) {
      if (take(k)) {
        read_tail(k);
        done(k);
      }
    }
    wait_for_all();
    return std::ranges::all_of(tails, &TailPart::read);
  }

  // Reads the head part to its cut, then, once the tail parts are read, takes them in and
  // goes on after the `]` of b2b: through the members of docdata, data and the root that
  // follow, each key and value a value of its own, and the commas and braces between them,
  // which the walk is told of as RapidJSON would tell it.
  std::optional<Gstr2bStatement> read_head() {
    Problems problems;
    Gstr2bStatement statement;
    statement.file = file;
    Stream stream(body.data());
    Gstr2bHandler handler(file, stream, body.size(), input, start, statement, problems);
    handler.check_strings();
    handler.read_head(tails.front().cut);
    rapidjson::Reader reader;
    const rapidjson::ParseResult head = reader.Parse<kQuickParse>(stream, handler);
    if (!handler.cut()) {
      // Past the cut, which was no end of a supplier of b2b: the head part read on alone.
      if (head.IsError() || stream.Tell() != body.size() || !problems.empty()) return std::nullopt;
      return statement;
    }
    if (!problems.empty() || !tails_read()) return std::nullopt;
    stream.src_ = body.data() + tails.back().end + 1;
    if (!handler.join_tail(tails)) return std::nullopt;
    KeyOf key{handler};
    constexpr unsigned kValue = kQuickParse | rapidjson::kParseStopWhenDoneFlag;
    while (handler.depth() > 0) {
      skip_space(stream);
      const char c = stream.Take();
      if (c == '}') {
        if (!handler.EndObject(0)) return std::nullopt;
        continue;
      }
      if (c != ',') return std::nullopt;
      skip_space(stream);
      if (stream.Peek() != '"' || reader.Parse<kValue>(stream, key).IsError()) return std::nullopt;
      skip_space(stream);
      if (stream.Take() != ':') return std::nullopt;
      if (reader.Parse<kValue>(stream, handler).IsError()) return std::nullopt;
    }
    skip_space(stream);
    if (stream.Tell() != body.size() || !problems.empty()) return std::nullopt;
    parts = tails.size() + 1;
    return statement;
  }

  // Gives up the tail parts nobody has taken and waits for those being read.
  void settle() {
    for (std::size_t k = 0; k < tails.size(); ++k) {
      if (take(k)) done(k);
    }
    wait_for_all();
    for (TailPart& tail : tails) tail.blocks = {};
  }
};

Gstr2bSplitRead::Gstr2bSplitRead(const InputFile& input, std::size_t parts,
                                 std::size_t smallest_split)
    : state_(std::make_unique<State>()) {
  state_->input = &input;
  state_->cut(input.text(), input.path(), parts, smallest_split);
}

Gstr2bSplitRead::Gstr2bSplitRead(std::string_view text, std::string_view file, std::size_t parts,
                                 std::size_t smallest_split)
    : state_(std::make_unique<State>()) {
  state_->copy = PaddedText(text);
  state_->cut(state_->copy.text(), file, parts, smallest_split);
}

Gstr2bSplitRead::~Gstr2bSplitRead() = default;

bool Gstr2bSplitRead::help() {
  State& s = *state_;
  for (std::size_t k = s.tails.size(); k-- > 0;) {
    if (s.take(k)) {
      s.read_tail(k);
      s.done(k);
      return true;
    }
  }
  return false;
}

std::optional<Gstr2bStatement> Gstr2bSplitRead::read(Problems& problems) {
  State& s = *state_;
  if (!s.tails.empty()) {
    std::optional<Gstr2bStatement> statement = s.read_head();
    s.settle();
    if (statement) return statement;
  }
  return read_text(s.text, s.file, s.input, problems);
}

std::size_t Gstr2bSplitRead::parts() const { return state_->parts; }

std::size_t Gstr2bSplitRead::tail_parts() const { return state_->tails.size(); }

}  // namespace taxmirlon::formats
