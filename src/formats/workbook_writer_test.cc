// The workbook writer on its own. What the cells hold is checked by the independent reader
// (src/main/workbook_cells_test.py), which opens the workbooks kept in KT_WORKBOOK_DIR here.
#include "formats/workbook_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace taxmirlon::formats {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string& name) {
  return fs::temp_directory_path() / ("kt-workbook-" + std::to_string(::getpid()) + "-" + name);
}

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void keep(const fs::path& workbook, const std::string& name) {
  const char* kept = std::getenv("KT_WORKBOOK_DIR");
  if (kept == nullptr) return;
  fs::create_directories(kept);
  fs::copy_file(workbook, fs::path(kept) / name, fs::copy_options::overwrite_existing);
}

constexpr std::string_view kHeaders[] = {"Invoice Number", "Invoice Date", "Amount"};

// Five rows on sheets of three (a header and two rows): the list goes on on "Rows (2)" and
// "Rows (3)" under the same header, and the sheet after it follows them.
TEST(WorkbookWriter, AListLongerThanASheetGoesOnOnTheNext) {
  const fs::path path = scratch("spill.xlsx");
  {
    WorkbookWriter workbook(path.string(), {"Spill", "27AAAAA0000A1Z5", "102026"}, 3);
    workbook.begin_figures("Summary");
    workbook.add_figure("Rows", SheetCell::of_count(5));
    workbook.begin_list("Rows", kHeaders);
    const char* numbers[] = {"0739", "1E5", "00012", "3337", "5"};
    const char* dates[] = {"05-10-2026", "2026-10-06", "not a date", "", "31/10/2026"};
    for (int i = 0; i < 5; ++i) {
      const SheetCell cells[] = {SheetCell::of_text(numbers[i]), SheetCell::of_date(dates[i]),
                                 SheetCell::of_paise(std::int64_t{1234567} * (i - 1))};
      workbook.add_row(cells);
    }
    workbook.begin_list("After", kHeaders);
    ASSERT_EQ(workbook.close(), std::nullopt);
  }
  EXPECT_TRUE(bytes_of(path).starts_with("PK"));
  keep(path, "writer_spill.xlsx");
  fs::remove(path);
}

TEST(WorkbookWriter, ATextLongerThanACellFailsTheWorkbook) {
  const fs::path path = scratch("long.xlsx");
  const std::string fitting_text(32767, 'y');
  const std::string long_text(32768, 'x');
  WorkbookWriter workbook(path.string(), {"Long", "", ""});
  workbook.begin_list("Texts", kHeaders);
  const SheetCell fits[] = {SheetCell::of_text(fitting_text)};
  workbook.add_row(fits);
  const SheetCell too_long[] = {SheetCell::blank(), SheetCell::of_text(long_text)};
  workbook.add_row(too_long);
  EXPECT_EQ(workbook.close(), "Texts!B3: a text of 32768 bytes, more than a cell holds (32767)");
  fs::remove(path);
}

TEST(WorkbookWriter, TheLibrarysFailureIsTheReason) {
  // A folder that is not there: the library cannot make the file.
  WorkbookWriter workbook((scratch("missing") / "w.xlsx").string(), {"Missing", "", ""});
  workbook.begin_figures("Summary");
  const auto failure = workbook.close();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "No such file or directory");
}

}  // namespace
}  // namespace taxmirlon::formats
