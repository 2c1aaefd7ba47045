// The authors' tool on a Windows host. Names are in the ANSI code page, as the
// C library's own file functions that the tool uses take them; the tool's
// manifest makes that code page UTF-8.
//
// A file given to -o is replaced as on POSIX hosts: a symbolic link is
// followed to the file it names, and the new file is written beside that one,
// then put in its place by ReplaceFile, which keeps the old file's security
// descriptor (its owner and access rights); its attributes are put back. A
// file of several names is rewritten in place. A read-only file, or anything
// but a file on a disk, is refused, whoever runs the tool; --force replaces a
// read-only file and leaves it read-only.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "hlp/host.h"

namespace loridex::hlp {

namespace {

void report(const std::string& name, DWORD error, std::string_view more = {}) {
  char text[256] = {};
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           error, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.')) --n;
  std::fprintf(stderr, "loridex-hlp: %s: %.*s%.*s\n", name.c_str(), static_cast<int>(n), text,
               static_cast<int>(more.size()), more.data());
}

void report(const std::string& name, std::string_view what) {
  std::fprintf(stderr, "loridex-hlp: %s: %.*s\n", name.c_str(), static_cast<int>(what.size()),
               what.data());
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

bool move_to(HANDLE h, std::uint64_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

namespace {

// The console's output code page when the tool started, put back at its end;
// 0 while it has not been changed.
UINT g_console_code_page = 0;

void put_code_page_back() {
  if (g_console_code_page != 0) SetConsoleOutputCP(g_console_code_page);
}

// Ctrl-C, Ctrl-Break or the console closed: the code page back, then the
// system's own handling, which ends the process.
BOOL WINAPI on_console_event(DWORD) {
  put_code_page_back();
  return FALSE;
}

bool is_console(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

// The bytes of a character that the last write to the console cut short.
std::string g_console_pending;

// The length of `text` without a UTF-8 sequence that its end cuts short.
std::size_t whole_characters(std::string_view text) {
  std::size_t start = text.size();
  for (std::size_t back = 0; back < 4 && start > 0; ++back) {
    const auto byte = static_cast<unsigned char>(text[start - 1]);
    if ((byte & 0xC0) != 0x80) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return start - 1 + length <= text.size() ? text.size() : start - 1;
    }
    --start;
  }
  return text.size();
}

// UTF-8 to a console through its wide-character interface, which shows every
// character whatever the code page (a console may also drop UTF-8 bytes
// written as such).
bool write_console(HANDLE out, std::string_view text) {
  g_console_pending.append(text);
  const std::size_t whole = whole_characters(g_console_pending);
  std::wstring wide;
  if (whole > 0) {
    const int size = static_cast<int>(whole);
    const int n = MultiByteToWideChar(CP_UTF8, 0, g_console_pending.data(), size, nullptr, 0);
    wide.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, 0, g_console_pending.data(), size, wide.data(), n);
  }
  g_console_pending.erase(0, whole);
  std::wstring_view rest = wide;
  while (!rest.empty()) {
    DWORD n = 0;
    if (!WriteConsoleW(out, rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) || n == 0) {
      return false;
    }
    rest.remove_prefix(n);
  }
  return true;
}

}  // namespace

bool write_standard_output(std::string_view text) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(out, &mode)) {
    return std::fflush(stdout) == 0 && write_console(out, text);
  }
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

// The C library's streams start in text mode, which writes LF as CR LF. The
// tool writes UTF-8: a console shows it as such only in its UTF-8 code page,
// which it keeps until the tool ends, however it ends.
void bytes_to_standard_output() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (!is_console(STD_OUTPUT_HANDLE) && !is_console(STD_ERROR_HANDLE)) return;
  const UINT code_page = GetConsoleOutputCP();
  if (code_page == 0 || code_page == CP_UTF8) return;
  if (!SetConsoleOutputCP(CP_UTF8)) return;
  g_console_code_page = code_page;
  std::atexit(put_code_page_back);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

bool stream_is_terminal(int stream) {
  DWORD mode = 0;
  const HANDLE h = GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  return GetConsoleMode(h, &mode) != 0;
}

std::optional<InputFile> open_input(const std::string& name) {
  InputFile input;
  if (name == "-") {
    const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD type = GetFileType(h);
    DWORD mode = 0;
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE &&
        !(type == FILE_TYPE_CHAR && GetConsoleMode(h, &mode))) {
      report("standard input", "not a regular file");
      return std::nullopt;
    }
    _setmode(_fileno(stdin), _O_BINARY);
    input.file = stdin;
    input.seekable = type == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (input.seekable && GetFileSizeEx(h, &size))
      input.size = static_cast<std::uint64_t>(size.QuadPart);
    return input;
  }
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    report(name, "is a directory");
    return std::nullopt;
  }
  const HANDLE h = CreateFileA(name.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    report(name, GetLastError());
    return std::nullopt;
  }
  // A device (NUL, CON, a serial port) or a pipe: never a help file.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    report(name, "not a regular file");
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size)) input.size = static_cast<std::uint64_t>(size.QuadPart);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  input.file = fd < 0 ? nullptr : _fdopen(fd, "rb");
  if (input.file == nullptr) {
    if (fd < 0)
      CloseHandle(h);
    else
      _close(fd);
    report(name, "cannot be read");
    return std::nullopt;
  }
  input.seekable = true;
  return input;
}

