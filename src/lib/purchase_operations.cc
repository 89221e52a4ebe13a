// Counted operations of the purchase reconciliation engines.
#include "lib/engine_context.h"
