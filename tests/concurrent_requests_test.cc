// Requests read by more than one run: through the host platform of two runs
// in one process, and through the built program started by many hosts at
// once. Every request is answered by exactly one run, every other run that
// read it finds it gone; nothing is left under a private name, not even by a
// run killed in its delete; a full disk does not stop the delete; a file that
// a delete freed is never taken for another; a help file that grows while it
// is read is read as it was.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lookup/call_sites.h"
#include "platform/platform-posix.h"
#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/request_files.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

using Entries = std::map<std::string, std::string>;

using requests::kCopy;
using requests::kCopyAnswer;
using requests::kDir;
using requests::kDirAnswer;
using requests::kHelp;
const std::string kGoneAtDelete = error_report("File not found", site::delete_command);
const std::string kGoneAtOpen = error_report("File not found", site::open_command);

// ---------------------------------------------------------------------------
// Two runs of one request, step by step, on the host platform.

struct SharedCase {
  const char* name;
  // The steps of the two runs and of the host, given the directory.
  std::function<void(const ScratchDir&, PosixPlatform&, PosixPlatform&)> steps;
  Entries left;
};

void PrintTo(const SharedCase& c, std::ostream* os) { *os << c.name; }

// Opens and closes the command file, as a run reads it.
void read_request(PosixPlatform& run, const ScratchDir& dir) {
  const OpenResult opened = run.open_for_reading(dir.path() + "/LORIDEX.CMD");
  ASSERT_EQ(opened.error, SysError::none);
  ASSERT_EQ(run.close_file(opened.handle), SysError::none);
}

SysError delete_request(PosixPlatform& run, const ScratchDir& dir) {
  return run.delete_file(dir.path() + "/loridex.cmd");
}

const SharedCase kSharedCases[] = {
    {"the second run to delete finds it the first run's",
     [](const ScratchDir& dir, PosixPlatform& first, PosixPlatform& second) {
       read_request(first, dir);
       read_request(second, dir);
       EXPECT_EQ(delete_request(second, dir), SysError::file_not_found);
       EXPECT_EQ(dir.entries(), (Entries{{"LORIDEX.CMD", kDir}}));
       EXPECT_EQ(delete_request(first, dir), SysError::none);
     },
     {}},
    {"a new request after the first run's delete is not the second's to delete",
     [](const ScratchDir& dir, PosixPlatform& first, PosixPlatform& second) {
       read_request(first, dir);
       read_request(second, dir);
       EXPECT_EQ(delete_request(first, dir), SysError::none);
       dir.write("LORIDEX.CMD", kCopy);
       EXPECT_EQ(delete_request(second, dir), SysError::file_not_found);
     },
     {{"LORIDEX.CMD", kCopy}}},
    {"a request replaced by the host is answered by the run that read it first",
     [](const ScratchDir& dir, PosixPlatform& first, PosixPlatform& second) {
       read_request(first, dir);
       read_request(second, dir);
       dir.write("NEW.TMP", kCopy);
       ASSERT_EQ(
           std::rename((dir.path() + "/NEW.TMP").c_str(), (dir.path() + "/LORIDEX.CMD").c_str()),
           0);
       EXPECT_EQ(delete_request(first, dir), SysError::none);
       EXPECT_EQ(delete_request(second, dir), SysError::file_not_found);
     },
     {{"LORIDEX.CMD", kCopy}}},
    {"a run that comes after the delete finds no request",
     [](const ScratchDir& dir, PosixPlatform& first, PosixPlatform& second) {
       read_request(first, dir);
       EXPECT_EQ(delete_request(first, dir), SysError::none);
       EXPECT_EQ(second.open_for_reading(dir.path() + "/LORIDEX.CMD").error,
                 SysError::file_not_found);
     },
     {}},
    // The first run keeps its request to its end when it could not delete
    // it: a second run meanwhile leaves it to the first.
    {"a read-only request the first run could not delete",
     [](const ScratchDir& dir, PosixPlatform& first, PosixPlatform& second) {
       chmod((dir.path() + "/LORIDEX.CMD").c_str(), 0444);
       read_request(first, dir);
       EXPECT_EQ(delete_request(first, dir), SysError::access_denied);
       read_request(second, dir);
       EXPECT_EQ(delete_request(second, dir), SysError::file_not_found);
     },
     {{"LORIDEX.CMD", kDir}}},
};

class SharedRequest : public ::testing::TestWithParam<SharedCase> {};

