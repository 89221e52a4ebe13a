// Runs the real kalmorith-taxmirlon executable in a child process and captures what it
// writes, for byte-exact tests of its reports. The executable's path comes from the
// environment variable KT_PROGRAM, which ctest sets.
#ifndef TAXMIRLON_MAIN_TESTING_RUN_PROGRAM_H_
#define TAXMIRLON_MAIN_TESTING_RUN_PROGRAM_H_

#include <string>
#include <vector>

namespace taxmirlon::testing {

enum class StdoutTarget {
  kPipe,        // captured
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kClosed,      // descriptor 1 closed: every write fails with EBADF
  kClosedPipe,  // a pipe whose reading end is closed before the program starts
};

struct RunOptions {
  std::string argv0;           // empty: the executable's path
  std::string standard_input;  // written to the child's standard input
  StdoutTarget stdout_target = StdoutTarget::kPipe;
  std::vector<std::string> extra_environment;  // "NAME=VALUE" entries added to the child's
};

struct ProgramRun {
  int exit_status = -1;  // when the process exited, else -1
  int signal = 0;        // the terminating signal, else 0
  std::string standard_output;
  std::string standard_error;
};

// The path of the executable under test.
std::string program_path();

ProgramRun run_program(const std::vector<std::string>& arguments, const RunOptions& options = {});

}  // namespace taxmirlon::testing

#endif  // TAXMIRLON_MAIN_TESTING_RUN_PROGRAM_H_
