// The help lookup on the platform interface.
#include "lookup/help_lookup.h"

#include "lookup/help_lookup_on.h"

namespace loridex {

void help_lookup(Run& run) { help_lookup_on(run, run.system); }

}  // namespace loridex