TEST_P(SharedRequest, IsDeletedByOneRunOnly) {
  const SharedCase& c = GetParam();
  const ScratchDir dir;
  dir.write("LORIDEX.CMD", kDir);
  {
    PosixPlatform first;
    PosixPlatform second;
    c.steps(dir, first, second);
  }
  EXPECT_EQ(dir.entries(), c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, SharedRequest, ::testing::ValuesIn(kSharedCases), CaseName{});

// A help file read while something appends to it is read as it was at the open.
TEST(GrowingFile, IsReadToItsSizeAtTheOpen) {
  const ScratchDir dir;
  const std::string original(3000, 'x');
  dir.write("LORIDEX.HLP", original);
  PosixPlatform run;
  const OpenResult opened = run.open_for_reading(dir.path() + "/LORIDEX.HLP");
  ASSERT_EQ(opened.error, SysError::none);
  const int append = open((dir.path() + "/LORIDEX.HLP").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(append, 0);
  std::size_t total = 0;
  std::uint8_t block[512];
  for (;;) {
    ASSERT_EQ(write(append, block, sizeof block), static_cast<ssize_t>(sizeof block));
    const ReadResult r = run.read_block(opened.handle, block);
    ASSERT_EQ(r.error, SysError::none);
    if (r.count == 0) break;
    total += r.count;
    ASSERT_LE(total, original.size());
  }
  close(append);
  run.close_file(opened.handle);
  EXPECT_EQ(total, original.size());
}

// ---------------------------------------------------------------------------
// Through the built program.

constexpr std::string_view kAsidePrefix = ".loridex-aside.";

struct LeftAsideCase {
  const char* name;
  Entries before;
  std::string output;
};

void PrintTo(const LeftAsideCase& c, std::ostream* os) { *os << c.name; }

const LeftAsideCase kLeftAsideCases[] = {
    {"a request alone", {{".loridex-aside.LORIDEX.CMD", kDir}}, kDirAnswer},
    {"in small letters", {{".loridex-aside.loridex.cmd", kDir}}, kDirAnswer},
    // The host has written its next request since: that one is answered, as
    // a host's rename over the name would have replaced the older.
    {"and a newer one under the name",
     {{".loridex-aside.LORIDEX.CMD", kDir}, {"LORIDEX.CMD", kCopy}},
     kCopyAnswer},
};

class LeftAside : public ::testing::TestWithParam<LeftAsideCase> {};

// What a run ended by force in the middle of its delete left under the
// private name goes back under the name before the next run reads.
TEST_P(LeftAside, IsPutBackBeforeTheRead) {
  const LeftAsideCase& c = GetParam();
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", kHelp);
  for (const auto& [name, bytes] : c.before) dir.write(name, bytes);
  const proc::Run run = proc::run_redirected(dir.path());
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(dir.entries(), (Entries{{"LORIDEX.HLP", kHelp}}));
}

INSTANTIATE_TEST_SUITE_P(Table, LeftAside, ::testing::ValuesIn(kLeftAsideCases), CaseName{});

// A run held by strace just before it unlinks the file it took aside, and
// killed there: the request it had not answered is under the private name
// until the next run puts it back and answers it.
TEST(KilledInTheDelete, LeavesTheRequestForTheNextRun) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", kHelp);
  dir.write("LORIDEX.CMD", kDir);
  const std::string aside = dir.path() + "/.loridex-aside.LORIDEX.CMD";
  std::FILE* out = std::tmpfile();
  const pid_t child =
      proc::start_program(dir.path(),
                          [&] {
                            setpgid(0, 0);
                            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
                            dup2(fileno(out), STDOUT_FILENO);
                            dup2(open("/dev/null", O_WRONLY), STDERR_FILENO);
                          },
                          {"strace", "-f", "-o", "/dev/null", "-e", "trace=unlinkat", "-e",
                           "inject=unlinkat:delay_enter=30000000", proc::tested_binary()});
  bool taken_aside = false;
  for (int i = 0; i < 2000 && !taken_aside; ++i) {
    taken_aside = access(aside.c_str(), F_OK) == 0;
    if (!taken_aside) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-child, SIGKILL);
  proc::wait_exit(child);
  const std::string killed_output = proc::read_all(fileno(out));
  std::fclose(out);
  if (!taken_aside) GTEST_SKIP() << "strace could not hold the run (no ptrace here?)";
  EXPECT_EQ(killed_output, "");
  const proc::Run next = proc::run_redirected(dir.path());
  EXPECT_EQ(next.output, kDirAnswer);
  EXPECT_EQ(dir.entries(), (Entries{{"LORIDEX.HLP", kHelp}}));
}

// Runs killed at random instants, each followed by one that runs to its end:
// the request is answered at most once between the two, and nothing is left
// but the help file.
TEST(KilledAtRandom, NeverAnswersTwiceNorHidesARequest) {
  constexpr int kTries = 150;
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", kHelp);
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  int twice = 0;
  int hidden = 0;
  for (int i = 0; i < kTries; ++i) {
    dir.write("LORIDEX.CMD", kDir);
    std::FILE* out = std::tmpfile();
    const pid_t child = proc::start_program(dir.path(), [&] {
      setsid();
      dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
      dup2(fileno(out), STDOUT_FILENO);
    });
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    kill(child, SIGKILL);
    proc::wait_exit(child);
    const std::string first = proc::read_all(fileno(out));
    std::fclose(out);
    const proc::Run next = proc::run_redirected(dir.path());
    const int answers = (first == kDirAnswer ? 1 : 0) + (next.output == kDirAnswer ? 1 : 0);
    if (answers > 1) ++twice;
    if (dir.entries() != Entries{{"LORIDEX.HLP", kHelp}}) ++hidden;
    std::filesystem::remove(dir.path() + "/LORIDEX.CMD");
  }
  EXPECT_EQ(twice, 0) << "requests answered twice in " << kTries << " tries";
  EXPECT_EQ(hidden, 0) << "tries that left a file behind, of " << kTries;
}

// One run of the program with standard output in a fresh file of its own.
struct Started {
  pid_t pid;
  int output;
};

Started spawn_run(const std::string& dir) {
  char name[] = "/tmp/loridex-out-XXXXXX";
  const int out = mkstemp(name);
  if (out < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>(proc::tested_binary()), nullptr};
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) throw std::runtime_error("posix_spawn failed");
  return {pid, out};
}

