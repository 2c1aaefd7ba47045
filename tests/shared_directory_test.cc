// The request and help files as hosts leave them in a shared directory,
// through the built program (the POSIX one, or the Windows one under wine when
// LORIDEX_BINARY names it): the name in two spellings in a directory that
// tells case apart, a symbolic link in the request's place, and standard
// output appended to the help file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "lookup/call_sites.h"
#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

using answer::found;
using Entries = std::map<std::string, std::string>;

const std::string kHelp = "* COPY\r\ncopies\r\n* DIR\r\nlists\r\n**\r\n";
const std::string kDir = "dir\r\n";
const std::string kCopy = "copy\r\n";

// The Windows build under wine, which the wine preset names by its drive.
bool windows_build() { return std::getenv("LORIDEX_BINARY_DRIVE") != nullptr; }

// Every entry: a file's bytes, or "-> target" for a symbolic link.
Entries kinds(const std::string& dir) {
  Entries found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (e.is_symlink()) {
      found[name] = "-> " + std::filesystem::read_symlink(e.path()).string();
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      found[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return found;
}

struct SharedCase {
  const char* name;
  Entries files;
  const char* link;             // a symbolic link named LORIDEX.CMD to this file, if any
  const char* output_appended;  // the file standard output appends to, if any
  std::string output;           // what standard output gets (in that file, if so)
  Entries left;                 // the directory afterwards (the link shown as "-> file")
  std::optional<std::string> windows_output;  // where the Windows build differs
  std::optional<Entries> windows_left;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

const std::string kOutputRefused = error_report("Path/File access error", site::open_help);
const std::string kLinkRefused = error_report("Path/File access error", site::delete_command);

const SharedCase kCases[] = {
    // Both spellings are answered in turn: the first in byte order (as the
    // Windows build opens the capitals asked for first), then the other.
    {"two spellings: the one read is deleted",
     {{"LORIDEX.CMD", kDir}, {"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}},
     nullptr,
     nullptr,
     found("DIR", {"lists"}),
     {{"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}},
     std::nullopt,
     std::nullopt},
    {"two spellings: the one left is answered next",
     {{"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}},
     nullptr,
     nullptr,
     found("COPY", {"copies"}),
     {{"LORIDEX.HLP", kHelp}},
     std::nullopt,
     std::nullopt},
    // The POSIX build deletes the link and keeps the file it points to; the
    // Windows build cannot open a link as itself under wine and refuses.
    {"a symbolic link in the request's place",
     {{"REQUEST.TXT", kDir}, {"LORIDEX.HLP", kHelp}},
     "REQUEST.TXT",
     nullptr,
     found("DIR", {"lists"}),
     {{"REQUEST.TXT", kDir}, {"LORIDEX.HLP", kHelp}},
     kLinkRefused,
     Entries{{"LORIDEX.CMD", "-> REQUEST.TXT"}, {"REQUEST.TXT", kDir}, {"LORIDEX.HLP", kHelp}}},
    {"standard output appended to the help file",
     {{"LORIDEX.CMD", kDir}, {"LORIDEX.HLP", kHelp}},
     nullptr,
     "LORIDEX.HLP",
     kHelp + kOutputRefused,
     {{"LORIDEX.HLP", kHelp + kOutputRefused}},
     std::nullopt,
     std::nullopt},
};

class SharedDirectory : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedDirectory, OneAnswerAndOnlyTheFileRead) {
  const SharedCase& c = GetParam();
  const ScratchDir dir;
  for (const auto& [name, bytes] : c.files) dir.write(name, bytes);
  if (c.link != nullptr) {
    std::filesystem::create_symlink(c.link, dir.path() + "/LORIDEX.CMD");
  }
  const std::string appended =
      c.output_appended != nullptr ? dir.path() + "/" + c.output_appended : "";
  const proc::Run run = proc::run_redirected(dir.path(), [&] {
    if (appended.empty()) return;
    const int fd = open(appended.c_str(), O_WRONLY | O_APPEND);
    dup2(fd, STDOUT_FILENO);
  });
  EXPECT_TRUE(run.exit.exited) << (run.exit.hung ? "hung" : "signal");
  EXPECT_EQ(run.exit.status, 0);
  const bool windows = windows_build();
  const std::string& output = windows && c.windows_output ? *c.windows_output : c.output;
  if (appended.empty()) {
    EXPECT_EQ(run.output, output);
  }
  EXPECT_EQ(kinds(dir.path()), windows && c.windows_left ? *c.windows_left : c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedDirectory, ::testing::ValuesIn(kCases), CaseName());

}  // namespace
}  // namespace loridex::testing
