// The `package` subcommand: packages the GSTR-1 return and computes the GSTR-3B summary of
// the context's taxpayer for one period, and prints a five-line report after an empty line.
//
// The period is printed and packaged exactly as the parser delivered it: empty text and
// text that names no month are accepted. Of the engine context only the taxpayer GSTIN is
// read. Both records stay in memory and are released before the routine returns; nothing
// is written to a file or uploaded, whatever the closing line announces.
#ifndef TAXMIRLON_MAIN_PACKAGE_COMMAND_H_
#define TAXMIRLON_MAIN_PACKAGE_COMMAND_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

void run_package(Session& session, std::string_view period);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_PACKAGE_COMMAND_H_
