// The text of a GSTR-2B download as RapidJSON's SAX reader reads it, through the stream
// concept RapidJSON documents (Peek, Take, Tell, and the writing calls it needs of no stream
// read out of place): a piece of the text, or a text of its own, then optionally the text
// again from a place, or another text, that a callback gives once the first piece has been read.
// The split read (gstr2b_split.cc) reads a tail part as if it stood inside docdata.b2b by giving
// the stream "[" and then the text from a supplier on, and lets the head part jump over the tail
// parts at the end of the supplier before them. Positions are those of the whole text
// throughout, so that the walk's places and RapidJSON's offsets never need translating.
//
// Internal to the GSTR-2B reader: include gstr2b_json.h instead.
#ifndef TAXMIRLON_FORMATS_GSTR2B_STREAM_H_
#define TAXMIRLON_FORMATS_GSTR2B_STREAM_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

namespace taxmirlon::formats::gstr2b_detail {

// A read on past the end, or past a `next` that gives nothing, reads NUL, which RapidJSON
// takes for the end of the text.
class SeamStream {
 public:
  using Ch = char;
  // What the stream reads next: a text (the rest of the whole from a place, or one of the
  // caller's, which must outlive the stream) and where it stands in the whole.
  struct Piece {
    std::string_view text;
    std::size_t at = 0;
  };
  using Next = std::function<std::optional<Piece>()>;

  // All of `text`.
  explicit SeamStream(std::string_view text) : SeamStream(text, 0, nullptr) {}
  // `first` (which starts at byte `first_at` of the whole, or stands for it there), then what
  // `next` gives.
  SeamStream(std::string_view first, std::size_t first_at, Next next)
      : piece_(first.data()),
        src_(first.data()),
        end_(first.data() + first.size()),
        piece_at_(first_at),
        next_(std::move(next)) {}

  Ch Peek() {
    if (src_ == end_) [[unlikely]]
      next_piece();
    return src_ != end_ ? *src_ : '\0';
  }
  Ch Take() {
    if (src_ == end_) [[unlikely]]
      next_piece();
    return src_ != end_ ? *src_++ : '\0';
  }
  std::size_t Tell() const { return piece_at_ + static_cast<std::size_t>(src_ - piece_); }

  // Whether the stream has gone on with the piece `next` gave.
  bool crossed() const { return crossed_; }
  // Ends the current piece here, to go on with what `next` gives once it is read to here.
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
  [[gnu::noinline, gnu::cold]] void next_piece() {
    if (!next_) return;
    const std::optional<Piece> piece = std::exchange(next_, nullptr)();
    if (!piece) return;
    piece_ = src_ = piece->text.data();
    end_ = piece->text.data() + piece->text.size();
    piece_at_ = piece->at;
    crossed_ = true;
  }

  const char* piece_;
  const char* src_;
  const char* end_;
  std::size_t piece_at_;  // the position of `piece_` in the text
  Next next_;
  bool crossed_ = false;
};

}  // namespace taxmirlon::formats::gstr2b_detail

#endif  // TAXMIRLON_FORMATS_GSTR2B_STREAM_H_
