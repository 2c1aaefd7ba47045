// Files on a Windows host. The system matches names without regard to case
// and splits them at backslashes and slashes by its own rules. Names are bytes
// of code page 850, as the program's text is; they go to the system in UTF-16,
// so that any file name the system can hold is reached.
//
// The look-up among plain files leaves out directories and files marked
// hidden or system. A read-only file refuses its delete, whoever runs the
// program. A file is opened for reading only, with reading and writing by
// other programs allowed meanwhile: no sharing restriction is asked for. Only
// files on a disk are read: a device (CON, a serial port) or a pipe may never
// end, and the file standard output writes to would grow as it is read.
//
// Each file opened is remembered by its volume and index, so that a delete
// under the same name removes that file and no other: a host that renames a
// new request into place right after the read keeps it. The delete opens the
// name, checks the file the handle holds, and marks that very file for
// deletion, so nothing can take its place in between.
#include <algorithm>
#include <new>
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

HANDLE file_handle(int handle) { return LongToHandle(handle); }

// The class of a request's failure. The system's lack of memory for a
// request is the same event as a failed allocation of the program's own, so
// the run ends the same way, through the allocation failure handler, rather
// than with a file error.
SysError failure_class(DWORD error) {
  if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
    if (const std::new_handler handler = std::get_new_handler()) handler();
  }
  return file_error_class(error);
}

SysError last_failure() { return failure_class(GetLastError()); }

bool identity_of(HANDLE h, FileIdentity& identity, DWORD* attributes = nullptr) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

// True when standard output writes to the file `identity` names.
bool is_standard_output(const FileIdentity& identity) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  FileIdentity output{};
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_DISK &&
         identity_of(out, output) && output == identity;
}

// The name as the opened files are remembered under: a to z in capitals.
std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return out;
}

constexpr DWORD kNotPlain =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// none when the name is a plain file; file_not_found for a directory, a hidden
// or system file, or nothing.
SysError plain_file(const std::wstring& name) {
  if (name.empty()) return SysError::file_not_found;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
  return (attributes & kNotPlain) != 0 ? SysError::file_not_found : SysError::none;
}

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
    if (n == 0) return last_failure();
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
  if (h == INVALID_HANDLE_VALUE) return {last_failure(), -1};
  FileIdentity identity{};
  if (GetFileType(h) != FILE_TYPE_DISK || !identity_of(h, identity) ||
      is_standard_output(identity)) {
    CloseHandle(h);
    return {SysError::access_denied, -1};
  }
  const std::string key = folded(name);
  std::erase_if(opened_, [&](const OpenedFile& f) { return f.name == key; });
  opened_.push_back({key, identity});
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
  return {failure_class(error), 0};
}

SysError Win32Platform::close_file(int handle) {
  if (CloseHandle(file_handle(handle))) return SysError::none;
  return last_failure();
}

SysError Win32Platform::find_plain_file(std::string_view name) {
  return plain_file(wide_name(name));
}

SysError Win32Platform::delete_file(std::string_view name) {
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return SysError::file_not_found;
  // Directories too are opened, so that they are told apart from refusals.
  const HANDLE h = CreateFileW(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_failure();
  SysError result = SysError::none;
  FileIdentity identity{};
  DWORD attributes = 0;
  const std::string key = folded(name);
  const auto read = std::find_if(opened_.begin(), opened_.end(),
                                 [&](const OpenedFile& f) { return f.name == key; });
  if (!identity_of(h, identity, &attributes)) {
    result = last_failure();
  } else if ((attributes & kNotPlain) != 0) {
    result = SysError::file_not_found;
  } else if (read != opened_.end() && read->identity != identity) {
    result = SysError::none;  // another file has taken the name: it stays
  } else if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    result = SysError::access_denied;
  } else {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) {
      result = last_failure();
    }
  }
  CloseHandle(h);
  return result;
}

}  // namespace loridex
