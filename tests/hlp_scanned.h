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

// Scans `bytes` as a help file with the given settings into `s`; false, with
// `problem` set, when the scan fails.
inline bool scan_bytes(std::string_view bytes, const hlp::ScanSettings& settings, Scanned& s,
                       std::string& problem) {
  std::string copy(bytes);
  std::FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  if (f == nullptr) {
    problem = "fmemopen failed";
    return false;
  }
  const bool scanned = hlp::check_source(f, settings, s, problem);
  std::fclose(f);
  return scanned;
}

}  // namespace loridex::testing
