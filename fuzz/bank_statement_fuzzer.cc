// Fuzz target of the bank-statement reader with its recognition of the bank's layout, over
// any bytes as a file.
//
// Whatever the file, the reader returns and never crashes or reads out of bounds, and:
//  - every amount read is finite, every date in ISO form;
//  - a file it finds no problem in gives at least one line;
//  - a statement read without problems comes out oldest first: each line's balance is the
//    one before plus its credits less its debits, in whole paise (a file listed newest
//    first has been turned round);
//  - forcing the layout it recognised reads the same lines;
//  - the problems are as fuzz/problem_checks.h has them: at most the limit kept, each naming
//    the file, with a message fit for a terminal.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formats/bank_statement.h"
#include "formats/problems.h"
#include "fuzz/invariant.h"
#include "fuzz/problem_checks.h"
#include "pos_invoicing_engine/money.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace formats = taxmirlon::formats;
  using pos_invoicing_engine::to_paise_saturating;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  formats::Problems problems;
  const auto statement = formats::read_bank_statement(text, "fuzz.csv", {}, std::nullopt, problems);
  taxmirlon::fuzzing::check_problems(problems, "fuzz.csv");
  for (const auto& line : statement.lines) {
    KT_INVARIANT(std::isfinite(line.withdrawal) && std::isfinite(line.deposit) &&
                 std::isfinite(line.balance));
    KT_INVARIANT(line.date.size() == 10 && line.date[4] == '-' && line.date[7] == '-');
  }
  if (problems.empty()) {
    KT_INVARIANT(!statement.lines.empty());
    for (std::size_t i = 1; i < statement.lines.size(); ++i) {
      const auto& line = statement.lines[i];
      std::int64_t expected = 0;
      KT_INVARIANT(
          !__builtin_add_overflow(to_paise_saturating(statement.lines[i - 1].balance),
                                  to_paise_saturating(line.deposit), &expected) &&
          !__builtin_sub_overflow(expected, to_paise_saturating(line.withdrawal), &expected) &&
          expected == to_paise_saturating(line.balance));
    }
    formats::Problems again;
    const auto forced = formats::read_bank_statement(text, "fuzz.csv", {}, statement.layout, again);
    KT_INVARIANT(again.empty());
    KT_INVARIANT(forced.lines.size() == statement.lines.size());
    for (std::size_t i = 0; i < forced.lines.size(); ++i) {
      const auto& a = forced.lines[i];
      const auto& b = statement.lines[i];
      KT_INVARIANT(a.date == b.date && a.description == b.description &&
                   a.reference == b.reference && a.withdrawal == b.withdrawal &&
                   a.deposit == b.deposit && a.balance == b.balance);
    }
  }
  return 0;
}
