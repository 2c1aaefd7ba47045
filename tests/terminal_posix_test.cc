// The terminal queries of the real platform when standard output is a
// terminal but not the controlling one (a process without a controlling
// terminal, its output on a pseudo-terminal): the size and the cursor are
// asked of standard output itself.
#include <gtest/gtest.h>

#include <string>

#include "tests/child_process.h"

namespace loridex::testing {
namespace {

TEST(PosixTerminal, StandardOutputThatIsNotTheControllingTerminalIsAsked) {
  proc::Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", "* DIR\r\nbody\r\n*\r\n");
  proc::PtyRun::Options only_output;
  only_output.controlling = false;
  only_output.columns = 60;  // narrower than 80: the display has 40 columns
  only_output.rows = 20;
  only_output.cursor_answer = "\x1b[7;5R";
  proc::PtyRun r(dir, only_output);
  const proc::Exit e = r.wait_exit();
  const std::string& shown = r.shown();

  EXPECT_TRUE(e.exited) << "signal " << e.signal << (e.hung ? ", hung" : "");
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(shown.find("\x1b[6n"), std::string::npos)
      << "the cursor was not asked of standard output";
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << "the answer was not read: mode change";
  // The first empty line ends the row the cursor stood on, at row 7.
  EXPECT_NE(shown.find("\x1b[?25l\x1b[8;1H"), std::string::npos);
  // 47 rule characters at width 40: 40 on one row, 7 placed at the start of the next.
  EXPECT_NE(shown.find("\x1b[9;1H\xE2\x95\x90"), std::string::npos);
  EXPECT_NE(shown.find("Comando: "), std::string::npos);
  EXPECT_NE(shown.find("body"), std::string::npos);
}

}  // namespace
}  // namespace loridex::testing
