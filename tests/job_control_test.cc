// The program under an interactive shell with job control, on a
// pseudo-terminal that the test drives as the user's terminal: runs in the
// background, and a run stopped and continued at the key prompt. The shell's
// own terminal settings must be as they were after every run.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <optional>
#include <string>

#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/expected_answer.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

const std::string kHelp = "* DIR\r\nlists\r\n**\r\n";

// `bash -i` on a pseudo-terminal of 80 by 25 that is its controlling
// terminal, without line editing, so that the terminal keeps the settings the
// shell reads its lines with. Cursor queries are answered with row 3, column 1.
class Shell : public proc::PtyRun {
 public:
  explicit Shell(const ScratchDir& dir) : PtyRun(dir, options()) {}

  // Runs a command line and gives its status ($?), once the shell has shown
  // it; nothing when it did not come.
  std::optional<int> run(const std::string& line) {
    const std::size_t from = shown().size();
    type(line + "; echo \"END:$?:$((6*7))\"\n");
    std::optional<int> status;
    wait_until([&] {
      const std::string& text = shown();
      for (std::size_t at = text.find("END:", from); at != std::string::npos;
           at = text.find("END:", at + 1)) {
        std::size_t end = at + 4;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at + 4 && text.compare(end, 3, ":42") == 0) {
          status = std::stoi(text.substr(at + 4, end - at - 4));
          return true;
        }
      }
      return false;
    });
    return status;
  }

 private:
  static Options options() {
    Options o;
    o.command = {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"};
    o.environment = {{"PS1", "$ "}, {"TERM", "dumb"}, {"HISTFILE", "/dev/null"}};
    o.cursor_answer = "\x1b[3;1R";
    return o;
  }
};

struct BackgroundCase {
  const char* name;
  bool command_file;     // else the run ends with a report and the key prompt
  bool output_to_file;   // else standard output is the terminal
  std::string expected;  // in the output file, or shown on the terminal
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

class Background : public ::testing::TestWithParam<BackgroundCase> {};

// `loridex > out.txt &` and `loridex &`: the run is never stopped for
// touching the terminal from the background. It changes no setting, asks the
// terminal nothing, waits for no key, and does not empty the display: it
// writes below what is shown.
TEST_P(Background, RunsToTheEndWithoutTouchingTheTerminal) {
  const BackgroundCase& c = GetParam();
  const ScratchDir dir;
  if (c.command_file) dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  Shell shell(dir);
  ASSERT_EQ(shell.run("cd " + dir.path()), 0) << shell.shown();
  const termios before = shell.settings();
  const std::size_t from = shell.shown().size();
  const std::string redirect = c.output_to_file ? " > out.txt" : "";
  const auto status = shell.run(std::string(proc::tested_binary()) + redirect + " & wait $!");
  ASSERT_TRUE(status.has_value()) << shell.shown();
  EXPECT_EQ(*status, 0) << "128 + " << *status - 128 << ": stopped or killed";
  const std::string shown = shell.shown().substr(from);
  EXPECT_EQ(shown.find("\x1b[6n"), std::string::npos) << "the cursor was asked for";
  EXPECT_EQ(shown.find("\x1b[2J"), std::string::npos) << "the display was emptied";
  if (c.output_to_file) {
    EXPECT_EQ(dir.entries().at("out.txt"), c.expected);
  } else {
    EXPECT_NE(shown.find(c.expected), std::string::npos) << shown;
  }
  EXPECT_TRUE(proc::same_settings(shell.settings(), before));
}

INSTANTIATE_TEST_SUITE_P(Runs, Background,
                         ::testing::Values(BackgroundCase{"output to a file", true, true,
                                                          answer::found("DIR", {"lists"})},
                                           BackgroundCase{"output to the terminal", true, false,
                                                          "lists"},
                                           BackgroundCase{"report and key prompt", false, false,
                                                          "Hit any key to return to system"}),
                         CaseName{});

// Job control stays as for any program: with `stty tostop` the first write
// to the terminal from the background stops the run.
TEST(BackgroundWithTostop, OutputStopsTheRun) {
  const ScratchDir dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", kHelp);
  Shell shell(dir);
  ASSERT_EQ(shell.run("cd " + dir.path() + "; stty tostop"), 0) << shell.shown();
  const termios before = shell.settings();
  const auto status = shell.run(std::string(proc::tested_binary()) + " & wait $!");
  ASSERT_TRUE(status.has_value()) << shell.shown();
  EXPECT_EQ(*status, 128 + SIGTTOU);
  EXPECT_EQ(shell.run("kill -KILL %1"), 0);
  EXPECT_TRUE(proc::same_settings(shell.settings(), before));
}

// Stopped at the key prompt (SIGTSTP from outside, since the signal keys are
// off) and brought back with fg: the shell has put its own settings back
// meanwhile, and the run puts its own in force again, so that one key press,
// not echoed and without Enter, still ends the wait.
TEST(StoppedAtThePrompt, GetsItsSettingsBackWhenContinued) {
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", kHelp);
  Shell shell(dir);
  ASSERT_EQ(shell.run("cd " + dir.path()), 0) << shell.shown();
  const termios before = shell.settings();
  const pid_t shell_group = shell.foreground();
  std::size_t from = shell.shown().size();
  shell.type(std::string(proc::tested_binary()) + "\n");
  ASSERT_TRUE(shell.wait_for_shown("Hit any key to return to system", from)) << shell.shown();
  ASSERT_TRUE(shell.wait_until([&] { return (shell.settings().c_lflag & ICANON) == 0; }));
  const pid_t run_group = shell.foreground();
  ASSERT_NE(run_group, shell_group);

  from = shell.shown().size();
  kill(-run_group, SIGTSTP);
  ASSERT_TRUE(shell.wait_for_shown("Stopped", from)) << shell.shown();
  ASSERT_TRUE(shell.wait_until([&] { return shell.foreground() == shell_group; }));
  EXPECT_TRUE(proc::same_settings(shell.settings(), before));

  from = shell.shown().size();
  shell.type("fg\n");
  ASSERT_TRUE(shell.wait_until([&] { return shell.foreground() == run_group; }));
  // The shell names the job it continues; the key is looked for after that.
  ASSERT_TRUE(shell.wait_for_shown(std::string(proc::tested_binary()) + "\r\n", from))
      << shell.shown();
  EXPECT_TRUE(shell.wait_until([&] { return (shell.settings().c_lflag & (ICANON | ECHO)) == 0; }))
      << "the key wait's settings are not in force again";
  from = shell.shown().size();
  shell.type("x");
  ASSERT_TRUE(shell.wait_until([&] { return shell.foreground() == shell_group; }))
      << "the key did not end the wait";
  EXPECT_EQ(shell.run("true"), 0);
  EXPECT_EQ(shell.shown().find('x', from), std::string::npos) << "the key was echoed";
  EXPECT_TRUE(proc::same_settings(shell.settings(), before));
}

}  // namespace
}  // namespace loridex::testing
