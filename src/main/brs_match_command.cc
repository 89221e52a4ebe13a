#include "main/brs_match_command.h"

namespace taxmirlon {

void run_brs_match(Session& /*session*/) {}

}  // namespace taxmirlon
