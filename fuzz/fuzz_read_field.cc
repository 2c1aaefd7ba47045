// Fuzz target: the field reader over arbitrary file bytes, through the fake
// platform. Reads "while not at_end: read_field" and then once more past the
// end, and checks every field against the rules and against a plain second
// reading of them (field_model.h).
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/field_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/report_check.h"
#include "runtime/channels.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/termination.h"
#include "tests/fake_platform.h"

namespace loridex::fuzzing {
namespace {

using testing::FakePlatform;
using testing::ProcessEnded;

constexpr std::string_view kFile = "LORIDEX.HLP";
// The most room the channel record takes here: 544 bytes and the resolved name.
constexpr std::size_t kRecordRoom = 544 + 64;

// Whether reading a field of this raw length can run out of string space while
// the field before it (of held_length bytes) is still held: at its peak the
// read holds the raw text, its joined copy with the end byte, that field and
// the channel record.
bool may_run_out(std::size_t raw_length, std::size_t held_length) {
  const std::size_t peak = StringSpace::room_for_text(raw_length) +
                           StringSpace::room_for_text(raw_length + 1) +
                           StringSpace::room_for_text(held_length) + kRecordRoom;
  return raw_length >= 255 && peak > StringSpace::kCapacity;
}

struct Reading {
  std::vector<std::string> fields;
  int status = -1;
};

// Reads the file as the help lookup's search does, checking the room in use.
Reading read_fields(FakePlatform& p) {
  Reading got;
  Run run(p);
  try {
    start_run(run);
    StrVar field(run);
    open_input(run, Place{0x10}, kFile, 1);
    const std::size_t record_room = run.strings.room_in_use();
    while (!at_end(run, Place{0x18}, 1)) {
      assign_text(run, Place{0x20}, field, read_field(run, Place{0x28}, 1));
      const std::string_view value = StrArg(field).view(run);
      got.fields.emplace_back(value);
      // Only the channel record and the one field are held: the raw text is gone.
      const std::size_t field_room = StringSpace::room_of_value(value.size());
      FUZZ_EXPECT(run.strings.room_in_use() == record_room + field_room,
                  "string space holds more than the record and the field", p.output);
      FUZZ_EXPECT(run.temporaries == 0, "a temporary string was left alive", p.output);
    }
    // At the end every further read fails.
    assign_text(run, Place{0x30}, field, read_field(run, Place{0x38}, 1));
    FUZZ_EXPECT(false, "read_field past the end delivered a field", p.output);
  } catch (const ProcessEnded& ended) {
    got.status = ended.status;
  }
  return got;
}

void check(std::string_view file) {
  FakePlatform p;
  p.files[std::string(kFile)] = {std::string(file)};
  const Reading got = read_fields(p);
  const std::string_view out = p.output;

  FUZZ_EXPECT(got.status == 0, "the run did not end with status 0", out);
  FUZZ_EXPECT(p.open_handles() == 0, "a file was left open", out);
  FUZZ_EXPECT(!p.break_off, "break checking was not put back", out);
  const std::optional<Report> report = final_report(out);
  FUZZ_EXPECT(report && report->start == 0, "the output is not exactly one error report", out);

  const bool quoted = file.find('"') != std::string_view::npos;
  for (const std::string& f : got.fields) {
    FUZZ_EXPECT(f.find('\0') == std::string::npos, "a field holds NUL", out);
    FUZZ_EXPECT(quoted || f.find_first_of("\r\n") == std::string::npos,
                "a field holds CR or LF though the file has no double quote", out);
    FUZZ_EXPECT(f.size() <= file.size(), "a field is longer than the file", out);
  }

  // The run-time and the plain reading must give the same fields and the same end.
  const ModelReading want = model_read_all(file);
  FUZZ_EXPECT(got.fields.size() <= want.fields.size(), "more fields than the rules give", out);
  for (std::size_t i = 0; i < got.fields.size(); ++i) {
    FUZZ_EXPECT(got.fields[i] == want.fields[i].value, "a field differs from the rules", out);
  }
  if (report->message == message_of(62)) {
    FUZZ_EXPECT(got.fields.size() == want.fields.size(), "error 62 before the last field", out);
    // Spaces alone after the last field fail inside the loop, else the read past the end.
    FUZZ_EXPECT(report->offset == (want.past_end ? 0x28 : 0x38), "error 62 at the wrong read", out);
  } else if (report->message == message_of(14) || report->message == message_of(5)) {
    const std::size_t n = got.fields.size();
    FUZZ_EXPECT(n < want.fields.size() &&
                    may_run_out(want.fields[n].raw_length, n == 0 ? 0 : got.fields[n - 1].size()),
                "the string space ran out on a short field", out);
  } else {
    FUZZ_EXPECT(false, "reading ended with an unexpected error", out);
  }
}

}  // namespace
}  // namespace loridex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loridex::fuzzing::check({reinterpret_cast<const char*>(data), size});
  return 0;
}
