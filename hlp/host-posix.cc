// The authors' tool on a POSIX host.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "hlp/host.h"
#include "platform/signals_blocked-posix.h"

namespace loridex::hlp {

namespace {

void report(const std::string& name, int error, std::string_view more = {}) {
  std::fprintf(stderr, "loridex-hlp: %s: %s%.*s\n", name.c_str(), std::strerror(error),
               static_cast<int>(more.size()), more.data());
}

void report(const std::string& name, std::string_view what) {
  std::fprintf(stderr, "loridex-hlp: %s: %.*s\n", name.c_str(), static_cast<int>(what.size()),
               what.data());
}

}  // namespace

// A closed standard stream gets /dev/null opened for reading only: it reads
// as empty and refuses writes.
void bytes_to_standard_output() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool write_standard_output(std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

bool stream_is_terminal(int stream) { return isatty(stream) != 0; }

std::optional<InputFile> open_input(const std::string& name) {
  const bool standard = name == "-";
  // O_NONBLOCK: the open of a FIFO with no writer returns at once.
  const int fd = standard ? 0 : open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const std::string shown = standard ? "standard input" : name;
  if (fd < 0) {
    report(shown, errno);
    return std::nullopt;
  }
  struct stat st {};
  const char* refused = nullptr;
  if (fstat(fd, &st) != 0) {
    refused = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    refused = "is a directory";
  } else if (!S_ISREG(st.st_mode) &&
             !(standard && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || isatty(fd)))) {
    refused = "not a regular file";
  }
  if (refused == nullptr && !standard && fcntl(fd, F_SETFL, O_RDONLY) != 0) {
    refused = std::strerror(errno);
  }
  std::FILE* file = refused != nullptr ? nullptr : standard ? stdin : fdopen(fd, "rb");
  if (file == nullptr) {
    report(shown, refused != nullptr ? refused : std::strerror(errno));
    if (!standard) close(fd);
    return std::nullopt;
  }
  InputFile input;
  input.file = file;
  input.seekable = S_ISREG(st.st_mode);
  input.size = input.seekable ? static_cast<std::uint64_t>(st.st_size) : 0;
  return input;
}

void close_input(const InputFile& input) {
  if (input.file != stdin) std::fclose(input.file);
}

std::optional<std::uint64_t> regular_file_size(std::FILE* file) {
  struct stat st {};
  const int fd = fileno(file);
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// ---- Replacing a file ----

namespace {

// The signals whose default action ends the process that a user or the
// system sends to end the tool.
constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The new file's name, for the signal handler: the one piece of state a
// handler can reach. Set and cleared only while the signals are blocked.
char pending_name[PATH_MAX + 16];
volatile sig_atomic_t pending = 0;

extern "C" void remove_new_file_and_end(int signal_number) {
  if (pending != 0) unlink(pending_name);
  // The signal is blocked while its handler runs: raised again, it ends the
  // process by its default action as soon as the handler returns.
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  sigaction(signal_number, &plain, nullptr);
  raise(signal_number);
}

// The end signals blocked for as long as it lives.
struct SignalsHeld : SignalsBlocked {
  SignalsHeld() : SignalsBlocked(std::span<const int>(kEndSignals)) {}
};

// The handler for each end signal that is not ignored (a run started with
// nohup keeps SIGHUP ignored).
void remove_on_end_signals() {
  for (const int s : kEndSignals) {
    struct sigaction old {};
    sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = remove_new_file_and_end;
    sigemptyset(&act.sa_mask);
    for (const int other : kEndSignals) sigaddset(&act.sa_mask, other);
    sigaction(s, &act, nullptr);
  }
}

// The name a chain of symbolic links ends at; the name itself when it is no
// link. The file at the end need not exist (a link may name a file to be).
std::optional<std::string> resolve_links(std::string name, int& error) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string to(PATH_MAX, '\0');
    const ssize_t n = readlink(name.c_str(), to.data(), to.size());
    if (n < 0) {
      error = errno;
      return std::nullopt;
    }
    to.resize(static_cast<std::size_t>(n));
    const std::size_t slash = name.rfind('/');
    name = to.starts_with('/') || slash == std::string::npos ? to : name.substr(0, slash + 1) + to;
  }
  error = ELOOP;
  return std::nullopt;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

struct Replacement::State {
  std::string target;      // as given, for the messages
  std::string file;        // the file it names, links followed
  std::string new_name;    // the new file beside it
  int fd = -1;             // the new file
  bool exists = false;     // the file was there: its owner, group and mode are kept
  struct stat old {};      // what it was
  bool in_place = false;   // the file is rewritten in place, not renamed over
  std::uint64_t size = 0;  // the bytes written

  ~State() {
    if (fd < 0) return;
    SignalsHeld held;
    close(fd);
    unlink(new_name.c_str());
    pending = 0;
  }

  // Copies the new file over the old one's bytes, the room taken first so
  // that a full disk stops it before the old content is touched.
  bool rewrite_in_place() {
    const int out = open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0) {
      report(target, errno,
             "; nothing written (a file of several names, or one whose owner a new "
             "file cannot be given, is rewritten in place)");
      return false;
    }
    struct stat now {};
    if (fstat(out, &now) != 0 || now.st_dev != old.st_dev || now.st_ino != old.st_ino) {
      report(target, "changed while it was converted; nothing written");
      close(out);
      return false;
    }
    const int room = size > static_cast<std::uint64_t>(old.st_size)
                         ? posix_fallocate(out, 0, static_cast<off_t>(size))
                         : 0;
    if (room != 0 && room != EOPNOTSUPP && room != EINVAL) {
      report(target, room, "; nothing written");
      close(out);
      return false;
    }
    bool ok = lseek(fd, 0, SEEK_SET) == 0;
    static constexpr std::size_t kPiece = std::size_t{1} << 16;
    const auto piece = std::make_unique<char[]>(kPiece);
    for (std::uint64_t done = 0; ok && done < size;) {
      const ssize_t n = read(fd, piece.get(), kPiece);
      if (n <= 0) {
        if (n == 0) errno = EIO;
        ok = false;
        break;
      }
      ok = write_all(out, {piece.get(), static_cast<std::size_t>(n)});
      done += static_cast<std::uint64_t>(n);
    }
    ok = ok && ftruncate(out, static_cast<off_t>(size)) == 0 && fsync(out) == 0;
    const int saved = errno;
    ok = close(out) == 0 && ok;
    if (!ok) report(target, saved, "; the file is left part rewritten");
    return ok;
  }
};

Replacement::Replacement(const std::string& target, const ReplaceOptions& options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.target = target;
  int error = 0;
  const auto file = resolve_links(target, error);
  if (!file) {
    report(target, error, "; nothing written");
    return;
  }
  s.file = *file;
  if (lstat(s.file.c_str(), &s.old) == 0) {
    s.exists = true;
    if (!S_ISREG(s.old.st_mode)) {
      report(target, S_ISDIR(s.old.st_mode) ? "is a directory; nothing written"
                                            : "not a regular file; nothing written");
      return;
    }
    // Read-only: no write permission for anyone, as the file's mode says
    // whoever runs the tool, or none for this user.
    const bool read_only = (s.old.st_mode & 0222) == 0 || access(s.file.c_str(), W_OK) != 0;
    if (read_only && !options.force) {
      report(target, "the file is read-only; nothing written (--force replaces it)");
      return;
    }
    s.in_place = s.old.st_nlink > 1;
  } else if (errno != ENOENT) {
    report(target, errno, "; nothing written");
    return;
  }
  s.new_name = s.file + ".XXXXXX";
  remove_on_end_signals();
  {
    SignalsHeld held;
    s.fd = mkostemp(s.new_name.data(), O_CLOEXEC);
    if (s.fd < 0) {
      report(s.new_name, errno, "; nothing written");
      return;
    }
    std::snprintf(pending_name, sizeof pending_name, "%s", s.new_name.c_str());
    pending = 1;
  }
  if (s.exists && !s.in_place && fchown(s.fd, s.old.st_uid, s.old.st_gid) != 0) {
    s.in_place = true;  // a new file cannot be given the owner or the group
  }
}

Replacement::~Replacement() = default;

bool Replacement::ready() const { return state_->fd >= 0; }

bool Replacement::write(std::string_view bytes) {
  State& s = *state_;
  if (!write_all(s.fd, bytes)) {
    report(s.target, errno, "; nothing written");
    return false;
  }
  s.size += bytes.size();
  return true;
}

bool Replacement::commit() {
  State& s = *state_;
  if (fsync(s.fd) != 0) {
    report(s.target, errno, "; nothing written");
    return false;
  }
  // Once the old content is being replaced, the end signals wait until it is done.
  SignalsHeld held;
  if (s.in_place) return s.rewrite_in_place();
  mode_t mode = s.old.st_mode & 07777;
  if (!s.exists) {
    mode = umask(0);
    umask(mode);
    mode = 0666 & ~mode;
  }
  if (fchmod(s.fd, mode) != 0 || rename(s.new_name.c_str(), s.file.c_str()) != 0) {
    report(s.target, errno, "; nothing written");
    return false;
  }
  close(s.fd);
  s.fd = -1;
  pending = 0;
  return true;
}

}  // namespace loridex::hlp
