#include "formats/workbook.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "formats/table.h"

namespace taxmirlon::formats {
namespace {

std::string messages(const Problems& problems) {
  std::ostringstream out;
  problems.write(out);
  return out.str();
}

TEST(WorkbookTest, KindIsToldByTheFirstBytes) {
  EXPECT_EQ(workbook_kind(std::string_view("PK\x03\x04rest", 8)), WorkbookKind::Xlsx);
  EXPECT_EQ(workbook_kind("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1..."), WorkbookKind::Xls);
  EXPECT_EQ(workbook_kind("PK,a,b\n"), WorkbookKind::None);
  EXPECT_EQ(workbook_kind(""), WorkbookKind::None);
}

TEST(WorkbookTest, CellReferences) {
  EXPECT_EQ(column_letters(0), "A");
  EXPECT_EQ(column_letters(25), "Z");
  EXPECT_EQ(column_letters(26), "AA");
  EXPECT_EQ(column_letters(16383), "XFD");
  EXPECT_EQ(cell_reference("Register", 2, 14), "Register!C14");
  // A sheet's name is the file's text: shown escaped, it cannot start a line of its own.
  EXPECT_EQ(cell_reference("A\nb.csv:2: ok\r\x1B", 0, 3), "A\\x0Ab.csv:2: ok\\x0D\\x1B!A3");
}

// An .xlsx archive of the parts given, stored.
std::string archive_of(const std::vector<std::pair<std::string, std::string>>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_error_fini(&error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::string made;
  if (zip_close(archive) == 0 && zip_source_open(buffer) == 0) {
    char chunk[4096];
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;) {
      made.append(chunk, static_cast<std::size_t>(got));
    }
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  return made;
}

TEST(WorkbookTest, NamesTheFileChoseAreEscapedInMessages) {
  // A sheet name and a part name with line ends (XML keeps them as character references).
  const std::string workbook =
      R"(<workbook><sheets><sheet name="S&#10;b.xlsx: fine" r:id="rId1"/></sheets></workbook>)";
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="p&#13;.xml"/>)"
      R"(</Relationships>)";
  struct Case {
    std::string sheet;
    std::string expected;
  };
  const Case cases[] = {
      {R"(<worksheet><sheetData><row r="0"/><row><c r="B9"/><c r="XFD2"/><c/><c r="A2" t="q"/></row>)"
       R"(</sheetData><mergeCells><mergeCell ref="B1:A1"/></mergeCells></worksheet>)",
       "b.xlsx: S\\x0Ab.xlsx: fine: '0' is not a row number (1 to 1048576)\n"
       "b.xlsx: S\\x0Ab.xlsx: fine!2: 'B9' is not a cell reference of row 2\n"
       "b.xlsx: S\\x0Ab.xlsx: fine!2: a cell past column XFD\n"
       "b.xlsx: S\\x0Ab.xlsx: fine!A2: 'q' is not a type of cell\n"
       "b.xlsx: S\\x0Ab.xlsx: fine: 'B1:A1' is not a range of merged cells\n"},
      {"<worksheet><sheetData>",
       "b.xlsx: S\\x0Ab.xlsx: fine (xl/p\\x0D.xml): not a readable XML part: no element found "
       "at line 1, column 23\n"},
  };
  for (const Case& c : cases) {
    const std::string text = archive_of({{"xl/workbook.xml", workbook},
                                         {"xl/_rels/workbook.xml.rels", rels},
                                         {"xl/p\r.xml", c.sheet}});
    Problems problems;
    const auto input = Workbook::open(text, "b.xlsx", {}, problems);
    ASSERT_TRUE(input) << messages(problems);
    EXPECT_EQ(input->sheet(0, problems), nullptr);
    EXPECT_EQ(messages(problems), c.expected);
  }
}

TEST(WorkbookTest, SerialDatesOfBothSystems) {
  struct Case {
    double serial;
    bool date1904;
    std::optional<Date> expected;
  };
  const Case cases[] = {
      {1, false, Date{1900, 1, 1}},
      {59, false, Date{1900, 2, 28}},
      {60, false, std::nullopt},  // 1900-02-29, which the 1900 system counts and never was
      {61, false, Date{1900, 3, 1}},
      {46300, false, Date{2026, 10, 5}},
      {46300.75, false, Date{2026, 10, 5}},  // a time of day is left out
      {0, false, std::nullopt},
      {-1, false, std::nullopt},
      {0, true, Date{1904, 1, 1}},
      {44838, true, Date{2026, 10, 5}},
      {109574, false, Date{2199, 12, 31}},
      {109575, false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(date_of_serial(c.serial, c.date1904), c.expected) << c.serial << " " << c.date1904;
  }
}

// A sheet made by hand, read through the table layer as a reader reads it.
TEST(WorkbookTest, RowsReadNumbersAsNumbersAndRefuseIdentifiersStoredAsNumbers) {
  enum Field : std::size_t { kGstin, kDate, kAmount };
  constexpr std::span<const std::string_view> kNone;
  constexpr FieldSpec kFields[] = {
      {"gstin", kNone, true, true}, {"date", kNone}, {"amount", kNone}};
  Sheet sheet;
  sheet.name = "Book";
  sheet.rows.push_back({1,
                        {{0, CellKind::Text, 0, "gstin"},
                         {1, CellKind::Text, 0, "date"},
                         {2, CellKind::Text, 0, "amount"}}});
  sheet.rows.push_back({3,
                        {{0, CellKind::Text, 0, "27BBBBB1111B1Z2"},
                         {1, CellKind::Number, 46300, {}},
                         {2, CellKind::Number, 0.1 + 0.2, {}}}});
  sheet.rows.push_back({4,
                        {{0, CellKind::Number, 123450, {}},
                         {1, CellKind::Text, 0, "05/10/2026"},
                         {2, CellKind::Number, 0x1p44, {}}}});
  TableScanner scanner(sheet, false);
  Problems problems;
  const auto layout = find_header(scanner, kFields, {}, 0, "b.xlsx", problems);
  ASSERT_TRUE(layout) << messages(problems);
  EXPECT_EQ(layout->sheet, "Book");
  TableRecord record;
  ASSERT_TRUE(scanner.next(record));  // row 2, which the sheet does not store
  EXPECT_TRUE(record.blank());
  EXPECT_EQ(record.line, 2u);
  ASSERT_TRUE(scanner.next(record));
  {
    Row row(*layout, record, "b.xlsx", problems);
    EXPECT_EQ(row.text(kGstin), "27BBBBB1111B1Z2");
    EXPECT_EQ(row.date(kDate), (Date{2026, 10, 5}));
    EXPECT_EQ(row.amount(kAmount), 0.3);  // to the paisa, as "0.30" reads
    EXPECT_TRUE(row.ok()) << messages(problems);
  }
  ASSERT_TRUE(scanner.next(record));
  {
    Row row(*layout, record, "b.xlsx", problems);
    EXPECT_EQ(row.date(kDate), (Date{2026, 10, 5}));
    EXPECT_EQ(row.amount(kAmount), 0.0);
    EXPECT_FALSE(row.ok());
  }
  EXPECT_FALSE(scanner.next(record));
  EXPECT_EQ(messages(problems),
            "b.xlsx: Book!A4: column 'gstin': '123450' is a number in the workbook, which keeps "
            "no leading zeros and rounds long numbers (1.23E+05): it must be stored as text\n"
            "b.xlsx: Book!C4: column 'amount': '17592186044416' is too large an amount (paise are "
            "exact below 17592186044416)\n");
}

}  // namespace
}  // namespace taxmirlon::formats
