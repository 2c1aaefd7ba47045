// The program under an interactive shell with job control, on a
// pseudo-terminal that the test drives as the user's terminal: runs in the
// background, and a run stopped and continued at the key prompt. The shell's
// own terminal settings must be as they were after every run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cctype>
#include <optional>
#include <string>

#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/expected_answer.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

using proc::Clock;
using proc::kDeadline;
using std::chrono::milliseconds;

const std::string kHelp = "* DIR\r\nlists\r\n**\r\n";

// `bash -i` on a pseudo-terminal of 80 by 25 that is its controlling
// terminal, without line editing, so that the terminal keeps the settings the
// shell reads its lines with. Cursor queries are answered with row 3, column 1.
class Shell {
 public:
  Shell() {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    child_ = fork();
    if (child_ < 0) throw std::runtime_error("fork failed");
    if (child_ == 0) {
      close(master_);
      if (login_tty(slave_) != 0) _exit(125);
      setenv("PS1", "$ ", 1);
      setenv("TERM", "dumb", 1);
      setenv("HISTFILE", "/dev/null", 1);
      execl("/bin/bash", "bash", "--norc", "--noprofile", "--noediting", "-i",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Shell() {
    kill(child_, SIGKILL);
    int raw;
    waitpid(child_, &raw, 0);
    close(master_);
    close(slave_);
  }
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  termios settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const std::string& shown() const { return shown_; }
  // The process group in the terminal's foreground.
  pid_t foreground() const { return tcgetpgrp(master_); }

  void type(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the terminal failed");
    }
  }

  bool wait_until(const std::function<bool()>& pred, milliseconds limit = kDeadline) {
    const auto until = Clock::now() + limit;
    while (!pred()) {
      if (Clock::now() > until) return false;
      pump(5);
    }
    return true;
  }
  bool wait_for_shown(std::string_view text, std::size_t from) {
    return wait_until([&] { return shown_.find(text, from) != std::string::npos; });
  }

  // Runs a command line and gives its status ($?), once the shell has shown
  // it; nothing when it did not come.
  std::optional<int> run(const std::string& line) {
    const std::size_t from = shown_.size();
    type(line + "; echo \"END:$?:$((6*7))\"\n");
    std::optional<int> status;
    wait_until([&] {
      for (std::size_t at = shown_.find("END:", from); at != std::string::npos;
           at = shown_.find("END:", at + 1)) {
        std::size_t end = at + 4;
        while (end < shown_.size() && std::isdigit(static_cast<unsigned char>(shown_[end]))) ++end;
        if (end > at + 4 && shown_.compare(end, 3, ":42") == 0) {
          status = std::stoi(shown_.substr(at + 4, end - at - 4));
          return true;
        }
      }
      return false;
    });
    return status;
  }

 private:
  void pump(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) return;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) return;
    const std::size_t from = shown_.size() >= 3 ? shown_.size() - 3 : 0;
    shown_.append(chunk, static_cast<std::size_t>(n));
    if (shown_.find("\x1b[6n", from) != std::string::npos) type("\x1b[3;1R");
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  std::string shown_;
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
  Shell shell;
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
  Shell shell;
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
  Shell shell;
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

  shell.type("fg\n");
  ASSERT_TRUE(shell.wait_until([&] { return shell.foreground() == run_group; }));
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
