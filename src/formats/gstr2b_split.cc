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
}

void Gstr2bHandler::at_supplier_end() {
  const std::size_t at = stream_.Tell();
  if (at < head_cut_) return;
  if (at == head_cut_) {
    stream_.cut_here(std::move(resume_));
    cut_ = true;
  }
  head_cut_ = 0;
}

void Gstr2bHandler::at_tail_supplier_end() {
  const std::size_t at = stream_.Tell();
  if (at < tail_stop_) return;
  if (at == tail_stop_) {
    static constexpr std::string_view kClose = "]";
    stream_.cut_here([at] { return SeamStream::Piece{kClose, at}; });
  } else {
    stream_.stop();
  }
  tail_stop_ = 0;
}

bool Gstr2bHandler::join_tail() {
  const std::span<TailPart> tails = std::exchange(tails_, {});
  Frame& top = frames_.back();
  const bool at_seam = skip_depth_ == 0 && frames_.size() == 4 && top.role == Role::Section &&
                       top.section == static_cast<std::uint8_t>(Gstr2bSection::B2b) && cut_ &&
                       stream_.Tell() == tails.back().end + 1;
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
  return end_container();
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

}  // namespace
}  // namespace gstr2b_detail

using gstr2b_detail::body_start;
using gstr2b_detail::find_split;
using gstr2b_detail::Gstr2bHandler;
using gstr2b_detail::kQuickParse;
using gstr2b_detail::kTailDone;
using gstr2b_detail::kTailFree;
using gstr2b_detail::kTailTaken;
using gstr2b_detail::read_text;
using gstr2b_detail::SeamStream;
using gstr2b_detail::TailPart;

struct Gstr2bSplitRead::State {
  std::string_view text;
  std::string_view file;
  const InputFile* input = nullptr;
  std::size_t start = 0;  // of the body, after a byte-order mark
  std::string_view body;
  std::vector<TailPart> tails;  // in the order of the text; none when the text is read whole
  std::unique_ptr<std::atomic<int>[]> claims;  // one per tail part
  std::size_t parts = 1;                       // of the statement `read` gave

  // Chooses the cuts: about `parts` equal parts, each beginning at a supplier found at or
  // after its share of the text, after the one before.
  void cut(std::size_t parts_wanted) {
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

  // Reads tail part `k`, which runs to where the next begins, or the last to the end of b2b.
  void read_tail(std::size_t k) {
    TailPart& tail = tails[k];
    const std::size_t stop = k + 1 < tails.size() ? tails[k + 1].cut : 0;
    Problems problems;
    Gstr2bStatement part;
    part.file = file;
    static constexpr std::string_view kOpen = "[";
    const std::size_t begin = tail.begin;
    SeamStream stream(kOpen, begin - 1, [this, begin] {
      return SeamStream::Piece{body.substr(begin), begin};
    });
    Gstr2bHandler handler(file, stream, (stop == 0 ? body.size() : stop) - begin, input, start,
                          part, problems);
    handler.check_strings();
    handler.read_tail(tail, stop);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<kQuickParse | rapidjson::kParseStopWhenDoneFlag>(stream, handler);
    if (!part.entries.empty()) tail.blocks.push_back(std::move(part.entries));
    tail.sums = part.read[static_cast<std::size_t>(Gstr2bSection::B2b)];
    tail.end = stream.Tell() - 1;
    // The stream crossed once, to the text; a part that stops before b2b ends crosses again,
    // to its own `]`, which it reads at its stop.
    const bool at_stop = stop == 0 ? tail.end >= begin : tail.end == stop;
    tail.read = !result.IsError() && problems.empty() && part.warnings.empty() && !tail.saturated &&
                at_stop;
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

  // Where the head part goes on at its cut: the `]` that closes b2b, once every tail part is
  // read (those nobody took by this thread, the first first), if every one was read cleanly.
  std::optional<SeamStream::Piece> resume() {
    for (std::size_t k = 0; k < tails.size(); ++k) {
      if (take(k)) {
        read_tail(k);
        done(k);
      }
    }
    wait_for_all();
    if (!std::ranges::all_of(tails, &TailPart::read)) return std::nullopt;
    const std::size_t end = tails.back().end;
    return SeamStream::Piece{body.substr(end), end};
  }

  std::optional<Gstr2bStatement> read_head() {
    Problems problems;
    Gstr2bStatement statement;
    statement.file = file;
    SeamStream stream(body);
    Gstr2bHandler handler(file, stream, body.size(), input, start, statement, problems);
    handler.check_strings();
    handler.read_head(tails, tails.front().cut, [this] { return resume(); });
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<kQuickParse>(stream, handler);
    if (result.IsError() || stream.Tell() != body.size() || !handler.joined() ||
        !problems.empty()) {
      return std::nullopt;
    }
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
    : Gstr2bSplitRead(input.text(), input.path(), parts, smallest_split) {
  state_->input = &input;
}

Gstr2bSplitRead::Gstr2bSplitRead(std::string_view text, std::string_view file, std::size_t parts,
                                 std::size_t smallest_split)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.text = text;
  s.file = file;
  s.start = body_start(text);
  s.body = text.substr(s.start);
  if (s.body.size() >= smallest_split && parts > 1) s.cut(parts);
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
