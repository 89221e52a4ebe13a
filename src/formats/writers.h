// Writers of the machine-readable report forms: CSV rows with RFC 4180 quoting, and JSON
// through RapidJSON's writer with amounts in the two-decimal money form.
//
// A CSV report is opened in a spreadsheet, which takes a cell that begins with "=", "+",
// "-" or "@" for a formula and evaluates it (a file's "=HYPERLINK(...)" for a trade name
// would become a live link, "-2+3" a 1). So a text field that begins with one of those, or
// with a tab or a carriage return, is written with a single quote before it and in quotes,
// as OWASP's guidance on CSV injection has it: the spreadsheet shows the text, and the quote
// tells a reader that the field was guarded. Amounts and counts have their own calls and are
// never guarded: "-0.40" stays a number.
//
// Both write to a std::ostream and never fail on their own; the caller checks the stream
// (or the output file's commit) for write errors.
#ifndef TAXMIRLON_FORMATS_WRITERS_H_
#define TAXMIRLON_FORMATS_WRITERS_H_

#include <rapidjson/ostreamwrapper.h>
#include <rapidjson/writer.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "pos_invoicing_engine/money.h"

namespace taxmirlon::formats {

// One CSV record at a time: fields separated by commas, each record ended by CRLF, as RFC
// 4180 has it and spreadsheets expect.
class CsvWriter {
 public:
  explicit CsvWriter(std::ostream& out) : out_(&out), text_(&own_) {}
  // Rows appended to `text` instead of written: blocks of rows formatted apart (on other
  // threads, say) and written in order by the caller. Each row is there once it is ended.
  explicit CsvWriter(std::string& text) : text_(&text) {}
  CsvWriter(const CsvWriter&) = delete;
  CsvWriter& operator=(const CsvWriter&) = delete;

  // A text field, quoted only when it holds a comma, a quote or a line end, or when it is
  // guarded as a formula would be (see above).
  CsvWriter& field(std::string_view text);
  // An identifier (GSTIN, invoice or voucher number), or any text from a file: always quoted,
  // so that a spreadsheet keeps "0739" as text instead of turning it into the number 739,
  // and guarded as a formula would be.
  CsvWriter& text(std::string_view text);
  // A field known to hold no comma, quote or line end and to begin with none of the
  // characters that are guarded (a name of the program's own, say): written as it stands,
  // without looking.
  CsvWriter& plain(std::string_view text);
  // An amount in the two-decimal money form; nothing for an absent one.
  CsvWriter& money(std::optional<pos_invoicing_engine::Money> amount);
  // Whole paise as rupees with two decimals and a minus sign only when negative ("-0.40");
  // nothing for an absent amount.
  CsvWriter& paise(std::optional<std::int64_t> paise);
  CsvWriter& number(std::int64_t value);
  CsvWriter& number(std::uint64_t value);
  void end_row();

 private:
  // A row is put together here and goes to the text in one piece when it ends (or when it
  // outgrows this): a large report writes millions of short fields, and each appended to a
  // std::string on its own would pay for a call and a capacity check.
  static constexpr std::size_t kRowBuffer = 512;

  void separator() {
    if (!first_) put(',');
    first_ = false;
  }
  void put(char c) {
    if (used_ == kRowBuffer) spill();
    row_[used_++] = c;
  }
  void put(std::string_view piece) {
    if (piece.size() > kRowBuffer - used_) {
      put_long(piece);
      return;
    }
    // char_traits, not memcpy: an empty piece may have no data at all.
    std::char_traits<char>::copy(row_.data() + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  // Room for `size` (at most kRowBuffer) characters at the end of the row buffer.
  char* room(std::size_t size) {
    if (size > kRowBuffer - used_) spill();
    return row_.data() + used_;
  }
  void put_long(std::string_view piece);
  void spill();  // the row buffer to the text
  // In quotes, each quote doubled; after a single quote when `guarded`.
  CsvWriter& quoted(std::string_view text, bool guarded);

  std::ostream* out_ = nullptr;  // null when rows go to `text_` alone
  std::string own_;              // a row on its way to `out_`
  std::string* text_;            // where rows go: `own_`, or the caller's text
  std::array<char, kRowBuffer> row_;
  std::size_t used_ = 0;  // of row_
  bool first_ = true;
};

// RapidJSON's writer over a std::ostream.
class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : stream_(out), writer_(stream_) {}

  rapidjson::Writer<rapidjson::OStreamWrapper>& raw() { return writer_; }

  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  // The amount as a number with two decimals (118000.00); null when absent or not finite.
  JsonWriter& money(std::optional<pos_invoicing_engine::Money> amount);
  JsonWriter& number(std::int64_t value);
  JsonWriter& number(std::uint64_t value);
  JsonWriter& boolean(bool value);
  JsonWriter& null();
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  // Ends the document with a line feed.
  void finish();

 private:
  rapidjson::OStreamWrapper stream_;
  rapidjson::Writer<rapidjson::OStreamWrapper> writer_;
};

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_WRITERS_H_
