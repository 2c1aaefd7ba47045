/* The floor that a run of loridex is measured against: a program with no C
 * library, its own start and its own system calls, that makes only the calls
 * a run needs and writes the same answer bytes. It lists the directory for
 * the two names (the letters a to z in either case, the first in byte order),
 * opens, reads, closes and deletes the command file, opens the help file,
 * reads it 512 bytes a call to its end or to the answer's end, closes it,
 * writes each answer byte with a write of its own, and exits.
 *
 * It reads fields as loridex does for the help files of the benchmark: a
 * line's leading spaces and TABs and trailing spaces dropped, a comma or CR
 * ends a field, LF bytes dropped, a field that begins with a double quote
 * runs to the next one; 0x1A ends the data. The search looks only at the
 * stars of the file, 16 bytes at a time, and reads as a field each star that
 * begins one: after a line end or a comma and any spaces. That holds for
 * files with CR LF line ends and no star inside a quoted field, as the
 * benchmark's are. It handles no error but the missing topic: the benchmark
 * gives it well-formed files only, and scripts/bench checks that its
 * answers equal loridex's. x86-64 Linux only. */

#include <emmintrin.h>

typedef unsigned long size_t;
typedef long ssize_t;

enum {
  SYS_read = 0,
  SYS_write = 1,
  SYS_open = 2,
  SYS_close = 3,
  SYS_exit = 60,
  SYS_unlink = 87,
  SYS_getdents64 = 217
};
enum { O_RDONLY = 0, O_DIRECTORY = 0200000, O_CLOEXEC = 02000000 };

static long sys3(long n, long a, long b, long c) {
  long r;
  __asm__ volatile("syscall" : "=a"(r) : "a"(n), "D"(a), "S"(b), "d"(c) : "rcx", "r11", "memory");
  return r;
}

static void put(const char* s, size_t n);

/* The directory's entry that matches `want` without regard to the case of
 * a to z, the first in byte order; copied to `found`. 0 when there is none. */
static int find(const char* want, char* found) {
  static char entries[32768];
  int dir = (int)sys3(SYS_open, (long)".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  int have = 0;
  for (;;) {
    long n = sys3(SYS_getdents64, dir, (long)entries, sizeof entries);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      unsigned short length = *(unsigned short*)(entries + at + 16);
      const char* name = entries + at + 19;
      int i = 0;
      for (;; ++i) {
        char a = name[i], b = want[i];
        if (a >= 'a' && a <= 'z') a -= 32;
        if (a != b || a == 0) break;
      }
      if (name[i] == 0 && want[i] == 0) {
        int before = !have;
        for (int j = 0; have && !before; ++j) {
          if (name[j] != found[j] || name[j] == 0) {
            before = (unsigned char)name[j] < (unsigned char)found[j];
            break;
          }
        }
        if (before) {
          for (int j = 0; (found[j] = name[j]) != 0; ++j) {
          }
          have = 1;
        }
      }
      at += length;
    }
  }
  sys3(SYS_close, dir, 0, 0);
  return have;
}

/* The file being read, 512 bytes at a time, with room for a 16-byte load
 * past the bytes read. */
static int in_fd;
static unsigned char block[512 + 16];
static long block_count, block_at;
static int data_ended;
/* The last byte before this block that is not a space or a TAB. */
static unsigned char before_block = '\n';

static int refill(void) {
  for (long i = block_count - 1; i >= 0; --i) {
    if (block[i] != ' ' && block[i] != '\t') {
      before_block = block[i];
      break;
    }
  }
  block_count = sys3(SYS_read, in_fd, (long)block, 512);
  block_at = 0;
  if (block_count <= 0) {
    block_count = 0;
    data_ended = 1;
    return 0;
  }
  return 1;
}

static int next_byte(void) {
  if (data_ended) return -1;
  if (block_at == block_count && !refill()) return -1;
  int b = block[block_at++];
  if (b == 0x1A) {
    data_ended = 1;
    return -1;
  }
  return b;
}

/* Moves to the next star that begins a field; 0 at the end of the data. */
static int to_next_header(void) {
  const __m128i star = _mm_set1_epi8('*');
  for (;;) {
    if (data_ended) return 0;
    if (block_at >= block_count && !refill()) return 0;
    for (long i = block_at; i < block_count; i += 16) {
      unsigned mask = (unsigned)_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(block + i)), star));
      if (block_count - i < 16) mask &= (1u << (block_count - i)) - 1;
      while (mask != 0) {
        long at = i + __builtin_ctz(mask);
        mask &= mask - 1;
        long k = at - 1;
        while (k >= 0 && (block[k] == ' ' || block[k] == '\t')) --k;
        unsigned char before = k >= 0 ? block[k] : before_block;
        if (before == '\n' || before == ',') {
          block_at = at;
          return 1;
        }
      }
    }
    block_at = block_count;
  }
}

