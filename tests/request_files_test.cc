// Request and help files that are not what a host means them to be, through
// the built program: a FIFO, a link to an endless device, a socket, a link to a
// regular file, the help file that standard output appends to, a directory
// that its unprivileged owner may search and write but not list, and a host
// that renames a new request into place right after the program has read one.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "lookup/call_sites.h"
#include "platform/platform-posix.h"
#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/entry_kinds.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/request_files.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

using Entries = std::map<std::string, std::string>;

using requests::kCopy;
using requests::kDir;
using requests::kDirAnswer;
using requests::kHelp;

Entries kinds(const std::string& dir) { return entry_kinds(dir); }

// A socket bound at `path`; the descriptor stays open until the test ends.
int bound_socket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return -1;
  }
  return fd;
}

enum class Kind { fifo, zero_device_link, socket, link_to_file };

struct SpecialCase {
  const char* name;
  std::string file;  // LORIDEX.CMD or LORIDEX.HLP, made of the kind below
  Kind kind;
  std::string output;
  Entries left;
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

const SpecialCase kSpecialCases[] = {
    {"command file a FIFO",
     "LORIDEX.CMD",
     Kind::fifo,
     error_report("Path/File access error", site::open_command),
     {{"LORIDEX.CMD", "<fifo>"}, {"LORIDEX.HLP", kHelp}}},
    {"help file a FIFO",
     "LORIDEX.HLP",
     Kind::fifo,
     error_report("Path/File access error", site::open_help),
     {{"LORIDEX.HLP", "<fifo>"}}},
    {"command file a link to the zero device",
     "LORIDEX.CMD",
     Kind::zero_device_link,
     error_report("Path/File access error", site::open_command),
     {{"LORIDEX.CMD", "<link to /dev/zero>"}, {"LORIDEX.HLP", kHelp}}},
    {"help file a link to the zero device",
     "LORIDEX.HLP",
     Kind::zero_device_link,
     error_report("Path/File access error", site::open_help),
     {{"LORIDEX.HLP", "<link to /dev/zero>"}}},
    {"command file a socket",
     "LORIDEX.CMD",
     Kind::socket,
     error_report("Path/File access error", site::open_command),
     {{"LORIDEX.CMD", "<socket>"}, {"LORIDEX.HLP", kHelp}}},
    // A link to a regular file is read as that file; the delete takes the link.
    {"command file a link to a file",
     "LORIDEX.CMD",
     Kind::link_to_file,
     kDirAnswer,
     {{"TARGET", kDir}, {"LORIDEX.HLP", kHelp}}},
    {"help file a link to a file",
     "LORIDEX.HLP",
     Kind::link_to_file,
     kDirAnswer,
     {{"TARGET", kHelp}, {"LORIDEX.HLP", "<link to TARGET>"}}},
};

class SpecialFiles : public ::testing::TestWithParam<SpecialCase> {};

// Nothing but a regular file is read, and none of them holds the run.
TEST_P(SpecialFiles, AreRefusedAtTheOpen) {
  const SpecialCase& c = GetParam();
  const ScratchDir dir;
  const std::string path = dir.path() + "/" + c.file;
  if (c.file != "LORIDEX.CMD") dir.write("LORIDEX.CMD", kDir);
  if (c.file != "LORIDEX.HLP") dir.write("LORIDEX.HLP", kHelp);
  int socket_fd = -1;
  switch (c.kind) {
    case Kind::fifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
      break;
    case Kind::zero_device_link:
      ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
      break;
    case Kind::socket:
      socket_fd = bound_socket(path);
      ASSERT_GE(socket_fd, 0);
      break;
    case Kind::link_to_file:
      dir.write("TARGET", c.file == "LORIDEX.CMD" ? kDir : kHelp);
      ASSERT_EQ(symlink("TARGET", path.c_str()), 0);
      break;
  }
  const proc::Run run = proc::run_redirected(dir.path());
  if (socket_fd >= 0) close(socket_fd);
  EXPECT_TRUE(run.exit.exited) << (run.exit.hung ? "hung" : "signal");
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(kinds(dir.path()), c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialFiles, ::testing::ValuesIn(kSpecialCases), CaseName{});

struct DeleteCase {
  const char* name;
  Entries before;                                     // the directory when the file is read
  const char* read;                                   // the name opened, read and closed
  std::function<void(const std::string&)> meanwhile;  // another program, given the directory
  Entries left;
};

void PrintTo(const DeleteCase& c, std::ostream* os) { *os << c.name; }

void rename_in(const std::string& dir, const char* from, const char* to) {
  ASSERT_EQ(rename((dir + "/" + from).c_str(), (dir + "/" + to).c_str()), 0);
}

const DeleteCase kDeleteCases[] = {
    {"the file read", {{"LORIDEX.CMD", kDir}}, "LORIDEX.CMD", [](const std::string&) {}, {}},
    {"a new file renamed over it",
     {{"LORIDEX.CMD", kDir}, {"NEW.TMP", kCopy}},
     "LORIDEX.CMD",
     [](const std::string& dir) { rename_in(dir, "NEW.TMP", "LORIDEX.CMD"); },
     {{"LORIDEX.CMD", kCopy}}},
    // Not refused as read-only: it is not the file to delete.
    {"a new read-only file renamed over it",
     {{"LORIDEX.CMD", kDir}, {"NEW.TMP", kCopy}},
     "LORIDEX.CMD",
     [](const std::string& dir) {
       chmod((dir + "/NEW.TMP").c_str(), 0444);
       rename_in(dir, "NEW.TMP", "LORIDEX.CMD");
     },
     {{"LORIDEX.CMD", kCopy}}},
    // The new spelling comes first in byte order; the file read is found under its own.
    {"a new file in a spelling that comes first",
     {{"loridex.cmd", kDir}, {"NEW.TMP", kCopy}},
     "loridex.cmd",
     [](const std::string& dir) { rename_in(dir, "NEW.TMP", "LORIDEX.CMD"); },
     {{"LORIDEX.CMD", kCopy}}},
    {"a file never read: the first in byte order",
     {{"loridex.cmd", kDir}, {"LORIDEX.CMD", kCopy}, {"OTHER.TXT", kCopy}},
     "OTHER.TXT",
     [](const std::string&) {},
     {{"loridex.cmd", kDir}, {"OTHER.TXT", kCopy}}},
};

class HostDelete : public ::testing::TestWithParam<DeleteCase> {};

// The host platform's delete of "loridex.cmd" after a read of the name, and
// whatever another program did in between: only the file read goes.
TEST_P(HostDelete, RemovesOnlyTheFileRead) {
  const DeleteCase& c = GetParam();
  const ScratchDir dir;
  for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
  PosixPlatform host;
  const OpenResult opened = host.open_for_reading(dir.path() + "/" + c.read);
  ASSERT_EQ(opened.error, SysError::none);
  ASSERT_EQ(host.close_file(opened.handle), SysError::none);
  c.meanwhile(dir.path());
  EXPECT_EQ(host.delete_file(dir.path() + "/loridex.cmd"), SysError::none);
  EXPECT_EQ(kinds(dir.path()), c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, HostDelete, ::testing::ValuesIn(kDeleteCases), CaseName{});

// Standard output appended to the help file, under its own name or another
// link to it: the program would read its own answer back without end. The
// open is refused, and the report goes where standard output goes.
TEST(OutputFile, IsNotReadAsTheHelpFile) {
  for (const char* output_name : {"LORIDEX.HLP", "OTHER.LINK"}) {
    SCOPED_TRACE(output_name);
    const ScratchDir dir;
    dir.write("LORIDEX.CMD", kDir);
    dir.write("LORIDEX.HLP", kHelp);
    const std::string help = dir.path() + "/LORIDEX.HLP";
    const std::string output = dir.path() + "/" + output_name;
    if (output != help) {
      ASSERT_EQ(link(help.c_str(), output.c_str()), 0);
    }
    const proc::Run run = proc::run_redirected(dir.path(), [&] {
      const int fd = open(output.c_str(), O_WRONLY | O_APPEND);
      dup2(fd, STDOUT_FILENO);
    });
    EXPECT_TRUE(run.exit.exited) << (run.exit.hung ? "hung" : "signal");
    EXPECT_EQ(run.exit.status, 0);
    const std::string report = error_report("Path/File access error", site::open_help);
    Entries left{{"LORIDEX.HLP", kHelp + report}};
    if (output != help) left[output_name] = kHelp + report;
    EXPECT_EQ(kinds(dir.path()), left);
  }
}

constexpr uid_t kNobody = 65534;

struct UnlistedCase {
  const char* name;
  Entries files;
  std::string output;
  Entries left;
};

void PrintTo(const UnlistedCase& c, std::ostream* os) { *os << c.name; }

const UnlistedCase kUnlistedCases[] = {
    {"capitals",
     {{"LORIDEX.CMD", kDir}, {"LORIDEX.HLP", kHelp}},
     kDirAnswer,
     {{"LORIDEX.HLP", kHelp}}},
    {"small letters",
     {{"loridex.cmd", kDir}, {"loridex.hlp", kHelp}},
     kDirAnswer,
     {{"loridex.hlp", kHelp}}},
    // The delete asks for small letters first; the file read was in capitals.
    {"both spellings",
     {{"LORIDEX.CMD", kDir}, {"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}},
     kDirAnswer,
     {{"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}}},
    {"mixed case",
     {{"Loridex.Cmd", kDir}, {"LORIDEX.HLP", kHelp}},
     error_report("File not found", site::open_command),
     {{"Loridex.Cmd", kDir}, {"LORIDEX.HLP", kHelp}}},
};

class UnlistedDirectory : public ::testing::TestWithParam<UnlistedCase> {};

// Mode 0311, owned by the unprivileged user that runs the program: the names
// are found as spelt, in capitals or in small letters, and the command file is
// deleted. Root would list the directory regardless, so the run drops to that
// user; the program is copied where that user may run it.
TEST_P(UnlistedDirectory, FindsTheNamesAsSpelt) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const UnlistedCase& c = GetParam();
  const ScratchDir scratch;
  ASSERT_EQ(chmod(scratch.path().c_str(), 0711), 0);
  const std::string program = scratch.path() + "/loridex";
  std::filesystem::copy_file(proc::tested_binary(), program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  const std::string dir = scratch.path() + "/requests";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (const auto& [name, bytes] : c.files) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(dir.c_str(), 0311), 0);

  const proc::Run run = proc::run_redirected(
      dir,
      [] {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(124);
      },
      {program});
  EXPECT_TRUE(run.exit.exited);
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(kinds(dir), c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, UnlistedDirectory, ::testing::ValuesIn(kUnlistedCases), CaseName{});

// Takes every event that has come so far.
void drain(int watch) {
  alignas(inotify_event) char events[4096];
  while (read(watch, events, sizeof events) > 0) {
  }
}

// Waits for an event on `name` in the directory that `watch` watches; false
// when none comes in time.
bool wait_for_event(int watch, const std::string& name) {
  alignas(inotify_event) char events[4096];
  for (;;) {
    pollfd p{watch, POLLIN, 0};
    if (poll(&p, 1, 20'000) <= 0) return false;
    const ssize_t n = read(watch, events, sizeof events);
    if (n <= 0) return false;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->len > 0 && name == e->name) return true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

// A host renames a new request over the command file as soon as the program
// has read it. The program answers the request it read and deletes that one
// only: the new request survives every time.
TEST(RacingHost, NewRequestRenamedInAfterTheReadSurvives) {
  constexpr int kTries = 100;
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", kHelp);
  const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_ACCESS), 0);
  const std::string command = dir.path() + "/LORIDEX.CMD";
  const std::string next = dir.path() + "/NEXT.TMP";
  int lost = 0;
  for (int i = 0; i < kTries; ++i) {
    dir.write("LORIDEX.CMD", kDir);
    dir.write("NEXT.TMP", kCopy);
    drain(watch);  // the look at the files of the try before
    std::FILE* out = std::tmpfile();
    const pid_t child = proc::start_program(dir.path(), [&] {
      setsid();
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(fileno(out), STDOUT_FILENO);
    });
    const bool read = wait_for_event(watch, "LORIDEX.CMD");
    ASSERT_EQ(rename(next.c_str(), command.c_str()), 0);
    const proc::Exit e = proc::wait_exit(child);
    const std::string output = proc::read_all(fileno(out));
    std::fclose(out);
    ASSERT_TRUE(read) << "try " << i << ": the command file was not read";
    ASSERT_TRUE(e.exited);
    ASSERT_EQ(output, kDirAnswer) << "try " << i;
    if (kinds(dir.path()) != Entries{{"LORIDEX.CMD", kCopy}, {"LORIDEX.HLP", kHelp}}) ++lost;
  }
  close(watch);
  EXPECT_EQ(lost, 0) << "new requests lost in " << kTries << " tries";
}

}  // namespace
}  // namespace loridex::testing