// Many hosts at once, four to a directory, each writing a request when the
// command file is free (a link that fails while the name is taken) and
// starting three runs for it. Each request names a command of its own, so
// that every answer shows which request it answers: each is answered exactly
// once, whichever run of whichever host answers it; the other runs report the
// file gone, and nothing is left under a private name.
TEST(ManyHosts, AnswerEachRequestExactlyOnce) {
  constexpr int kHosts = 16;
  constexpr int kHostsPerDirectory = 4;
  constexpr int kRequests = 300;
  constexpr int kRunsPerRequest = 3;
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  for (int d = 0; d < kHosts / kHostsPerDirectory; ++d) {
    dirs.push_back(std::make_unique<ScratchDir>());
    dirs.back()->write("LORIDEX.HLP", "* DIR\r\nlists\r\n**\r\n");
  }
  std::vector<std::vector<std::string>> outputs(kHosts);
  std::atomic<int> stuck{0};
  const auto host = [&](int h) {
    const ScratchDir& dir = *dirs[h / kHostsPerDirectory];
    const std::string name = dir.path() + "/LORIDEX.CMD";
    for (int r = 0; r < kRequests; ++r) {
      const std::string staged = dir.path() + "/H" + std::to_string(h) + ".TMP";
      {
        const int fd = open(staged.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string request = "R" + std::to_string(h) + "X" + std::to_string(r) + "\r\n";
        if (fd < 0 || write(fd, request.data(), request.size()) < 0) std::abort();
        close(fd);
      }
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (link(staged.c_str(), name.c_str()) != 0) {
        if (std::chrono::steady_clock::now() > until) {
          ++stuck;
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      unlink(staged.c_str());
      std::vector<Started> runs;
      for (int k = 0; k < kRunsPerRequest; ++k) runs.push_back(spawn_run(dir.path()));
      for (const Started& run : runs) {
        int raw;
        waitpid(run.pid, &raw, 0);
        outputs[h].push_back(proc::read_all(run.output));
        close(run.output);
      }
    }
  };
  std::vector<std::thread> hosts;
  for (int h = 0; h < kHosts; ++h) hosts.emplace_back(host, h);
  for (std::thread& t : hosts) t.join();
  ASSERT_EQ(stuck, 0) << "hosts whose request nobody took";

  std::map<std::string, int> answers;
  int other = 0;
  std::string an_other;
  for (const auto& of_host : outputs) {
    for (const std::string& output : of_host) {
      const std::size_t label = output.find("Comando: ");
      if (label != std::string::npos) {
        ++answers[output.substr(label + 9, output.find('\r', label) - label - 9)];
      } else if (output != kGoneAtDelete && output != kGoneAtOpen) {
        ++other;
        an_other = output;
      }
    }
  }
  int missing = 0;
  int repeated = 0;
  for (int h = 0; h < kHosts; ++h) {
    for (int r = 0; r < kRequests; ++r) {
      const int n = answers["R" + std::to_string(h) + "X" + std::to_string(r)];
      if (n == 0) ++missing;
      if (n > 1) ++repeated;
    }
  }
  EXPECT_EQ(missing, 0) << "requests never answered";
  EXPECT_EQ(repeated, 0) << "requests answered more than once";
  EXPECT_EQ(other, 0) << "runs that neither answered nor found the request gone, such as:\n"
                      << an_other;
  for (const auto& dir : dirs) {
    EXPECT_EQ(dir->entries(), (Entries{{"LORIDEX.HLP", "* DIR\r\nlists\r\n**\r\n"}}));
  }
}

// The program with its standard output appended to the help file through a
// pipe: it reads the file no further than where it ended at the open, so the
// run ends, and the file is what it was with the answer after it.
TEST(GrowingFile, AnAnswerAppendedToTheHelpFileIsNotReadBack) {
  const ScratchDir dir;
  std::string help = "* DIR\r\n";
  for (int i = 0; i < 3000; ++i) help += "line " + std::to_string(i) + "\r\n";
  dir.write("LORIDEX.HLP", help);
  dir.write("LORIDEX.CMD", kDir);
  const proc::Run run = proc::run_redirected(
      dir.path(), {},
      {"sh", "-c", std::string("'") + proc::tested_binary() + "' | tee -a LORIDEX.HLP"});
  ASSERT_FALSE(run.exit.hung);
  const std::string now = dir.entries()["LORIDEX.HLP"];
  ASSERT_GT(now.size(), help.size());
  EXPECT_EQ(now.substr(0, help.size()), help);
  EXPECT_EQ(now.substr(help.size()), run.output);
}

// ---------------------------------------------------------------------------
// On a small ext4 file system of its own, mounted from an image.

class Ext4 : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = scratch_.path() + "/fs.img";
    mount_point_ = scratch_.path() + "/fs";
    std::filesystem::create_directory(mount_point_);
    const std::string make = "truncate -s 4M '" + image_ + "' && mkfs.ext4 -q -F -m 0 -b 1024 '" +
                             image_ + "' >/dev/null 2>&1 && mount -o loop '" + image_ + "' '" +
                             mount_point_ + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) GTEST_SKIP() << "cannot mount an ext4 image here";
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }

  const std::string& root() const { return mount_point_; }

 private:
  ScratchDir scratch_;
  std::string image_;
  std::string mount_point_;
  bool mounted_ = false;
};

