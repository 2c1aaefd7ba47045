// The terminal queries of the real platform when standard output is a
// terminal but not the controlling one (a process without a controlling
// terminal, its output on a pseudo-terminal): the size and the cursor are
// asked of standard output itself.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace loridex::testing {
namespace {

TEST(DisplayTerminal, StandardOutputThatIsNotTheControllingTerminalIsAsked) {
  char dir_name[] = "/tmp/loridex-pty-XXXXXX";
  const std::string dir = mkdtemp(dir_name);
  std::ofstream(dir + "/LORIDEX.CMD", std::ios::binary) << "dir\r\n";
  std::ofstream(dir + "/LORIDEX.HLP", std::ios::binary) << "* DIR\r\nbody\r\n*\r\n";

  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 60;  // narrower than 80: the display has 40 columns
  size.ws_row = 20;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal; the pseudo-terminal is only standard output
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(master);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execl(LORIDEX_BINARY, LORIDEX_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(slave);

  // Read everything the program writes; answer its cursor query once.
  std::string shown;
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed its side
    shown.append(buffer, static_cast<std::size_t>(n));
    if (!answered && shown.find("\x1b[6n") != std::string::npos) {
      ASSERT_EQ(write(master, "\x1b[7;5R", 6), 6);
      answered = true;
    }
  }
  close(master);
  int status = -1;
  waitpid(pid, &status, 0);
  std::filesystem::remove_all(dir);

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(answered) << "the cursor was not asked of standard output";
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
