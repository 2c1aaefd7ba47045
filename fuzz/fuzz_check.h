// How a fuzz target reports a broken invariant: a line on the error stream
// naming it, then abort(), which the fuzzer keeps as a finding with its input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace loridex::fuzzing {

[[noreturn]] inline void finding(const char* what, const char* file, int line,
                                 std::string_view output) {
  std::fprintf(stderr, "finding: %s (%s:%d)\noutput:", what, file, line);
  for (const char c : output) std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace loridex::fuzzing

// Checks an invariant; `output` is the run's output, shown with a finding.
#define FUZZ_EXPECT(condition, what, output)                                         \
  do {                                                                               \
    if (!(condition)) ::loridex::fuzzing::finding(what, __FILE__, __LINE__, output); \
  } while (0)
