// Helpers for running the built program as the host does: in a scratch
// directory of its own, with the command and help files written ahead, no
// standard input, standard output captured, and no controlling terminal.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "tests/scratch_dir.h"

namespace loridex::testing {

inline const std::string kDirectoryEntry = "<directory>";

// What a run of the program left: its exit status (-1 when a signal ended it,
// -2 when it had to be stopped) and the bytes of its two output streams.
struct ProgramOutcome {
  int status;
  std::string output;
  std::string errors;
};

inline std::string read_whole(std::FILE* f) {
  std::string bytes;
  std::rewind(f);
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  return bytes;
}

// Runs the program with `directory` as its current directory; with
// `remove_directory` the directory is removed after the program has entered it.
inline ProgramOutcome run_program_in(const std::string& directory, bool remove_directory = false) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr) throw std::runtime_error("tmpfile failed");
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal: the width is the default 80
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);
    if (chdir(directory.c_str()) != 0) _exit(126);
    if (remove_directory && rmdir(directory.c_str()) != 0) _exit(125);
    execl(LORIDEX_BINARY, LORIDEX_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  int result = -2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) {
      result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ProgramOutcome outcome{result, read_whole(out), read_whole(err)};
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

// The program's answers, built from their parts.
namespace answer {

inline const std::string kSeparator(47, '\xCD');
inline const std::string kBanner = "LORIDEX 1.0 By TRELV for Quorvex     05,09,1997";
inline const std::string kNotFound = "Aten\x87\xC6o: comando n\xC6o encontrado.";

inline std::string banner_block() {
  return "\r\n" + kSeparator + "\r\n" + kBanner + "\r\n" + kSeparator + "\r\n\r\n";
}

// "Comando: " and the command; beyond 71 bytes the command goes to the next line.
inline std::string command_line(const std::string& command) {
  return "Comando: " + std::string(command.size() > 71 ? "\r\n" : "") + command + "\r\n";
}

inline std::string lines(std::initializer_list<std::string> body) {
  std::string text;
  for (const std::string& line : body) text += line + "\r\n";
  return text;
}

inline std::string found(const std::string& command, std::initializer_list<std::string> body) {
  return banner_block() + command_line(command) + "\r\n" + lines(body);
}

inline std::string not_found(const std::string& command) {
  return banner_block() + command_line(command) + kNotFound + "\r\n\r\n";
}

}  // namespace answer

}  // namespace loridex::testing
