// Fuzz target: a whole run in process over an arbitrary command file and help
// file, standard output redirected, with at most one injected failure of a
// file service or of a write to standard output. Checks what a host relies
// on: the output's form, the files left behind, and (with no failure
// injected) the exact answer the rules give.
//
// Input: six header bytes, then the command file, then the help file.
//   [0] flags: 1 no command file, 2 no help file, 4 command file read-only,
//       8 a 40-column terminal, 16 the help file is a directory,
//       32 every system read returns at most 7 bytes (as from a pipe)
//   [1] the failing call: 0 none, 1 open, 2 read, 3 close, 4 find, 5 delete,
//       6 current directory, 7 write (modulo 8)
//   [2] which call of that kind fails: 1 to 8 (modulo 8); for writes 1 to 256
//   [3] the failure's class, numbered as SysError counts (0 stands for the last)
//   [4..5] the command file's length, little-endian (cut to what is there)
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "fuzz/field_model.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/lookup_model.h"
#include "fuzz/report_check.h"
#include "platform/platform.h"
#include "tests/expected_answer.h"
#include "tests/fake_platform.h"

namespace loridex::fuzzing {
namespace {

using testing::Call;
using testing::FakePlatform;

constexpr std::string_view kCommandFile = "LORIDEX.CMD";
constexpr std::string_view kHelpFile = "LORIDEX.HLP";
constexpr std::uint16_t kFirstSite = 0x0010;
constexpr std::uint16_t kLastSite = 0x0168;

constexpr std::array<Call, 7> kFailingCalls = {
    Call::open_for_reading, Call::read_block, Call::close_file,  Call::find_plain_file,
    Call::delete_file,      Call::full_name,  Call::write_output};

struct Fault {
  Call call;
  int nth;
  SysError error;
};

bool is_file_service(Call c) {
  return c == Call::open_for_reading || c == Call::read_block || c == Call::find_plain_file ||
         c == Call::delete_file || c == Call::full_name;
}

// The class of an injected failure, numbered as SysError counts (0 stands for the last).
SysError failure_class(char byte) {
  constexpr int kClasses = static_cast<int>(SysError::device_failure);
  return static_cast<SysError>(1 + (static_cast<std::uint8_t>(byte) + kClasses - 1) % kClasses);
}

// The error number a failure of `call` must end the run with.
int expected_error(Call call, SysError e) {
  if (call == Call::full_name) return 68;
  if (is_device_failure(e)) {
    switch (e) {
      case SysError::write_protected:
        return 70;
      case SysError::invalid_unit:
        return 68;
      case SysError::out_of_paper:
        return 27;
      case SysError::write_fault:
        return 25;
      case SysError::drive_not_ready:
        return 71;
      case SysError::unknown_medium:
        return 72;
      case SysError::device_not_ready:
        return 24;
      default:
        return 57;
    }
  }
  const bool sharing = e == SysError::sharing_violation || e == SysError::lock_violation;
  switch (call) {
    case Call::open_for_reading:
      if (e == SysError::path_not_found) return 76;
      if (sharing) return 70;
      return e == SysError::access_denied ? 75 : 53;
    case Call::read_block:
    case Call::close_file:
      return sharing ? 70 : 75;
    case Call::delete_file:
      return e == SysError::access_denied || sharing ? 75 : 53;
    default:
      return 53;
  }
}

// Stream mode lines: every CR is followed by LF and every LF follows a CR.
bool only_crlf_line_ends(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
  }
  return true;
}

// Whether `answer` is a form of the answer that a run may leave: nothing, the
// not-found answer (never followed by a report), or the topic's answer with
// whole body lines. `command` is the requested command when it was read.
bool answer_form(std::string_view answer, const std::optional<std::string>& command, int width,
                 bool report_follows) {
  if (answer.empty()) return true;
  if (!command || command->empty()) return false;
  const std::string head = answer_head(*command, width);
  if (!answer.starts_with(head)) return false;
  const std::string_view rest = answer.substr(head.size());
  if (rest == testing::answer::not_found_tail()) return !report_follows;
  if (!rest.starts_with("\r\n")) return false;
  const std::string_view body = rest.substr(2);
  return (body.empty() || body.ends_with("\r\n")) && only_crlf_line_ends(body) &&
         body.find('\0') == std::string_view::npos;
}

// The index in the call log of the nth call of a kind, or -1.
int call_index(const FakePlatform& p, Call call, int nth) {
  for (std::size_t i = 0; i < p.calls.size(); ++i) {
    if (p.calls[i] == call && --nth == 0) return static_cast<int>(i);
  }
  return -1;
}

// The files: the help file is only read; the command file goes only once read.
void check_files(const RunFiles& files, const FakePlatform& p, std::string_view out) {
  if (files.help_file) {
    const auto help = p.files.find(std::string(kHelpFile));
    FUZZ_EXPECT(help != p.files.end() && help->second.bytes == *files.help_file,
                "the help file was changed or deleted", out);
  }
  const bool command_gone = files.command_file && !p.files.contains(std::string(kCommandFile));
  if (command_gone) {
    const int opened = call_index(p, Call::open_for_reading, 1);
    const int read = call_index(p, Call::read_block, 1);
    const int deleted = call_index(p, Call::delete_file, 1);
    FUZZ_EXPECT(opened >= 0 && read > opened && deleted > read,
                "the command file was deleted before it was read", out);
  }
}

// A run on the files, with the failure injected if there is one.
testing::RunOutcome run_on(const RunFiles& files, const std::optional<Fault>& fault,
                           FakePlatform& p) {
  if (files.command_file) {
    p.files[std::string(kCommandFile)] = {*files.command_file, files.command_read_only};
  }
  if (files.help_file) {
    p.files[std::string(kHelpFile)] = {*files.help_file, false, files.help_is_directory};
  }
  if (files.width == 40) p.size = {40, 25};
  if (files.short_reads) p.block_limit = 7;
  if (fault) p.fail(fault->call, fault->nth, fault->error);
  return testing::run_program(p);
}

// A write to standard output that fails, against the same run without the
// failure. Stream mode writes one byte a call, so the nth write is byte n - 1.
// A byte the system does not take is lost and the run goes on; a device
// failure ends the run there with its report, unless it meets the report
// itself, which loses the byte.
void check_write_failure(const RunFiles& files, const Fault& fault, std::string_view out) {
  FakePlatform q;
  const std::string sound = run_on(files, std::nullopt, q).output;
  const std::size_t lost = static_cast<std::size_t>(fault.nth) - 1;
  if (lost >= sound.size()) {
    FUZZ_EXPECT(out == sound, "a write that never came changed the output", out);
    return;
  }
  const std::optional<Report> sound_report = final_report(sound);
  const std::size_t answer_end = sound_report ? sound_report->start : sound.size();
  if (!is_device_failure(fault.error) || lost >= answer_end) {
    std::string without = sound;
    without.erase(lost, 1);
    FUZZ_EXPECT(out == without, "a byte not taken was not the only byte lost", out);
    return;
  }
  const std::optional<Report> report = final_report(out);
  FUZZ_EXPECT(out.substr(0, lost) == std::string_view(sound).substr(0, lost) && report &&
                  report->start == lost &&
                  report->message == message_of(expected_error(fault.call, fault.error)),
              "a device failure of standard output did not end the run there", out);
}

void check(std::string_view input) {
  if (input.size() < 6) return;
  const auto flags = static_cast<std::uint8_t>(input[0]);
  const int call_choice = static_cast<std::uint8_t>(input[1]) % 8;
  const int nth = 1 + static_cast<std::uint8_t>(input[2]) % (call_choice == 7 ? 256 : 8);
  const std::optional<Fault> fault =
      call_choice == 0
          ? std::nullopt
          : std::optional<Fault>{{kFailingCalls[call_choice - 1], nth, failure_class(input[3])}};
  const std::size_t command_length = std::min<std::size_t>(
      static_cast<std::uint8_t>(input[4]) | static_cast<std::uint8_t>(input[5]) << 8,
      input.size() - 6);

  RunFiles files;
  if (!(flags & 1)) files.command_file = std::string(input.substr(6, command_length));
  files.command_read_only = (flags & 4) != 0;
  if (!(flags & 2)) files.help_file = std::string(input.substr(6 + command_length));
  files.help_is_directory = (flags & 16) != 0;
  files.width = flags & 8 ? 40 : 80;
  files.short_reads = (flags & 32) != 0;

  FakePlatform p;
  const testing::RunOutcome outcome = run_on(files, fault, p);
  const std::string_view out = outcome.output;

  FUZZ_EXPECT(outcome.status == 0, "the run did not end with status 0", out);
  FUZZ_EXPECT(p.open_handles() == 0, "a file was left open", out);
  FUZZ_EXPECT(!p.break_off, "break checking was not put back", out);
  check_files(files, p, out);
  if (fault && fault->call == Call::write_output) {
    check_write_failure(files, *fault, out);
    return;
  }

  // The output: an answer, perhaps cut short, and at most one report after it.
  std::optional<std::string> command;
  if (ModelField first; files.command_file && model_first_field(*files.command_file, first)) {
    command = model_upper(first.value);
  }
  const std::optional<Report> report = final_report(out);
  const bool plain_answer = answer_form(out, command, files.width, false);
  const bool answer_and_report =
      report && answer_form(out.substr(0, report->start), command, files.width, true);
  FUZZ_EXPECT(plain_answer || answer_and_report, "the output is not an answer and a report", out);
  if (answer_and_report && !plain_answer) {
    FUZZ_EXPECT(report->message != message_of(256), "the string space was found damaged", out);
    FUZZ_EXPECT(report->message != message_of(255), "a report without a message", out);
    FUZZ_EXPECT(
        report->offset >= kFirstSite && report->offset <= kLastSite && report->offset % 8 == 0,
        "the report names no call site of the help lookup", out);
  }
  const std::size_t answer_end = answer_and_report && !plain_answer ? report->start : out.size();

  FUZZ_EXPECT(answer_end == 0 || !p.files.contains(std::string(kCommandFile)),
              "an answer while the command file stays", out);
  FUZZ_EXPECT(p.count(Call::open_for_reading) <= 2, "a file was opened more than twice", out);

  if (fault) {
    const int failed = call_index(p, fault->call, fault->nth);
    // Report bytes are written one call each, so the report's first byte is this write.
    const int report_begins =
        report ? call_index(p, Call::write_output, static_cast<int>(report->start) + 1) : -1;
    if (failed >= 0 && (report_begins < 0 || failed < report_begins)) {
      FUZZ_EXPECT(
          report && report->message == message_of(expected_error(fault->call, fault->error)),
          "a failed file service did not end the run with its error", out);
      for (std::size_t i = static_cast<std::size_t>(failed) + 1; i < p.calls.size(); ++i) {
        FUZZ_EXPECT(!is_file_service(p.calls[i]), "the run went on after a failure", out);
      }
    }
    return;
  }

  // With no failure injected the output is exactly what the rules give.
  if (const std::optional<std::string> want = expected_output(files)) {
    FUZZ_EXPECT(out == *want, "the output differs from the answer the rules give", out);
  }
}

}  // namespace
}  // namespace loridex::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loridex::fuzzing::check({reinterpret_cast<const char*>(data), size});
  return 0;
}
