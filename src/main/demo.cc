#include "main/demo.h"

namespace taxmirlon {

void run_demo(Session& /*session*/) {}

}  // namespace taxmirlon
