// The month loader against a serial read of the same files: whatever the number of workers,
// the same statements, lines, bookings, problems and warnings, in the same order.
#include "formats/purchase_month.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formats/purchase_register.h"
#include "pos_invoicing_engine/invoice/gstr2b_purchase_reconciler/booking_merge.h"

namespace taxmirlon::formats {
namespace {

namespace fs = std::filesystem;
namespace reconciler = pos_invoicing_engine::invoice::gstr2b_purchase_reconciler;

// A download of `suppliers` b2b suppliers numbered from `first`; `bad` makes one date wrong.
std::string download(int first, int suppliers, std::string_view gstin = "07AAAAA0000A1Z5",
                     int bad = -1) {
  std::string text = fmt::format(
      R"({{"data":{{"gstin":"{}","rtnprd":"102026",)"
      R"("itcsumm":{{"itcavl":{{"nonrevsup":{{"b2b":{{"igst":1.5}}}}}}}},"docdata":{{"b2b":[)",
      gstin);
  for (int i = first; i < first + suppliers; ++i) {
    if (i > first) text += i % 5 == 0 ? ",\n" : ",";
    text +=
        fmt::format(R"({{"ctin":"29AAAAA{:04}A1Z5","trdnm":"SUPPLIER {}","inv":[{{"inum":"INV/{}",)"
                    R"("dt":"{}","txval":{}.50,"igst":{}}}]}})",
                    i, i, i, i == bad ? "31-02-2026" : "05-10-2026", 1000 + i, i % 90);
  }
  return text + "]}}}";
}

std::string register_csv(int rows, bool bad = false) {
  std::string text =
      "supplier_gstin,invoice_number,invoice_date,voucher_number,taxable_value,igst,cgst,sgst\n";
  for (int i = 0; i < rows; ++i) {
    text += fmt::format("29AAAAA{:04}A1Z5,INV/{},2026-10-05,V{},{}.50,{},0,0\n", i, i, i / 2,
                        1000 + i, bad && i == 3 ? "x" : fmt::format("{}", i % 90));
  }
  return text;
}

class PurchaseMonthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kt-month-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // What one thread reading the files one after another gives.
  static PurchaseMonth serial(const PurchaseMonthFiles& files) {
    PurchaseMonth month;
    for (const std::string& path : files.gstr2b) {
      auto input = InputFile::read(path);
      if (auto* reason = std::get_if<std::string>(&input)) {
        month.unreadable.push_back(fmt::format("{}: {}", path, *reason));
        continue;
      }
      auto statement = read_gstr2b(std::get<InputFile>(input), month.problems);
      if (statement) month.statements.push_back(std::move(*statement));
    }
    check_same_return(month.statements, month.problems);
    auto input = InputFile::read(files.purchase_register);
    const PurchaseRegister rows = read_purchase_register(
        std::get<InputFile>(input).text(), files.purchase_register, {}, month.problems);
    month.bookings = reconciler::merge_bookings(rows.entries, rows.has_vouchers);
    for (Gstr2bStatement& statement : month.statements) {
      month.warnings.insert(month.warnings.end(), statement.warnings.begin(),
                            statement.warnings.end());
    }
    for (std::string& warning : check_declared_totals(month.statements)) {
      month.warnings.push_back(warning);
    }
    for (Gstr2bStatement& statement : month.statements) {
      month.lines.insert(month.lines.end(), statement.entries.begin(), statement.entries.end());
    }
    return month;
  }

  static std::vector<std::string> texts(const Problems& problems) {
    std::vector<std::string> all;
    for (const Problem& p : problems.kept()) all.push_back(to_string(p));
    return all;
  }

