// Files on a POSIX host. Names are looked up by scanning each directory, since
// the letters a to z match in either case. Among entries that differ only in
// case the first in byte order is taken, whatever the spelling asked for, so
// that two spellings of one name always reach the same file: the command file
// read under one spelling is the one deleted under another.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/errno_classes-posix.h"
#include "platform/platform-posix.h"

namespace loridex {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

// The host's allocator refused the memory for a request (ENOMEM): the same
// event as a failed allocation of the program's own, so the run ends the same
// way, through the allocation failure handler, rather than with a file error.
void host_memory_refused() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
}

// The entry of `dir` that `want` names; the errno of the failure otherwise.
int find_entry(const std::string& dir, std::string_view want, std::string& entry) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr && errno == ENOMEM) host_memory_refused();
  if (d == nullptr) return errno;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    const std::string_view name = e->d_name;
    if (!same_but_case(name, want)) continue;
    if (!found || name < entry) entry = name;
    found = true;
  }
  closedir(d);
  return found ? 0 : ENOENT;
}

// The host path of a name, each part matched without regard to case. A part
// other than the last that is missing means the path is not found.
SysError host_path(std::string_view name, std::string& path) {
  if (name.empty()) return SysError::file_not_found;
  std::string dir = name.front() == '/' ? "/" : ".";
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    const bool last = end == name.size();
    start = end + 1;
    if (part.empty()) {
      if (last) return SysError::file_not_found;
      continue;
    }
    std::string entry;
    if (part == "." || part == "..") {
      entry = part;
    } else if (const int e = find_entry(dir, part, entry); e != 0) {
      if (!last) return SysError::path_not_found;
      return e == ENOENT ? SysError::file_not_found : file_error_class(e);
    }
    if (dir.back() != '/') dir += '/';
    dir += entry;
    if (last) break;
  }
  path = dir;
  return SysError::none;
}

}  // namespace

std::uint8_t* PosixPlatform::reserve_data_area(std::size_t bytes) {
  data_area_ = new (std::nothrow) std::uint8_t[bytes];
  return data_area_;
}

SysError PosixPlatform::full_name(std::string_view name, std::string& full) {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      full.assign(buffer.c_str());
      if (full.empty() || full.back() != '/') full += '/';
      full += name;
      return SysError::none;
    }
    if (errno != ERANGE) return file_error_class(errno);
    buffer.resize(buffer.size() * 2);
  }
}

OpenResult PosixPlatform::open_for_reading(std::string_view name) {
  std::string path;
  if (const SysError e = host_path(name, path); e != SysError::none) return {e, -1};
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return {file_error_class(errno), -1};
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return {SysError::access_denied, -1};
  }
  return {SysError::none, fd};
}

ReadResult PosixPlatform::read_block(int handle, std::span<std::uint8_t> buffer) {
  for (;;) {
    const ssize_t n = read(handle, buffer.data(), buffer.size());
    if (n >= 0) return {SysError::none, static_cast<std::size_t>(n)};
    if (errno != EINTR) return {file_error_class(errno), 0};
  }
}

SysError PosixPlatform::close_file(int handle) {
  // After EINTR the descriptor is gone on Linux; closing it again could close another.
  if (close(handle) == 0 || errno == EINTR) return SysError::none;
  return file_error_class(errno);
}

SysError PosixPlatform::find_plain_file(std::string_view name) {
  std::string path;
  if (const SysError e = host_path(name, path); e != SysError::none) return e;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return file_error_class(errno);
  return S_ISDIR(st.st_mode) ? SysError::file_not_found : SysError::none;
}

SysError PosixPlatform::delete_file(std::string_view name) {
  std::string path;
  if (const SysError e = host_path(name, path); e != SysError::none) return e;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return file_error_class(errno);
  if (S_ISDIR(st.st_mode)) return SysError::file_not_found;
  // A file its owner may not write is read-only; root's unlink would ignore that.
  if ((st.st_mode & S_IWUSR) == 0) return SysError::access_denied;
  if (unlink(path.c_str()) != 0) return file_error_class(errno);
  return SysError::none;
}

}  // namespace loridex
