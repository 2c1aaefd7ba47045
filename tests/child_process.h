// Runs the built program as a child process in a scratch directory, with its
// standard streams, limits and terminal arranged by the test: plain files and
// pipes, or a pseudo-terminal that the test drives as the user's terminal.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/scratch_dir.h"

namespace loridex::testing::proc {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: a loaded machine still finishes well within it.
inline constexpr milliseconds kDeadline{20'000};

using Scratch = ScratchDir;

// How a child process ended.
struct Exit {
  bool exited = false;  // by _exit or exit, with `status`
  int status = -1;
  int signal = 0;     // the signal that ended it, when it did not exit
  bool hung = false;  // still running at the deadline, and killed
};

// How a child ended, from the status waitpid gave.
Exit decode(int raw);

// The program under test: the one named by LORIDEX_BINARY in the environment
// (a packaged or a static build), else the one this build made.
const char* tested_binary();

// A program and its arguments, as a child runs them.
using Command = std::vector<std::string>;

// Starts `command` (by default the program under test, with no arguments) in
// `directory`; `arrange` runs in the child once it is there, to set up its
// streams, limits and rights.
pid_t start_program(const std::string& directory, const std::function<void()>& arrange,
                    const Command& command = {tested_binary()});

// The child's end, or nothing yet when it is still running.
bool poll_exit(pid_t child, Exit& e);

// Waits for the child to end, up to `limit`; kills it if it is still running then.
Exit wait_exit(pid_t child, milliseconds limit = kDeadline);

// Every byte of an open file, from its start.
std::string read_all(int fd);

// A run with no controlling terminal and no standard input, as the host runs
// it: what it wrote to its two output streams and how it ended.
struct Run {
  Exit exit;
  std::string output;
  std::string errors;
};

// Runs the program in `directory` with standard output in a file, unless
// `arrange` (run in the child after the streams are set) points it elsewhere.
Run run_redirected(const std::string& directory, const std::function<void()>& arrange = {},
                   const Command& command = {tested_binary()});

// Runs the program in `dir` as the host does and checks all that the host
// sees of the run: status 0, `output` on standard output, nothing on the
// error stream, and `left` in the directory afterwards.
void expect_host_run(const Scratch& dir, const std::string& output,
                     const std::map<std::string, std::string>& left);

// What a terminal shows of `text`: its output processing turns each LF into CR LF.
std::string as_shown(std::string_view text);

// A help file for DIR whose answer, between BODY-START and BODY-END, is far
// longer than a terminal buffers, so that the run is still printing when the
// test stops reading the terminal.
std::string long_topic();

// The program (or another command) on a pseudo-terminal, by default of 80
// columns and 25 rows and its controlling terminal. The test holds both ends:
// the master to type and to read what is shown, the slave to look at the
// terminal's settings and at what is left in its input queue.
class PtyRun {
 public:
  struct Options {
    Command command{tested_binary()};
    std::vector<std::pair<std::string, std::string>> environment{};  // set for the command
    int columns = 80;
    int rows = 25;
    // Else the terminal is only standard output: the process has no
    // controlling terminal, and its standard input and errors are /dev/null.
    bool controlling = true;
    bool input_from_terminal = true;          // else standard input is /dev/null
    std::string output_file;                  // standard output to this file, not the terminal
    std::string typed_ahead;                  // keys in the input queue before the program starts
    bool hangup_ignored = false;              // started with SIGHUP ignored, as by nohup
    std::string cursor_answer = "\x1b[1;1R";  // to each cursor query; empty: none
  };

  // Starts the command in `dir` on a new pseudo-terminal.
  PtyRun(const Scratch& dir, const Options& options);
  // Kills the command if it still runs, and closes the terminal.
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // The command's process.
  pid_t pid() const { return child_; }
  // The process group in the terminal's foreground.
  pid_t foreground() const { return tcgetpgrp(master_); }
  // The terminal's settings before the command started.
  const termios& settings_before() const { return before_; }
  // The terminal's settings now.
  termios settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // Everything the terminal has been sent so far (the terminal's own output
  // processing included: a line end shows as CR CR LF).
  const std::string& shown() const { return shown_; }

  // Types `keys` at the terminal.
  void type(std::string_view keys);

  // The terminal goes away, as when the user's terminal window is closed.
  void hang_up();

  // Takes what the terminal shows, for up to `ms`; answers a cursor query.
  // False when nothing came.
  bool pump(int ms);

  // Waits until `pred` holds, taking output meanwhile; false at the deadline.
  bool wait_until(const std::function<bool()>& pred, milliseconds limit = kDeadline);
  // Waits until `text` is shown, at `from` or later in what was shown.
  bool wait_for_shown(std::string_view text, std::size_t from = 0) {
    return wait_until([&] { return shown_.find(text, from) != std::string::npos; });
  }
  // The key read has begun: the terminal is in non-canonical mode. False when
  // the program ended instead.
  bool wait_for_key_read(milliseconds limit = kDeadline);
  // The start-up cursor query is out and its answer awaited (the terminal in
  // non-canonical mode), or the program has ended meanwhile.
  bool wait_for_cursor_query();
  // True while the command has not ended.
  bool running();
  // Waits for the end, taking output meanwhile so that the program never blocks.
  Exit wait_exit(milliseconds limit = kDeadline);
  // Stays running for `ms` while output is taken: a wait that should not end.
  bool still_running_after(int ms);

  // What a reader of the terminal would find in its input queue now. The
  // slave is put in non-canonical mode for the look, so that a part line
  // counts too, and then back as it was.
  std::string input_left();

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t child_ = -1;
  termios before_{};
  std::string shown_;
  bool ended_ = false;
  Exit exit_;
  std::string cursor_answer_;
};

// The program started in `dir` on a terminal that never answers its start-up
// cursor query, once the query is out and its answer awaited (or the program
// has ended meanwhile); null when the query never came.
std::unique_ptr<PtyRun> at_unanswered_cursor_query(const Scratch& dir);

// The terminal settings that a run must leave as it found them: true when
// they are the same.
bool same_settings(const termios& a, const termios& b);

}  // namespace loridex::testing::proc
