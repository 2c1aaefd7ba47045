// The authors' tool on a POSIX host.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "hlp/host.h"

namespace loridex::hlp {

void bytes_to_standard_output() {}  // POSIX streams never translate

bool stream_is_terminal(int stream) { return isatty(stream) != 0; }

// The file beside the target is renamed over it at the end, with the
// target's permissions, or the ones a new file gets.
bool replace_file(const std::string& target, std::string_view bytes) {
  std::string temp = target + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    std::fprintf(stderr, "loridex-hlp: %s: %s\n", temp.c_str(), std::strerror(errno));
    return false;
  }
  struct stat old {};
  mode_t mode;
  if (stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ok = ok && fsync(fd) == 0;
  const int saved = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), target.c_str()) == 0) return true;
  std::fprintf(stderr, "loridex-hlp: %s: %s\n", target.c_str(), std::strerror(ok ? errno : saved));
  unlink(temp.c_str());
  return false;
}

namespace {

// A table of 2 MB or more is mapped in whole huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
std::size_t mapped_bytes(std::size_t bytes) {
  return bytes >= kHugePage ? (bytes + kHugePage - 1) / kHugePage * kHugePage : bytes;
}

}  // namespace

// Straight from the system, which gives it zeroed.
void* zeroed_table_memory(std::size_t bytes) {
  const std::size_t mapped = mapped_bytes(bytes);
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
  if (mapped >= kHugePage) madvise(p, mapped, MADV_HUGEPAGE);
#endif
  return p;
}

void release_table_memory(void* memory, std::size_t bytes) { munmap(memory, mapped_bytes(bytes)); }

}  // namespace loridex::hlp