void close_input(const InputFile& input) {
  if (input.file != stdin) std::fclose(input.file);
}

std::optional<std::uint64_t> regular_file_size(std::FILE* file) {
  const int fd = _fileno(file);
  const HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  LARGE_INTEGER size{};
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

// ---- Replacing a file ----

namespace {

// The new file's name, for the console's control handler, which runs on a
// thread of its own: the one piece of state it can reach, under the lock.
SRWLOCK pending_lock = SRWLOCK_INIT;
char pending_name[MAX_PATH * 4];
bool pending = false;

// Ctrl+C, Ctrl+Break, the console closed, the user logging off: the new
// file goes (its handle allows the delete), then the process ends as it would.
BOOL WINAPI remove_new_file(DWORD) {
  AcquireSRWLockExclusive(&pending_lock);
  if (pending) DeleteFileA(pending_name);
  pending = false;
  ReleaseSRWLockExclusive(&pending_lock);
  return FALSE;
}

// The pending lock held for as long as it lives.
class PendingHeld {
 public:
  PendingHeld() { AcquireSRWLockExclusive(&pending_lock); }
  ~PendingHeld() { ReleaseSRWLockExclusive(&pending_lock); }
  PendingHeld(const PendingHeld&) = delete;
  PendingHeld& operator=(const PendingHeld&) = delete;
};

// The attributes a file keeps when its content is replaced.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                  FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

}  // namespace

struct Replacement::State {
  std::string target;    // as given, for the messages
  std::string file;      // the file it names, links followed
  std::string new_name;  // the new file beside it
  HANDLE h = INVALID_HANDLE_VALUE;
  bool exists = false;
  DWORD attributes = 0;   // the old file's
  bool in_place = false;  // the file is rewritten in place, not replaced
  std::uint64_t size = 0;

  ~State() {
    PendingHeld held;
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      DeleteFileA(new_name.c_str());
    }
    pending = false;
  }

  void close_new_file() {
    CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }

  // Sets the old file's attributes less read-only, for the write; true when
  // they were changed and are to be put back.
  bool writable() {
    if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return false;
    return SetFileAttributesA(file.c_str(), attributes & kKeptAttributes &
                                                ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
  }
  void attributes_back() {
    const DWORD kept = attributes & kKeptAttributes;
    SetFileAttributesA(file.c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
  }

  // Copies the new file over the old one's bytes, the room taken first.
  bool rewrite_in_place() {
    const bool changed = writable();
    const HANDLE out = CreateFileA(file.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
      report(target, GetLastError(),
             "; nothing written (a file of several names is rewritten in place)");
      if (changed) attributes_back();
      return false;
    }
    LARGE_INTEGER old_size{};
    GetFileSizeEx(out, &old_size);
    if (size > static_cast<std::uint64_t>(old_size.QuadPart) &&
        !(move_to(out, size) && SetEndOfFile(out))) {
      report(target, GetLastError(), "; nothing written");
      CloseHandle(out);
      if (changed) attributes_back();
      return false;
    }
    bool ok = move_to(out, 0) && move_to(h, 0);
    static constexpr DWORD kPiece = DWORD{1} << 16;
    const auto piece = std::make_unique<char[]>(kPiece);
    for (std::uint64_t done = 0; ok && done < size;) {
      DWORD n = 0;
      if (!ReadFile(h, piece.get(), kPiece, &n, nullptr) || n == 0) {
        ok = false;
        break;
      }
      ok = write_all(out, {piece.get(), n});
      done += n;
    }
    ok = ok && move_to(out, size) && SetEndOfFile(out) && FlushFileBuffers(out);
    const DWORD error = ok ? 0 : GetLastError();
    ok = CloseHandle(out) && ok;
    if (changed) attributes_back();
    if (!ok) report(target, error, "; the file is left part rewritten");
    return ok;
  }
};

Replacement::Replacement(const std::string& target, const ReplaceOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = target;
  // In full: ReplaceFile under wine refuses a name relative to the current
  // directory.
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(target.c_str(), sizeof full, full, nullptr);
  s.file = length > 0 && length < sizeof full ? std::string(full, length) : target;
  // Opened for its attributes only, links followed; a directory opens too.
  const HANDLE old = CreateFileA(target.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD own = GetFileAttributesA(target.c_str());
    if (error != ERROR_FILE_NOT_FOUND ||
        (own != INVALID_FILE_ATTRIBUTES && (own & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
      report(target, error, "; nothing written");
      return;
    }
  } else {
    s.exists = true;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool disk = GetFileType(old) == FILE_TYPE_DISK && GetFileInformationByHandle(old, &info);
    // The name of the file the handle holds, every link on the way followed
    // (wine shows a Unix link as no reparse point, so the name is always asked).
    char final_name[MAX_PATH * 4];
    const DWORD n = disk ? GetFinalPathNameByHandleA(old, final_name, sizeof final_name,
                                                     FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                         : 0;
    if (n > 0 && n < sizeof final_name) s.file = final_name;
    CloseHandle(old);
    if (!disk || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      report(target,
             disk ? "is a directory; nothing written" : "not a regular file; nothing written");
      return;
    }
    s.attributes = info.dwFileAttributes;
    if ((s.attributes & FILE_ATTRIBUTE_READONLY) != 0 && !options.force) {
      report(target, "the file is read-only; nothing written (--force replaces it)");
      return;
    }
    s.in_place = info.nNumberOfLinks > 1;
  }
  s.new_name = s.file + "." + std::to_string(GetCurrentProcessId()) + ".new";
  SetConsoleCtrlHandler(remove_new_file, TRUE);
  PendingHeld held;
  s.h = CreateFileA(s.new_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (s.h == INVALID_HANDLE_VALUE) {
    report(s.new_name, GetLastError(), "; nothing written");
    return;
  }
  std::snprintf(pending_name, sizeof pending_name, "%s", s.new_name.c_str());
  pending = true;
}

Replacement::~Replacement() = default;

bool Replacement::ready() const { return state_->h != INVALID_HANDLE_VALUE; }

bool Replacement::write(std::string_view bytes) {
  State& s = *state_;
  if (!write_all(s.h, bytes)) {
    report(s.target, GetLastError(), "; nothing written");
    return false;
  }
  s.size += bytes.size();
  return true;
}

bool Replacement::commit() {
  State& s = *state_;
  if (!FlushFileBuffers(s.h)) {
    report(s.target, GetLastError(), "; nothing written");
    return false;
  }
  // Once the old content is being replaced, a console's control event waits
  // until it is done.
  PendingHeld held;
  if (s.in_place) return s.rewrite_in_place();
  s.close_new_file();
  bool ok;
  DWORD error = 0;
  if (s.exists) {
    const bool changed = s.writable();
    ok = ReplaceFileA(s.file.c_str(), s.new_name.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                      nullptr, nullptr) != 0;
    error = ok ? 0 : GetLastError();
    if (ok || changed) s.attributes_back();
  } else {
    ok = MoveFileExA(s.new_name.c_str(), s.file.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
    error = ok ? 0 : GetLastError();
  }
  if (!ok) {
    report(s.target, error, "; nothing written");
    DeleteFileA(s.new_name.c_str());
  }
  pending = false;
  return ok;
}

}  // namespace loridex::hlp
