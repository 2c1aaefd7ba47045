// Runs the built program as a child process in a scratch directory, with its
// standard streams, limits and terminal arranged by the test: plain files and
// pipes, or a pseudo-terminal that the test drives as the user's terminal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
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

inline Exit decode(int raw) {
  Exit e;
  if (WIFEXITED(raw)) {
    e.exited = true;
    e.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    e.signal = WTERMSIG(raw);
  }
  return e;
}

// The program under test: the one named by LORIDEX_BINARY in the environment
// (a packaged or a static build), else the one this build made.
inline const char* tested_binary() {
  const char* named = std::getenv("LORIDEX_BINARY");
  return named != nullptr && *named != '\0' ? named : LORIDEX_BINARY;
}

// A program and its arguments, as a child runs them.
using Command = std::vector<std::string>;

// Starts `command` (by default the program under test, with no arguments) in
// `directory`; `arrange` runs in the child once it is there, to set up its
// streams, limits and rights.
inline pid_t start_program(const std::string& directory, const std::function<void()>& arrange,
                           const Command& command = {tested_binary()}) {
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (arrange) arrange();
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());  // a name without a slash is looked up in PATH
    _exit(127);
  }
  return child;
}

// The child's end, or nothing yet when it is still running.
inline bool poll_exit(pid_t child, Exit& e) {
  int raw = 0;
  if (waitpid(child, &raw, WNOHANG) != child) return false;
  e = decode(raw);
  return true;
}

