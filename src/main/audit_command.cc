#include "main/audit_command.h"

namespace taxmirlon {

void run_audit(Session& /*session*/) {}

}  // namespace taxmirlon
