// The system services on a POSIX host.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/platform.h"

namespace loridex {

// Which file a name led to: the device and the inode.
struct FileIdentity {
  dev_t device;
  ino_t inode;
};

class PosixPlatform final : public Platform {
 public:
  PosixPlatform();
  ~PosixPlatform() override;
  PosixPlatform(const PosixPlatform&) = delete;
  PosixPlatform& operator=(const PosixPlatform&) = delete;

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
  // Notes which file standard output writes to, if it is one.
  void take_output_identity();

  // A file opened this run, by the name asked with a to z in capitals. The
  // file stays open on `kept` until the run ends or deletes it, so that its
  // inode cannot be given to another file meanwhile; `claimed` says that this
  // run holds the file's lock, taken while the file was still under the name.
  struct OpenedFile {
    std::string name;
    FileIdentity identity;
    int kept;
    bool claimed;
  };

  // What is left to read of a file open on a channel: no more than its size
  // at the open, so that a file that grows during the run ends all the same.
  struct ReadLimit {
    int handle;
    off_t left;
  };

  // Opens the display's terminal once for the run; -1 when there is none.
  int display_terminal();
  // Whether standard input, or standard output, is a terminal; asked once.
  bool stdin_is_tty();
  bool stdout_is_tty();

  std::uint8_t* data_area_ = nullptr;
  // The file standard output writes to, when it is one; taken at start-up,
  // before any file of the run can be given its descriptor.
  bool output_is_file_ = false;
  FileIdentity output_file_{};
  std::vector<OpenedFile> opened_;
  std::vector<ReadLimit> read_limits_;
  // The display's terminal, open from its first use to the end of the run:
  // the terminal settings the run changes are kept on it.
  bool display_opened_ = false;
  int display_fd_ = -1;
  // Each standard stream's kind, asked once: -1 until asked, then 0 or 1.
  int stdin_tty_ = -1;
  int stdout_tty_ = -1;
};

}  // namespace loridex

// The services the loops call, inline.
#include "platform/loop_calls-posix.h"
