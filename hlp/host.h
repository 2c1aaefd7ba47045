// What the authors' tool needs of the host beyond the standard library:
// whether a standard stream is a terminal, a file replaced whole, and zeroed
// memory for a large table.
// hlp/host-posix.cc and hlp/host-win32.cc, chosen by CMake.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace loridex::hlp {

// Standard output and standard error take the bytes written as they are, line
// ends untranslated.
void bytes_to_standard_output();

// True when standard output (1) or standard error (2) is a terminal.
bool stream_is_terminal(int stream);

// Writes `bytes` to `target` through a file beside it, put in its place at
// the end, so that a reader sees the old file or the new one and never a
// part; a failure is reported on standard error.
bool replace_file(const std::string& target, std::string_view bytes);

// Zeroed memory of `bytes` bytes for a table whose every lookup lands on
// another page: on huge pages where the host has them. Throws std::bad_alloc
// when there is none.
void* zeroed_table_memory(std::size_t bytes);

// Gives back memory from zeroed_table_memory of the same `bytes`.
void release_table_memory(void* memory, std::size_t bytes);

}  // namespace loridex::hlp
