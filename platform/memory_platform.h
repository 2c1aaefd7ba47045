// A platform held in memory: files by name in one current directory,
// standard output captured, and a terminal whose answers are set ahead. It
// runs the whole program inside another process: the authors' tool previews
// answers on it, and the tests' fake builds on it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace loridex {

// Thrown by end_process, so that a run ends inside the process that holds it.
struct ProcessEnded {
  int status;
};

// One directory entry.
struct MemoryFile {
  std::string bytes;
  bool read_only = false;
  bool directory = false;
  bool special = false;          // a FIFO, a socket or a device: nothing to read as a file
  bool standard_output = false;  // the file that standard output writes to
  int identity = 0;              // which file this is: one put under the name later has another
};

class MemoryPlatform : public Platform {
 public:
  // Files by the name as spelt in the directory; the letters a to z match in either case.
  std::map<std::string, MemoryFile> files;
  std::string working_directory = "/HOME/USER";
  bool directory_lost = false;   // the current directory was removed
  bool listing_refused = false;  // the directory may be searched but not listed
  bool refuse_data_area = false;
  std::size_t block_limit = 512;  // the most bytes one read returns

  bool stdout_is_terminal = false;
  bool stdin_is_terminal = false;
  TerminalSize size{80, 25};
  CursorPosition cursor{true, 1, 1};

  std::string output;           // every byte written to standard output
  std::string display_restore;  // the bytes last given to set_display_restore
  int keys_waited = 0;
  bool break_off = false;  // between break_checking_off and its restore

  // How many files are open now.
  int open_handles() const { return static_cast<int>(handles_.size()); }
  // The name of the file as spelt in the directory that `name` matches, if any.
  std::optional<std::string> match(std::string_view name) const;

  std::uint8_t* reserve_data_area(std::size_t bytes) override;
  void catch_device_failures() override {}
  SysError full_name(std::string_view name, std::string& full) override;
  OpenResult open_for_reading(std::string_view name) override;
  ReadResult read_block(int handle, std::span<std::uint8_t> buffer) override;
  SysError close_file(int handle) override;
  SysError find_plain_file(std::string_view name) override;
  SysError delete_file(std::string_view name) override;
  bool output_is_terminal() override { return stdout_is_terminal; }
  bool input_is_terminal() override { return stdin_is_terminal; }
  TerminalSize terminal_size() override { return size; }
  CursorPosition cursor_position() override { return cursor; }
  SysError write_output(std::span<const std::uint8_t> bytes) override;
  void set_display_restore(std::string_view bytes) override { display_restore = bytes; }
  void break_checking_off() override { break_off = true; }
  void break_checking_restore() override { break_off = false; }
  void wait_for_key() override { ++keys_waited; }
  [[noreturn]] void end_process(int status) override;

 private:
  struct Handle {
    std::string name;
    std::size_t position = 0;
  };

  std::map<int, Handle> handles_;
  std::map<std::string, int> opened_;  // the identity opened under each name, in capitals
  int next_handle_ = 5;
  std::vector<std::uint8_t> area_;
};

}  // namespace loridex
