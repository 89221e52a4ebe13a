#include "formats/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace taxmirlon::formats {
namespace {

struct Scanned {
  std::vector<std::string> fields;
  std::uint64_t line;
  std::string error;
  friend bool operator==(const Scanned&, const Scanned&) = default;
};

void PrintTo(const Scanned& s, std::ostream* os) {
  *os << "line " << s.line << " [";
  for (const auto& f : s.fields) *os << "<" << f << ">";
  *os << "] " << s.error;
}

std::vector<Scanned> scan(std::string_view text, char delimiter = ',') {
  CsvScanner scanner(text, delimiter);
  CsvRecord record;
  std::vector<Scanned> out;
  while (scanner.next(record)) {
    out.push_back(
        {{record.fields.begin(), record.fields.end()}, record.line, std::string(record.error)});
  }
  return out;
}

TEST(CsvScannerTest, SplitsRecordsAsExportsWriteThem) {
  struct Case {
    const char* name;
    std::string_view text;
    std::vector<Scanned> expected;
  };
  const Case cases[] = {
      {"empty text", "", {}},
      {"LF, last line without end", "a,b\nc,d", {{{"a", "b"}, 1, ""}, {{"c", "d"}, 2, ""}}},
      {"CRLF and final line end", "a,b\r\nc,d\r\n", {{{"a", "b"}, 1, ""}, {{"c", "d"}, 2, ""}}},
      {"lone CR", "a\rb", {{{"a"}, 1, ""}, {{"b"}, 2, ""}}},
      {"BOM skipped", "\xEF\xBB\xBFgstin,x\n", {{{"gstin", "x"}, 1, ""}}},
      {"empty fields", ",,\n", {{{"", "", ""}, 1, ""}}},
      {"empty line is one empty field",
       "a\n\nb\n",
       {{{"a"}, 1, ""}, {{""}, 2, ""}, {{"b"}, 3, ""}}},
      {"quoted with delimiter and doubled quote",
       "\"1,18,000.00\",\"say \"\"hi\"\"\"\n",
       {{{"1,18,000.00", "say \"hi\""}, 1, ""}}},
      {"line end inside quotes counts as a line",
       "\"a\nb\",c\nd\n",
       {{{"a\nb", "c"}, 1, ""}, {{"d"}, 3, ""}}},
      {"quote inside an unquoted field is text", "5\" pipe,x\n", {{{"5\" pipe", "x"}, 1, ""}}},
      {"unterminated quote takes the rest",
       "a,\"open\nnext\n",
       {{{"a", "open\nnext\n"}, 1, "a quoted field is not closed"}}},
      {"text after closing quote",
       "\"a\"b,c\nd\n",
       {{{"a", "c"}, 1, "text follows the closing quote of a field"}, {{"d"}, 2, ""}}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.text), c.expected) << c.name;
}

TEST(CsvScannerTest, FindsTheEndOfAFieldOfAnyLength) {
  // Fields of every length around the widths the scanner looks at at once, ended by each
  // delimiter and line end, in a text that ends right there or goes on; the delimiters of
  // the other dialects are text.
  struct Ending {
    std::string_view text;
    std::vector<std::string> rest;  // the fields after the long one in its record
  };
  for (const char delimiter : {',', '\t', ';'}) {
    const Ending endings[] = {
        {"", {}}, {std::string_view(&delimiter, 1), {"b"}}, {"\n", {}}, {"\r", {}}, {"\r\n", {}}};
    for (std::size_t length = 0; length <= 40; ++length) {
      std::string field;
      for (std::size_t k = 0; k < length; ++k) {
        const char c = "x,\t;"[k % 4];
        field += c == delimiter ? 'y' : c;
      }
      for (const Ending& ending : endings) {
        std::string text = field + std::string(ending.text);
        if (!ending.text.empty()) text += "b";
        std::vector<Scanned> expected;
        if (!text.empty()) {
          std::vector<std::string> first = {field};
          first.insert(first.end(), ending.rest.begin(), ending.rest.end());
          expected.push_back({first, 1, ""});
        }
        if (!ending.text.empty() && ending.rest.empty()) expected.push_back({{"b"}, 2, ""});
        EXPECT_EQ(scan(text, delimiter), expected)
            << "length " << length << ", delimiter " << int{delimiter} << ", ending '"
            << ending.text << "'";
      }
    }
  }
}

TEST(CsvScannerTest, TabDelimitedKeepsCommasInFields) {
  EXPECT_EQ(scan("Debit\tCredit\n1,000.00\t\n", '\t'),
            (std::vector<Scanned>{{{"Debit", "Credit"}, 1, ""}, {{"1,000.00", ""}, 2, ""}}));
}

TEST(CsvScannerTest, GuessesTheDelimiterFromTheFirstLine) {
  EXPECT_EQ(CsvScanner::guess_delimiter("a,b,c\n"), ',');
  EXPECT_EQ(CsvScanner::guess_delimiter("Txn Date\tValue Date\tDescription\n"), '\t');
  EXPECT_EQ(CsvScanner::guess_delimiter("a;b;c\n"), ';');
  EXPECT_EQ(CsvScanner::guess_delimiter("\"a,b\"\tc\td\n"), '\t');
  EXPECT_EQ(CsvScanner::guess_delimiter(""), ',');
}

TEST(CsvScannerTest, FieldsWithDoubledQuotesStayValidForTheWholeRecord) {
  // Many unescaped fields in one record: none may move when the next is stored.
  std::string text;
  for (int i = 0; i < 100; ++i)
    text += (i ? "," : "") + std::string("\"x\"\"") + std::to_string(i) + "\"";
  CsvScanner scanner(text);
  CsvRecord record;
  ASSERT_TRUE(scanner.next(record));
  ASSERT_EQ(record.fields.size(), 100u);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(record.fields[static_cast<std::size_t>(i)], "x\"" + std::to_string(i));
}

}  // namespace
}  // namespace taxmirlon::formats
