// The whole `brs-match` process over files, as a user runs it:
//
//   kalmorith-taxmirlon brs-match --statement DIR/statement.csv --cash-book DIR/cash_book.csv
//       --format csv --output DIR/brs.csv
//
// The statement and the cash book (N lines and N entries, written once into a temporary
// directory) hold what a busy account holds: most lines matched by reference, some by a
// reference in the narration, cheques not yet presented, receipts not yet credited, credits
// and charges not in the books. Each iteration starts the program (KT_PROGRAM, by default
// the release build) and waits for it.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/sample_files.h"

extern char** environ;

namespace {

std::string environment_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

// Writes the statement and the cash book of `n` lines each into `dir`.
void write_books(const std::string& dir, long n) {
  const taxmirlon::bench::BankBooks books = taxmirlon::bench::bank_books_of(n);
  std::ofstream(dir + "/statement.csv") << books.statement;
  std::ofstream(dir + "/cash_book.csv") << books.cash_book;
}

void BM_BrsMatchFromFiles(benchmark::State& state) {
  const std::string program =
      environment_or("KT_PROGRAM", "build/release/src/main/kalmorith-taxmirlon");
  struct stat info {};
  if (::stat(program.c_str(), &info) != 0) {
    state.SkipWithError("build the release, or name the program in KT_PROGRAM");
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kt_brs_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_books(dir.string(), state.range(0));
  std::vector<std::string> words = {program,       "brs-match",
                                    "--statement", (dir / "statement.csv").string(),
                                    "--cash-book", (dir / "cash_book.csv").string(),
                                    "--format",    "csv",
                                    "--output",    (dir / "brs.csv").string()};
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  for (auto _ : state) {
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("could not start the program");
      break;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program failed");
      break;
    }
  }
  std::filesystem::remove_all(dir);
}

BENCHMARK(BM_BrsMatchFromFiles)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

}  // namespace