  static void expect_same(const PurchaseMonth& month, const PurchaseMonth& expected) {
    EXPECT_EQ(month.unreadable, expected.unreadable);
    EXPECT_EQ(texts(month.problems), texts(expected.problems));
    if (!expected.ok()) return;
    ASSERT_TRUE(month.ok());
    EXPECT_EQ(month.warnings, expected.warnings);
    ASSERT_EQ(month.statements.size(), expected.statements.size());
    for (std::size_t i = 0; i < month.statements.size(); ++i) {
      EXPECT_EQ(month.statements[i].file, expected.statements[i].file);
      EXPECT_EQ(month.statements[i].read[0].paise, expected.statements[i].read[0].paise);
      EXPECT_TRUE(month.statements[i].entries.empty());
    }
    EXPECT_TRUE(month.lines == expected.lines);
    EXPECT_TRUE(month.bookings == expected.bookings);
    ASSERT_TRUE(month.indexed.has_value());
    EXPECT_EQ(month.indexed->lines().data(), month.lines.data());
  }

  fs::path dir_;
};

TEST_F(PurchaseMonthTest, SeveralDownloadsGiveWhatASerialReadGives) {
  PurchaseMonthFiles files;
  for (int f = 0; f < 5; ++f) {
    files.gstr2b.push_back(write(fmt::format("2b_{}.json", f), download(f * 40, 40)));
  }
  files.purchase_register = write("books.csv", register_csv(150));
  const PurchaseMonth expected = serial(files);
  ASSERT_TRUE(expected.ok());
  ASSERT_EQ(expected.lines.size(), 200U);
  EXPECT_FALSE(expected.warnings.empty());  // the summaries give 1.50 of igst
  for (const std::size_t workers : std::vector<std::size_t>{1, 2, 3, 8}) {
    SCOPED_TRACE(workers);
    expect_same(load_purchase_month(files, {.workers = workers}), expected);
  }
}

TEST_F(PurchaseMonthTest, ProblemsComeInTheOrderOfTheFilesThenTheRegister) {
  PurchaseMonthFiles files;
  files.gstr2b = {write("a.json", download(0, 30, "07AAAAA0000A1Z5", 7)),
                  write("b.json", download(30, 30, "07aaaaa0000a1z5")),
                  write("c.json", download(60, 30, "27BBBBB0000B1Z5")),
                  write("d.json", "{\"data\":"),
                  write("e.json", download(90, 30, "07AAAAA0000A1Z5", 95))};
  files.purchase_register = write("books.csv", register_csv(20, true));
  const PurchaseMonth expected = serial(files);
  // a, d and e, the gstin of c against b's, and the register.
  ASSERT_EQ(texts(expected.problems).size(), 5U);
  for (const std::size_t workers : std::vector<std::size_t>{1, 2, 5}) {
    SCOPED_TRACE(workers);
    expect_same(load_purchase_month(files, {.workers = workers}), expected);
  }
}

TEST_F(PurchaseMonthTest, UnreadableFilesComeInOrderAndStopTheRest) {
  PurchaseMonthFiles files;
  files.gstr2b = {write("a.json", download(0, 3, "07AAAAA0000A1Z5", 1)),
                  (dir_ / "missing.json").string(), dir_.string()};
  files.purchase_register = (dir_ / "missing.csv").string();
  for (const std::size_t workers : std::vector<std::size_t>{1, 4}) {
    const PurchaseMonth month = load_purchase_month(files, {.workers = workers});
    ASSERT_EQ(month.unreadable.size(), 3U);
    EXPECT_EQ(month.unreadable[0], files.gstr2b[1] + ": No such file or directory");
    EXPECT_EQ(month.unreadable[1], files.gstr2b[2] + ": Is a directory");
    EXPECT_EQ(month.unreadable[2], files.purchase_register + ": No such file or directory");
    EXPECT_FALSE(month.ok());
  }
}

TEST_F(PurchaseMonthTest, OneDownloadReadInPartsGivesWhatAReadOfTheWholeGives) {
  PurchaseMonthFiles files;
  files.purchase_register = write("books.csv", register_csv(300));
  for (const int bad : {-1, 5, 250}) {
    SCOPED_TRACE(bad);
    files.gstr2b = {write("2b.json", download(0, 400, "07AAAAA0000A1Z5", bad))};
    const PurchaseMonth expected = serial(files);
    for (const std::size_t workers : std::vector<std::size_t>{1, 2, 4}) {
      SCOPED_TRACE(workers);
      expect_same(load_purchase_month(files, {.workers = workers, .smallest_split = 0}), expected);
    }
  }
}

}  // namespace
}  // namespace taxmirlon::formats
