// The child processes and pseudo-terminals of tests/child_process.h.
#include "tests/child_process.h"

#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace loridex::testing::proc {

// Turns the raw word from waitpid into an Exit: exit(3) gives exited with status 3, an end by
// SIGKILL gives signal 9.
Exit decode(int raw) {
  Exit e;
  if (WIFEXITED(raw)) {
    e.exited = true;
    e.status = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    e.signal = WTERMSIG(raw);
  }
  return e;
}

// The environment variable, when set and not empty, wins over the path built in.
const char* tested_binary() {
  const char* named = std::getenv("LORIDEX_BINARY");
  return named != nullptr && *named != '\0' ? named : LORIDEX_BINARY;
}

// Since arrange runs after chdir, relative paths in it start at `directory`. A child that can't
// enter the directory exits with 126, one that can't execute the command with 127. The command
// needs at least one word.
pid_t start_program(const std::string& directory, const std::function<void()>& arrange,
                    const Command& command) {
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

// Gives true just once for a child: waitpid reaps it, so a later call finds no such child and
// returns false. Callers must keep the Exit, as PtyRun::running() does with ended_.
bool poll_exit(pid_t child, Exit& e) {
  int raw = 0;
  if (waitpid(child, &raw, WNOHANG) != child) return false;
  e = decode(raw);
  return true;
}

Exit wait_exit(pid_t child, milliseconds limit) {
  const auto until = Clock::now() + limit;
  Exit e;
  while (!poll_exit(child, e)) {
    if (Clock::now() > until) {
      kill(child, SIGKILL);
      int raw;
      // Waits without WNOHANG, so the killed child is reaped and leaves no zombie.
      waitpid(child, &raw, 0);
      e = Exit{};
      e.hung = true;
      return e;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  return e;
}

std::string read_all(int fd) {
  std::string bytes;
  // The child wrote through a duplicate of this descriptor, which shares its offset, so the offset
  // stands at the end of the output.
  lseek(fd, 0, SEEK_SET);
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  return bytes;
}

Run run_redirected(const std::string& directory, const std::function<void()>& arrange,
                   const Command& command) {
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
        // Comes last, so that the caller can replace any of the three streams set above.
        if (arrange) arrange();
      },
      command);
  Run r;
  // Waiting before reading can't block the child, as it writes to files and not to pipes that
  // could fill.
  r.exit = wait_exit(child);
  r.output = read_all(fileno(out));
  r.errors = read_all(fileno(err));
  std::fclose(out);
  std::fclose(err);
  return r;
}

void expect_host_run(const Scratch& dir, const std::string& output,
                     const std::map<std::string, std::string>& left) {
  const Run r = run_redirected(dir.path());
  EXPECT_TRUE(r.exit.exited) << "signal " << r.exit.signal << (r.exit.hung ? ", hung" : "");
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.output, output);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(dir.entries(), left);
}

// Puts a CR before each LF, as a terminal's output processing does: "a\r\n" becomes "a\r\r\n".
std::string as_shown(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    if (c == '\n') shown += '\r';
    shown += c;
  }
  return shown;
}

// The 4000 lines make over 280,000 bytes, far more than a terminal buffers, so a program showing
// them must wait for its reader.
std::string long_topic() {
  std::string help = "* DIR\r\nBODY-START\r\n";
  for (int i = 0; i < 4000; ++i)
    help += "line " + std::to_string(i) + std::string(60, '.') + "\r\n";
  return help + "BODY-END\r\n**\r\n";
}

