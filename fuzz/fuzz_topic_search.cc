// Fuzz target: the fast topic search, with each way of marking blocks this
// CPU runs and with the run's own late choice, beside the step-by-step one
// on the same help file, the same variables, free room, block size and
// failing read.
// Everything either shows must be the same: the output and report, the
// system calls, the room in use, both variables and the fields left.
//
// Input: six header bytes, the requested command, then the help file.
//   [0] the most bytes one read gives: 512 for 0, else the byte's value
//   [1..2] the free room when the search begins, little-endian: with bit 15
//       set all of it; else twice the low 11 bits (up to past the margin), or
//       with bit 14 set twice the low 14 bits
//   [3] which read fails: 0 none, else that read
//   [4] the failure's class, numbered as SysError counts (0 stands for the last)
//   [5] bits 0-5: the requested command's length; bit 6: the current field
//       holds a value before the search; bit 7: so does the topic name
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "tests/search_compare.h"

namespace loridex::fuzzing {
namespace {

using testing::SearchCase;
using testing::SearchOutcome;

SysError failure_class(std::uint8_t byte) {
  constexpr int kClasses = static_cast<int>(SysError::device_failure);
  return static_cast<SysError>(1 + (byte + kClasses - 1) % kClasses);
}

}  // namespace
}  // namespace loridex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace loridex;
  using namespace loridex::fuzzing;
  if (size < 6) return 0;
  const std::size_t requested_length = data[5] & 0x3F;
  if (size < 6 + requested_length) return 0;
  const char* bytes = reinterpret_cast<const char*>(data);
  SearchCase c =
      testing::search_case(std::string(bytes + 6 + requested_length, size - 6 - requested_length),
                           std::string(bytes + 6, requested_length));
  // The request as the lookup holds it: upper-cased.
  for (char& ch : c.requested) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 0x20);
  }
  if ((data[5] & 0x40) != 0) c.field_before = "a field read before";
  if ((data[5] & 0x80) != 0) c.name_before = "A TOPIC";
  c.block_limit = data[0] == 0 ? 512 : data[0];
  const unsigned room = data[1] | data[2] << 8;
  if ((room & 0x8000) != 0) {
    c.free_room = SearchCase::kAllFree;
  } else {
    c.free_room = 2 * std::size_t{(room & 0x4000) != 0 ? room & 0x3FFFu : room & 0x7FFu};
  }
  c.failing_read = data[3];
  c.failure = failure_class(data[4]);

  const SearchOutcome steps = testing::run_search(c, false);
  // Every marking this CPU runs, then as a run chooses for itself.
  std::vector<std::optional<MarkVariant>> ways(marking_variants().begin(),
                                               marking_variants().end());
  ways.push_back(std::nullopt);
  for (const std::optional<MarkVariant> marking : ways) {
    const SearchOutcome fast = testing::run_search(c, true, marking);
    if (!(fast == steps)) {
      std::fprintf(stderr, "marking %s\nfast:  %s\nsteps: %s\n",
                   marking ? variant_name(*marking) : "chosen by the run",
                   testing::describe(fast).c_str(), testing::describe(steps).c_str());
      finding("the fast search differs from the steps", __FILE__, __LINE__, fast.output);
    }
  }
  return 0;
}