static int pending = -2; /* a byte looked at and given back, or -2 */

static int take(void) {
  if (pending != -2) {
    int b = pending;
    pending = -2;
    return b;
  }
  return next_byte();
}

/* The next field into `field`; its length, or -1 at the end of the data. */
static long read_field(char* field) {
  int b;
  do b = take();
  while (b == ' ' || b == '\t');
  if (b < 0) return -1;
  long n = 0;
  if (b == '"') {
    while ((b = take()) >= 0 && b != '"') {
      if (b != '\n') field[n++] = (char)b;
    }
    while ((b = take()) >= 0 && b != ',' && b != '\r') {
    }
  } else {
    while (b >= 0 && b != ',' && b != '\r') {
      if (b != '\n') field[n++] = (char)b;
      b = take();
    }
    while (n > 0 && field[n - 1] == ' ') --n;
  }
  if (b == '\r') {
    b = take();
    if (b != '\n') pending = b;
  }
  return n;
}

static int column;

static void put(const char* s, size_t n) {
  for (size_t i = 0; i < n; ++i) sys3(SYS_write, 1, (long)(s + i), 1);
}

static size_t length_of(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

static void print_text(const char* s, size_t n) {
  if (column > 0 && (long)n > 80 - column) {
    put("\r\n", 2);
    column = 0;
  }
  put(s, n);
  column += (int)n;
}

static void print_line(const char* s, size_t n) {
  print_text(s, n);
  put("\r\n", 2);
  column = 0;
}

static const char kRule[] =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";

static void banner(void) {
  print_line("", 0);
  print_line(kRule, 47);
  print_line("LORIDEX 1.0 By TRELV for Quorvex     05,09,1997", 47);
  print_line(kRule, 47);
  print_line("", 0);
}

static char field[1 << 16];
static char command[1 << 16];

__attribute__((used)) void floor_main(void) {
  char name[256];
  find("LORIDEX.CMD", name);
  in_fd = (int)sys3(SYS_open, (long)name, O_RDONLY | O_CLOEXEC, 0);
  long command_length = read_field(command);
  sys3(SYS_close, in_fd, 0, 0);
  sys3(SYS_unlink, (long)name, 0, 0);
  for (long i = 0; i < command_length; ++i) {
    if (command[i] >= 'a' && command[i] <= 'z') command[i] -= 32;
  }
  if (command_length <= 0) sys3(SYS_exit, 0, 0, 0);

  find("LORIDEX.HLP", name);
  in_fd = (int)sys3(SYS_open, (long)name, O_RDONLY | O_CLOEXEC, 0);
  block_count = block_at = data_ended = 0;
  before_block = '\n';
  pending = -2;
  long n;
  int found = 0;
  while (to_next_header() && (n = read_field(field)) >= 0) {
    if (n < 2 || field[0] != '*') continue;
    if (n == 2) break; /* the end marker */
    int same = n - 2 == command_length;
    for (long i = 0; same && i < command_length; ++i) {
      char c = field[i + 2];
      if (c >= 'a' && c <= 'z') c -= 32;
      same = c == command[i];
    }
    if (same) {
      found = 1;
      break;
    }
  }
  banner();
  print_text("Comando: ", 9);
  print_line(command, (size_t)command_length);
  if (!found) {
    sys3(SYS_close, in_fd, 0, 0);
    static const char kMissing[] = "Aten\x87\xC6o: comando n\xC6o encontrado.";
    print_line(kMissing, length_of(kMissing));
    print_line("", 0);
    sys3(SYS_exit, 0, 0, 0);
  }
  print_line("", 0);
  while ((n = read_field(field)) >= 0 && !(n > 0 && field[0] == '*')) print_line(field, (size_t)n);
  sys3(SYS_close, in_fd, 0, 0);
  sys3(SYS_exit, 0, 0, 0);
}

/* The process starts here, with the stack as the kernel left it. */
__asm__(".globl _start\n_start:\n  xor %ebp, %ebp\n  and $-16, %rsp\n  call floor_main\n  hlt\n");
