#include "mcp/root.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace taxmirlon::mcp {
namespace {

namespace fs = std::filesystem;

class RootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kt-root-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = fs::canonical(pattern);
    fs::create_directories(base_ / "root" / "sub");
    fs::create_directories(base_ / "outside");
    std::ofstream(base_ / "root" / "in.csv") << "x\n";
    std::ofstream(base_ / "outside" / "secret.csv") << "x\n";
    fs::create_symlink(base_ / "outside" / "secret.csv", base_ / "root" / "link_out.csv");
    fs::create_symlink(base_ / "outside", base_ / "root" / "dir_out");
    fs::create_symlink("in.csv", base_ / "root" / "link_in.csv");
    fs::create_symlink("../outside/new.csv", base_ / "root" / "dangling_out.csv");
    fs::create_symlink("sub/../in.csv", base_ / "root" / "sub_up.csv");
    fs::create_symlink("loop", base_ / "root" / "loop");
    auto opened = Root::open((base_ / "root").string());
    ASSERT_TRUE(std::holds_alternative<Root>(opened));
    root_.emplace(std::get<Root>(std::move(opened)));
  }
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  std::optional<Root> root_;
};

TEST_F(RootTest, PathsInsideAreTaken) {
  const std::string root = (base_ / "root").string();
  for (const std::string& path :
       std::vector<std::string>{"in.csv", "./in.csv", "sub/../in.csv", "link_in.csv", "sub_up.csv",
                                "missing.csv", "sub/new.json", ".", root, root + "/in.csv"}) {
    EXPECT_TRUE(root_->contains(path)) << path;
  }
  EXPECT_EQ(root_->resolve("link_in.csv"), root + "/in.csv");
}

TEST_F(RootTest, PathsLeadingOutAreRefused) {
  const std::string outside = (base_ / "outside" / "secret.csv").string();
  for (const std::string& path : std::vector<std::string>{
           "../outside/secret.csv", "..", "sub/../../outside", outside, "/etc/passwd", "/",
           "link_out.csv", "dir_out/secret.csv", "dangling_out.csv", "loop", ""}) {
    EXPECT_FALSE(root_->contains(path)) << path;
  }
}

TEST(RootOpenTest, AFolderIsNeeded) {
  EXPECT_EQ(std::get<std::string>(Root::open("/nonexistent-kt-root")), "No such file or directory");
  EXPECT_EQ(std::get<std::string>(Root::open("/etc/passwd")), "Not a directory");
}

}  // namespace
}  // namespace taxmirlon::mcp
