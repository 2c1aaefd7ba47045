// Linked into the fully static build only, whose link routes every call of
// malloc through here (-Wl,--wrap=malloc). By default the C library's
// allocator asks the system for 128 KB beyond each request, and its first
// request comes from the C library's own start-up, before main, where a
// refusal ends the process by SIGSEGV with nothing said. Without the padding
// that start-up needs one page more than the program's image, and under a
// tighter memory limit the program itself reports "Out of memory".
#include <malloc.h>

#include <cstddef>

extern "C" void* __real_malloc(std::size_t bytes);

namespace {
// Set once by the first allocation, long before main; nothing runs alongside.
bool g_padding_off = false;
}  // namespace

// The allocator with its padding turned off on the first call, then as is.
extern "C" void* __wrap_malloc(std::size_t bytes) {
  if (!g_padding_off) {
    g_padding_off = true;
    mallopt(M_TOP_PAD, 0);
  }
  return __real_malloc(bytes);
}
