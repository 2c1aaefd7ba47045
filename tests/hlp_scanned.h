// A help file's bytes checked by loridex-hlp's check in memory, with every
// finding and topic it gives, for the tests and the fuzz targets. Free of the
// test framework; POSIX hosts only (fmemopen).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "hlp/help_scan.h"
#include "hlp/source_check.h"

namespace loridex::testing {

// The findings and topics of a scan, as they came.
struct Scanned final : hlp::ScanSink {
  std::vector<hlp::Diagnostic> findings;
  std::vector<hlp::TopicEntry> topics;
  void finding(const hlp::Diagnostic& d) override { findings.push_back(d); }
  void topic(const hlp::TopicEntry& t) override { topics.push_back(t); }
};

// Checks `bytes` as a help file with the given settings into `s`, as the
// check does (a source in another encoding checked as its conversion), or
// `as_they_are`, as loridex reads them; false, with `problem` set, when the
// scan fails.
inline bool scan_bytes(std::string_view bytes, const hlp::ScanSettings& settings, Scanned& s,
                       std::string& problem, bool as_they_are = false) {
  std::string copy(bytes);
  std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  if (f == nullptr) {
    problem = "fmemopen failed";
    return false;
  }
  const bool scanned = as_they_are ? hlp::scan_help_file(f, settings, s, problem)
                                   : hlp::check_source(f, settings, s, problem);
  std::fclose(f);
  return scanned;
}

}  // namespace loridex::testing