// Waits for the child to end, up to `limit`; kills it if it is still running then.
inline Exit wait_exit(pid_t child, milliseconds limit = kDeadline) {
  const auto until = Clock::now() + limit;
  Exit e;
  while (!poll_exit(child, e)) {
    if (Clock::now() > until) {
      kill(child, SIGKILL);
      int raw;
      waitpid(child, &raw, 0);
      e = Exit{};
      e.hung = true;
      return e;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return e;
}

inline std::string read_all(int fd) {
  std::string bytes;
  lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  return bytes;
}

// A run with no controlling terminal and no standard input, as the host runs
// it: what it wrote to its two output streams and how it ended.
struct Run {
  Exit exit;
  std::string output;
  std::string errors;
};

// Runs the program in `directory` with standard output in a file, unless
// `arrange` (run in the child after the streams are set) points it elsewhere.
inline Run run_redirected(const std::string& directory, const std::function<void()>& arrange = {},
                          const Command& command = {tested_binary()}) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
  const pid_t child = start_program(
      directory,
      [&] {
        setsid();  // no controlling terminal
        const int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(fileno(out), 1);
        dup2(fileno(err), 2);
        if (arrange) arrange();
      },
      command);
  Run r;
  r.exit = wait_exit(child);
  r.output = read_all(fileno(out));
  r.errors = read_all(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return r;
}

// Runs the program in `dir` as the host does and checks all that the host
// sees of the run: status 0, `output` on standard output, nothing on the
// error stream, and `left` in the directory afterwards.
inline void expect_host_run(const Scratch& dir, const std::string& output,
                            const std::map<std::string, std::string>& left) {
  const Run r = run_redirected(dir.path());
  EXPECT_TRUE(r.exit.exited) << "signal " << r.exit.signal << (r.exit.hung ? ", hung" : "");
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.output, output);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(dir.entries(), left);
}

// What a terminal shows of `text`: its output processing turns each LF into CR LF.
inline std::string as_shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// A help file for DIR whose answer, between BODY-START and BODY-END, is far
// longer than a terminal buffers, so that the run is still printing when the
// test stops reading the terminal.
inline std::string long_topic() {
  std::string help = "* DIR\r\nBODY-START\r\n";
  for (int i = 0; i < 4000; ++i)
    help += "line " + std::to_string(i) + std::string(60, '.') + "\r\n";
  return help + "BODY-END\r\n**\r\n";
}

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

  PtyRun(const Scratch& dir, const Options& options) : cursor_answer_(options.cursor_answer) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.columns);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
      throw std::runtime_error("openpty failed");
    }
    before_ = settings();
    int go[2];
    if (pipe(go) != 0) throw std::runtime_error("pipe failed");
    child_ = start_program(
        dir.path(),
        [&] {
          close(master_);
          close(go[1]);
          if (options.controlling) {
            if (login_tty(slave_) != 0) _exit(125);
          } else {
            setsid();
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(slave_, 1);
            dup2(null, 2);
            close(slave_);
          }
          if (!options.input_from_terminal) dup2(open("/dev/null", O_RDONLY), 0);
          if (!options.output_file.empty()) {
            dup2(open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
          }
          if (options.hangup_ignored) signal(SIGHUP, SIG_IGN);
          for (const auto& [name, value] : options.environment)
            setenv(name.c_str(), value.c_str(), 1);
          char byte;
          if (read(go[0], &byte, 1) != 1) _exit(124);  // the keys typed ahead are in place
        },
        options.command);
    close(go[0]);
    if (!options.typed_ahead.empty()) type(options.typed_ahead);
    [[maybe_unused]] const ssize_t n = write(go[1], "g", 1);
    close(go[1]);
  }

  ~PtyRun() {
    if (!ended_) {
      kill(child_, SIGKILL);
      int raw;
      waitpid(child_, &raw, 0);
    }
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  pid_t pid() const { return child_; }
  // The process group in the terminal's foreground.
  pid_t foreground() const { return tcgetpgrp(master_); }
  const termios& settings_before() const { return before_; }
  termios settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  // Everything the terminal has been sent so far (the terminal's own output
  // processing included: a line end shows as CR CR LF).
  const std::string& shown() const { return shown_; }

  void type(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("write to the terminal failed");
    }
  }

  // The terminal goes away, as when the user's terminal window is closed.
  void hang_up() {
    close(master_);
    master_ = -1;
  }

  // Takes what the terminal shows, for up to `ms`; answers a cursor query.
  // False when nothing came.
  bool pump(int ms) {
    if (master_ < 0) {
      std::this_thread::sleep_for(milliseconds(ms));
      return false;
    }
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) return false;
    char chunk[4096];
    const ssize_t n = read(master_, chunk, sizeof chunk);
    if (n <= 0) return false;
    const std::size_t from = shown_.size() >= 3 ? shown_.size() - 3 : 0;
    shown_.append(chunk, static_cast<std::size_t>(n));
    if (!cursor_answer_.empty() && shown_.find("\x1b[6n", from) != std::string::npos) {
      type(cursor_answer_);
    }
    return true;
  }

  // Waits until `pred` holds, taking output meanwhile; false at the deadline.
  bool wait_until(const std::function<bool()>& pred, milliseconds limit = kDeadline) {
    const auto until = Clock::now() + limit;
    while (!pred()) {
      if (Clock::now() > until) return false;
      pump(5);
    }
    return true;
  }
  // Waits until `text` is shown, at `from` or later in what was shown.
  bool wait_for_shown(std::string_view text, std::size_t from = 0) {
    return wait_until([&] { return shown_.find(text, from) != std::string::npos; });
  }
  // The key read has begun: the terminal is in non-canonical mode. False when
  // the program ended instead.
  bool wait_for_key_read(milliseconds limit = kDeadline) {
    return wait_until([&] { return (settings().c_lflag & ICANON) == 0 || !running(); }, limit) &&
           running();
  }
  // The start-up cursor query is out and its answer awaited (the terminal in
  // non-canonical mode), or the program has ended meanwhile.
  bool wait_for_cursor_query() {
    return wait_for_shown("\x1b[6n") &&
           wait_until([&] { return (settings().c_lflag & ICANON) == 0 || !running(); });
  }
  bool running() {
    if (ended_) return false;
    ended_ = poll_exit(child_, exit_);
    return !ended_;
  }
  // Waits for the end, taking output meanwhile so that the program never blocks.
  Exit wait_exit(milliseconds limit = kDeadline) {
    if (!wait_until([&] { return !running(); }, limit)) {
      kill(child_, SIGKILL);
      int raw;
      waitpid(child_, &raw, 0);
      ended_ = true;
      exit_ = Exit{};
      exit_.hung = true;
    }
    // The program may have ended with more than one read's worth still on its
    // way: take all of it.
    while (pump(0)) {
    }
    return exit_;
  }
  // Stays running for `ms` while output is taken: a wait that should not end.
  bool still_running_after(int ms) {
    const auto until = Clock::now() + milliseconds(ms);
    while (Clock::now() < until) {
      if (!running()) return false;
      pump(5);
    }
    return running();
  }

  // What a reader of the terminal would find in its input queue now. The
  // slave is put in non-canonical mode for the look, so that a part line
  // counts too, and then back as it was.
  std::string input_left() {
    const termios saved = settings();
    termios raw = saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    std::string left;
    pollfd p{slave_, POLLIN, 0};
    while (poll(&p, 1, 200) > 0 && (p.revents & POLLIN) != 0) {
      char chunk[256];
      const ssize_t n = read(slave_, chunk, sizeof chunk);
      if (n <= 0) break;
      left.append(chunk, static_cast<std::size_t>(n));
    }
    tcsetattr(slave_, TCSANOW, &saved);
    return left;
  }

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

// The terminal settings that a run must leave as it found them.
inline bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

}  // namespace loridex::testing::proc
