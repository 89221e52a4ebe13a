// Counted operations of the books engines.
#include "lib/engine_context.h"
