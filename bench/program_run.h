// What the benchmarks of whole processes share: they start the program as a user runs it
// (KT_PROGRAM, by default the release build), wait for it, and read its peak resident size
// from the kernel's account of the child. Inline, for the benchmark executable alone.
#ifndef TAXMIRLON_BENCH_PROGRAM_RUN_H_
#define TAXMIRLON_BENCH_PROGRAM_RUN_H_

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace taxmirlon::bench {

// The variable `name` of the environment, or `fallback` when it is unset or empty.
inline std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

inline bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The program the benchmarks start.
inline std::string program_under_test() {
  return environment_or("KT_PROGRAM", "build/release/src/main/kalmorith-taxmirlon");
}

// One command line, the program first, ready to be started any number of times.
class ProgramCommand {
 public:
  explicit ProgramCommand(std::vector<std::string> words) : words_(std::move(words)) {
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  ProgramCommand(const ProgramCommand&) = delete;
  ProgramCommand& operator=(const ProgramCommand&) = delete;

  // Starts the program and waits for it; raises `peak_kib` to its peak resident size. Returns
  // why the run failed (it could not start, or did not exit with 0), or nullptr.
  const char* run(long& peak_kib) const {
    pid_t child = 0;
    if (::posix_spawn(&child, argv_[0], nullptr, nullptr, argv_.data(), environ) != 0) {
      return "could not start the program";
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the program failed";
    peak_kib = std::max(peak_kib, usage.ru_maxrss);
    return nullptr;
  }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

}  // namespace taxmirlon::bench

#endif  // TAXMIRLON_BENCH_PROGRAM_RUN_H_