bool same_settings(const termios& a, const termios& b) {
  // Compares member by member, as a comparison of raw memory would also take in padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

// Starts the child on a new pseudo-terminal but holds it at a pipe until the typed-ahead keys are
// written, so the program finds them waiting. before_ is read before the fork, while no child can
// have changed the settings.
PtyRun::PtyRun(const Scratch& dir, const Options& options) : cursor_answer_(options.cursor_answer) {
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
        // A copy of the master left open in the child would keep the terminal alive after
        // hang_up().
        close(master_);
        close(go[1]);
        if (options.controlling) {
          // Starts a new session with the slave as its controlling terminal and as all three
          // standard streams.
          if (login_tty(slave_) != 0) _exit(125);
        } else {
          setsid();
          const int null = open("/dev/null", O_RDWR);
          dup2(null, 0);
          dup2(slave_, 1);
          dup2(null, 2);
          close(slave_);
        }
        // Replaces only descriptor 0, so a controlling terminal stays one even when input comes
        // from elsewhere.
        if (!options.input_from_terminal) dup2(open("/dev/null", O_RDONLY), 0);
        if (!options.output_file.empty()) {
          dup2(open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
        }
        // An ignored signal stays ignored across exec, where a handler would be reset.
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

PtyRun::~PtyRun() {
  // Once reaped, the child's number may belong to another process, so it must not be signalled.
  if (!ended_) {
    kill(child_, SIGKILL);
    int raw;
    waitpid(child_, &raw, 0);
  }
  if (master_ >= 0) close(master_);
  close(slave_);
}

void PtyRun::type(std::string_view keys) {
  if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("write to the terminal failed");
  }
}

void PtyRun::hang_up() {
  close(master_);
  // Marks the master as closed: pump() then only sleeps, and the destructor doesn't close it
  // again.
  master_ = -1;
}

// Takes at most one read of output into shown_ and answers a cursor query in it; false when
// nothing was read.
bool PtyRun::pump(int ms) {
  if (master_ < 0) {
    std::this_thread::sleep_for(milliseconds(ms));
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0 || (p.revents & POLLIN) == 0) return false;
  char chunk[4096];
  const ssize_t n = read(master_, chunk, sizeof chunk);
  if (n <= 0) return false;
  // The query is 4 bytes and may be split between reads, so the search starts 3 bytes back. With
  // 100 bytes shown, ending in the query's first three, it starts at 97 and finds the query once
  // "n" arrives. An older whole query can't match again.
  const std::size_t from = shown_.size() >= 3 ? shown_.size() - 3 : 0;
  shown_.append(chunk, static_cast<std::size_t>(n));
  if (!cursor_answer_.empty() && shown_.find("\x1b[6n", from) != std::string::npos) {
    type(cursor_answer_);
  }
  return true;
}

// Pumps between tests of pred, so the program never stalls on a full terminal and its cursor
// queries get answers while the test waits.
bool PtyRun::wait_until(const std::function<bool()>& pred, milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (!pred()) {
    if (Clock::now() > until) return false;
    pump(5);
  }
  return true;
}

bool PtyRun::wait_for_key_read(milliseconds limit) {
  // Line mode switched off is the sign that the program reads single keys. An ended program also
  // stops the wait, and the last running() turns that into false.
  return wait_until([&] { return (settings().c_lflag & ICANON) == 0 || !running(); }, limit) &&
         running();
}

bool PtyRun::wait_for_cursor_query() {
  return wait_for_shown("\x1b[6n") &&
         wait_until([&] { return (settings().c_lflag & ICANON) == 0 || !running(); });
}

bool PtyRun::running() {
  if (ended_) return false;
  ended_ = poll_exit(child_, exit_);
  return !ended_;
}

Exit PtyRun::wait_exit(milliseconds limit) {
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

bool PtyRun::still_running_after(int ms) {
  const auto until = Clock::now() + milliseconds(ms);
  while (Clock::now() < until) {
    if (!running()) return false;
    pump(5);
  }
  return running();
}

// Reads what the program left unread, so call it when the program no longer reads. Line mode would
// hold back an unfinished line, hence the switch; TCSANOW keeps the pending input, which TCSAFLUSH
// would discard. 200 ms without input ends the loop.
std::string PtyRun::input_left() {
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

std::unique_ptr<PtyRun> at_unanswered_cursor_query(const Scratch& dir) {
  PtyRun::Options silent;
  // An empty answer keeps pump() from replying, so the program stays waiting at its query.
  silent.cursor_answer = "";
  auto r = std::make_unique<PtyRun>(dir, silent);
  if (!r->wait_for_cursor_query()) return nullptr;
  return r;
}

}  // namespace loridex::testing::proc
