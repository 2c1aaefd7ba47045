// The terminal queries of the real platform when standard output is a
// terminal but not the controlling one (a process without a controlling
// terminal, its output on a pseudo-terminal): the size and the cursor are
// asked of standard output itself. And the width of a redirected answer,
// which follows the controlling terminal, as the host guide tells hosts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A host started from a terminal gets the answer laid out for that terminal's
// width even with standard output in a file; started in a session of its own
// (`setsid -w loridex`, the host guide's recipe) it gets 80 columns. A name
// of 40 letters fits beside "Comando: " at width 80 but not at 40.
TEST(PosixTerminal, ARedirectedAnswerFollowsTheControllingTerminalsWidth) {
  const std::string name(40, 'N');
  struct Case {
    const char* what;
    int columns;
    bool own_session;
    bool laid_out_for_40;
  };
  const Case cases[] = {
      {"narrow terminal", 60, false, true},
      {"terminal of 79 columns", 79, false, true},
      {"terminal of 80 columns", 80, false, false},
      {"wide terminal", 120, false, false},
      {"narrow terminal, setsid -w", 60, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    proc::Scratch dir;
    dir.write("LORIDEX.CMD", name + "\r\n");
    dir.write("LORIDEX.HLP", "* DIR\r\nbody\r\n**\r\n");
    proc::Scratch elsewhere;
    proc::PtyRun::Options options;
    options.columns = c.columns;
    options.rows = 24;
    options.input_from_terminal = false;
    options.output_file = elsewhere.path() + "/answer";
    if (c.own_session) options.command = {"setsid", "-w", proc::tested_binary()};
    {
      proc::PtyRun run(dir, options);
      const proc::Exit e = run.wait_exit();
      EXPECT_TRUE(e.exited && e.status == 0) << "signal " << e.signal << (e.hung ? ", hung" : "");
    }
    const std::string answer = elsewhere.entries().at("answer");
    const std::string beside = "Comando: " + name + "\r\n";
    const std::string below = "Comando: \r\n" + name + "\r\n";
    EXPECT_NE(answer.find(c.laid_out_for_40 ? below : beside), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace loridex::testing
