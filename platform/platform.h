// The system services that the run-time rests on: files in the current
// directory, standard output, the terminal and the process. Only the code
// behind this interface touches the host; tests replace it with a fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace loridex {

// Why a system request failed, in the classes that the run-time tells apart.
enum class SysError : std::uint8_t {
  none,
  file_not_found,     // no such file
  path_not_found,     // a directory on the name's path does not exist
  no_free_handle,     // the process or the system has no file handle left
  access_denied,      // refused: a directory, a read-only file, no permission
  sharing_violation,  // another program holds the file under a sharing restriction
  lock_violation,     // another program holds a lock on the region
  other,              // any other failure the system reports
  // Device failures: reported by the device itself; never retried.
  write_protected,   // the medium is write-protected (a read-only file system)
  invalid_unit,      // the device named does not exist (any more)
  out_of_paper,      // a printer is out of paper
  write_fault,       // the device failed to take written data
  drive_not_ready,   // no medium in the drive
  unknown_medium,    // the medium is of a type the drive does not recognise
  disk_failure,      // any other failure of a disk: read fault, data error
  device_not_ready,  // a character device did not answer in time
  device_failure,    // any other failure of a character device
};

// True for the classes that come from the device itself.
constexpr bool is_device_failure(SysError e) { return e >= SysError::write_protected; }

struct OpenResult {
  SysError error;
  int handle;
};

struct ReadResult {
  SysError error;
  std::size_t count;  // bytes read; 0 at the end of the file
};

// The terminal's size in character cells; 0 where it cannot be read.
struct TerminalSize {
  int columns;
  int rows;
};

// A cursor position counted from 1; known is false when the terminal did not answer.
struct CursorPosition {
  bool known;
  int row;
  int column;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The memory of the string space, reserved once at start-up; nullptr when refused.
  virtual std::uint8_t* reserve_data_area(std::size_t bytes) = 0;
  // From now on a failing request or write comes back as its error class and
  // never ends the process or asks the user.
  virtual void catch_device_failures() = 0;

  // Files. Names are relative to the current directory, as the caller gave them;
  // the host splits them into directories by its own rules, and the letters a
  // to z match in either case. In a directory that may be searched but not
  // listed, a name is found only as spelt, in capitals or in small letters.
  // The name in full as the host writes it: the current directory, the host's
  // separator, then the name; fails when the current directory cannot be read.
  virtual SysError full_name(std::string_view name, std::string& full) = 0;
  // Never waits; access_denied for anything but a regular file (a link to one is
  // one) and for the file that standard output writes to.
  virtual OpenResult open_for_reading(std::string_view name) = 0;
  // Reads no further than the size the file had when it was opened.
  virtual ReadResult read_block(int handle, std::span<std::uint8_t> buffer) = 0;
  virtual SysError close_file(int handle) = 0;
  // none when the name is a plain file; file_not_found for a directory or nothing.
  virtual SysError find_plain_file(std::string_view name) = 0;
  // access_denied for a read-only file, whoever runs the program. Deletes only the
  // file this run opened under the name, if it opened one: when the name now holds
  // another file, that file is left alone and the delete counts as done. When
  // another run opened that file first, or deleted it already, it is that run's
  // to answer: file_not_found.
  virtual SysError delete_file(std::string_view name) = 0;

  // Standard output and the terminal.
  virtual bool output_is_terminal() = 0;
  virtual bool input_is_terminal() = 0;
  // The controlling terminal's size, read whatever standard output is.
  virtual TerminalSize terminal_size() = 0;
  // Asks the terminal where its cursor is, under a short deadline; shows nothing.
  // A run in the terminal's background asks nothing and is given column 1 of the
  // last row, so that its output goes on below what is shown.
  virtual CursorPosition cursor_position() = 0;
  // Hands bytes to standard output whole; only device failures are reported.
  virtual SysError write_output(std::span<const std::uint8_t> bytes) = 0;
  // The bytes that put the display back (cursor shown, colours and region reset),
  // sent also when the process is ended by a signal: then only as far as the
  // display takes them within about half a second.
  virtual void set_display_restore(std::string_view bytes) = 0;

  // The keyboard and the process. Terminal settings are never changed, and the
  // terminal never read, while the run is in its terminal's background; a run
  // stopped and continued gets its settings back.
  // The interrupt signals ignored, the signal keys and echo off; at the latest
  // when the display is first asked something.
  virtual void break_checking_off() = 0;
  // The terminal's settings back, at the end of the run; what the end of the
  // process puts back by itself (the signal actions) is left to it.
  virtual void break_checking_restore() = 0;
  // Pauses briefly, discards the type-ahead, reads one key press without echo; a
  // late answer to the cursor question is not a key.
  virtual void wait_for_key() = 0;
  [[noreturn]] virtual void end_process(int status) = 0;
};

}  // namespace loridex
