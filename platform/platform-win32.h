// The system services on a Windows host.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/console_sequences.h"
#include "platform/file_identity-win32.h"
#include "platform/platform.h"

namespace loridex {

class Win32Platform final : public Platform {
 public:
  Win32Platform();
  ~Win32Platform() override;

  std::uint8_t* reserve_data_area(std::size_t bytes) override;
  void catch_device_failures() override;

  SysError full_name(std::string_view name, std::string& full) override;
  OpenResult open_for_reading(std::string_view name) override;
  ReadResult read_block(int handle, std::span<std::uint8_t> buffer) override;
  SysError close_file(int handle) override;
  SysError find_plain_file(std::string_view name) override;
  SysError delete_file(std::string_view name) override;

  bool output_is_terminal() override;
  bool input_is_terminal() override;
  TerminalSize terminal_size() override;
  CursorPosition cursor_position() override;
  SysError write_output(std::span<const std::uint8_t> bytes) override;
  void set_display_restore(std::string_view bytes) override;

  void break_checking_off() override;
  void break_checking_restore() override;
  void wait_for_key() override;
  [[noreturn]] void end_process(int status) override;

 private:
  // A file opened for reading: the name it was opened under, folded to
  // capitals, the file it led to, that file's path as the system gave it, and
  // a handle of it kept after the read is closed, so that its index is not
  // given to a new file before the delete that follows has looked at the name.
  struct OpenedFile {
    std::string name;
    FileIdentity identity;
    std::wstring path;
    HANDLE kept;
    HANDLE claim;  // this run's claim on the file, if it opened it first
    int handle;    // the read's own handle; -1 once closed
  };

  void forget_opened(std::string_view key);
  // Lets the files already read go: no delete follows once the run writes or
  // waits, and a kept handle would stop other programs renaming over them.
  void release_closed_files();

  std::uint8_t* data_area_ = nullptr;
  std::vector<OpenedFile> opened_;
  // The bytes each open file has left to give: its size when it was opened,
  // less what was read.
  std::map<int, std::uint64_t> unread_;
  // The display on a console that takes no terminal sequences.
  std::unique_ptr<ConsoleCalls> console_calls_;
  std::unique_ptr<ConsoleSequences> sequences_;
};

}  // namespace loridex
