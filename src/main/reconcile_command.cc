#include "main/reconcile_command.h"

namespace taxmirlon {

void run_reconcile(Session& /*session*/) {}

}  // namespace taxmirlon
