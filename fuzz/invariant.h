// Invariant checks of the fuzz targets.
//
// A broken invariant goes down the program's one fatal path (pos_invoicing_engine/fatal.h):
// the message names the condition and its source line, and the process aborts. libFuzzer
// records that as a crash and keeps the input; the replay tests report it as a failed test.
#ifndef TAXMIRLON_FUZZ_INVARIANT_H_
#define TAXMIRLON_FUZZ_INVARIANT_H_

#include "pos_invoicing_engine/fatal.h"

#define KT_INVARIANT(condition) ::pos_invoicing_engine::check((condition), #condition)

#endif  // TAXMIRLON_FUZZ_INVARIANT_H_
