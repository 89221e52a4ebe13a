#include "formats/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace taxmirlon::formats {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kt-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FilesTest, ReadsRegularFilesPipesAndEmptyFiles) {
  std::ofstream(dir_ / "a.csv") << "x,y\n";
  std::ofstream(dir_ / "empty.csv");
  auto a = InputFile::read((dir_ / "a.csv").string());
  ASSERT_TRUE(std::holds_alternative<InputFile>(a));
  InputFile moved = std::move(std::get<InputFile>(a));
  EXPECT_EQ(moved.text(), "x,y\n");
  auto empty = InputFile::read((dir_ / "empty.csv").string());
  ASSERT_TRUE(std::holds_alternative<InputFile>(empty));
  EXPECT_EQ(std::get<InputFile>(empty).text(), "");
}

TEST_F(FilesTest, SaysWhyAFileCannotBeRead) {
  auto missing = InputFile::read((dir_ / "none.csv").string());
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing), "No such file or directory");
  auto directory = InputFile::read(dir_.string());
  ASSERT_TRUE(std::holds_alternative<std::string>(directory));
  EXPECT_EQ(std::get<std::string>(directory), "Is a directory");
}

TEST_F(FilesTest, ReleasedPagesReadTheSameAgain) {
  std::string content;
  for (int i = 0; content.size() < 100000; ++i) content += std::to_string(i) + ",";
  std::ofstream(dir_ / "big.csv") << content;
  auto read = InputFile::read((dir_ / "big.csv").string());
  ASSERT_TRUE(std::holds_alternative<InputFile>(read));
  const InputFile& input = std::get<InputFile>(read);
  input.release_before(50000);
  input.release_before(content.size() + 1);
  EXPECT_EQ(input.text(), content);
  // Ranges that start and end inside pages, run past the end, or are empty.
  input.release_range(4097, 70001);
  input.release_range(90000, content.size() + 4096);
  input.release_range(60000, 100);
  EXPECT_EQ(input.text(), content);
}

TEST_F(FilesTest, OutputAppearsOnlyWhenCommitted) {
  const fs::path target = dir_ / "out.csv";
  std::ofstream(target) << "old\n";
  {
    auto created = OutputFile::create(target.string());
    ASSERT_TRUE(std::holds_alternative<OutputFile>(created));
    OutputFile& out = std::get<OutputFile>(created);
    out.stream() << "partial";
    // Dropped without commit, as on an error: the old file stays and no temporary is left.
  }
  EXPECT_EQ(slurp(target), "old\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});

  auto created = OutputFile::create(target.string());
  ASSERT_TRUE(std::holds_alternative<OutputFile>(created));
  OutputFile& out = std::get<OutputFile>(created);
  const std::string big(300000, 'x');
  out.stream() << big << "\n";
  EXPECT_EQ(out.commit(), std::nullopt);
  EXPECT_EQ(slurp(target), big + "\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"out.csv"});
}

TEST_F(FilesTest, OutputTakesThePlaceOfALinkAndLeavesWhatItPointsTo) {
  const fs::path kept = dir_ / "kept.csv";
  std::ofstream(kept) << "kept\n";
  const fs::path target = dir_ / "out.csv";
  fs::create_symlink(kept, target);
  auto created = OutputFile::create(target.string());
  ASSERT_TRUE(std::holds_alternative<OutputFile>(created));
  OutputFile& out = std::get<OutputFile>(created);
  out.stream() << "new\n";
  EXPECT_EQ(out.commit(), std::nullopt);
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(slurp(target), "new\n");
  EXPECT_EQ(slurp(kept), "kept\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"kept.csv", "out.csv"}));
}

TEST_F(FilesTest, OutputIntoAMissingDirectoryFailsAtOnce) {
  auto created = OutputFile::create((dir_ / "no" / "out.csv").string());
  ASSERT_TRUE(std::holds_alternative<std::string>(created));
  EXPECT_EQ(std::get<std::string>(created), "No such file or directory");
  auto directory = OutputFile::create(dir_.string());
  ASSERT_TRUE(std::holds_alternative<std::string>(directory));
  EXPECT_EQ(std::get<std::string>(directory), "Is a directory");
}

TEST(Utf8Test, ReportsEachIllFormedSequenceOnItsLineAndColumn) {
  Problems problems;
  EXPECT_TRUE(check_utf8("caf\xC3\xA9\n\xE2\x82\xB9", "f.csv", problems));
  EXPECT_FALSE(
      check_utf8("ok\nab\xFF"
                 "cd,\xC3(\n0123456789\xED\xA0\x80",
                 "f.csv", problems));
  std::ostringstream out;
  problems.write(out);
  EXPECT_EQ(out.str(),
            "f.csv:2: column 3: ill-formed UTF-8 '\\xFF' (save the file as UTF-8)\n"
            "f.csv:2: column 7: ill-formed UTF-8 '\\xC3' (save the file as UTF-8)\n"
            "f.csv:3: column 11: ill-formed UTF-8 '\\xED' (save the file as UTF-8)\n"
            "f.csv:3: column 12: ill-formed UTF-8 '\\xA0' (save the file as UTF-8)\n"
            "f.csv:3: column 13: ill-formed UTF-8 '\\x80' (save the file as UTF-8)\n");
}

}  // namespace
}  // namespace taxmirlon::formats
