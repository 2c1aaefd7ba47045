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
// end, and the file standard output writes to would grow as it is read. A
// file is read no further than the size it had when it was opened, so that
// one appended to meanwhile (standard output of this very run, written there
// by a shell the check cannot see through) is read as it was.
//
// Each file opened is remembered by its volume and index and by the path the
// system gives it, and kept open until its delete, so that its index is not
// given to a new file meanwhile: a delete under the same name removes that
// file and no other, and a host that renames a new request into place right
// after the read keeps it. The first run to open a file claims it, by an
// event named for the file; only that run deletes it, and any other run that
// read it reports it gone, so that one run answers each request. The delete
// opens the entry itself, never what a link in its place
// points to, checks which file it is, and marks that very entry for deletion
// through the handle, so nothing can take its place in between. A directory
// that tells case apart may hold the name in two spellings: the delete then
// removes the one that was read, whichever spelling the delete names.
#include <algorithm>
#include <cwchar>
#include <new>
#include <string>

#include "platform/capitals.h"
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

// True when standard output writes to the file `h` leads to.
bool is_standard_output(HANDLE h) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  return out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) == FILE_TYPE_DISK &&
         same_file(out, h);
}

// The name as the opened files are remembered under: a to z in capitals.
std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = capital(c);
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

// A handle of the directory entry `name` itself, a link rather than what it
// points to, good for its delete; directories too, so that they are told
// apart from refusals.
HANDLE open_entry(const std::wstring& name) {
  return CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// True when `name`, links followed, leads to the file `identity` names.
bool leads_to(const std::wstring& name, const FileIdentity& identity) {
  const HANDLE h = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FileIdentity found{};
  const bool same = identity_of(h, found) && found == identity;
  CloseHandle(h);
  return same;
}

// False when the handle `h` of the entry `name` leads to another entry: a link
// that the system followed although asked not to (a compatibility layer on a
// POSIX host does). The handle's path is held to the path of the entry's
// directory, as the system gives it, and the entry's own name.
bool is_entry_itself(const std::wstring& name, HANDLE h) {
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* leaf = nullptr;
  DWORD n = GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), &leaf);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(name.c_str(), n, full.data(), &leaf);
  }
  if (n == 0 || n >= full.size() || leaf == nullptr) return true;
  const std::wstring entry(leaf);
  full.resize(static_cast<std::size_t>(leaf - full.data()));
  const HANDLE dir = CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE) return true;
  std::wstring expected = final_path(dir);
  CloseHandle(dir);
  const std::wstring found = final_path(h);
  if (expected.empty() || found.empty()) return true;  // the flag is taken at its word
  if (expected.back() != L'\\') expected += L'\\';
  return same_entry_but_case(expected + entry, found);
}

// Renames the entry `h` leads to, already marked for deletion, to a name of
// its directory that no host looks for, so that the request's name is free at
// once although other runs still hold the file open. Where the system refuses
// (a file marked for deletion cannot be renamed there), the mark alone is
// seen by the other runs; either way the file goes with its last handle.
void take_aside(HANDLE h) {
  std::wstring path = final_path(h);
  const std::size_t slash = path.rfind(L'\\');
  if (path.rfind(L"\\\\?\\", 0) != 0 || slash == std::wstring::npos) return;
  path[1] = L'?';  // the system's own form of the path: \??\C:\...
  wchar_t aside[64];
  std::swprintf(aside, sizeof aside / sizeof aside[0], L".loridex-%lu-%llx.deleted",
                GetCurrentProcessId(), static_cast<unsigned long long>(GetTickCount64()));
  path.resize(slash + 1);
  path += aside;
  std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + path.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  path.copy(rename->FileName, path.size());
  SetFileInformationByHandle(h, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()));
}

// Marks the entry `h` leads to for deletion: at once where the file system
// can (the name goes while other programs still hold the file open), else
// when the last handle of it is closed, and then taken aside meanwhile.
bool mark_deleted(HANDLE h) {
  constexpr auto kDispositionEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  constexpr DWORD kDeleteAtOnce = 0x1 | 0x2;  // delete, with the POSIX semantics
  DWORD flags = kDeleteAtOnce;
  if (SetFileInformationByHandle(h, kDispositionEx, &flags, sizeof flags)) return true;
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION) {
    SetLastError(error);
    return false;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) {
    return false;
  }
  take_aside(h);
  return true;
}

