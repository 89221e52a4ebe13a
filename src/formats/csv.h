// An RFC 4180 scanner for the CSV and tab-separated files that accounting packages and banks
// export: quoted fields with doubled quotes and embedded line ends, CRLF, LF or CR line
// ends, and a UTF-8 byte-order mark at the start, which is skipped.
//
// The scanner splits; it does not interpret. It never fails: a malformed record (a quote
// that is never closed, text after a closing quote) is returned with `error` set and the
// scan goes on after it, so that a reader can report every bad record of a file.
// Fields view the scanned text, or, for a quoted field with doubled quotes, the scanner's
// own storage; either way they stay valid until the next call of `next`. A quote that is
// never closed takes the rest of the text into its field, as it would in any CSV reader.
//
// A scan can be bounded, so that a search for a header among the first records of a file
// never reads (or holds the fields of) a line of gigabytes.
#ifndef TAXMIRLON_FORMATS_CSV_H_
#define TAXMIRLON_FORMATS_CSV_H_

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace taxmirlon::formats {

struct CsvRecord {
  std::vector<std::string_view> fields;
  std::uint64_t line = 0;       // 1-based line on which the record begins
  std::string_view error;       // empty, or what is wrong with the record
  std::size_t error_field = 0;  // the 0-based field where `error` was found

  // True for an empty line, and for a record whose fields are all blank.
  bool blank() const;
};

class CsvScanner {
 public:
  // REQUIRES: `text` outlives the scanner and every record it fills.
  explicit CsvScanner(std::string_view text, char delimiter = ',');

  // Fills `record` with the next record; false, leaving `record` alone, at the end of the
  // text. A final line end does not start another record.
  //
  // Under a limit (`set_end`), also false for a record that does not end, its line end
  // included, before the limit: `record` then holds what was scanned of it, the scan stays
  // at its start, and `stopped_at_end` turns true.
  bool next(CsvRecord& record);

  // Scans no further than byte `end` of the text (the byte-order mark counts) until the
  // limit is moved; `std::string_view::npos` lifts it.
  void set_end(std::size_t end);
  std::size_t end() const { return end_; }
  // Whether the last call of `next` returned false at the limit rather than at the end of
  // the text.
  bool stopped_at_end() const { return stopped_at_end_; }

  // Where the next record starts: its byte in the text and its 1-based line.
  std::size_t position() const { return position_; }
  std::uint64_t line() const { return line_; }
  std::string_view text() const { return text_; }

  // The delimiter that appears most often outside quotes in the first line of `text`, among
  // comma, tab and semicolon; comma when none does. Only the line's first `kGuessBytes` are
  // looked at: a line longer than that is no header a reader would take.
  static char guess_delimiter(std::string_view text);
  static constexpr std::size_t kGuessBytes = std::size_t{1} << 20;

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::uint64_t line_ = 1;
  std::size_t end_;  // the limit, at most the text's size
  bool stopped_at_end_ = false;
  char delimiter_;
  std::deque<std::string> unescaped_;  // fields with doubled quotes, for the current record
};

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_CSV_H_
