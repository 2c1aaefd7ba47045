// The entry point: takes no arguments and reads no environment. The lookup
// is built here on the host's own final platform class, so that the block
// reads and byte writes of its loops are direct calls, inlined across files.
#include "lookup/help_lookup_on.h"
#include "platform/host_platform.h"
#include "runtime/run.h"
#include "runtime/termination.h"

int main() {
  loridex::HostPlatform platform;
  loridex::Run run(platform);
  loridex::start_run(run);
  loridex::help_lookup_on(run, platform);
}
