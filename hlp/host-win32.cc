// The authors' tool on a Windows host. The new file takes the target's
// attributes and is moved over it; a read-only target refuses the move.
// Names are in the ANSI code page, as the C library's own file functions that
// the tool uses take them; the tool's manifest makes that code page UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "hlp/host.h"

namespace loridex::hlp {

namespace {

void report(const std::string& name, DWORD error) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
  std::fprintf(stderr, "loridex-hlp: %s: %.*s\n", name.c_str(), static_cast<int>(n), text);
}

bool write_all(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) || n == 0) {
      return false;
    }
    bytes.remove_prefix(n);
  }
  return true;
}

}  // namespace

// The C library's streams start in text mode, which writes LF as CR LF.
void bytes_to_standard_output() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool stream_is_terminal(int stream) {
  DWORD mode = 0;
  const HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return GetConsoleMode(h, &mode) != 0;
}

bool replace_file(const std::string& target, std::string_view bytes) {
  const std::string temp = target + "." + std::to_string(GetCurrentProcessId()) + ".new";
  const HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    report(temp, GetLastError());
    return false;
  }
  bool ok = write_all(h, bytes) && FlushFileBuffers(h);
  DWORD error = ok ? 0 : GetLastError();
  ok = CloseHandle(h) && ok;
  if (ok) {
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      SetFileAttributesA(temp.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    }
    ok = MoveFileExA(temp.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (ok) return true;
  }
  report(target, error != 0 ? error : GetLastError());
  DeleteFileA(temp.c_str());
  return false;
}

void* zeroed_table_memory(std::size_t bytes) {
  void* p = std::calloc(bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void release_table_memory(void* memory, std::size_t) { std::free(memory); }

}  // namespace loridex::hlp
