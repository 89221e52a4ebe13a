// The one fatal path of the program: internal faults and failed self-checks end here.
//
// `fatal` flushes standard output first, so that every line already written stays written
// even when standard output is a pipe or a file; it then writes a heading that names the
// calling thread and the source location, followed by the message, to standard error, and
// aborts the process. There is no recovery, no clean-up and no exit status.
//
// The check helpers below word their messages the way the self-checks of the demonstration
// run and the run counters report them:
//   assertion failed: tb.is_balanced
//   assertion `left == right` failed
//     left: ValueMismatch { diff_taxable: 100, diff_tax: -18 }
//    right: ExactMatch
//   index out of bounds: the len is 0 but the index is 0
#ifndef POS_INVOICING_ENGINE_FATAL_H_
#define POS_INVOICING_ENGINE_FATAL_H_

#include <fmt/format.h>

#include <cstddef>
#include <source_location>
#include <string>
#include <string_view>

namespace pos_invoicing_engine {

[[noreturn]] void fatal(std::string_view message,
                        std::source_location where = std::source_location::current());

// "assertion failed: <expression>" unless `condition` holds.
void check(bool condition, std::string_view expression,
           std::source_location where = std::source_location::current());

// The text a failed equality check shows for a value: fmt's "{}" form, except that a
// floating-point value always shows a decimal point (0.0, 0.01, 1e+300 as it stands).
template <typename T>
std::string debug_text(const T& value) {
  return fmt::format("{}", value);
}
std::string debug_text(double value);

// The standard equality failure, showing the value found (left) and the value expected
// (right), unless they compare equal.
template <typename T>
void check_eq(const T& left, const T& right,
              std::source_location where = std::source_location::current()) {
  if (left == right) return;
  fatal(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", debug_text(left),
                    debug_text(right)),
        where);
}

// The standard index failure unless `index` < `length`.
void check_index(std::size_t length, std::size_t index,
                 std::source_location where = std::source_location::current());

}  // namespace pos_invoicing_engine

#endif  // POS_INVOICING_ENGINE_FATAL_H_
