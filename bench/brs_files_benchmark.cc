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
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/program_run.h"
#include "bench/sample_files.h"

namespace {

// Writes the statement and the cash book of `n` lines each into `dir`.
void write_books(const std::string& dir, long n) {
  const taxmirlon::bench::BankBooks books = taxmirlon::bench::bank_books_of(n);
  std::ofstream(dir + "/statement.csv") << books.statement;
  std::ofstream(dir + "/cash_book.csv") << books.cash_book;
}

void BM_BrsMatchFromFiles(benchmark::State& state) {
  const std::string program = taxmirlon::bench::program_under_test();
  if (!taxmirlon::bench::exists(program)) {
    state.SkipWithError("build the release, or name the program in KT_PROGRAM");
    return;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kt_brs_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  write_books(dir.string(), state.range(0));
  const taxmirlon::bench::ProgramCommand command({program, "brs-match", "--statement",
                                                  (dir / "statement.csv").string(), "--cash-book",
                                                  (dir / "cash_book.csv").string(), "--format",
                                                  "csv", "--output", (dir / "brs.csv").string()});

  long peak_kib = 0;
  for (auto _ : state) {
    if (const char* failure = command.run(peak_kib)) {
      state.SkipWithError(failure);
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