// The claim of the first run to open a file on it, by a named event that
// lives while that run holds it: only that run deletes the file, and any
// other run that read it leaves it to that one. Null when another run holds
// the claim (or the system gives no event).
HANDLE claim_file(const FileIdentity& file) {
  wchar_t name[64];
  std::swprintf(name, sizeof name / sizeof name[0], L"Local\\loridex-read-%08lx-%08lx%08lx",
                file.volume, file.index_high, file.index_low);
  const HANDLE claim = CreateEventW(nullptr, TRUE, FALSE, name);
  if (claim != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(claim);
    return nullptr;
  }
  return claim;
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
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {last_failure(), -1};
  FileIdentity identity{};
  LARGE_INTEGER size{};
  if (GetFileType(h) != FILE_TYPE_DISK || !identity_of(h, identity) || !GetFileSizeEx(h, &size) ||
      is_standard_output(h)) {
    CloseHandle(h);
    return {SysError::access_denied, -1};
  }
  HANDLE kept = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &kept, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    kept = INVALID_HANDLE_VALUE;
  }
  const std::string key = folded(name);
  forget_opened(key);
  opened_.push_back({key, identity, final_path(h), kept, claim_file(identity), HandleToLong(h)});
  unread_[HandleToLong(h)] = static_cast<std::uint64_t>(size.QuadPart);
  return {SysError::none, HandleToLong(h)};
}

ReadResult Win32Platform::read_block(int handle, std::span<std::uint8_t> buffer) {
  const auto unread = unread_.find(handle);
  std::uint64_t wanted = buffer.size();
  if (unread != unread_.end()) wanted = std::min(wanted, unread->second);
  if (wanted == 0) return {SysError::none, 0};
  DWORD n = 0;
  if (ReadFile(file_handle(handle), buffer.data(), static_cast<DWORD>(wanted), &n, nullptr)) {
    if (unread != unread_.end()) unread->second -= n;
    return {SysError::none, n};
  }
  const DWORD error = GetLastError();
  if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return {SysError::none, 0};
  return {failure_class(error), 0};
}

SysError Win32Platform::close_file(int handle) {
  unread_.erase(handle);
  for (OpenedFile& f : opened_) {
    if (f.handle == handle) f.handle = -1;
  }
  if (CloseHandle(file_handle(handle))) return SysError::none;
  return last_failure();
}

SysError Win32Platform::find_plain_file(std::string_view name) {
  return plain_file(wide_name(name));
}

void Win32Platform::forget_opened(std::string_view key) {
  std::erase_if(opened_, [&](const OpenedFile& f) {
    if (f.name != key) return false;
    if (f.kept != INVALID_HANDLE_VALUE) CloseHandle(f.kept);
    if (f.claim != nullptr) CloseHandle(f.claim);
    return true;
  });
}

void Win32Platform::release_closed_files() {
  for (OpenedFile& f : opened_) {
    if (f.handle == -1 && f.kept != INVALID_HANDLE_VALUE) {
      CloseHandle(f.kept);
      f.kept = INVALID_HANDLE_VALUE;
    }
  }
}

SysError Win32Platform::delete_file(std::string_view name) {
  const std::wstring wide = wide_name(name);
  if (wide.empty()) return SysError::file_not_found;
  const std::string key = folded(name);
  const auto read = std::find_if(opened_.begin(), opened_.end(),
                                 [&](const OpenedFile& f) { return f.name == key; });
  // Another run opened the file first: it is that run's to delete and answer.
  if (read != opened_.end() && read->claim == nullptr) return SysError::file_not_found;
  const HANDLE h = open_entry(wide);
  if (h == INVALID_HANDLE_VALUE) {
    // A file another run has just deleted may still hold its name a moment.
    const DWORD error = GetLastError();
    return error == ERROR_DELETE_PENDING ? SysError::file_not_found : failure_class(error);
  }
  FileIdentity identity{};
  DWORD attributes = 0;
  HANDLE target = h;
  HANDLE other = INVALID_HANDLE_VALUE;
  SysError result = SysError::none;
  if (!identity_of(h, identity, &attributes)) {
    result = last_failure();
  } else if ((attributes & kNotPlain) != 0) {
    result = SysError::file_not_found;
  } else if (!is_entry_itself(wide, h)) {
    result = SysError::access_denied;  // a link that cannot be deleted without its file
  } else if (read == opened_.end() || read->identity == identity) {
    // Nothing was read under the name, or the entry is the file read.
  } else if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && leads_to(wide, read->identity)) {
    // A link to the file read: the link goes, as a POSIX host deletes one.
  } else {
    // The file read is under another spelling of the name, or gone: a host
    // has put a new file in its place, which stays, and the delete counts as
    // done.
    const std::wstring here = final_path(h);
    if (here != read->path && same_entry_but_case(here, read->path)) {
      other = open_entry(read->path);
    }
    FileIdentity other_identity{};
    if (other != INVALID_HANDLE_VALUE && identity_of(other, other_identity, &attributes) &&
        other_identity == read->identity) {
      target = other;
    } else {
      target = INVALID_HANDLE_VALUE;
    }
  }
  if (result == SysError::none && target != INVALID_HANDLE_VALUE) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      result = SysError::access_denied;
    } else if (!mark_deleted(target)) {
      result = last_failure();
    }
  }
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  CloseHandle(h);
  // The file and the claim let go together: the next file may take the index.
  if (read != opened_.end()) {
    if (read->kept != INVALID_HANDLE_VALUE) CloseHandle(read->kept);
    if (read->claim != nullptr) CloseHandle(read->claim);
    read->kept = INVALID_HANDLE_VALUE;
    read->claim = nullptr;
  }
  return result;
}

}  // namespace loridex
