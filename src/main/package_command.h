#ifndef TAXMIRLON_MAIN_PACKAGE_COMMAND_H_
#define TAXMIRLON_MAIN_PACKAGE_COMMAND_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

void run_package(Session& session, std::string_view period);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_PACKAGE_COMMAND_H_
