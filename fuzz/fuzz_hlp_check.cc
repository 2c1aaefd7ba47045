// Fuzz target: what loridex-hlp check says each lookup ends in, against whole
// runs of the program on the in-memory platform, one per topic name and one
// for an unknown name, on the same help file in the same directory.
//
// Input: one byte for the length of the directory's name (the help file's
// channel record takes room by it), then the help file.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hlp/help_scan.h"
#include "hlp/preview.h"
#include "tests/error_report.h"
#include "tests/hlp_scanned.h"

namespace loridex::fuzzing {
namespace {

std::string upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return s;
}

// Whether two scans gave the same findings and topics, every member of each.
bool same_outcomes(const loridex::testing::Scanned& a, const loridex::testing::Scanned& b) {
  const auto same_finding = [](const hlp::Diagnostic& x, const hlp::Diagnostic& y) {
    return x.line == y.line && x.column == y.column && x.error == y.error &&
           x.message == y.message && x.name == y.name && x.note == y.note;
  };
  const auto same_topic = [](const hlp::TopicEntry& x, const hlp::TopicEntry& y) {
    return x.line == y.line && x.name == y.name && x.body_lines == y.body_lines &&
           x.state == y.state && x.error == y.error && x.printed == y.printed;
  };
  return std::equal(a.findings.begin(), a.findings.end(), b.findings.begin(), b.findings.end(),
                    same_finding) &&
         std::equal(a.topics.begin(), a.topics.end(), b.topics.begin(), b.topics.end(), same_topic);
}

}  // namespace
}  // namespace loridex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace loridex;
  using namespace loridex::fuzzing;
  if (size < 2) return 0;
  const std::string directory = "/" + std::string(data[0], 'D');
  std::string help(reinterpret_cast<const char*>(data + 1), size - 1);
  // A body line that looks like a report would be taken for one; the reader
  // drops NUL bytes, so NULs between its letters still make one.
  std::string without_nuls = help;
  std::erase(without_nuls, '\0');
  if (without_nuls.find(" in module ") != std::string::npos) return 0;

  hlp::ScanSettings settings;
  settings.directory = directory;
  std::string problem;
  // The check as an author runs it, which may read the bytes as another
  // encoding's and check their conversion: it must end, whatever they are.
  loridex::testing::Scanned checked_source;
  FUZZ_EXPECT(loridex::testing::scan_bytes(help, settings, checked_source, problem),
              "the check failed", problem);
  // The pass over the bytes as loridex reads them, whose outcomes are held
  // to whole runs.
  loridex::testing::Scanned c;
  FUZZ_EXPECT(loridex::testing::scan_bytes(help, settings, c, problem, true), "the scan failed",
              problem);

  // The same pass with every field through the reader: the fields taken from
  // the block marks must give the same findings and topics, to the byte.
  settings.field_marks = loridex::MarkVariant::none;
  loridex::testing::Scanned stepwise;
  FUZZ_EXPECT(loridex::testing::scan_bytes(help, settings, stepwise, problem, true),
              "the scan failed", problem);
  FUZZ_EXPECT(same_outcomes(c, stepwise), "the marked fields give other outcomes", help);

  bool unknown_is_a_topic = false;
  int checked = 0;
  for (const hlp::TopicEntry& t : c.topics) {
    if (upper(t.name) == "?") unknown_is_a_topic = true;
    if (t.state.starts_with("unreachable") || t.state.starts_with("shadowed") || checked >= 16) {
      continue;
    }
    ++checked;
    const std::string output = hlp::preview_answer(help, directory, hlp::command_for(t.name), 80);
    FUZZ_EXPECT(loridex::testing::reported_error(output) == t.error,
                "a topic's lookup ends otherwise", output);
  }
  if (!unknown_is_a_topic) {
    // The one finding that names the unknown name's end; its text is the
    // tool's own, unlike the field values other findings quote.
    int predicted = 0;
    const std::string key = "a lookup of a name that the file does not hold ends here in error ";
    for (const hlp::Diagnostic& d : c.findings) {
      std::string_view m = d.message;
      if (m.starts_with("only spaces follow here")) m.remove_prefix(m.find(": ") + 2);
      if (m.starts_with(key)) predicted = std::atoi(std::string(m.substr(key.size())).c_str());
    }
    const std::string output = hlp::preview_answer(help, directory, "?", 80);
    FUZZ_EXPECT(loridex::testing::reported_error(output) == predicted,
                "the unknown name's lookup ends otherwise", output);
  }
  return 0;
}
