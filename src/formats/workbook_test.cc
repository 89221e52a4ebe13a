#include "formats/workbook.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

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
