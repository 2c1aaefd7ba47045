// Files on a Windows host. The system matches names without regard to case
// and splits them at backslashes and slashes by its own rules. Names are bytes
// of code page 850, as the program's text is; they go to the system in UTF-16,
// so that any file name the system can hold is reached.
//
// The look-up among plain files leaves out directories and files marked
// hidden or system. A read-only file refuses its delete, whoever runs the
// program. A file is opened for reading only, with reading and writing by
// other programs allowed meanwhile: no sharing restriction is asked for.
#include <string>

#include "platform/error_classes-win32.h"
#include "platform/platform-win32.h"

namespace loridex {

namespace {

constexpr UINT kNameCodePage = 850;

UINT name_code_page() { return IsValidCodePage(kNameCodePage) ? kNameCodePage : CP_ACP; }

std::wstring wide_name(std::string_view name) {
  std::wstring wide;
  if (name.empty()) return wide;
  const UINT cp = name_code_page();
  const int n = MultiByteToWideChar(cp, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  wide.resize(static_cast<std::size_t>(n));
  MultiByteToWideChar(cp, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return wide;
}

// The bytes of a name the system gave; a character that code page 850 lacks
// becomes the code page's default character.
std::string narrow_name(std::wstring_view wide) {
  std::string name;
  if (wide.empty()) return name;
  const UINT cp = name_code_page();
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(cp, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  name.resize(static_cast<std::size_t>(n));
  WideCharToMultiByte(cp, 0, wide.data(), size, name.data(), n, nullptr, nullptr);
  return name;
}

constexpr DWORD kNotPlain =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// none when the name is a plain file; file_not_found for a directory, a hidden
// or system file, or nothing.
SysError plain_file(const std::wstring& name) {
  if (name.empty()) return SysError::file_not_found;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return file_error_class(GetLastError());
  return (attributes & kNotPlain) != 0 ? SysError::file_not_found : SysError::none;
}

HANDLE file_handle(int handle) { return LongToHandle(handle); }

}  // namespace

std::uint8_t* Win32Platform::reserve_data_area(std::size_t bytes) {
  data_area_ = new (std::nothrow) std::uint8_t[bytes];
  return data_area_;
}

// The current directory as the system gives it, with its drive letter
// (C:\DIR) or its server and share, then a backslash and the name.
SysError Win32Platform::full_name(std::string_view name, std::string& full) {
  std::wstring directory(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(directory.size()), directory.data());
    if (n == 0) return file_error_class(GetLastError());
    if (n < directory.size()) {
      directory.resize(n);
      break;
    }
    directory.resize(n);  // n counts the terminating NUL when the buffer is short
  }
  full = narrow_name(directory);
  if (full.empty() || full.back() != '\\') full += '\\';
  full += name;
  return SysError::none;
}

OpenResult Win32Platform::open_for_reading(std::string_view name) {
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return {SysError::file_not_found, -1};
  // A directory is refused by the system (access denied) without the backup flag.
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {file_error_class(GetLastError()), -1};
  return {SysError::none, HandleToLong(h)};
}

ReadResult Win32Platform::read_block(int handle, std::span<std::uint8_t> buffer) {
  DWORD n = 0;
  if (ReadFile(file_handle(handle), buffer.data(), static_cast<DWORD>(buffer.size()), &n,
               nullptr)) {
    return {SysError::none, n};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {SysError::none, 0};
  return {file_error_class(error), 0};
}

SysError Win32Platform::close_file(int handle) {
  if (CloseHandle(file_handle(handle))) return SysError::none;
  return file_error_class(GetLastError());
}

SysError Win32Platform::find_plain_file(std::string_view name) {
  return plain_file(wide_name(name));
}

SysError Win32Platform::delete_file(std::string_view name) {
  const std::wstring wide = wide_name(name);
  if (const SysError e = plain_file(wide); e != SysError::none) return e;
  if (!DeleteFileW(wide.c_str())) return file_error_class(GetLastError());
  return SysError::none;
}

}  // namespace loridex
