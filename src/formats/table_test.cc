#include "formats/table.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "formats/problems.h"

namespace taxmirlon::formats {
namespace {

enum Field : std::size_t { kGstin, kNumber, kTaxable, kCess };
constexpr std::string_view kGstinHeaders[] = {"GSTIN of Supplier"};
constexpr std::string_view kNumberHeaders[] = {"Invoice Number"};
constexpr std::string_view kTaxableHeaders[] = {"Taxable Value"};
constexpr std::string_view kCessHeaders[] = {"Cess Paid"};
constexpr FieldSpec kFields[] = {
    {"supplier_gstin", kGstinHeaders},
    {"invoice_number", kNumberHeaders},
    {"taxable_value", kTaxableHeaders},
    {"cess", kCessHeaders, false},
};

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

TEST(FindHeaderTest, RecognisesHeadersWhateverTheirCaseAndBlanks) {
  CsvScanner scanner("GSTIN OF SUPPLIER,invoice number,TaxableValue,Rate\n");
  Problems problems;
  const auto layout = find_header(scanner, kFields, {}, 0, "p.csv", problems);
  ASSERT_TRUE(layout) << messages(problems);
  EXPECT_EQ(layout->column_of_field,
            (std::vector<std::optional<std::size_t>>{0, 1, 2, std::nullopt}));
}

TEST(FindHeaderTest, SkipsAPreambleUpToTheLimit) {
  const std::string_view text =
      "Statement of account\n\nFrom 01/10/2026\nsupplier_gstin,invoice_number,taxable_value\n";
  {
    CsvScanner scanner(text);
    Problems problems;
    const auto layout = find_header(scanner, kFields, {}, 5, "s.csv", problems);
    ASSERT_TRUE(layout) << messages(problems);
    EXPECT_EQ(layout->header_line, 4u);
    EXPECT_EQ(layout->preamble_records, 3u);
  }
  CsvScanner scanner(text);
  Problems problems;
  EXPECT_FALSE(find_header(scanner, kFields, {}, 1, "s.csv", problems));
}

TEST(FindHeaderTest, MappingNamesAColumnForAField) {
  CsvScanner scanner("Party GSTIN,Bill No,Amount\n");
  Problems problems;
  const ColumnMapping mapping = {{"supplier_gstin", "Party GSTIN"},
                                 {"invoice_number", "bill no"},
                                 {"taxable_value", "Amount"}};
  const auto layout = find_header(scanner, kFields, mapping, 0, "p.csv", problems);
  ASSERT_TRUE(layout) << messages(problems);
  EXPECT_EQ(layout->column_of_field[kNumber], 1u);
}

TEST(FindHeaderTest, ExplainsWhatIsMissing) {
  struct Case {
    const char* name;
    std::string_view text;
    ColumnMapping mapping;
    std::string expected;
  };
  const Case cases[] = {
      {"missing fields list the columns",
       "supplier_gstin,Bill No\n",
       {},
       "p.csv:1: no column for invoice_number, taxable_value (name it with --map "
       "FIELD=COLUMN); the columns are 'supplier_gstin', 'Bill No'\n"},
      {"a mapped column the file lacks",
       "supplier_gstin,Bill No,taxable_value\n",
       {{"invoice_number", "Bill Number"}},
       "p.csv:1: --map invoice_number=Bill Number: the file has no column 'Bill Number'; its "
       "columns are 'supplier_gstin', 'Bill No', 'taxable_value'\n"},
      {"empty file", "", {}, "p.csv: the file is empty: a header row is expected\n"},
      {"duplicate header",
       "supplier_gstin,invoice_number,taxable_value,Taxable Value\n",
       {},
       "p.csv:1: columns 3 and 4 have the same name 'Taxable Value'\n"},
  };
  for (const Case& c : cases) {
    CsvScanner scanner(c.text);
    Problems problems;
    EXPECT_FALSE(find_header(scanner, kFields, c.mapping, 0, "p.csv", problems)) << c.name;
    EXPECT_EQ(messages(problems), c.expected) << c.name;
  }
}

TEST(FindHeaderTest, ExplainsAgainstTheFirstRecordAfterScanningPastIt) {
  // The first record's doubled quotes are undone in the scanner's storage, which later
  // records reuse: the explanation must still quote the first record as written.
  CsvScanner scanner("\"Ledger \"\"A\"\"\",x\n\"Bill \"\"No\"\"\",y\n\"z\"\"\",w\n");
  Problems problems;
  EXPECT_FALSE(find_header(scanner, kFields, {}, 5, "p.csv", problems));
  EXPECT_EQ(messages(problems),
            "p.csv:1: no column for supplier_gstin, invoice_number, taxable_value (name it "
            "with --map FIELD=COLUMN); the columns are 'Ledger \"A\"', 'x'\n");
}

// A header of `columns` columns named "C1", "C2", ..., with the given columns
// (1-based) named otherwise.
std::string wide_header(std::size_t columns,
                        const std::vector<std::pair<std::size_t, std::string_view>>& named) {
  std::vector<std::string> texts(columns);
  for (std::size_t c = 0; c < columns; ++c) texts[c] = "C" + std::to_string(c + 1);
  for (const auto& [column, text] : named) texts[column - 1] = text;
  std::string line;
  for (const std::string& text : texts) {
    if (!line.empty()) line += ',';
    line += text;
  }
  return line + "\n";
}

TEST(FindHeaderTest, MatchesAndChecksHeadersOfManyColumns) {
  struct Case {
    const char* name;
    std::string text;
    ColumnMapping mapping;
    std::vector<std::optional<std::size_t>> columns;  // 0-based; empty when refused
    std::string expected;                             // the problems
  };
  const std::vector<std::pair<std::size_t, std::string_view>> fields_at_the_end = {
      {99997, "GSTIN OF SUPPLIER"},
      {99998, "invoice_number"},
      {99999, "Taxable Value"},
      {100000, "cess paid"}};
  const Case cases[] = {
      {"fields by name and header text at the end of 100,000 columns",
       wide_header(100000, fields_at_the_end),
       {},
       {99996, 99997, 99998, 99999},
       ""},
      {"the first spelling of a field stands for it",
       wide_header(20000, {{3, "supplier_gstin"}, {4, "Invoice Number"}, {19000, "TaxableValue"}}),
       {},
       {2, 3, 18999, std::nullopt},
       ""},
      {"a field's name and its header text in far apart columns",
       wide_header(20000, {{1, "supplier_gstin"},
                           {2, "invoice_number"},
                           {5, "taxable_value"},
                           {15000, "Taxable Value"}}),
       {},
       {},
       "p.csv:1: columns 5 and 15000 have the same name 'Taxable Value'\n"},
      {"a name given three times is reported for each repeat, against the first",
       wide_header(20000, {{1, "supplier_gstin"},
                           {2, "invoice_number"},
                           {3, "taxable_value"},
                           {10000, "C7"},
                           {19000, "c 7"}}),
       {},
       {},
       "p.csv:1: columns 7 and 10000 have the same name 'C7'\n"
       "p.csv:1: columns 7 and 19000 have the same name 'c 7'\n"},
      {"repeats in the order of their first columns",
       wide_header(20000, {{1, "supplier_gstin"},
                           {2, "invoice_number"},
                           {3, "taxable_value"},
                           {16000, "C20"},
                           {18000, "C10"},
                           {19000, "Cess Paid"},
                           {19999, "cess"}}),
       {},
       {},
       "p.csv:1: columns 10 and 18000 have the same name 'C10'\n"
       "p.csv:1: columns 20 and 16000 have the same name 'C20'\n"
       "p.csv:1: columns 19000 and 19999 have the same name 'cess'\n"},
      {"a mapped field's spellings are ordinary names",
       wide_header(20000, {{1, "supplier_gstin"},
                           {2, "invoice_number"},
                           {3, "taxable_value"},
                           {16000, "Taxable Value"},
                           {18000, "Amount"}}),
       {{"taxable_value", "amount"}},
       {0, 1, 17999, std::nullopt},
       ""},
      {"blank columns name nothing, however many",
       "supplier_gstin,invoice_number,taxable_value" + std::string(100000, ',') + "\n",
       {},
       {0, 1, 2, std::nullopt},
       ""},
  };
  for (const Case& c : cases) {
    CsvScanner scanner(c.text);
    Problems problems;
    const auto layout = find_header(scanner, kFields, c.mapping, 0, "p.csv", problems);
    EXPECT_EQ(messages(problems), c.expected) << c.name;
    EXPECT_EQ(layout.has_value(), !c.columns.empty()) << c.name;
    if (layout) {
      EXPECT_EQ(layout->column_of_field, c.columns) << c.name;
    }
  }
}

TEST(FindHeaderTest, ReportsEachRepeatOfANameOnce) {
  // 2,000 columns of one name: each is reported against the first, not against every other.
  std::string text = "supplier_gstin,invoice_number,taxable_value";
  for (int i = 0; i < 2000; ++i) text += ",Rate";
  CsvScanner scanner(text);
  Problems problems;
  EXPECT_FALSE(find_header(scanner, kFields, {}, 0, "p.csv", problems));
  EXPECT_EQ(problems.count(), 1999u);
  EXPECT_EQ(problems.kept().front().message, "columns 4 and 5 have the same name 'Rate'");
  EXPECT_EQ(problems.kept().back().message, "columns 4 and 104 have the same name 'Rate'");
}

TEST(FindHeaderTest, SearchesTheFirstMebibyteOnly) {
  // A header padded so that its line end is the last byte of the first MiB, or one past it.
  const std::string fields = "supplier_gstin,invoice_number,taxable_value,";
  auto padded = [&](std::size_t length, std::string_view line_end) {
    return fields + std::string(length - fields.size() - line_end.size(), 'x') +
           std::string(line_end);
  };
  const std::string row = "27BBBBB1111B1Z2,INV-1,100,\n";
  const std::string stopped =
      ": no header found in the first 1 MiB of the file (a header and the lines above it must "
      "end within it); the line begins ";
  const std::string shown = "'" + fields + std::string(16, 'x') + "...'";
  std::string details;  // 50,000 lines of 21 bytes above the header
  for (int i = 0; i < 50000; ++i) details += "Account no. 12345678\n";
  struct Case {
    const char* name;
    std::string text;
    std::size_t max_preamble;
    std::string expected;  // empty: the header is found, and the row after it read
  };
  const Case cases[] = {
      {"a header that ends on the last byte", padded(kHeaderSearchBytes, "\n") + row, 0, ""},
      {"with CRLF", padded(kHeaderSearchBytes, "\r\n") + row, 0, ""},
      {"a lone CR", padded(kHeaderSearchBytes, "\r") + row, 0, ""},
      {"one byte more", padded(kHeaderSearchBytes + 1, "\n") + row, 0,
       "p.csv:1: column 1048577" + stopped + shown + "\n"},
      {"a CRLF across the limit", padded(kHeaderSearchBytes + 1, "\r\n") + row, 0,
       "p.csv:1: column 1048577" + stopped + shown + "\n"},
      {"a header that never ends", padded(3 << 20, ""), 0,
       "p.csv:1: column 1048577" + stopped + shown + "\n"},
      {"a quoted field across the limit",
       "\"" + std::string(kHeaderSearchBytes - 10, '\n') + "\"," + padded(100, "\n"), 0,
       "p.csv:1048567: column 10" + stopped + "'\"," + fields + std::string(14, 'x') + "...'\n"},
      {"many lines above the header", details + padded(100, "\n") + row, 100000,
       "p.csv:49933: column 5" + stopped + "'Account no. 12345678'\n"},
      {"the lines above the header within the limit",
       details.substr(0, 21 * 40000) + padded(100, "\n") + row, 100000, ""},
  };
  for (const Case& c : cases) {
    CsvScanner scanner(c.text);
    Problems problems;
    const auto layout = find_header(scanner, kFields, {}, c.max_preamble, "p.csv", problems);
    EXPECT_EQ(messages(problems), c.expected) << c.name;
    EXPECT_EQ(layout.has_value(), c.expected.empty()) << c.name;
    if (!layout) continue;
    CsvRecord record;
    ASSERT_TRUE(scanner.next(record)) << c.name;
    EXPECT_EQ(record.fields.front(), "27BBBBB1111B1Z2") << c.name;
    EXPECT_EQ(record.line, layout->header_line + 1) << c.name;
    EXPECT_FALSE(scanner.next(record)) << c.name;
  }
}

TEST(RowTest, ReportsEveryBadValueWithLineColumnAndText) {
  const std::string_view text =
      "supplier_gstin,invoice_number,taxable_value,cess\n"
      "27BBBBB1111B1Z2,INV-1,\"1,18,000.00\",\n"
      "27BBBBB1111B1Z2,INV-2,12x,\xE2\x82\xB9 5\n"
      "27BBBBB1111B1Z2,INV-3\n"
      "27BBBBB1111B1Z2,INV-4,1,2,,\n"
      "27BBBBB1111B1Z2,INV-5,1,2,3\n";
  CsvScanner scanner(text);
  Problems problems;
  const auto layout = find_header(scanner, kFields, {}, 0, "p.csv", problems);
  ASSERT_TRUE(layout);
  CsvRecord record;
  std::vector<double> taxable;
  std::vector<double> cess;
  while (scanner.next(record)) {
    if (!check_shape(*layout, record, "p.csv", problems)) continue;
    Row row(*layout, record, "p.csv", problems);
    taxable.push_back(row.amount(kTaxable));
    cess.push_back(row.amount(kCess));
  }
  EXPECT_EQ(taxable, (std::vector<double>{118000.0, 0.0, 1.0}));
  EXPECT_EQ(cess, (std::vector<double>{0.0, 5.0, 2.0}));
  EXPECT_EQ(messages(problems),
            "p.csv:3: column 'taxable_value': '12x' is not an amount\n"
            "p.csv:4: 2 fields where the header has 4\n"
            "p.csv:6: 5 fields where the header has 4: field 5 holds '3'\n");
}

TEST(ProblemsTest, KeepsTheFirstHundredAndCountsTheRest) {
  Problems problems;
  for (int i = 1; i <= 250; ++i) problems.add("f.csv", static_cast<std::uint64_t>(i), "bad");
  EXPECT_EQ(problems.count(), 250u);
  EXPECT_EQ(problems.kept().size(), Problems::kKept);
  const std::string text = messages(problems);
  EXPECT_TRUE(text.starts_with("f.csv:1: bad\nf.csv:2: bad\n"));
  EXPECT_TRUE(text.ends_with("f.csv:100: bad\nf.csv: 150 more problems not shown (250 in all)\n"));
}

TEST(ProblemsTest, QuotesUserTextSafely) {
  EXPECT_EQ(quote_text("abc"), "'abc'");
  EXPECT_EQ(quote_text("a\tb\x1B[31m"), "'a\\x09b\\x1B[31m'");
  EXPECT_EQ(quote_text("\xFF\xE2\x82\xB9"), "'\\xFF\xE2\x82\xB9'");
  EXPECT_EQ(quote_text(std::string(70, 'x')), "'" + std::string(60, 'x') + "...'");
  // Sixty characters, not bytes, and an escape counts as the character it stands for.
  EXPECT_EQ(quote_text(std::string(60, '\0') + "\xE2\x82\xB9"),
            "'" + escape_text(std::string(60, '\0')) + "...'");
  EXPECT_EQ(quote_text("\xE2\x82"), "'\\xE2\\x82'");
}

// What a text report shows of a file's text: the escapes of the messages, with no quotes and
// no cut.
TEST(ProblemsTest, EscapesUserTextForReports) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"DECCAN PARTS", "DECCAN PARTS"},
      {"\xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA4\xA4 \xE2\x82\xB9",
       "\xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA4\xA4 \xE2\x82\xB9"},  // Devanagari, the rupee
                                                                          // sign
      {"\x1B[2J\x1B[HForged", "\\x1B[2J\\x1B[HForged"},
      {"one\r\ntwo\n", "one\\x0D\\x0Atwo\\x0A"},
      {std::string("A\0B", 3), "A\\x00B"},
      {"\x7F\x01\x1F", "\\x7F\\x01\\x1F"},
      {"\xC0\x80 \xFF \xE2\x82", "\\xC0\\x80 \\xFF \\xE2\\x82"},  // ill-formed UTF-8
      {std::string(100, 'x'), std::string(100, 'x')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escape_text(c.text), c.shown) << c.shown;
    EXPECT_EQ(fmt::format("[{}]", Escaped{c.text}), "[" + c.shown + "]") << c.shown;
  }
  // Fill and width apply to what is shown.
  EXPECT_EQ(fmt::format("{:<6}|", Escaped{"\x1B"}), "\\x1B  |");
  EXPECT_EQ(fmt::format("{:<6}|", Escaped{"ab"}), "ab    |");
}

TEST(ParseMappingTest, SplitsAtTheFirstEquals) {
  EXPECT_EQ(parse_mapping("invoice_number=Bill No"),
            (std::pair<std::string, std::string>{"invoice_number", "Bill No"}));
  EXPECT_EQ(parse_mapping("x=a=b"), (std::pair<std::string, std::string>{"x", "a=b"}));
  EXPECT_FALSE(parse_mapping("invoice_number"));
  EXPECT_FALSE(parse_mapping("=Bill No"));
  EXPECT_FALSE(parse_mapping("invoice_number="));
}

}  // namespace
}  // namespace taxmirlon::formats
