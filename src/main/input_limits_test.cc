// How much of an input the program takes, through the real executable: an input that is not
// a regular file (a device, a FIFO fed forever) is read only up to its limit, a regular file
// is held to a limit only when one is given, and a CSV header search stops within the first
// MiB of a file however long its first lines are.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "main/testing/run_program.h"

namespace taxmirlon {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::run_in_directory;
using Arguments = std::vector<std::string>;

const fs::path kBooks = fs::path(KT_TESTDATA) / "books";

class InputLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kt-input-limits-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  ProgramRun run(const Arguments& arguments) { return run_in_directory(dir_.string(), arguments); }

  fs::path dir_;
};

TEST_F(InputLimits, AnInputThatIsNotARegularFileStopsAtTheLimit) {
  struct Case {
    Arguments arguments;
    std::string expected;
  };
  const std::string past = "Error: /dev/zero: more than 1000 bytes\n";
  const Case cases[] = {
      {{"audit", "--trial-balance", "/dev/zero", "--max-input-size", "1000"}, past},
      {{"reconcile", "--gstr2b", "/dev/zero", "--register", "/dev/zero", "--max-input-size",
        "1000"},
       past + past},
      {{"brs-match", "--statement", "/dev/zero", "--cash-book", "/dev/zero",
        "--max-input-size=1000"},
       past + past},
      {{"package", "--gstin", "07AAAAA0000A1Z4", "--period", "102026", "--sales", "/dev/zero",
        "--max-input-size", "1000"},
       past},
      {{"audit", "--trial-balance", "/dev/zero", "--max-input-size", "0"},
       "Error: /dev/zero: more than 0 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[2]);
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, c.expected);
    EXPECT_EQ(result.standard_output, "");
  }
}

TEST_F(InputLimits, AFifoFedForeverStopsAtTheLimit) {
  const fs::path fifo = dir_ / "tb.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer ends when the program closes the FIFO: its writes then fail with EPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string line = "C01,Capital,Capital Account,,100.00\n";
    while (::write(fd, line.data(), line.size()) > 0) {
    }
    ::close(fd);
  });
  const ProgramRun result =
      run({"audit", "--trial-balance", "tb.csv", "--max-input-size", "100000"});
  // Should the program not have opened the FIFO, a reader of a moment lets the writer's open
  // return, and its first write fail.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (reader >= 0) ::close(reader);
  writer.join();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.standard_error, "Error: tb.csv: more than 100000 bytes\n");
}

TEST_F(InputLimits, ARegularFileHasALimitOnlyWhenOneIsGiven) {
  const std::string text = testing::read_file((kBooks / "tb_balanced.csv").string());
  ASSERT_FALSE(text.empty());
  write("tb.csv", text);
  const std::string size = std::to_string(text.size());
  const ProgramRun unlimited = run({"audit", "--trial-balance", "tb.csv"});
  ASSERT_EQ(unlimited.exit_status, 0) << unlimited.standard_error;

  const ProgramRun at_limit = run({"audit", "--trial-balance", "tb.csv", "--max-input-size", size});
  EXPECT_EQ(at_limit.exit_status, 0) << at_limit.standard_error;
  EXPECT_EQ(at_limit.standard_output, unlimited.standard_output);

  const std::string less = std::to_string(text.size() - 1);
  const ProgramRun past = run({"audit", "--trial-balance", "tb.csv", "--max-input-size", less});
  EXPECT_EQ(past.exit_status, 1);
  EXPECT_EQ(past.standard_error, "Error: tb.csv: more than " + less + " bytes\n");
  EXPECT_EQ(past.standard_output, "");
}

TEST_F(InputLimits, TheLimitIsAWholeNumberOfBytesForYourFiles) {
  struct Case {
    Arguments arguments;
    std::string message;
  };
  const std::string expected = "expected a whole number of bytes, up to 18446744073709551615";
  const Case cases[] = {
      {{"audit", "--trial-balance", "tb.csv", "--max-input-size", "1k"},
       "invalid value '1k' for '--max-input-size BYTES': " + expected},
      {{"audit", "--trial-balance", "tb.csv", "--max-input-size", "-1"},
       "invalid value '-1' for '--max-input-size BYTES': " + expected},
      {{"audit", "--trial-balance", "tb.csv", "--max-input-size", ""},
       "invalid value '' for '--max-input-size BYTES': " + expected},
      {{"reconcile", "--gstr2b", "a.json", "--register", "r.csv", "--max-input-size",
        "18446744073709551616"},
       "invalid value '18446744073709551616' for '--max-input-size BYTES': " + expected},
      {{"audit", "--max-input-size", "1000"},
       "--max-input-size applies to your file: give --trial-balance too"},
      {{"reconcile", "--max-input-size", "1000"},
       "--max-input-size applies to your files: give --gstr2b and --register too"},
      {{"brs-match", "--max-input-size", "1000"},
       "--max-input-size applies to your files: give --statement and --cash-book too"},
      {{"package", "--max-input-size", "1000"},
       "--max-input-size applies to the return from your books: give --sales too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.standard_error, "error: " + c.message + "\n\nUsage: kalmorith-taxmirlon " +
                                         c.arguments[0] +
                                         " [OPTIONS]\n\nFor more information, try '--help'.\n");
  }
}

TEST_F(InputLimits, AHeaderSearchStopsWithinTheFirstMebibyte) {
  struct Case {
    const char* name;
    Arguments arguments;
    std::string file;
    std::string text;
    std::string expected;
  };
  const std::string header = "Ledger Code,Particulars,Group,Debit,Credit\n";
  const std::string stopped =
      ": no header found in the first 1 MiB of the file (a header and the lines above it must "
      "end within it); the line begins ";
  const Case cases[] = {
      {"one header line of 2 MiB",
       {"audit", "--trial-balance", "tb.csv"},
       "tb.csv",
       "Ledger Code,Particulars,Group,Debit,Credit," + std::string(2 << 20, 'x') + "\n",
       "tb.csv:1: column 1048577" + stopped + "'Ledger Code,Particulars,Group,Debit,Credit," +
           std::string(17, 'x') + "...'\n"},
      {"a first line of 2 MiB without a line end",
       {"package", "--gstin", "07AAAAA0000A1Z4", "--period", "102026", "--sales", "sales.csv"},
       "sales.csv",
       std::string(2 << 20, ';'),
       "sales.csv:1: column 1048577" + stopped + "'" + std::string(60, ';') + "...'\n"},
      {"a MiB of blank lines above the header",
       {"audit", "--trial-balance", "tb.csv"},
       "tb.csv",
       std::string(1 << 20, '\n') + header,
       "tb.csv:1048577: column 1" + stopped + "'Ledger Code,Particulars,Group,Debit,Credit'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.file, c.text);
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.standard_error, c.expected);
    EXPECT_EQ(result.standard_output, "");
  }
}

}  // namespace
}  // namespace taxmirlon
