// Files on a POSIX host. Names are looked up by scanning each directory, since
// the letters a to z match in either case. Among entries that differ only in
// case the first in byte order is taken, whatever the spelling asked for, so
// that two spellings of one name always reach the same file: the command file
// read under one spelling is the one deleted under another. A directory that
// may be searched but not listed is asked for the spellings it can answer: the
// name as given, then in capitals, then in small letters.
//
// Only regular files are read: a FIFO would wait for a writer and a device
// may never end. Each file opened is remembered by its device and inode, so
// that a delete under the same name removes that file and no other: a host
// that renames a new request into place right after the read keeps it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "platform/errno_classes-posix.h"
#include "platform/platform-posix.h"

namespace loridex {

namespace {

char fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }
char unfold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; }

std::string folded(std::string_view name, char (*change)(char)) {
  std::string out(name);
  for (char& c : out) c = change(c);
  return out;
}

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

// The entries of `dir` that `want` names, the one to take first; an empty list
// when there is none, with the errno of the failure. A directory that may not
// be listed is asked for the name as given, in capitals and in small letters.
int find_entries(const std::string& dir, std::string_view want, std::vector<std::string>& entries) {
  entries.clear();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr && errno == ENOMEM) host_memory_refused();
  if (d == nullptr && errno != EACCES) return errno;
  if (d == nullptr) {
    for (std::string spelling : {std::string(want), folded(want, fold), folded(want, unfold)}) {
      struct stat st;
      if (std::find(entries.begin(), entries.end(), spelling) != entries.end()) continue;
      if (lstat((dir + "/" + spelling).c_str(), &st) == 0) {
        entries.push_back(std::move(spelling));
      } else if (errno != ENOENT) {
        return errno;
      }
    }
    return entries.empty() ? ENOENT : 0;
  }
  while (const dirent* e = readdir(d)) {
    if (same_but_case(e->d_name, want)) entries.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(entries.begin(), entries.end());
  return entries.empty() ? ENOENT : 0;
}

// The host path of a name, each part matched without regard to case. A part
// other than the last that is missing means the path is not found. `others`,
// when given, receives the last part's other matching entries, in order.
SysError host_path(std::string_view name, std::string& path,
                   std::vector<std::string>* others = nullptr) {
  if (name.empty()) return SysError::file_not_found;
  std::string dir = name.front() == '/' ? "/" : ".";
  std::vector<std::string> entries;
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
    if (part == "." || part == "..") {
      entries.assign(1, std::string(part));
    } else if (const int e = find_entries(dir, part, entries); e != 0) {
      if (!last) return SysError::path_not_found;
      return e == ENOENT ? SysError::file_not_found : file_error_class(e);
    }
    if (dir.back() != '/') dir += '/';
    dir += entries.front();
    if (last) break;
  }
  if (others != nullptr) others->assign(entries.begin() + 1, entries.end());
  path = dir;
  return SysError::none;
}

