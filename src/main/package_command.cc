#include "main/package_command.h"

namespace taxmirlon {

void run_package(Session& /*session*/, std::string_view /*period*/) {}

}  // namespace taxmirlon
