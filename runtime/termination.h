// The start and the two ends of a run, and the error report.
#pragma once

#include "runtime/errors.h"
#include "runtime/place.h"

namespace loridex {

struct Run;

// Prepares the run ahead of the help lookup: device failures caught, the data
// area, the console, break checking off, the string space empty.
void start_run(Run& run);
// The normal end: closes the channels, puts the console back, exit status 0.
[[noreturn]] void end_run(Run& run, Place at);
// The end after a failed service: the error report, then as end_run.
[[noreturn, gnu::cold]] void fatal_error(Run& run, Error error, Place at);

}  // namespace loridex
