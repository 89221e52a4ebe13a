#ifndef TAXMIRLON_MAIN_DEMO_H_
#define TAXMIRLON_MAIN_DEMO_H_

#include <string_view>

#include "main/commands.h"

namespace taxmirlon {

void run_demo(Session& session);

}  // namespace taxmirlon

#endif  // TAXMIRLON_MAIN_DEMO_H_
