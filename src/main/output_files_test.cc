// What `--output` and `--gstr1` do to what their paths name, through the executable: a link's
// target is written and the link stays, hard links stay linked, a FIFO or a device is written
// to and stays what it is, a file that may not be written is refused, an output that is an
// input is a usage error, the outputs of `package` change together or not at all, and a run
// ended by SIGINT or SIGTERM leaves no temporary file. Each run works in a directory of its
// own, on copies of the fixtures, and devices and /dev/stdout are stand-ins made there, so
// that a program that replaced them would replace nothing of the machine's. Device nodes can
// only be made by root: those cases skip elsewhere, as does the refusal of a read-only file
// when root cannot drop to another user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
using testing::RunOptions;
using testing::StdoutTarget;

const fs::path kData = fs::path(KT_TESTDATA);

std::string slurp(const fs::path& path) { return testing::read_file(path.string()); }

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// What the program is started with, after its name, for a process the test controls itself.
struct Started {
  pid_t pid = -1;
  int status = 0;
};

// Starts `command` (a program path and its arguments) in `directory` with the signals at their
// defaults and its standard output and error going to `err` (or /dev/null below -1).
Started start(const std::vector<std::string>& command, const fs::path& directory, int err) {
  std::vector<char*> argv;
  std::vector<std::string> words = command;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (err >= 0) {
    posix_spawn_file_actions_adddup2(&actions, err, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  Started started;
  const int error = posix_spawn(&started.pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) started.pid = -1;
  return started;
}

void wait_for(Started& started) {
  while (waitpid(started.pid, &started.status, 0) < 0 && errno == EINTR) {
  }
}

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kt-outputs-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& [from, to] : kFixtures) fs::copy_file(kData / from, dir_ / to);
    // The report of the trial balance as standard output shows it, run where the copies are.
    const ProgramRun plain = run({"audit", "--trial-balance", "tb.csv"});
    ASSERT_EQ(plain.exit_status, 0) << plain.standard_error;
    report_ = plain.standard_output;
  }
  void TearDown() override { fs::remove_all(dir_); }

  ProgramRun run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.working_directory = dir_.string();
    return testing::run_program(arguments, options);
  }
  ProgramRun audit_to(const std::string& output) {
    return run({"audit", "--trial-balance", "tb.csv", "--output", output});
  }

  // The temporary files in the directory: names beginning with a dot and holding ".tmp-".
  std::vector<std::string> leftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with('.') && name.find(".tmp-") != std::string::npos) names.push_back(name);
    }
    return names;
  }

  // Every copied fixture as it was copied.
  void expect_fixtures_unchanged() const {
    for (const auto& [from, to] : kFixtures) {
      EXPECT_EQ(slurp(dir_ / to), slurp(kData / from)) << to << " was changed";
    }
  }

  static constexpr std::pair<const char*, const char*> kFixtures[] = {
      {"books/tb_balanced.csv", "tb.csv"},   {"books/hdfc.csv", "bank.csv"},
      {"books/cash_book.csv", "book.csv"},   {"reconcile/month_a.json", "a.json"},
      {"reconcile/register.csv", "reg.csv"}, {"returns/consumers.csv", "sales.csv"},
  };
  fs::path dir_;
  std::string report_;
};

