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

TEST_F(FilesTest, ATextIsFollowedByANulByte) {
  // A file that fills its pages exactly is the case a mapping alone would not cover.
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  for (const std::size_t size : {std::size_t{1}, page - 1, page, 3 * page}) {
    SCOPED_TRACE(size);
    std::ofstream(dir_ / "f.json", std::ios::binary) << std::string(size, '{');
    auto input = InputFile::read((dir_ / "f.json").string());
    ASSERT_TRUE(std::holds_alternative<InputFile>(input));
    const std::string_view text = std::get<InputFile>(input).text();
    ASSERT_EQ(text.size(), size);
    EXPECT_EQ(text.data()[size], '\0');
  }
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

TEST_F(FilesTest, OutputThroughALinkReplacesWhatItPointsToAndKeepsTheLink) {
  const fs::path kept = dir_ / "kept.csv";
  std::ofstream(kept) << "kept\n";
  const fs::path target = dir_ / "out.csv";
  fs::create_symlink(kept, target);
  auto created = OutputFile::create(target.string());
  ASSERT_TRUE(std::holds_alternative<OutputFile>(created));
  OutputFile& out = std::get<OutputFile>(created);
  out.stream() << "new\n";
  EXPECT_EQ(out.commit(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(target));
  EXPECT_EQ(slurp(kept), "new\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"kept.csv", "out.csv"}));
}

TEST_F(FilesTest, OutputsCommittedTogetherAllChangeOrNone) {
  std::ofstream(dir_ / "a.txt") << "old a\n";
  auto a = OutputFile::create((dir_ / "a.txt").string());
  auto b = OutputFile::create((dir_ / "b.txt").string());  // made new
  auto c = OutputFile::create((dir_ / "c.txt").string());
  ASSERT_TRUE(std::holds_alternative<OutputFile>(a));
  ASSERT_TRUE(std::holds_alternative<OutputFile>(b));
  ASSERT_TRUE(std::holds_alternative<OutputFile>(c));
  std::get<OutputFile>(a).stream() << "new a\n";
  std::get<OutputFile>(b).stream() << "new b\n";
  std::get<OutputFile>(c).stream() << "new c\n";
  // The last one's temporary file goes missing: it cannot be put in place, and the two
  // placed before it are put back.
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().filename().string().starts_with(".c.txt.tmp-")) fs::remove(e.path());
  }
  OutputFile* outputs[] = {&std::get<OutputFile>(a), &std::get<OutputFile>(b),
                           &std::get<OutputFile>(c)};
  const auto failure = commit_together(outputs);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->index, 2u);
  EXPECT_EQ(failure->reason, "No such file or directory");
  a = std::string();
  b = std::string();
  c = std::string();
  EXPECT_EQ(slurp(dir_ / "a.txt"), "old a\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.txt"}) << "b.txt taken back, nothing left";
}

TEST_F(FilesTest, IdentitiesTellOneFileFromTwoWhateverTheirNames) {
  std::ofstream(dir_ / "in.csv") << "x\n";
  fs::create_symlink("in.csv", dir_ / "link");
  const std::string in = (dir_ / "in.csv").string();
  EXPECT_EQ(input_identity(in), output_identity((dir_ / "link").string()));
  EXPECT_EQ(input_identity(in), output_identity((dir_ / "." / "in.csv").string()));
  EXPECT_NE(output_identity((dir_ / "new.json").string()), std::nullopt);
  EXPECT_EQ(output_identity((dir_ / "new.json").string()),
            output_identity((dir_ / "." / "new.json").string()));
  EXPECT_NE(output_identity((dir_ / "new.json").string()),
            output_identity((dir_ / "other.json").string()));
  EXPECT_EQ(output_identity("/dev/null"), std::nullopt) << "a device replaces nothing";
  EXPECT_EQ(input_identity((dir_ / "missing.csv").string()), std::nullopt);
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