void put(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// The disk is full and so is the directory's block: a new entry cannot be
// made, so the request cannot be taken aside, but it can still be unlinked.
TEST_F(Ext4, AFullDiskDoesNotStopTheDelete) {
  const std::string dir = root() + "/d";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  put(dir + "/LORIDEX.HLP", kHelp);
  put(dir + "/LORIDEX.CMD", kDir);
  // Every free block taken, then the directory's block filled with names as
  // long as the private one, until one more no longer fits.
  const int filler = open((root() + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(filler, 0);
  const std::string block(4096, 'f');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  while (write(filler, block.data(), 1) > 0) {
  }
  close(filler);
  const std::size_t aside_length = kAsidePrefix.size() + std::string_view("LORIDEX.CMD").size();
  bool full = false;
  for (int i = 0; i < 1000 && !full; ++i) {
    std::string name = std::to_string(i);
    name.resize(aside_length, 'n');
    const int fd = open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
    } else {
      ASSERT_EQ(errno, ENOSPC);
      full = true;
    }
  }
  ASSERT_TRUE(full) << "the directory did not fill";

  const proc::Run run = proc::run_redirected(dir);
  EXPECT_EQ(run.output, kDirAnswer);
  EXPECT_FALSE(std::filesystem::exists(dir + "/LORIDEX.CMD"));
}

// ext4 gives a freed inode's number to the next new file. The file read stays
// open until the delete, so another program's delete of it does not free its
// number, and the host's next request, made meanwhile, is not taken for it.
TEST_F(Ext4, ANewRequestNeverTakesTheIdentityOfTheOneRead) {
  const std::string command = root() + "/LORIDEX.CMD";
  put(command, kDir);
  struct stat read_st;
  ASSERT_EQ(stat(command.c_str(), &read_st), 0);
  PosixPlatform run;
  const OpenResult opened = run.open_for_reading(command);
  ASSERT_EQ(opened.error, SysError::none);
  ASSERT_EQ(run.close_file(opened.handle), SysError::none);
  ASSERT_EQ(unlink(command.c_str()), 0);
  put(command, kCopy);
  struct stat new_st;
  ASSERT_EQ(stat(command.c_str(), &new_st), 0);
  EXPECT_NE(new_st.st_ino, read_st.st_ino);
  EXPECT_EQ(run.delete_file(root() + "/loridex.cmd"), SysError::none);
  EXPECT_TRUE(std::filesystem::exists(command));
}

}  // namespace
}  // namespace loridex::testing
