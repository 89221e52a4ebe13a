// Fuzz target of the cash-book reader, over any bytes as a file.
//
// Whatever the file, the reader returns and never crashes or reads out of bounds, and:
//  - every amount read is finite, every date in ISO form, and the closing balance, when
//    there is one, finite;
//  - the problems are as fuzz/problem_checks.h has them: at most the limit kept, each naming
//    the file, with a message fit for a terminal.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formats/bank_statement.h"
#include "formats/problems.h"
#include "fuzz/invariant.h"
#include "fuzz/problem_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace formats = taxmirlon::formats;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  formats::Problems problems;
  const auto book = formats::read_cash_book(text, "fuzz.csv", {}, problems);
  taxmirlon::fuzzing::check_problems(problems, "fuzz.csv");
  for (const auto& entry : book.entries) {
    KT_INVARIANT(std::isfinite(entry.payment) && std::isfinite(entry.receipt));
    KT_INVARIANT(entry.date.size() == 10 && entry.date[4] == '-' && entry.date[7] == '-');
  }
  if (book.closing_balance) KT_INVARIANT(std::isfinite(*book.closing_balance));
  return 0;
}
