// What each entry of a directory is, for the tests that give the program or
// the authors' tool files that are not what they seem.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/child_process.h"

namespace loridex::testing {

// Each entry by name: a regular file's bytes, or its kind ("<link to T>",
// "<fifo>", "<socket>", "<device>", "<directory>", "<other>"). Nothing but
// regular files is opened, so a FIFO cannot hold the look.
inline std::map<std::string, std::string> entry_kinds(const std::string& dir) {
  std::map<std::string, std::string> found;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    const auto status = e.symlink_status();
    if (std::filesystem::is_symlink(status)) {
      found[name] = "<link to " + std::filesystem::read_symlink(e.path()).string() + ">";
    } else if (std::filesystem::is_fifo(status)) {
      found[name] = "<fifo>";
    } else if (std::filesystem::is_socket(status)) {
      found[name] = "<socket>";
    } else if (std::filesystem::is_character_file(status) ||
               std::filesystem::is_block_file(status)) {
      found[name] = "<device>";
    } else if (std::filesystem::is_directory(status)) {
      found[name] = "<directory>";
    } else if (std::filesystem::is_regular_file(status)) {
      const int fd = open(e.path().c_str(), O_RDONLY);
      found[name] = proc::read_all(fd);
      close(fd);
    } else {
      found[name] = "<other>";
    }
  }
  return found;
}

}  // namespace loridex::testing
