#ifndef TAXMIRLON_MAIN_BRS_MATCH_COMMAND_H_
#define TAXMIRLON_MAIN_BRS_MATCH_COMMAND_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

void run_brs_match(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_BRS_MATCH_COMMAND_H_
