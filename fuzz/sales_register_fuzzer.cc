// Fuzz target of the sales-register reader, over any bytes as a file.
//
// Whatever the file, the reader returns and never crashes or reads out of bounds, and:
//  - every line it gives has finite amounts, a rate from 0 to 100, an ISO date, a state
//    code for its place of supply, an invoice number, and a customer GSTIN that is empty or
//    passes the check character;
//  - line numbers rise from line to line;
//  - the problems are as fuzz/problem_checks.h has them: at most the limit kept, each naming
//    the file, with a message fit for a terminal.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "formats/problems.h"
#include "formats/sales_register.h"
#include "fuzz/invariant.h"
#include "fuzz/problem_checks.h"
#include "pos_invoicing_engine/returns/gstin.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace returns = pos_invoicing_engine::returns;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  taxmirlon::formats::Problems problems;
  const auto reg = taxmirlon::formats::read_sales_register(text, "fuzz.csv", {}, problems);
  taxmirlon::fuzzing::check_problems(problems, "fuzz.csv");
  std::uint64_t last_line = 0;
  for (const auto& line : reg.lines) {
    for (const double amount :
         {line.taxable_value, line.igst, line.cgst, line.sgst, line.cess, line.quantity}) {
      KT_INVARIANT(std::isfinite(amount));
    }
    KT_INVARIANT(line.rate >= 0.0 && line.rate <= 100.0);
    KT_INVARIANT(line.invoice_date.size() == 10 && line.invoice_date[4] == '-');
    KT_INVARIANT(returns::is_state_code(line.place_of_supply));
    KT_INVARIANT(!line.invoice_number.empty());
    KT_INVARIANT(line.customer_gstin.empty() ||
                 returns::gstin_check_character_valid(line.customer_gstin));
    KT_INVARIANT(line.line_number > last_line);
    last_line = line.line_number;
  }
  return 0;
}
