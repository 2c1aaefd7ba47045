// Every end of a run leaves the terminal as it was, through the built program
// on a pseudo-terminal: each signal whose default action ends the process, at
// the cursor query, while the answer scrolls by and while a stream run holds
// the terminal's settings; a run started with a standard descriptor closed;
// and a cursor answer that comes late or twice, which must not be left for
// the shell to read as typed text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/expected_answer.h"

namespace loridex::testing {
namespace {

using proc::PtyRun;
using proc::Scratch;
using std::chrono::milliseconds;

const std::string kHelp = "* DIR\r\nlists\r\n**\r\n";

// Where the run is when the signal comes.
enum class Moment { cursor_query, scrolling, stream_blocked };

struct EndingCase {
  const char* name;
  int signal;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

const EndingCase kEndingSignals[] = {
    {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},       {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM}, {"SIGVTALRM", SIGVTALRM}, {"SIGPROF", SIGPROF}, {"SIGXCPU", SIGXCPU},
    {"SIGPWR", SIGPWR},   {"SIGSYS", SIGSYS},
};

class EndingSignal : public ::testing::TestWithParam<EndingCase> {
 protected:
  // Starts a run that will be at `moment`, sends the signal there and checks
  // the end: by the signal itself, with the settings as they were before.
  void end_at(Moment moment) {
    const int signal = GetParam().signal;
    Scratch dir;
    dir.write("LORIDEX.CMD", "dir\r\n");
    dir.write("LORIDEX.HLP", moment == Moment::cursor_query ? kHelp : proc::long_topic());
    PtyRun::Options options;
    int reader = -1;
    if (moment == Moment::cursor_query) options.cursor_answer = "";
    if (moment == Moment::stream_blocked) {
      // Standard output into a pipe that nobody empties: the run blocks there,
      // with break checking holding the settings of the terminal it reads.
      const std::string pipe = dir.path() + "/OUT.FIFO";
      ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
      reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      options.output_file = pipe;
    }
    PtyRun r(dir, options);
    switch (moment) {
      case Moment::cursor_query:
        ASSERT_TRUE(r.wait_for_cursor_query());
        break;
      case Moment::scrolling:
        ASSERT_TRUE(r.wait_for_shown("BODY-START"));
        break;
      case Moment::stream_blocked:
        ASSERT_TRUE(r.wait_until([&] { return (r.settings().c_lflag & ECHO) == 0; }));
        ASSERT_TRUE(r.still_running_after(200));
        break;
    }
    const std::size_t signalled_at = r.shown().size();
    ASSERT_EQ(kill(r.pid(), signal), 0);
    const proc::Exit e = r.wait_exit();
    if (reader >= 0) close(reader);
    EXPECT_FALSE(e.exited);
    EXPECT_EQ(e.signal, signal);
    EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
    if (moment == Moment::scrolling) {
      // The display was in use: the cursor is shown again, the colours reset.
      EXPECT_NE(r.shown().find("\x1b[?25h", signalled_at), std::string::npos);
      EXPECT_NE(r.shown().find("\x1b[0m", signalled_at), std::string::npos);
    }
  }
};

TEST_P(EndingSignal, AtTheCursorQuery) { end_at(Moment::cursor_query); }
TEST_P(EndingSignal, WhileTheAnswerScrolls) { end_at(Moment::scrolling); }
TEST_P(EndingSignal, InAStreamRun) { end_at(Moment::stream_blocked); }

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::ValuesIn(kEndingSignals), CaseName{});

struct ClosedCase {
  const char* name;
  int closed;
  bool answer_shown;
};

void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

class ClosedAtStart : public ::testing::TestWithParam<ClosedCase> {};

// A run started by a careless host with one of its standard descriptors
// closed: no file of the run takes that number, so the terminal's settings
// are put back on the terminal, and the files are read as files.
TEST_P(ClosedAtStart, LeavesTheTerminalAsItWas) {
  const ClosedCase& c = GetParam();
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  PtyRun::Options options;
  options.command = {"sh", "-c", "exec \"$0\" " + std::to_string(c.closed) + "<&-",
                     proc::tested_binary()};
  PtyRun r(dir, options);
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited);
  EXPECT_EQ(e.status, 0);
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
  if (c.answer_shown) {
    EXPECT_NE(r.shown().find("lists"), std::string::npos) << r.shown();
  }
  EXPECT_EQ(dir.entries(), (std::map<std::string, std::string>{{"LORIDEX.HLP", kHelp}}));
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedAtStart,
                         ::testing::Values(ClosedCase{"standard input", 0, true},
                                           ClosedCase{"standard output", 1, false},
                                           ClosedCase{"standard error", 2, true}),
                         CaseName{});

struct LateAnswerCase {
  const char* name;
  std::string answer;  // sent after the query's time limit, or twice
  std::string typed;   // keys the user types meanwhile
  std::string left;    // what the shell finds in the input afterwards
  bool in_time;        // the first answer comes in time, this one after it
};

void PrintTo(const LateAnswerCase& c, std::ostream* os) { *os << c.name; }

class LateCursorAnswer : public ::testing::TestWithParam<LateAnswerCase> {};

// The answer to the cursor question comes after the program stopped waiting
// for it, while the run still prints: the output is held with Ctrl-S until
// the answer is in the terminal's input. The run drops the answer before it
// puts the terminal back, and gives the user's own keys back to the input.
TEST_P(LateCursorAnswer, IsNotLeftForTheShell) {
  const LateAnswerCase& c = GetParam();
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", proc::long_topic());
  PtyRun::Options options;
  options.cursor_answer = c.in_time ? "\x1b[1;1R" : "";
  PtyRun r(dir, options);
  if (c.in_time) {
    ASSERT_TRUE(r.wait_for_shown("BODY-START"));
    r.type("\x13");  // XOFF: output held
  } else {
    ASSERT_TRUE(r.wait_for_cursor_query());
    r.type("\x13");
    // The question's time limit passes; the run goes on to print and is held.
    ASSERT_TRUE(r.wait_until([&] { return (r.settings().c_lflag & ICANON) != 0; }));
  }
  while (r.pump(300)) {
  }
  ASSERT_TRUE(r.running());
  r.type(c.typed);
  r.type(c.answer);
  std::this_thread::sleep_for(milliseconds(100));
  r.type("\x11");  // XON
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited);
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
  EXPECT_EQ(r.input_left(), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LateCursorAnswer,
    ::testing::Values(LateAnswerCase{"after the time limit", "\x1b[12;1R", "", "", false},
                      LateAnswerCase{"a second answer", "\x1b[1;1R", "", "", true},
                      LateAnswerCase{"after keys the user typed", "\x1b[12;1R", "ls", "ls", false},
                      LateAnswerCase{"between keys the user typed", "\x1b[12;1Rpwd", "ls", "lspwd",
                                     false}),
    CaseName{});

}  // namespace
}  // namespace loridex::testing
