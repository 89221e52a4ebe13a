#include "formats/writers.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

namespace taxmirlon::formats {
namespace {

void write_rows(CsvWriter& csv) {
  csv.field("plain").field("a,b").field("say \"hi\"").field("two\nlines").end_row();
  csv.text("0739")
      .text("27BBBBB1111B1Z2")
      .text("\"\"")
      .money(1180.5)
      .money(std::nullopt)
      .number(std::int64_t{-40});
  csv.end_row();
  csv.plain("ExactMatch")
      .paise(-40)
      .paise(0)
      .paise(118000)
      .paise(std::nullopt)
      .paise(std::numeric_limits<std::int64_t>::min())
      .text("a\"b\"");
  csv.end_row();
}

TEST(CsvWriterTest, QuotesWhatNeedsItAndIdentifiersAlways) {
  constexpr std::string_view kRows =
      "plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n"
      "\"0739\",\"27BBBBB1111B1Z2\",\"\"\"\"\"\",1180.50,,-40\r\n"
      "ExactMatch,-0.40,0.00,1180.00,,-92233720368547758.08,\"a\"\"b\"\"\"\r\n";
  std::ostringstream out;
  CsvWriter to_stream(out);
  write_rows(to_stream);
  EXPECT_EQ(out.str(), kRows);
  // Appended to a text, the same bytes after what it held.
  std::string text = "before\r\n";
  CsvWriter to_text(text);
  write_rows(to_text);
  EXPECT_EQ(text, "before\r\n" + std::string(kRows));
}

// Rows of any length, and fields longer than a row usually is, come out whole and in order.
TEST(CsvWriterTest, LongFieldsAndLongRows) {
  const std::string long_text = std::string(300, 'a') + "\"" + std::string(700, 'b');
  std::string expected = "\"" + std::string(300, 'a') + "\"\"" + std::string(700, 'b') + "\"";
  std::string text;
  CsvWriter csv(text);
  csv.text(long_text);
  for (int i = 0; i < 200; ++i) {
    csv.money(-1234567.891).field(long_text.substr(0, static_cast<std::size_t>(i)));
    expected += ",-1234567.89,";
    expected += long_text.substr(0, static_cast<std::size_t>(i));
  }
  csv.end_row();
  // Empty views without any data are fields like any other.
  csv.plain("next").field(std::string_view()).text(std::string_view()).end_row();
  EXPECT_EQ(text, expected + "\r\nnext,,\"\"\r\n");
}

// An identifier of any length with a quote anywhere, or none, is quoted with it doubled.
TEST(CsvWriterTest, FindsAQuoteAtEveryPlace) {
  for (std::size_t size = 0; size <= 40; ++size) {
    for (std::size_t at = 0; at <= size; ++at) {  // at == size: no quote
      std::string identifier(size, 'x');
      if (at < size) identifier[at] = '"';
      std::string expected = "\"";
      for (const char c : identifier) expected += c == '"' ? "\"\"" : std::string(1, c);
      std::string text;
      CsvWriter(text).text(identifier).end_row();
      ASSERT_EQ(text, expected + "\"\r\n") << size << " " << at;
    }
  }
}

// A text that a spreadsheet would take for a formula gets a single quote before it and is
// quoted; amounts and counts, negative ones too, stay numbers.
TEST(CsvWriterTest, GuardsTextsThatLookLikeFormulas) {
  const struct {
    std::string_view text;
    std::string_view as_field;
    std::string_view as_text;
  } cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"",
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"-2+3", "\"'-2+3\"", "\"'-2+3\""},
      {"+91 98100", "\"'+91 98100\"", "\"'+91 98100\""},
      {"@SUM(A1:A2)", "\"'@SUM(A1:A2)\"", "\"'@SUM(A1:A2)\""},
      {"\tX", "\"'\tX\"", "\"'\tX\""},
      {"\rX", "\"'\rX\"", "\"'\rX\""},
      {"-", "\"'-\"", "\"'-\""},
      // Only the first character counts.
      {"A-77", "A-77", "\"A-77\""},
      {"NEFT CR-APEX", "NEFT CR-APEX", "\"NEFT CR-APEX\""},
      {" =1", " =1", "\" =1\""},
      {"'=1", "'=1", "\"'=1\""},
      {"", "", "\"\""},
  };
  for (const auto& c : cases) {
    std::string field;
    CsvWriter(field).field(c.text).end_row();
    EXPECT_EQ(field, std::string(c.as_field) + "\r\n") << c.text;
    std::string text;
    CsvWriter(text).text(c.text).end_row();
    EXPECT_EQ(text, std::string(c.as_text) + "\r\n") << c.text;
  }
  std::string numbers;
  CsvWriter(numbers).money(-1180.5).paise(-40).number(std::int64_t{-3}).plain("-").end_row();
  EXPECT_EQ(numbers, "-1180.50,-0.40,-3,-\r\n");
}

// Control characters, NUL included, as \u00XX (or the short escapes JSON has for five of
// them), so that the document stays valid JSON whatever a file held.
TEST(JsonWriterTest, EscapesEveryControlCharacter) {
  std::string controls;
  for (char c = 0; c < 0x20; ++c) controls += c;
  controls += "\x7F";
  std::ostringstream out;
  JsonWriter json(out);
  json.begin_object().key(std::string_view("k\0\x1B", 3)).string(controls).end_object();
  json.finish();
  EXPECT_EQ(out.str(),
            "{\"k\\u0000\\u001B\":\"\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007"
            "\\b\\t\\n\\u000B\\f\\r\\u000E\\u000F\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015"
            "\\u0016\\u0017\\u0018\\u0019\\u001A\\u001B\\u001C\\u001D\\u001E\\u001F\x7F\"}\n");
}

TEST(JsonWriterTest, WritesMoneyWithTwoDecimalsAndNullForWhatJsonCannotHold) {
  std::ostringstream out;
  JsonWriter json(out);
  json.begin_object();
  json.key("a").money(118000.0);
  json.key("b").money(-0.5);
  json.key("c").money(std::numeric_limits<double>::quiet_NaN());
  json.key("d").money(std::nullopt);
  json.key("e").string("\xE2\x82\xB9 \"x\"\n");
  json.end_object();
  json.finish();
  EXPECT_EQ(out.str(),
            "{\"a\":118000.00,\"b\":-0.50,\"c\":null,\"d\":null,\"e\":\"\xE2\x82\xB9 "
            "\\\"x\\\"\\n\"}\n");
}

}  // namespace
}  // namespace taxmirlon::formats
