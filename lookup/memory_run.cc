/*
 * Turns the end of a run, which arrives as a ProcessEnded exception, into a returned status beside
 * the platform's output.
 */
#include "lookup/memory_run.h"

#include "lookup/help_lookup.h"
#include "runtime/run.h"
#include "runtime/termination.h"

namespace loridex {

RunOutcome run_in_memory(MemoryPlatform& platform) {
  Run run(platform);
  try {
    start_run(run);
    help_lookup(run);
  } catch (const ProcessEnded& ended) {
    return {ended.status, platform.output};
  }
  return {-1, platform.output};
}

}  // namespace loridex
