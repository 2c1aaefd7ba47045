// Helpers for calling the run-time services one by one inside a test: a run
// started on the fake platform, the end of a run caught as an error report,
// and the bytes of a temporary string.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/channels.h"
#include "runtime/field_reader.h"
#include "runtime/place.h"
#include "runtime/run.h"
#include "runtime/strings.h"
#include "runtime/termination.h"
#include "tests/error_report.h"
#include "tests/fake_platform.h"

namespace loridex::testing {

// A call site of the test itself, so that reports name it.
inline constexpr Place kTestSite{0x0ABC};

// A run on the fake platform that has passed start_run and is ready for services.
struct StartedRun {
  explicit StartedRun(FakePlatform& p) : platform(p), run(p) { start_run(run); }
  FakePlatform& platform;
  Run run;
};

// Runs `steps`; gives what the run wrote from then on when it ended inside them,
// or nothing when the steps returned. A run that has ended is not used again.
template <typename Steps>
std::optional<std::string> ending_of(StartedRun& r, Steps&& steps) {
  const std::size_t before = r.platform.output.size();
  try {
    steps();
  } catch (const ProcessEnded&) {
    return r.platform.output.substr(before);
  }
  return std::nullopt;
}

// The bytes of a temporary string, which is then released.
inline std::string text_of(Run& run, Temp&& temp) {
  StrArg arg(std::move(temp));
  std::string bytes(arg.view(run));
  arg.done(run, kTestSite);
  return bytes;
}

// What reading a file field by field gave.
struct Reading {
  std::vector<std::string> fields;
  std::string ending;  // the error report that ended the reading; empty when at_end did
  int block_reads = 0;
  std::size_t room_in_use = 0;  // string space room still taken after at_end ended it
};

// Opens `bytes` as a file on channel 1 and reads fields while at_end is false,
// or, with `test_end` false, until a read fails.
inline Reading read_fields(std::string_view bytes, std::size_t block_limit = 512,
                           bool test_end = true) {
  FakePlatform p;
  p.files["FIELDS.TXT"] = {std::string(bytes)};
  p.block_limit = block_limit;
  StartedRun r(p);
  Reading reading;
  const auto ending = ending_of(r, [&] {
    open_input(r.run, kTestSite, "FIELDS.TXT", 1);
    while (!test_end || !at_end(r.run, kTestSite, 1)) {
      reading.fields.push_back(text_of(r.run, read_field(r.run, kTestSite, 1)));
    }
  });
  reading.ending = ending.value_or("");
  if (!ending) reading.room_in_use = r.run.strings.room_in_use();
  reading.block_reads = p.count(Call::read_block);
  return reading;
}

}  // namespace loridex::testing
