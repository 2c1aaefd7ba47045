// The error ends of the built program, run as the host runs it: the exact
// report, the files left and status 0; and standard outputs that fail, or a
// process short of memory, which still end the run with status 0.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"

namespace loridex::testing {
namespace {

using proc::Scratch;

#ifdef LORIDEX_STATIC_BINARY
constexpr bool kStaticBinary = true;
#else
constexpr bool kStaticBinary = false;
#endif

const std::string kAnswerHead = answer::found("DIR", {});
const std::string kHelp = "* DIR\r\none\r\ntwo\r\n**\r\n";

struct File {
  std::string bytes;
  mode_t mode = 0644;
};

struct ErrorPath {
  const char* name;
  std::optional<File> command;
  std::optional<File> help;
  std::string output;
  std::map<std::string, std::string> left;
};

void PrintTo(const ErrorPath& c, std::ostream* os) { *os << c.name; }

class ErrorEnd : public ::testing::TestWithParam<ErrorPath> {};

TEST_P(ErrorEnd, ReportsAndLeavesTheFiles) {
  const ErrorPath& c = GetParam();
  Scratch dir;
  if (c.command) dir.write("LORIDEX.CMD", c.command->bytes, c.command->mode);
  if (c.help) dir.write("LORIDEX.HLP", c.help->bytes, c.help->mode);
  proc::expect_host_run(dir, c.output, c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ErrorEnd,
    ::testing::Values(ErrorPath{"missing command file",
                                std::nullopt,
                                File{kHelp},
                                error_report("File not found", 0x0010),
                                {{"LORIDEX.HLP", kHelp}}},
                      ErrorPath{"empty command file",
                                File{""},
                                File{kHelp},
                                error_report("Input past end of file", 0x0018),
                                {{"LORIDEX.CMD", ""}, {"LORIDEX.HLP", kHelp}}},
                      // Root may delete it all the same: the program keeps a file without
                      // write permission as it would a read-only one.
                      ErrorPath{"read-only command file",
                                File{"dir\r\n", 0444},
                                File{kHelp},
                                error_report("Path/File access error", 0x0040),
                                {{"LORIDEX.CMD", "dir\r\n"}, {"LORIDEX.HLP", kHelp}}},
                      ErrorPath{"missing help file",
                                File{"dir\r\n"},
                                std::nullopt,
                                error_report("File not found", 0x0058),
                                {}},
                      ErrorPath{"topic body running to the end of the file",
                                File{"dir\r\n"},
                                File{"* DIR\r\none\r\ntwo\r\n"},
                                kAnswerHead + "one\r\ntwo\r\n" +
                                    error_report("Input past end of file", 0x0118),
                                {{"LORIDEX.HLP", "* DIR\r\none\r\ntwo\r\n"}}}),
    CaseName{});

// Standard outputs that do not take the bytes: a full device, a pipe whose
// reader has gone, a file at the size limit. The bytes are lost, the run goes
// on to its end and nothing ends the process from outside.
TEST(FailingOutput, FullDeviceLosesTheBytes) {
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  const proc::Run r =
      proc::run_redirected(dir.path(), [] { dup2(open("/dev/full", O_WRONLY), 1); });
  EXPECT_TRUE(r.exit.exited);
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(dir.entries(), (std::map<std::string, std::string>{{"LORIDEX.HLP", kHelp}}));
}

TEST(FailingOutput, ClosedPipeDoesNotEndTheProcess) {
  for (const bool with_error : {false, true}) {
    SCOPED_TRACE(with_error ? "error end" : "normal end");
    Scratch dir;
    if (!with_error) dir.write("LORIDEX.CMD", "dir\r\n");
    dir.write("LORIDEX.HLP", kHelp);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);  // nobody reads
    const proc::Run r = proc::run_redirected(dir.path(), [&] { dup2(ends[1], 1); });
    close(ends[1]);
    EXPECT_TRUE(r.exit.exited) << "ended by signal " << r.exit.signal;
    EXPECT_EQ(r.exit.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(dir.entries().contains("LORIDEX.CMD"));
  }
}

TEST(FailingOutput, FileSizeLimitCutsTheAnswer) {
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  const proc::Run r = proc::run_redirected(dir.path(), [] {
    const rlimit limit{20, 20};
    setrlimit(RLIMIT_FSIZE, &limit);
  });
  EXPECT_TRUE(r.exit.exited) << "ended by signal " << r.exit.signal;
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.output, kAnswerHead.substr(0, 20));
}

// Under a limit on its memory the program either cannot be loaded at all, or
// ends with "Out of memory" (the data area, or the host's allocations later),
// or runs through; it never aborts. The limits tried step down from the least
// at which the run goes through, so the range holds every point at which the
// memory runs out.
//
// A fully static binary has no loader: under the smallest limits the system
// cannot start it (SIGSEGV), then the C library's start-up cannot get its
// thread block (status 127), then, within one page above that, the C
// library's first allocation fails before main (SIGSEGV). Those deaths say
// nothing and lie below every limit at which the program runs; the last one
// spans a page or two, not the allocator's usual 128 KB of padding.
TEST(MemoryLimit, OutOfMemoryInsteadOfAborting) {
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  const std::string answer = kAnswerHead + "one\r\ntwo\r\n";
  auto run_with = [&](rlim_t kb) {
    // The command file is written afresh for each run, as a run deletes it.
    dir.write("LORIDEX.CMD", "dir\r\n");
    return proc::run_redirected(dir.path(), [kb] {
      const rlimit limit{kb * 1024, kb * 1024};
      setrlimit(RLIMIT_AS, &limit);
    });
  };
  auto goes_through = [&](rlim_t kb) {
    const proc::Run r = run_with(kb);
    return r.exit.exited && r.exit.status == 0 && r.output == answer;
  };
  rlim_t low = 256;
  rlim_t high = 1024 * 1024;
  if (!goes_through(high)) GTEST_SKIP() << "the program does not run under a memory limit here";
  while (high - low > 4) {
    const rlim_t mid = (low + high) / 2;
    (goes_through(mid) ? high : low) = mid;
  }
  int out_of_memory = 0;
  rlim_t lowest_run = high;        // the least limit at which the program ran
  rlim_t highest_unstarted = 0;    // the greatest at which start-up gave status 127
  std::vector<rlim_t> died_early;  // limits at which a static binary died by a signal
  for (rlim_t kb = high; kb + 1024 > high && kb > 4; kb -= 4) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    const proc::Run r = run_with(kb);
    ASSERT_FALSE(r.exit.hung);
    if (kStaticBinary && !r.exit.exited && r.exit.signal == SIGSEGV) {
      EXPECT_EQ(r.output, "");
      died_early.push_back(kb);
      continue;
    }
    EXPECT_TRUE(r.exit.exited) << "ended by signal " << r.exit.signal << ": " << r.errors;
    if (r.exit.status == 127) {  // the loader or the start-up could not get its memory
      highest_unstarted = std::max(highest_unstarted, kb);
      continue;
    }
    lowest_run = kb;
    EXPECT_EQ(r.exit.status, 0);
    EXPECT_EQ(r.errors, "");
    if (r.output == answer) continue;
    const std::string report_text = start_up_report("Out of memory");
    ASSERT_GE(r.output.size(), report_text.size()) << r.output;
    const std::size_t head = r.output.size() - report_text.size();
    EXPECT_EQ(r.output.substr(head), report_text);
    EXPECT_EQ(r.output.substr(0, head), answer.substr(0, head));
    ++out_of_memory;
  }
  EXPECT_GT(out_of_memory, 0) << "no limit in the range ran short of memory inside the program";
  for (const rlim_t kb : died_early) {
    SCOPED_TRACE(std::to_string(kb) + " KB");
    EXPECT_LT(kb, lowest_run) << "died by a signal where a smaller limit ran";
    if (highest_unstarted != 0 && kb > highest_unstarted) {
      EXPECT_LE(kb - highest_unstarted, 8u) << "died before main well above the start-up's limit";
    }
  }
}

}  // namespace
}  // namespace loridex::testing
