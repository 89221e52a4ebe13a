#include "main/itc_radar_command.h"

namespace taxmirlon {

void run_itc_radar(Session& /*session*/, std::string_view /*supplier_gstin*/) {}

}  // namespace taxmirlon
