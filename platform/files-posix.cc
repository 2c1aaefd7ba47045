// Files on a POSIX host. The letters a to z match in either case. Among
// entries that differ only in case the first in byte order is taken, whatever
// the spelling asked for, so that two spellings of one name always reach the
// same file: the command file read under one spelling is the one deleted under
// another. The spelling in capitals comes first in byte order, so it is looked
// at directly, and the directory is scanned only without it. A directory that
// may be searched but not listed is asked for the spellings it can answer: the
// name as given, then in capitals, then in small letters.
//
// Only regular files are read: a FIFO would wait for a writer and a device
// may never end; a file is read no further than the size it had when it was
// opened, so that one that grows as it is read still ends.
//
// A request is answered once, however many runs read it. Each file opened
// stays open until it is deleted or the run ends, so that its inode is not
// given to another file meanwhile, and is locked by the first run that opens
// it while it is under its name: that run alone may delete it, and any other
// run that read it finds it gone. A delete removes the file read and no other:
// a host that renames a new request into place right after the read keeps it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/errno_classes-posix.h"
#include "platform/name_case.h"
#include "platform/platform-posix.h"

namespace loridex {

namespace {

// The host's allocator refused the memory for a request (ENOMEM): the same
// event as a failed allocation of the program's own, so the run ends the same
// way, through the allocation failure handler, rather than with a file error.
void host_memory_refused() {
  if (const std::new_handler handler = std::get_new_handler()) handler();
}

// The name under which a delete takes an entry aside for a moment: a dot
// file that hosts do not look for, one per spelling of the name.
constexpr std::string_view kAsidePrefix = ".loridex-aside.";
std::string aside_name(std::string_view entry) { return std::string(kAsidePrefix).append(entry); }

// The directory that holds the last part of `path`, open for the *at calls,
// and that part. Deletes in one directory take turns by a lock on it; a
// directory that may be searched but not listed cannot be opened so as to be
// locked, and is opened for the *at calls only.
class ParentDirectory {
 public:
  explicit ParentDirectory(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    last_ = path.substr(slash + 1);
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    do fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ >= 0) {
      int locked;
      do locked = flock(fd_, LOCK_EX);
      while (locked != 0 && errno == EINTR);
      locked_ = locked == 0;
      return;
    }
    if (errno != EACCES) return;
#if defined(O_PATH)
    constexpr int kDirectoryOnly = O_PATH | O_DIRECTORY;  // needs no right to list it
#elif defined(O_SEARCH)
    constexpr int kDirectoryOnly = O_SEARCH | O_DIRECTORY;
#else
    constexpr int kDirectoryOnly = O_RDONLY | O_DIRECTORY;
#endif
    do fd_ = open(dir.c_str(), kDirectoryOnly | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
  }
  ~ParentDirectory() {
    if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
  }
  ParentDirectory(const ParentDirectory&) = delete;
  ParentDirectory& operator=(const ParentDirectory&) = delete;

