// The help lookup: one run answers one help request.
#pragma once

namespace loridex {

struct Run;

// Reads the command file, deletes it, and prints the topic or the not-found
// message. Never returns: every path ends the run.
[[noreturn]] void help_lookup(Run& run);

}  // namespace loridex
