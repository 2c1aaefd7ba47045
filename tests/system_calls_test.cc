// The system calls of a run as a host makes it (standard output a file, no
// terminal), through the built program under strace: from the program's
// first call of its own to its exit, every call but the answer's one-byte
// writes and the allocator's, each with the reason a run needs it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace loridex::testing {
namespace {

// One expected system call. The table's order is part of the check, and a call made three times
// running needs three entries, since the whole sequence is compared.
struct Call {
  // Matched exactly against the text before the bracket in a trace line; arguments and results are
  // not compared.
  const char* name;
  // For the reader alone: the test never uses it, so a changed reason cannot make it fail.
  const char* reason;
};

// The sample's last topic, TYPE: its help file is read to its end.
const Call kSampleRun[] = {
    {"fcntl", "standard input open? a closed one would give its number to a file"},
    {"fcntl", "standard output open?"},
    {"fcntl", "standard error open?"},
    {"newfstatat", "which file standard output writes to, never to be read as the help file"},
    {"rt_sigaction", "SIGPIPE ignored: a failed write is reported, not fatal"},
    {"rt_sigaction", "SIGXFSZ ignored: likewise"},
    {"ioctl", "standard output a terminal? (the console or a stream)"},
    {"ioctl", "standard input a terminal? (the key prompt)"},
    {"openat", "the controlling terminal, for the display's width"},
    {"rt_sigaction", "SIGINT ignored: break checking off"},
    {"rt_sigaction", "SIGQUIT ignored"},
    {"rt_sigaction", "SIGCONT: the terminal's settings again after a stop"},
    {"getcwd", "the command file's full name, for its channel"},
    {"newfstatat", "LORIDEX.CMD as spelt in capitals: no listing needed"},
    {"newfstatat", "a request a killed run left aside, put back before the read"},
    {"newfstatat", "a regular file? (a FIFO or device is refused unopened)"},
    {"openat", "the command file"},
    {"newfstatat", "still a regular file, and not standard output's"},
    {"fcntl", "its flags, to clear O_NONBLOCK"},
    {"fcntl", "a second descriptor, kept until the delete"},
    {"fcntl", "O_NONBLOCK cleared"},
    {"flock", "this run answers the request: its lock"},
    {"newfstatat", "the name still holds the file locked"},
    {"read", "the command, one block"},
    {"close", "the channel closed"},
    {"getcwd", "the full name of the file to delete, to refuse one still open"},
    {"newfstatat", "loridex.cmd in capitals"},
    {"newfstatat", "a plain file? (a directory is not found)"},
    {"newfstatat", "the delete's look-up, in capitals"},
    {"openat", "the directory, for the delete"},
    {"flock", "deletes in one directory take turns"},
    {"newfstatat", "the name still holds the file read?"},
    {"renameat2", "taken aside: whatever the name holds at this instant"},
    {"newfstatat", "what was taken aside is the file read?"},
    {"unlinkat", "deleted"},
    {"close", "the kept descriptor: the lock let go"},
    {"close", "the directory: its lock let go"},
    {"getcwd", "the help file's full name, for its channel"},
    {"newfstatat", "LORIDEX.HLP in capitals"},
    {"newfstatat", "nothing left aside under that name"},
    {"newfstatat", "a regular file?"},
    {"openat", "the help file"},
    {"newfstatat", "still a regular file, and not standard output's"},
    {"fcntl", "its flags"},
    {"fcntl", "a second descriptor"},
    {"fcntl", "O_NONBLOCK cleared"},
    {"flock", "its lock (harmless: a help file is never deleted)"},
    {"newfstatat", "the name still holds it"},
    {"read", "512 bytes"},
    {"read", "512 bytes"},
    {"read", "the last 424 bytes: the size at the open is reached, no read at the end"},
    {"close", "the help file closed"},
    {"exit_group", "the end, status 0"},
};

// Matches whole names. How often these calls occur depends on the C library's memory management,
// so counting them would tie the table to one allocator.
bool is_allocator_call(const std::string& name) {
  return name == "brk" || name == "mmap" || name == "munmap" || name == "mprotect" ||
         name == "madvise" || name == "mremap";
}

TEST(SystemCalls, OfASampleRunAreTheOnesItNeeds) {
  // The shell returns a non-zero status when it cannot find the command, which skips the test
  // instead of failing it.
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
#ifdef LORIDEX_SANITIZED_BINARY
  // With this variable set, the test goes on even in a build that defines the macro.
  if (std::getenv("LORIDEX_BINARY") == nullptr) {
    GTEST_SKIP() << "the sanitizers' run-time makes system calls of its own";
  }
#endif
  const proc::Scratch dir;
  // Binary mode and the copy through the buffer keep each byte. The table's three reads rest on
  // the sample's size: 512 + 512 + 424 = 1448 bytes, so a sample of another length may need other
  // entries.
  std::ifstream sample(std::string(LORIDEX_SOURCE_DIR) + "/examples/LORIDEX.HLP", std::ios::binary);
  std::stringstream help;
  help << sample.rdbuf();
  dir.write("LORIDEX.HLP", help.str());
  dir.write("LORIDEX.CMD", "type\r\n");
  // The trace lies beside the scratch directory, not among the run's own files: for /tmp/x it is
  // /tmp/x/../x.trace, that is /tmp/x.trace.
  const std::string trace =
      dir.path() + "/../" + std::filesystem::path(dir.path()).filename().string() + ".trace";
  // With -o the trace goes to its own file and does not mix with the program's standard error.
  const proc::Run run =
      proc::run_redirected(dir.path(), {}, {"strace", "-o", trace, proc::tested_binary()});
  ASSERT_TRUE(run.exit.exited);
  std::ifstream in(trace);
  std::vector<std::string> calls;
  bool started = false;
  for (std::string line; std::getline(in, line);) {
    // "openat(AT_FDCWD, ..." gives "openat". A line without a bracket is kept whole, so a signal's
    // "---" line shows up as a mismatch.
    const std::string name = line.substr(0, line.find('('));
    // Stays true once set, which drops the loader's and C library's start-up calls. It is tested
    // ahead of the filter so that this fcntl itself is kept as the table's first entry.
    if (!started) started = line.starts_with("fcntl(0, F_GETFD)");
    // Only writes to descriptor 1 are dropped; one to standard error would stay in the list and
    // fail the comparison.
    if (!started || line.starts_with("write(1, ") || line.starts_with("+++") ||
        is_allocator_call(name)) {
      continue;
    }
    calls.push_back(name);
  }
  // Removed ahead of the checks below, as a failed ASSERT leaves the test at once.
  std::filesystem::remove(trace);
  // The list is also empty when no line matched the starting fcntl.
  ASSERT_FALSE(calls.empty()) << "strace gave no trace";
  std::vector<std::string> expected;
  for (const Call& c : kSampleRun) expected.emplace_back(c.name);
  // GoogleTest shortens long containers in its messages, so the full sequence is joined here for
  // the failure text.
  std::string seen;
  for (const std::string& c : calls) seen += c + " ";
  EXPECT_EQ(calls, expected) << "the run made: " << seen;
}

}  // namespace
}  // namespace loridex::testing
