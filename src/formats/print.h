// Formatted text onto a stream: fmt::print's std::ostream form, with fmt's formatting engine
// compiled once, in print.cc.
//
// The form in <fmt/ostream.h> is a template that instantiates the whole of fmt's formatting
// (the writer of every argument type, floating point and its big-number fallback included)
// in each source that calls it: seconds of compile time per source, half a minute under the
// sanitizers. Here a caller only packs its arguments (fmt::make_format_args, checked against
// the format string at compile time as before) and the text is written by fmt::vprint, the
// function fmt's own print calls: the bytes are the same.
#ifndef TAXMIRLON_FORMATS_PRINT_H_
#define TAXMIRLON_FORMATS_PRINT_H_

#include <fmt/core.h>

#include <ostream>

namespace taxmirlon::formats {

// Writes `format` with `args` to `out`, as fmt::vprint(out, format, args) does.
void vprint(std::ostream& out, fmt::string_view format, fmt::format_args args);

// fmt::print(out, format, args...).
template <typename... T>
void print(std::ostream& out, fmt::format_string<T...> format, T&&... args) {
  vprint(out, format, fmt::make_format_args(args...));
}

}  // namespace taxmirlon::formats

#endif  // TAXMIRLON_FORMATS_PRINT_H_
