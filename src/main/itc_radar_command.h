#ifndef TAXMIRLON_MAIN_ITC_RADAR_COMMAND_H_
#define TAXMIRLON_MAIN_ITC_RADAR_COMMAND_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

void run_itc_radar(Session& session, std::string_view supplier_gstin);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_ITC_RADAR_COMMAND_H_