TEST_F(OutputFilesTest, ThroughALinkTheTargetIsWrittenAndTheLinkStays) {
  write(dir_ / "target.txt", "old\n");
  fs::create_symlink("target.txt", dir_ / "link");
  fs::create_symlink("made.txt", dir_ / "dangling");
  fs::create_directories(dir_ / "sub");
  write(dir_ / "other.txt", "old\n");
  fs::create_symlink("../other.txt", dir_ / "sub" / "relative");  // relative to its directory
  for (const char* output : {"link", "dangling", "sub/relative"}) {
    const ProgramRun out = audit_to(output);
    EXPECT_EQ(out.exit_status, 0) << output << ": " << out.standard_error;
    EXPECT_TRUE(fs::is_symlink(dir_ / output)) << output;
  }
  EXPECT_EQ(fs::read_symlink(dir_ / "link"), "target.txt");
  EXPECT_EQ(slurp(dir_ / "target.txt"), report_);
  EXPECT_EQ(slurp(dir_ / "made.txt"), report_) << "a link to nothing makes its target";
  EXPECT_EQ(slurp(dir_ / "other.txt"), report_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputFilesTest, AHardLinkedFileKeepsItsLinksAndMode) {
  write(dir_ / "report.txt", "old\n");
  fs::permissions(dir_ / "report.txt", fs::perms(0640));
  fs::create_hard_link(dir_ / "report.txt", dir_ / "alias.txt");
  const ProgramRun out = audit_to("alias.txt");
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  EXPECT_EQ(fs::hard_link_count(dir_ / "report.txt"), 2u);
  EXPECT_TRUE(fs::equivalent(dir_ / "report.txt", dir_ / "alias.txt"));
  EXPECT_EQ(slurp(dir_ / "report.txt"), report_);
  EXPECT_EQ(fs::status(dir_ / "alias.txt").permissions(), fs::perms(0640));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // Shorter than what was there: the file is cut to the new report.
  write(dir_ / "report.txt", std::string(report_.size() * 3, 'x'));
  EXPECT_EQ(audit_to("report.txt").exit_status, 0);
  EXPECT_EQ(slurp(dir_ / "alias.txt"), report_);
}

TEST_F(OutputFilesTest, AFifoIsWrittenToAndStaysAFifo) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reader opens without waiting, so that a run that never opens the FIFO cannot hang the
  // test; it reads until the run is over and the FIFO has nothing more.
  std::atomic<bool> done{false};
  std::string got;
  std::thread reader([&] {
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n > 0) {
        got.append(chunk, static_cast<std::size_t>(n));
      } else if (n == 0 && done) {
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    ::close(fd);
  });
  const ProgramRun out = audit_to("fifo");
  done = true;
  reader.join();
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(got, report_);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputFilesTest, StandardOutputByItsNameIsWrittenToDirectly) {
  // What /dev/stdout is, made here so that a run that replaced it would replace only this.
  fs::create_symlink("/proc/self/fd/1", dir_ / "stdout");
  const ProgramRun out = audit_to("stdout");
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  EXPECT_EQ(out.standard_output, report_);
  EXPECT_TRUE(fs::is_symlink(dir_ / "stdout"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Stand-ins for /dev/null and /dev/full in the test's directory, where it may make them.
bool make_devices(const fs::path& dir) {
  return ::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
         ::mknod((dir / "full").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0 &&
         ::close(::open((dir / "null").c_str(), O_WRONLY)) == 0;
}

TEST_F(OutputFilesTest, ACharacterDeviceIsWrittenToAndStaysADevice) {
  if (!make_devices(dir_)) GTEST_SKIP() << "device nodes cannot be made or opened here (not root?)";
  ProgramRun out = audit_to("null");
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  // Two outputs to one device are no conflict: nothing is replaced.
  out = run({"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr1", "null",
             "--output", "null"});
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  out = audit_to("full");
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(out.standard_error, "Error: full: No space left on device\n");
  for (const auto& [name, minor] : {std::pair{"null", 3u}, std::pair{"full", 7u}}) {
    struct stat info {};
    ASSERT_EQ(::lstat((dir_ / name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode)) << name << " is no longer a device";
    EXPECT_EQ(info.st_rdev, makedev(1, minor)) << name;
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputFilesTest, AFileThatMayNotBeWrittenIsRefused) {
  write(dir_ / "locked.txt", "old\n");
  fs::permissions(dir_ / "locked.txt", fs::perms(0444));
  const std::string expected = "Error: locked.txt: Permission denied\n";
  if (::geteuid() != 0) {
    const ProgramRun out = audit_to("locked.txt");
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.standard_error, expected);
  } else {
    // Root may write any file: run as nobody, who may write the directory but not the file.
    const char* setpriv = "/usr/bin/setpriv";
    if (::access(setpriv, X_OK) != 0) GTEST_SKIP() << "root, and no setpriv to drop to nobody";
    fs::permissions(dir_, fs::perms::all);
    const fs::path err = dir_.string() + ".err";
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    Started run =
        start({setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", testing::program_path(),
               "audit", "--trial-balance", "tb.csv", "--output", "locked.txt"},
              dir_, fd);
    ::close(fd);
    ASSERT_GT(run.pid, 0);
    wait_for(run);
    const std::string said = slurp(err);
    fs::remove(err);
    if (said.starts_with("setpriv") || (WIFEXITED(run.status) && WEXITSTATUS(run.status) >= 126)) {
      GTEST_SKIP() << "cannot run the program as nobody: " << said;
    }
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << said;
    EXPECT_EQ(said, expected);
  }
  EXPECT_EQ(slurp(dir_ / "locked.txt"), "old\n");
  EXPECT_EQ(fs::status(dir_ / "locked.txt").permissions(), fs::perms(0444));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputFilesTest, AReplacedFileKeepsItsOwnerWhereTheCallerMayGiveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  write(dir_ / "theirs.txt", "old\n");
  ASSERT_EQ(::chown((dir_ / "theirs.txt").c_str(), 65534, 65534), 0);
  fs::permissions(dir_ / "theirs.txt", fs::perms(0640));
  const ProgramRun out = audit_to("theirs.txt");
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "theirs.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(slurp(dir_ / "theirs.txt"), report_);
}

TEST_F(OutputFilesTest, AnOutputThatIsAnInputIsAUsageError) {
  fs::create_symlink("tb.csv", dir_ / "tb_link");
  fs::create_directories(dir_ / "sub");
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"audit", "--trial-balance", "tb.csv", "--output", "tb.csv"},
       "--trial-balance and --output name the same file 'tb.csv': an output must not replace an "
       "input"},
      {{"audit", "--trial-balance", "tb.csv", "--format", "json", "--output", "tb_link"},
       "--trial-balance and --output name the same file 'tb_link': an output must not replace an "
       "input"},
      {{"reconcile", "--gstr2b", "a.json", "--register", "reg.csv", "--output", "./reg.csv"},
       "--register and --output name the same file './reg.csv': an output must not replace an "
       "input"},
      {{"reconcile", "--gstr2b", "a.json", "--register", "reg.csv", "--format", "csv", "--output",
        "sub/../a.json"},
       "--gstr2b and --output name the same file 'sub/../a.json': an output must not replace an "
       "input"},
      {{"brs-match", "--statement", "bank.csv", "--cash-book", "book.csv", "--output", "book.csv"},
       "--cash-book and --output name the same file 'book.csv': an output must not replace an "
       "input"},
      {{"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr1", "sales.csv"},
       "--sales and --gstr1 name the same file 'sales.csv': an output must not replace an input"},
      {{"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr2b", "a.json",
        "--register", "reg.csv", "--output", "reg.csv"},
       "--register and --output name the same file 'reg.csv': an output must not replace an "
       "input"},
      {{"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr1", "new.json",
        "--output", "./new.json"},
       "--gstr1 and --output name the same file './new.json': give each output a file of its "
       "own"},
  };
  for (const Case& c : cases) {
    const ProgramRun out = run(c.arguments);
    EXPECT_EQ(out.exit_status, 2) << c.arguments.front() << ": " << c.message;
    EXPECT_EQ(out.standard_output, "");
    EXPECT_EQ(out.standard_error, "error: " + c.message + "\n\nUsage: kalmorith-taxmirlon " +
                                      c.arguments.front() +
                                      " [OPTIONS]\n\nFor more information, try '--help'.\n");
  }
  expect_fixtures_unchanged();
  EXPECT_FALSE(fs::exists(dir_ / "new.json"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "tb_link"));
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputFilesTest, PackageChangesBothOutputsOrNeither) {
  write(dir_ / "gstr1.json", "old return\n");
  write(dir_ / "report.txt", "old report\n");
  // Standard output full: the GSTR-1 file stays as it was.
  RunOptions full;
  full.stdout_target = StdoutTarget::kDevFull;
  ProgramRun out = run(
      {"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr1", "gstr1.json"},
      full);
  EXPECT_EQ(out.exit_status, 1);
  EXPECT_EQ(out.standard_error, "Error: No space left on device\n");
  EXPECT_EQ(slurp(dir_ / "gstr1.json"), "old return\n");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  if (make_devices(dir_)) {  // a report that cannot be written, where a device can be made
    out = run({"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr1",
               "gstr1.json", "--output", "full"});
    EXPECT_EQ(out.exit_status, 1);
    EXPECT_EQ(out.standard_error, "Error: full: No space left on device\n");
    EXPECT_EQ(slurp(dir_ / "gstr1.json"), "old return\n");
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }

  out = run({"package", "--gstin", "07AAAAA0000A1Z4", "--sales", "sales.csv", "--gstr1",
             "gstr1.json", "--output", "report.txt"});
  EXPECT_EQ(out.exit_status, 0) << out.standard_error;
  EXPECT_EQ(slurp(dir_ / "gstr1.json"), slurp(kData / "returns" / "consumers.gstr1.json"));
  EXPECT_NE(slurp(dir_ / "report.txt").find(" GSTR-1 File          : gstr1.json\n"),
            std::string::npos);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(OutputFilesTest, ASignalEndsTheRunWithoutItsTemporaryFile) {
  // The download is a FIFO nobody writes: the run has opened its output and waits on its input
  // until the signal comes.
  ASSERT_EQ(::mkfifo((dir_ / "slow.json").c_str(), 0600), 0);
  for (const int signal : {SIGTERM, SIGINT}) {
    Started run = start({testing::program_path(), "reconcile", "--gstr2b", "slow.json",
                         "--register", "reg.csv", "--output", "out.txt"},
                        dir_, -1);
    ASSERT_GT(run.pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (leftovers().empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(leftovers().size(), 1u) << "the run made its temporary file";
    ::kill(run.pid, signal);
    wait_for(run);
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == signal)
        << "ended by the signal it was sent: " << run.status;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "after signal " << signal;
    EXPECT_FALSE(fs::exists(dir_ / "out.txt"));
  }
}

}  // namespace
}  // namespace taxmirlon
