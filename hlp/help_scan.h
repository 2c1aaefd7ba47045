// One pass over a help file with loridex's own field reader and string space,
// on the in-memory platform: every topic as a lookup meets it, and every
// finding about the file, at its line, in file order. Memory stays bounded by
// the longest field, besides one hash a topic name for the duplicate check.
#pragma once

#include <cstdio>
#include <string>

#include "hlp/scan_sink.h"

namespace loridex::hlp {

// Reads `file` once from its start. False, with `problem` set, when a read fails.
bool scan_help_file(std::FILE* file, const ScanSettings& settings, ScanSink& sink,
                    std::string& problem);

}  // namespace loridex::hlp
