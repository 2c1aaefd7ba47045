// File names on the host: found whatever the case of a to z, directories
// never taken for files, a read-only command file kept, and a current
// directory that has gone away.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "lookup/call_sites.h"
#include "platform/platform-posix.h"
#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"

namespace loridex::testing {
namespace {

using answer::found;
using Files = std::map<std::string, std::string>;

enum class Kind { file, read_only, directory };

struct Entry {
  std::string name;
  std::string bytes;
  Kind kind = Kind::file;
};

struct NameCase {
  const char* name;
  std::vector<Entry> entries;
  std::string output;
  Files left;
};

const std::string kHelp = "* COPY\r\ncopies\r\n* DIR\r\nlists\r\n**\r\n";
const std::string kDir = "dir\r\n";
const std::string kCopy = "copy\r\n";

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

const NameCase kNameCases[] = {
    {"lower-case names",
     {{"loridex.cmd", kDir}, {"loridex.hlp", kHelp}},
     found("DIR", {"lists"}),
     {{"loridex.hlp", kHelp}}},
    {"mixed-case names",
     {{"Loridex.Cmd", kDir}, {"LoriDex.hlP", kHelp}},
     found("DIR", {"lists"}),
     {{"LoriDex.hlP", kHelp}}},
    // The open asks for LORIDEX.CMD and the deletion for loridex.cmd: both
    // take the first entry in byte order, so the file read is the file deleted.
    {"one file for both spellings",
     {{"LORIDEX.CMD", kDir}, {"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}},
     found("DIR", {"lists"}),
     {{"LORIDEX.HLP", kHelp}, {"loridex.cmd", kCopy}}},
    {"the first in byte order",
     {{"loRIDEX.CMD", kCopy}, {"Loridex.cmd", kDir}, {"LORIDEX.HLP", kHelp}},
     found("DIR", {"lists"}),
     {{"loRIDEX.CMD", kCopy}, {"LORIDEX.HLP", kHelp}}},
    {"directory in the command file's place",
     {{"LORIDEX.CMD", "", Kind::directory}, {"LORIDEX.HLP", kHelp}},
     error_report("Path/File access error", site::open_command),
     {{"LORIDEX.CMD", kDirectoryEntry}, {"LORIDEX.HLP", kHelp}}},
    {"directory later in byte order",
     {{"LORIDEX.CMD", kDir}, {"lORIDEX.CMD", "", Kind::directory}, {"LORIDEX.HLP", kHelp}},
     found("DIR", {"lists"}),
     {{"LORIDEX.HLP", kHelp}, {"lORIDEX.CMD", kDirectoryEntry}}},
    {"directory first in byte order",
     {{"Loridex.cmd", "", Kind::directory}, {"loridex.cmd", kDir}, {"LORIDEX.HLP", kHelp}},
     error_report("Path/File access error", site::open_command),
     {{"Loridex.cmd", kDirectoryEntry}, {"loridex.cmd", kDir}, {"LORIDEX.HLP", kHelp}}},
    // Root may unlink a file it may not write; the program refuses all the same.
    {"read-only command file",
     {{"LORIDEX.CMD", kDir, Kind::read_only}, {"LORIDEX.HLP", kHelp}},
     error_report("Path/File access error", site::delete_command),
     {{"LORIDEX.CMD", kDir}, {"LORIDEX.HLP", kHelp}}},
    {"directory in the help file's place",
     {{"LORIDEX.CMD", kDir}, {"LORIDEX.HLP", "", Kind::directory}},
     error_report("Path/File access error", site::open_help),
     {{"LORIDEX.HLP", kDirectoryEntry}}},
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, AreFoundWhateverTheirCase) {
  const NameCase& c = GetParam();
  const ScratchDir dir;
  for (const Entry& e : c.entries) {
    const std::string path = dir.path() + "/" + e.name;
    if (e.kind == Kind::directory) {
      ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
      continue;
    }
    dir.write(e.name, e.bytes);
    if (e.kind == Kind::read_only) {
      ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
  }
  proc::expect_host_run(dir, c.output, c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, FileNames, ::testing::ValuesIn(kNameCases), CaseName());

// A directory is never taken for a plain file, whichever service asks, and a
// file without its owner's write permission is not deleted, even for root.
TEST(HostFiles, DirectoryAndReadOnlyFileStay) {
  const ScratchDir dir;
  ASSERT_EQ(mkdir((dir.path() + "/loridex.cmd").c_str(), 0755), 0);
  dir.write("Kept.Txt", "kept");
  ASSERT_EQ(chmod((dir.path() + "/Kept.Txt").c_str(), 0444), 0);
  PosixPlatform host;
  const std::string directory = dir.path() + "/LORIDEX.CMD";
  EXPECT_EQ(host.open_for_reading(directory).error, SysError::access_denied);
  EXPECT_EQ(host.find_plain_file(directory), SysError::file_not_found);
  EXPECT_EQ(host.delete_file(directory), SysError::file_not_found);
  const std::string read_only = dir.path() + "/KEPT.TXT";
  EXPECT_EQ(host.find_plain_file(read_only), SysError::none);
  EXPECT_EQ(host.delete_file(read_only), SysError::access_denied);
  EXPECT_EQ(dir.entries(), (Files{{"loridex.cmd", kDirectoryEntry}, {"Kept.Txt", "kept"}}));
}

// The program is started in a directory that is then removed: the command
// file's name cannot be resolved.
TEST(CurrentDirectory, RemovedIsDeviceUnavailable) {
  const ScratchDir dir;
  const std::string gone = dir.path() + "/gone";
  ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
  const proc::Run run = proc::run_redirected(gone, [&] {
    if (rmdir(gone.c_str()) != 0) _exit(125);  // once the program is in it
  });
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output, error_report("Device unavailable", site::open_command));
  EXPECT_EQ(run.errors, "");
}

}  // namespace
}  // namespace loridex::testing
