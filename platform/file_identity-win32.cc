// File identity on a Windows host. The volume serial and file index are the
// first test; a handle whose volume the system cannot name (under a
// compatibility layer, standard output inherited from a POSIX shell knows its
// index but neither its volume nor its path) is compared by its final path
// where both have one, and else by its 128-bit file id, its times and its
// size together: a different file on another volume with the same index and
// the very same times and size is not met in practice.
#include "platform/file_identity-win32.h"

#include <cstring>

namespace loridex {

namespace {

// The parts of a file's identity that a handle without a volume still gives.
struct Fingerprint {
  FILE_ID_128 id;
  LARGE_INTEGER created;
  LARGE_INTEGER written;
  LARGE_INTEGER changed;
  LARGE_INTEGER size;
};

bool fingerprint_of(HANDLE h, Fingerprint& print) {
  FILE_ID_INFO id{};
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
    return false;
  }
  print = {id.FileId, basic.CreationTime, basic.LastWriteTime, basic.ChangeTime,
           standard.EndOfFile};
  return true;
}

bool same_fingerprint(const Fingerprint& a, const Fingerprint& b) {
  static constexpr FILE_ID_128 kNoId{};
  return std::memcmp(&a.id, &b.id, sizeof a.id) == 0 &&
         std::memcmp(&a.id, &kNoId, sizeof a.id) != 0 && a.created.QuadPart == b.created.QuadPart &&
         a.written.QuadPart == b.written.QuadPart && a.changed.QuadPart == b.changed.QuadPart &&
         a.size.QuadPart == b.size.QuadPart;
}

}  // namespace

bool identity_of(HANDLE h, FileIdentity& identity, DWORD* attributes) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return false;
  identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  if (attributes != nullptr) *attributes = info.dwFileAttributes;
  return true;
}

bool same_file(HANDLE a, HANDLE b) {
  FileIdentity first{};
  FileIdentity second{};
  if (identity_of(a, first) && identity_of(b, second)) return first == second;
  const std::wstring a_path = final_path(a);
  const std::wstring b_path = final_path(b);
  // Spelt exactly alike: a directory that tells case apart may hold both spellings.
  if (!a_path.empty() && !b_path.empty()) return a_path == b_path;
  Fingerprint a_print{};
  Fingerprint b_print{};
  return fingerprint_of(a, a_print) && fingerprint_of(b, b_print) &&
         same_fingerprint(a_print, b_print);
}

bool file_gone(HANDLE h) {
  FILE_STANDARD_INFO standard{};
  if (!GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard)) {
    return false;
  }
  return standard.DeletePending || standard.NumberOfLinks == 0;
}

std::wstring final_path(HANDLE h) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);  // n counts the terminating NUL when the buffer is short
  }
}

bool same_entry_but_case(const std::wstring& a, const std::wstring& b) {
  return !a.empty() && a.size() == b.size() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace loridex