  // -1, with errno set, when the directory could not be opened.
  int fd() const { return fd_; }
  // True while no other run deletes in this directory.
  bool locked() const { return locked_; }
  // The last part of the path.
  std::string& last() { return last_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
  std::string last_;
};

// Puts an entry that a run ended by force left under its private name back
// under the name, before the name is looked up: it is a request that was not
// answered, or a host's new one. When the name has been filled again since,
// the newer file keeps it, as a host's rename over the name would have left
// it. Only while the directory is locked: then no run is in its delete.
void put_back_aside(const std::string& dir, const std::string& aside) {
  ParentDirectory parent(dir + "/" + aside);
  if (parent.fd() < 0 || !parent.locked()) return;
  const std::string entry = aside.substr(kAsidePrefix.size());
#ifdef RENAME_NOREPLACE
  if (renameat2(parent.fd(), aside.c_str(), parent.fd(), entry.c_str(), RENAME_NOREPLACE) != 0 &&
      errno == EEXIST) {
    unlinkat(parent.fd(), aside.c_str(), 0);
  }
#else
  (void)entry;
#endif
}

// The entries of `dir` that `want` names, the one to take first; an empty list
// when there is none, with the errno of the failure. A directory that may not
// be listed is asked for the name as given, in capitals and in small letters.
// An entry that a delete took aside and a run ended by force left there is
// put back under its name first, when `put_back` allows.
int find_entries(const std::string& dir, std::string_view want, std::vector<std::string>& entries,
                 bool put_back = true) {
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
  std::vector<std::string> left_aside;
  while (const dirent* e = readdir(d)) {
    const std::string_view found = e->d_name;
    if (same_but_case(found, want)) {
      entries.emplace_back(found);
    } else if (found.starts_with(kAsidePrefix) &&
               same_but_case(found.substr(kAsidePrefix.size()), want)) {
      left_aside.emplace_back(found);
    }
  }
  closedir(d);
  if (put_back && !left_aside.empty()) {
    for (const std::string& aside : left_aside) put_back_aside(dir, aside);
    return find_entries(dir, want, entries, false);
  }
  std::sort(entries.begin(), entries.end());
  return entries.empty() ? ENOENT : 0;
}

// How much of a directory a look-up needs: the entry taken first only, when
// the name as spelt in capitals is there (it comes first in byte order among
// the spellings of a name, so a listing would take it too), or every
// spelling, which takes a listing. A look-up before a read also puts back
// what a run ended by force left aside under the capitals' private name.
enum class Look { first, first_for_reading, every_spelling };

// The capitals' entry of `dir`, without a listing, when it is there.
bool capitals_entry(const std::string& dir, std::string_view want, Look look,
                    std::vector<std::string>& entries) {
  std::string capitals = folded(want, fold);
  struct stat st;
  if (fstatat(AT_FDCWD, (dir + "/" + capitals).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  if (look == Look::first_for_reading) {
    const std::string aside = aside_name(capitals);
    if (fstatat(AT_FDCWD, (dir + "/" + aside).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      put_back_aside(dir, aside);
    }
  }
  entries.assign(1, std::move(capitals));
  return true;
}

// The host path of a name, each part matched without regard to case. A part
// other than the last that is missing means the path is not found. `others`,
// when given, receives the last part's other matching entries, in order.
SysError host_path(std::string_view name, std::string& path, Look look,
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
    } else if (look != Look::every_spelling && capitals_entry(dir, part, look, entries)) {
      // found without a listing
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

bool same_file(const struct stat& st, const FileIdentity& id) {
  return st.st_dev == id.device && st.st_ino == id.inode;
}

// Whether the rename that takes an entry aside was refused where an unlink
// would still work: no room for another directory entry (a full disk or
// quota), the private name taken, or no such rename on this system.
bool rename_refused_but_unlink_works(int e) {
  return e == ENOSPC || e == EDQUOT || e == EEXIST || e == EINVAL || e == ENOSYS || e == EMLINK ||
         e == ENAMETOOLONG;
}

SysError unlinked(int dir, const std::string& name) {
  return unlinkat(dir, name.c_str(), 0) == 0 ? SysError::none : file_error_class(errno);
}

// The look and the unlink follow each other directly: as little room for a
// host's rename between them as the system allows without a private name.
SysError unlink_checked(int dir, const std::string& entry, const FileIdentity& read) {
  struct stat st;
  if (fstatat(dir, entry.c_str(), &st, 0) != 0) {
    return errno == ENOENT ? SysError::none : file_error_class(errno);
  }
  return same_file(st, read) ? unlinked(dir, entry) : SysError::none;
}

// Unlinks `entry` of the locked directory `dir` when it is still the file
// `read`. A host may rename a new request over the name at any moment, also
// between a look at the name and the unlink: so the name is first renamed to
// a private one, which takes whatever the name holds at that instant, and
// only that is looked at. Whatever is taken aside leaves the private name
// before the delete returns: the file read is unlinked there; another file
// goes back under the name, or, when a host has meanwhile put yet another
// file there, is dropped, as that host's rename would have replaced it.
SysError unlink_if_same(int dir, const std::string& entry, const FileIdentity& read) {
#ifdef RENAME_NOREPLACE
  const std::string aside = aside_name(entry);
  if (renameat2(dir, entry.c_str(), dir, aside.c_str(), RENAME_NOREPLACE) != 0) {
    if (rename_refused_but_unlink_works(errno)) return unlink_checked(dir, entry, read);
    return errno == ENOENT ? SysError::none : file_error_class(errno);
  }
  struct stat st;
  const bool is_read = fstatat(dir, aside.c_str(), &st, 0) == 0 && same_file(st, read);
  const SysError result = is_read ? unlinked(dir, aside) : SysError::none;
  if (!is_read || result != SysError::none) {
    if (renameat2(dir, aside.c_str(), dir, entry.c_str(), RENAME_NOREPLACE) != 0 &&
        errno == EEXIST && !is_read) {
      unlinkat(dir, aside.c_str(), 0);
    }
  }
  return result;
#else
  return unlink_checked(dir, entry, read);
#endif
}

// Takes the lock of the file open on `fd` for this run, without waiting, and
// keeps it only if `path` still names that file once it is held: the run that
// holds it is the one that answers the file. A file whose lock another run
// holds, or that left the name before its lock came free, is another run's.
// Where the file system has no such locks, every run counts as holding it.
bool claim(int fd, const std::string& path, const struct stat& opened) {
  int locked;
  do locked = flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  if (locked != 0) return errno != EWOULDBLOCK;
  struct stat now;
  return stat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev &&
         now.st_ino == opened.st_ino;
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

PosixPlatform::~PosixPlatform() {
  delete[] data_area_;
  for (const OpenedFile& f : opened_) close(f.kept);
  if (display_fd_ > STDERR_FILENO) close(display_fd_);  // not standard output
}

OpenResult PosixPlatform::open_for_reading(std::string_view name) {
  std::string path;
  if (const SysError e = host_path(name, path, Look::first_for_reading); e != SysError::none) {
    return {e, -1};
  }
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
  const int kept = regular && !is_output && flags >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
  if (kept < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    if (kept >= 0) close(kept);
    close(fd);
    return {SysError::access_denied, -1};
  }
  const std::string key = folded(name, fold);
  std::erase_if(opened_, [&](const OpenedFile& f) {
    if (f.name == key) close(f.kept);
    return f.name == key;
  });
  opened_.push_back({key, {st.st_dev, st.st_ino}, kept, claim(kept, path, st)});
  read_limits_.push_back({fd, st.st_size});
  return {SysError::none, fd};
}

SysError PosixPlatform::close_file(int handle) {
  std::erase_if(read_limits_, [&](const ReadLimit& l) { return l.handle == handle; });
  // After EINTR the descriptor is gone on Linux; closing it again could close another.
  if (close(handle) == 0 || errno == EINTR) return SysError::none;
  return file_error_class(errno);
}

SysError PosixPlatform::find_plain_file(std::string_view name) {
  std::string path;
  if (const SysError e = host_path(name, path, Look::first); e != SysError::none) return e;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return file_error_class(errno);
  return S_ISDIR(st.st_mode) ? SysError::file_not_found : SysError::none;
}

// Deletes the file this run read under the name, and nothing else. A file that
// another run holds, or that left the name before this run held it, is that
// run's to answer: this one finds it gone. The file read is looked for under
// each spelling of the name; when none holds it, a host has replaced or moved
// it, and whatever holds the name now is left alone. The file read stays open
// until the delete is done, so that no other file can take its inode meanwhile.
SysError PosixPlatform::delete_file(std::string_view name) {
  std::string path;
  if (const SysError e = host_path(name, path, Look::first); e != SysError::none) return e;
  const std::string key = folded(name, fold);
  const auto read = std::find_if(opened_.begin(), opened_.end(),
                                 [&](const OpenedFile& f) { return f.name == key; });
  ParentDirectory dir(path);
  if (dir.fd() < 0) return file_error_class(errno);
  std::string& last = dir.last();
  struct stat st;
  if (fstatat(dir.fd(), last.c_str(), &st, 0) != 0) return file_error_class(errno);
  if (S_ISDIR(st.st_mode)) return SysError::file_not_found;
  if (read == opened_.end()) {
    if ((st.st_mode & S_IWUSR) == 0) return SysError::access_denied;
    return unlinked(dir.fd(), last);
  }
  if (!read->claimed) return SysError::file_not_found;
  const FileIdentity identity = read->identity;
  bool found = same_file(st, identity);
  // The other spellings of the name, when the first does not hold the file read.
  std::vector<std::string> others;
  if (!found && host_path(name, path, Look::every_spelling, &others) != SysError::none) {
    others.clear();
  }
  for (std::size_t i = 0; !found && i < others.size(); ++i) {
    if (fstatat(dir.fd(), others[i].c_str(), &st, 0) == 0 && same_file(st, identity)) {
      last = others[i];
      found = true;
    }
  }
  SysError result = SysError::none;
  if (!found) {
    result = SysError::none;
  } else if ((st.st_mode & S_IWUSR) == 0) {
    // A file its owner may not write is read-only; root's unlink would ignore that.
    result = SysError::access_denied;
  } else if (dir.locked()) {
    result = unlink_if_same(dir.fd(), last, identity);
  } else {
    result = unlink_checked(dir.fd(), last, identity);
  }
  // A file deleted is let go; one that stays keeps its lock to the end of the run.
  if (result == SysError::none) {
    close(read->kept);
    opened_.erase(read);
  }
  return result;
}

}  // namespace loridex
