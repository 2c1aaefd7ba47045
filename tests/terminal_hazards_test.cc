// What a terminal can do to a run, through the built program on a
// pseudo-terminal: output held up with Ctrl-S when the run is ended by a
// signal, the interrupt signals during the start-up cursor query, hostile
// answers to that query (a late one is in the key prompt's tests). Every case
// leaves the settings as they were.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/case_name.h"
#include "tests/child_process.h"

namespace loridex::testing {
namespace {

using proc::PtyRun;
using proc::Scratch;
using std::chrono::milliseconds;

const std::string kHelp = "* DIR\r\nlists\r\n**\r\n";

// The user stops the output with Ctrl-S while the answer is printed, and the
// run is then ended by SIGTERM or SIGHUP: it puts the settings back and ends
// by that signal at once, without waiting for the terminal to take its
// display restore bytes.
TEST(StoppedOutput, EndBySignalDoesNotWaitForTheTerminal) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    Scratch dir;
    dir.write("LORIDEX.CMD", "dir\r\n");
    dir.write("LORIDEX.HLP", proc::long_topic());
    PtyRun r(dir, {});
    ASSERT_TRUE(r.wait_for_shown("BODY-START"));
    r.type("\x13");  // XOFF: the terminal takes no more output
    // Whatever was on its way arrives; then nothing more comes.
    while (r.pump(300)) {
    }
    ASSERT_TRUE(r.running());
    ASSERT_EQ(r.shown().find("BODY-END"), std::string::npos);
    kill(r.pid(), signal);
    const proc::Exit e = r.wait_exit(milliseconds(10'000));
    EXPECT_FALSE(e.hung) << "the end waited for the stopped terminal";
    EXPECT_EQ(e.signal, signal);
    EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
  }
}

// SIGINT and SIGQUIT from another process while the start-up cursor query
// waits for an answer that never comes: break checking is already off, so
// the run goes on to its answer and leaves the settings as they were.
TEST(CursorQuery, InterruptSignalsMeanwhileAreIgnored) {
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  const auto r = proc::at_unanswered_cursor_query(dir);
  ASSERT_NE(r, nullptr);
  kill(r->pid(), SIGINT);
  kill(r->pid(), SIGQUIT);
  const proc::Exit e = r->wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(r->shown().find("lists"), std::string::npos);
  EXPECT_TRUE(proc::same_settings(r->settings(), r->settings_before()));
}

struct AnswerCase {
  const char* name;
  std::string answer;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class HostileCursorAnswer : public ::testing::TestWithParam<AnswerCase> {};

// Numbers of any length in the answer are taken, held at a bound: a row past
// the display is its last row, a column past it a full line. The answer
// counts as one, so the display is not emptied as for a missing answer.
TEST_P(HostileCursorAnswer, IsTakenWithinBounds) {
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  PtyRun::Options hostile;
  hostile.cursor_answer = GetParam().answer;
  PtyRun r(dir, hostile);
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal << (e.hung ? ", hung" : "");
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(r.shown().find("lists"), std::string::npos);
  EXPECT_EQ(r.shown().find("\x1b[2J"), std::string::npos) << "taken for no answer";
  EXPECT_EQ(r.input_left(), "");
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, HostileCursorAnswer,
    ::testing::Values(AnswerCase{"row past any integer", "\x1b[99999999999;1R"},
                      AnswerCase{"row one past the largest int", "\x1b[2147483648;1R"},
                      AnswerCase{"column past any integer", "\x1b[3;99999999999999999999R"},
                      AnswerCase{"many leading zeros", "\x1b[0000000000000000000003;01R"}),
    CaseName{});

}  // namespace
}  // namespace loridex::testing
