// Fuzz target of the trial-balance reader, over any bytes as a file.
//
// Whatever the file, the reader returns and never crashes or reads out of bounds, and:
//  - every amount read is finite and every head one of the five;
//  - each account to clear is an account read, listed once, in file order;
//  - a file it finds no problem in gives at least one account;
//  - the problems are as fuzz/problem_checks.h has them: at most the limit kept, each naming
//    the file, with a message fit for a terminal.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formats/problems.h"
#include "formats/trial_balance.h"
#include "fuzz/invariant.h"
#include "fuzz/problem_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace formats = taxmirlon::formats;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  formats::Problems problems;
  const auto file = formats::read_trial_balance(text, "fuzz.csv", {}, problems);
  taxmirlon::fuzzing::check_problems(problems, "fuzz.csv");
  for (const auto& account : file.accounts) {
    KT_INVARIANT(std::isfinite(account.debit) && std::isfinite(account.credit));
    KT_INVARIANT(static_cast<unsigned>(account.kind) <= 4);
  }
  for (std::size_t k = 0; k < file.to_clear.size(); ++k) {
    KT_INVARIANT(file.to_clear[k].position < file.accounts.size());
    if (k > 0) KT_INVARIANT(file.to_clear[k - 1].position < file.to_clear[k].position);
  }
  if (problems.empty()) KT_INVARIANT(!file.accounts.empty());
  return 0;
}
