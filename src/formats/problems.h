// What is wrong with a user's input file, gathered so that one run reports every problem it
// found, not just the first.
//
// A reader adds each problem where it finds it and goes on reading; the caller then writes
// them all to standard error and ends with status 1. A problem names the file as the user
// gave it, the line (for a text file) and, in its message, the column or JSON path and the
// offending text:
//
//   purchases.csv:14: column 'igst': '12,x' is not an amount
//   gstr2b.json: docdata.b2b[12].inv[3].dt: '31-02-2026' is not a date
//
// Only the first `kKept` problems are kept; the rest are counted, so that a file with a
// million bad rows costs no memory and still says how bad it is.
//
// How a user's text is shown on a console is decided here too, once, for the messages and
// for the text reports alike (`quote_text`, `escape_text`).
#ifndef TAXMIRLON_FORMATS_PROBLEMS_H_
#define TAXMIRLON_FORMATS_PROBLEMS_H_

#include <fmt/format.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace taxmirlon::formats {

struct Problem {
  std::string file;        // the path as given on the command line
  std::uint64_t line = 0;  // 1-based line of a text file; 0 when the place is in the message
  std::string message;     // the place within the line or document, and what is wrong
};

// "FILE:LINE: MESSAGE", or "FILE: MESSAGE" when the line is 0.
std::string to_string(const Problem& problem);

class Problems {
 public:
  static constexpr std::size_t kKept = 100;

  void add(std::string_view file, std::uint64_t line, std::string message);
  // Adds `other`'s problems after these, as if each had been added here.
  void append(Problems other);

  bool empty() const { return count_ == 0; }
  std::uint64_t count() const { return count_; }
  const std::vector<Problem>& kept() const { return kept_; }

  // Every kept problem on a line of its own, then, when some were not kept,
  // "FILE: N more problems not shown" for the whole count.
  void write(std::ostream& out) const;

 private:
  std::vector<Problem> kept_;
  std::uint64_t count_ = 0;
};

// Shows a piece of a user's text inside a message: quoted, at most 60 characters (cut on a
// character boundary with "..."), escaped as `escape_text` does.
std::string quote_text(std::string_view text);

// A user's text as a console report shows it: control characters (U+0000 to U+001F and
// U+007F) and each byte of ill-formed UTF-8 written as \xNN escapes ("\x1B", "\x0D",
// "\x00"), everything else as it stands. A text from a file can then neither move the
// cursor, clear the screen nor start a line of its own in the report. Messages and text
// reports escape alike; CSV and JSON reports write the text as their own rules have it.
std::string escape_text(std::string_view text);

// `text` for fmt: "{}" writes what `escape_text(text)` gives, without a copy when nothing
// needs escaping (the text as a report prints it nearly always). Fill and width apply as to a
// string. The text must outlive the formatting.
struct Escaped {
  std::string_view text;
};

}  // namespace taxmirlon::formats

template <>
struct fmt::formatter<taxmirlon::formats::Escaped> : fmt::formatter<std::string_view> {
  fmt::format_context::iterator format(taxmirlon::formats::Escaped escaped,
                                       fmt::format_context& context) const;
};

#endif  // TAXMIRLON_FORMATS_PROBLEMS_H_
