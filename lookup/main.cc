// The entry point: takes no arguments and reads no environment.
#include "lookup/help_lookup.h"
#include "platform/host_platform.h"
#include "runtime/run.h"
#include "runtime/termination.h"

int main() {
  loridex::HostPlatform platform;
  loridex::Run run(platform);
  loridex::start_run(run);
  loridex::help_lookup(run);
}
