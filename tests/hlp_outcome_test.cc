// What loridex-hlp says each lookup ends in, against whole runs of the program
// on the in-memory platform, one run per name: help files made with fields and
// names whose room lies around the string space's limits, so that a lookup
// runs out of room in the search, in the body, or just does not.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "hlp/help_scan.h"
#include "hlp/preview.h"
#include "runtime/errors.h"
#include "tests/error_report.h"
#include "tests/hlp_scanned.h"

namespace loridex::testing {
namespace {

using hlp::Diagnostic;
using hlp::TopicEntry;

Scanned scan_in(const std::string& bytes, const std::string& directory) {
  hlp::ScanSettings settings;
  settings.directory = directory;
  Scanned c;
  std::string problem;
  EXPECT_TRUE(scan_bytes(bytes, settings, c, problem)) << problem;
  return c;
}

// How a real run ended: the error its report names (0 for none), and the body
// lines it printed after the empty line below "Comando: ".
struct RealOutcome {
  int error = 0;
  bool found = false;
  int printed = 0;
};

RealOutcome real_outcome(const std::string& output) {
  RealOutcome o;
  std::size_t report = output.size();
  const std::size_t module = output.find(" in module LORIDEX  at address ");
  if (module != std::string::npos) {
    report = output.rfind("\r\n", module);
    o.error = reported_error(output);
    EXPECT_GT(o.error, 0) << output.substr(report);
  }
  const std::size_t label = output.find("Comando: ");
  if (label == std::string::npos || label > report) return o;
  const std::size_t body = output.find("\r\n\r\n", label) + 4;
  o.found = output.find("Aten\x87\xC6o", label) == std::string::npos;
  for (std::size_t at = body; at < report;) {
    const std::size_t end = output.find("\r\n", at);
    if (end == std::string::npos || end >= report) break;
    ++o.printed;
    at = end + 2;
  }
  return o;
}

// A help file of topics with long names and long body lines, laid out by `seed`.
std::string make_file(unsigned seed) {
  std::mt19937 random(seed);
  const auto pick = [&](std::initializer_list<std::size_t> choices) {
    std::vector<std::size_t> v(choices);
    return v[random() % v.size()];
  };
  std::string file = "# generated\r\n";
  const int topics = 4 + static_cast<int>(random() % 6);
  for (int t = 0; t < topics; ++t) {
    std::string name = "T" + std::to_string(t) + "_";
    name += std::string(
        pick({1, 2, 7, 60, 253, 254, 255, 600, 4000, 9000, 15000, 20100, 20250, 20300, 20400}),
        'n');
    file += "* " + name + "\r\n";
    const int lines = static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) {
      const std::size_t length = pick({0, 3, 254, 255, 510, 3000, 20000, 29500, 29800, 30000, 30250,
                                       30300, 30350, 30200, 30400, 30600, 30700, 30800});
      file += std::string(length, static_cast<char>('a' + random() % 26)) + "\r\n";
    }
  }
  if (random() % 3 != 0) file += "**\r\n";
  return file;
}

// The outcomes the generated files gave, so that the test shows it met each kind.
struct Kinds {
  int clean = 0;
  int in_search = 0;
  int in_body = 0;
  int unknown_failed = 0;
  int longer_unknown = 0;
};

void compare_every_lookup(unsigned seed, Kinds& kinds) {
  SCOPED_TRACE("seed " + std::to_string(seed));
  const std::string file = make_file(seed);
  for (const std::string& directory :
       {std::string("/HOME/USER"), "/" + std::string(200 + seed * 7, 'D')}) {
    const Scanned c = scan_in(file, directory);
    ASSERT_FALSE(c.topics.empty());
    for (const TopicEntry& t : c.topics) {
      const RealOutcome real =
          real_outcome(hlp::preview_answer(file, directory, hlp::command_for(t.name), 80));
      SCOPED_TRACE("topic at line " + std::to_string(t.line) + ", state " + t.state);
      if (t.state.starts_with("unreachable")) {
        EXPECT_FALSE(real.found);
        continue;
      }
      EXPECT_EQ(real.error, t.error);
      ++(t.error == 0 ? kinds.clean : real.found ? kinds.in_body : kinds.in_search);
      if (t.error == 0 || t.printed > 0 || real.found) {
        EXPECT_TRUE(real.found);
        EXPECT_EQ(real.printed, static_cast<int>(t.error == 0 ? t.body_lines : t.printed));
      }
    }
    // The unknown name: its error, if any, is the one finding that names it.
    int predicted = 0;
    for (const Diagnostic& d : c.findings) {
      const std::string key = "a name that the file does not hold ends here in error ";
      const std::size_t at = d.message.find(key);
      if (at != std::string::npos) predicted = std::stoi(d.message.substr(at + key.size()));
    }
    const RealOutcome real = real_outcome(hlp::preview_answer(file, directory, "?", 80));
    EXPECT_EQ(real.error, predicted) << "the unknown name";
    if (predicted != 0) ++kinds.unknown_failed;
    // The shortest unknown name that fails where the short one does not.
    for (const Diagnostic& d : c.findings) {
      const std::string key = "a lookup of a name of ";
      if (!d.message.starts_with(key)) continue;
      const std::size_t n = std::stoul(d.message.substr(key.size()));
      EXPECT_EQ(real_outcome(hlp::preview_answer(file, directory, std::string(n, '?'), 80)).error,
                14);
      EXPECT_EQ(
          real_outcome(hlp::preview_answer(file, directory, std::string(n - 1, '?'), 80)).error, 0);
      ++kinds.longer_unknown;
    }
  }
}

// A file whose reading stops before any header has no topic to pass on,
// whatever the memory of an earlier check held: each check after one of a
// file with topics lists none.
TEST(LookupOutcome, NoTopicWhereTheReadingStopsBeforeAnyHeader) {
  hlp::ScanSettings settings;
  settings.directory = "/HOME/USER";
  for (int round = 0; round < 4; ++round) {
    Scanned with_topics, without;
    std::string problem;
    ASSERT_TRUE(
        scan_bytes("x\r\n* A\r\ny\r\n* B\r\nz\r\n**\r\n", settings, with_topics, problem, true));
    ASSERT_EQ(with_topics.topics.size(), 2u);
    ASSERT_TRUE(scan_bytes("x\r\n\"y\r\n* C\r\n\" z\r\n   ", settings, without, problem, true));
    EXPECT_TRUE(without.topics.empty()) << "a topic at line " << without.topics[0].line;
  }
}

TEST(LookupOutcome, EveryNameAndAnUnknownOneEndAsRealRunsDo) {
  Kinds kinds;
  for (unsigned seed = 1; seed <= 40; ++seed) compare_every_lookup(seed, kinds);
  EXPECT_GT(kinds.clean, 0);
  EXPECT_GT(kinds.in_search, 0);
  EXPECT_GT(kinds.in_body, 0);
  EXPECT_GT(kinds.unknown_failed, 0);
  EXPECT_GT(kinds.longer_unknown, 0);
}

}  // namespace
}  // namespace loridex::testing
