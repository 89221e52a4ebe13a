#ifndef TAXMIRLON_MAIN_AUDIT_COMMAND_H_
#define TAXMIRLON_MAIN_AUDIT_COMMAND_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

void run_audit(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_AUDIT_COMMAND_H_
