// Fuzz target of the CSV scanner and the purchase-register reader, over any bytes as a file.
//
// Whatever the file, the reader returns and never crashes or reads out of bounds, and:
//  - a file it finds no problem in gives one entry per data row that is not blank: the
//    rows the scanner splits after the header, less the blank ones;
//  - every amount read from the file is finite (no text spells NaN or infinity) and every
//    date is in ISO form;
//  - the problems are as fuzz/problem_checks.h has them: at most the limit kept, each naming
//    the file, with a message fit for a terminal.
// The scanner on its own: its records cover the text in order, each record's line at least
// the one before, and it stops.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formats/csv.h"
#include "formats/problems.h"
#include "formats/purchase_register.h"
#include "fuzz/invariant.h"
#include "fuzz/problem_checks.h"

namespace {

using taxmirlon::formats::CsvRecord;
using taxmirlon::formats::CsvScanner;

void check_scanner(std::string_view text) {
  CsvScanner scanner(text, CsvScanner::guess_delimiter(text));
  CsvRecord record;
  std::uint64_t last_line = 0;
  std::size_t records = 0;
  while (scanner.next(record)) {
    KT_INVARIANT(record.line >= last_line);
    KT_INVARIANT(!record.fields.empty());
    last_line = record.line;
    KT_INVARIANT(++records <= text.size() + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_scanner(text);

  taxmirlon::formats::Problems problems;
  const auto reg = taxmirlon::formats::read_purchase_register(text, "fuzz.csv", {}, problems);
  taxmirlon::fuzzing::check_problems(problems, "fuzz.csv");
  for (const auto& entry : reg.entries) {
    for (const double amount :
         {entry.taxable_value, entry.igst, entry.cgst, entry.sgst, entry.cess}) {
      KT_INVARIANT(std::isfinite(amount));
    }
    KT_INVARIANT(entry.invoice_date.size() == 10 && entry.invoice_date[4] == '-');
  }
  if (problems.empty()) {
    CsvScanner scanner(text, CsvScanner::guess_delimiter(text));
    CsvRecord record;
    std::size_t rows = 0;
    bool header = false;
    while (scanner.next(record)) {
      if (record.blank()) continue;
      if (!header) {
        header = true;
        continue;
      }
      ++rows;
    }
    KT_INVARIANT(reg.entries.size() == rows);
  }
  return 0;
}
