// One whole run of the program on a platform held in memory, inside the
// calling process.
#pragma once

#include <string>

#include "platform/memory_platform.h"

namespace loridex {

// What one run left behind.
struct RunOutcome {
  int status;          // the exit status; -1 if the lookup returned, which no sound run does
  std::string output;  // every byte written to standard output
};

// Runs the program from start to end on `platform`, as main does on the host.
RunOutcome run_in_memory(MemoryPlatform& platform);

}  // namespace loridex
