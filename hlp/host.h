// What the authors' tool needs of the host beyond the standard library: its
// standard streams, whether one is a terminal, an input file opened with care,
// an output file replaced with care, and zeroed memory for a large table.
// hlp/host-posix.cc and hlp/host-win32.cc, chosen by CMake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace loridex::hlp {

// Standard output and standard error take the bytes written as they are, line
// ends untranslated; a standard stream closed at start is held by a stand-in
// that no file of the run can take and that refuses writes, so that output to
// a closed standard output fails and is reported; a console shows them as
// UTF-8 until the tool ends.
void bytes_to_standard_output();

// Writes UTF-8 text to standard output: to a console as the characters it
// encodes, whatever the console's code page; elsewhere as the bytes given.
// False when it could not be written.
bool write_standard_output(std::string_view text);

// True when standard output (1) or standard error (2) is a terminal.
bool stream_is_terminal(int stream);

// A help file open for reading.
struct InputFile {
  std::FILE* file = nullptr;
  std::uint64_t size = 0;  // at opening; 0 when not known (a pipe)
  bool seekable = false;   // a regular file, which can be read again from its start
};

// Opens `name` for reading, "-" for standard input, never waiting (a FIFO
// with no writer is refused at once). Nothing, with a message on standard
// error, when it cannot be read or is not a regular file; standard input may
// also be a pipe or a terminal, never another device.
std::optional<InputFile> open_input(const std::string& name);
// Closes what open_input opened (standard input stays open).
void close_input(const InputFile& input);
// The size of the regular file `file` reads now; nothing for a pipe, a
// device or a stream in memory.
std::optional<std::uint64_t> regular_file_size(std::FILE* file);

// How a file given to -o may be replaced.
struct ReplaceOptions {
  bool force = false;  // a read-only file is replaced too
};

// A file that takes the place of `target` once it is complete: written beside
// the file the target names (a symbolic link is followed), then renamed over
// it with its owner, group and mode; a file of several names, or one whose
// owner cannot be given to a new file, is rewritten in place once the new
// content is complete. Refused, with a message, for anything but a regular
// file, and for a read-only one unless forced. Until it is put in place, the
// new file is removed when the object goes, and when the process is ended by
// an interrupt, a termination or a hang-up signal (or the console's close).
class Replacement {
 public:
  Replacement(const std::string& target, const ReplaceOptions& options);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // False, the reason reported, when the target may not or cannot be replaced.
  bool ready() const;
  // Adds bytes to the new file; false, reported, when the write fails.
  bool write(std::string_view bytes);
  // Puts the new file in the target's place; false, reported, when that fails
  // (the target is then as it was, unless a rewrite in place failed midway,
  // which the message says).
  bool commit();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace loridex::hlp
