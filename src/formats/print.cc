#include "formats/print.h"

#include <fmt/ostream.h>

namespace taxmirlon::formats {

void vprint(std::ostream& out, fmt::string_view format, fmt::format_args args) {
  fmt::vprint(out, format, args);
}

}  // namespace taxmirlon::formats