// A descriptor of the directory that holds the last part of `path`, good for
// the *at calls, and that part; -1 with errno set when it cannot be opened.
int open_parent(const std::string& path, std::string& last) {
  const std::size_t slash = path.rfind('/');
  last = path.substr(slash + 1);
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
#if defined(O_PATH)
  constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY;  // needs no right to list it
#elif defined(O_SEARCH)
  constexpr int kDirectoryOnly = O_SEARCH | O_DIRECTORY;
#else
  constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY;
#endif
  int fd;
  do fd = open(dir.c_str(), kDirectoryOnly | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Unlinks `entry` of `dir` when it is still the file `read` (any file when
// null). A host may rename a new request over the name at any moment, also
// between a look at the name and the unlink: so the name is first renamed to a
// private one, which takes whatever the name holds at that instant, and only
// that is looked at. A file that is not the one read goes back under the name,
// unless yet another has taken it meanwhile; then it stays under the private
// name rather than be lost.
SysError unlink_if_same(int dir, const std::string& entry, const FileIdentity* read) {
  const auto unlinked = [&](const std::string& name) {
    return unlinkat(dir, name.c_str(), 0) == 0 ? SysError::none : file_error_class(errno);
  };
  if (read == nullptr) return unlinked(entry);
#ifdef RENAME_NOREPLACE
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::string aside =
        ".loridex-" + std::to_string(getpid()) + "-" + std::to_string(attempt) + ".deleted";
    if (renameat2(dir, entry.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;                  // a name of a run before, left by a crash
      if (errno == EINVAL || errno == ENOSYS) break;  // not on this file system
      return errno == ENOENT ? SysError::none : file_error_class(errno);
    }
    struct stat st;
    const bool is_read = fstatat(dir, aside.c_str(), &st, 0) == 0 && st.st_dev == read->device &&
                         st.st_ino == read->inode;
    const SysError result = is_read ? unlinked(aside) : SysError::none;
    // Another file, or the file read that could not be deleted: back under its name.
    if (!is_read || result != SysError::none) {
      renameat2(dir, aside.c_str(), dir, entry.c_str(), RENAME_NOREPLACE);
    }
    return result;
  }
#endif
  // The look and the unlink follow each other directly: as little room for a
  // host's rename between them as the system allows without a private name.
  struct stat st;
  if (fstatat(dir, entry.c_str(), &st, 0) != 0) {
    return errno == ENOENT ? SysError::none : file_error_class(errno);
  }
  if (st.st_dev != read->device || st.st_ino != read->inode) return SysError::none;
  return unlinked(entry);
}

}  // namespace

void PosixPlatform::take_output_identity() {
  struct stat st;
  output_is_file_ = fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode);
  if (output_is_file_) output_file_ = {st.st_dev, st.st_ino};
}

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
  // Anything but a regular file is refused before it is opened: a device may
  // do something on its open alone.
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {file_error_class(errno), -1};
  if (!S_ISREG(st.st_mode)) return {SysError::access_denied, -1};
  // Opened without waiting, in case the name has been given to a FIFO
  // meanwhile, and the type checked again on what was opened.
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return {file_error_class(errno), -1};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // A file that standard output writes to would be read back as it grows.
  const bool is_output =
      output_is_file_ && st.st_dev == output_file_.device && st.st_ino == output_file_.inode;
  const int flags = fcntl(fd, F_GETFL);
  if (!regular || is_output || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return {SysError::access_denied, -1};
  }
  const std::string key = folded(name, fold);
  const FileIdentity identity{st.st_dev, st.st_ino};
  bool known = false;
  for (OpenedFile& f : opened_) {
    if (f.name == key) {
      f.identity = identity;
      known = true;
    }
  }
  if (!known) opened_.push_back({key, identity});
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
  std::vector<std::string> others;
  if (const SysError e = host_path(name, path, &others); e != SysError::none) return e;
  const FileIdentity* read = nullptr;
  const std::string key = folded(name, fold);
  for (const OpenedFile& f : opened_) {
    if (f.name == key) read = &f.identity;
  }
  std::string last;
  const int dir = open_parent(path, last);
  if (dir < 0) return file_error_class(errno);
  // The file read is looked for under each spelling of the name; when none
  // holds it, it is gone already and whatever holds the name now is left alone.
  const auto holds_read = [&](const struct stat& st) {
    return read == nullptr || (st.st_dev == read->device && st.st_ino == read->inode);
  };
  struct stat st;
  SysError result = SysError::none;
  if (fstatat(dir, last.c_str(), &st, 0) != 0) {
    result = file_error_class(errno);
  } else if (S_ISDIR(st.st_mode)) {
    result = SysError::file_not_found;
  } else {
    bool found = holds_read(st);
    for (std::size_t i = 0; !found && i < others.size(); ++i) {
      if (fstatat(dir, others[i].c_str(), &st, 0) == 0 && holds_read(st)) {
        last = others[i];
        found = true;
      }
    }
    if (!found) {
      result = SysError::none;
    } else if ((st.st_mode & S_IWUSR) == 0) {
      // A file its owner may not write is read-only; root's unlink would ignore that.
      result = SysError::access_denied;
    } else {
      result = unlink_if_same(dir, last, read);
    }
  }
  close(dir);
  return result;
}

}  // namespace loridex
