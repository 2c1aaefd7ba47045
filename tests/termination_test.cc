// The start and the ends of a run on the fake platform: the order of start_run,
// the message table, the error report written byte by byte outside the console
// output, the key prompt, the start-up failure and what every end puts back.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <optional>
#include <string>

#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/termination.h"
#include "tests/error_report.h"
#include "tests/expected_messages.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

// Index of the first call of a kind, or the number of calls when there is none.
std::size_t first_call(const FakePlatform& p, Call call) {
  return static_cast<std::size_t>(std::find(p.calls.begin(), p.calls.end(), call) -
                                  p.calls.begin());
}

// Runs `steps` on a started run and gives the status the run ended with; -1
// when the steps returned.
template <typename Steps>
int ending_status(FakePlatform& p, Steps&& steps) {
  Run run(p);
  try {
    start_run(run);
    steps(run);
  } catch (const ProcessEnded& ended) {
    return ended.status;
  }
  return -1;
}

TEST(ErrorMessage, EveryNumberHasItsTextOrUnprintableError) {
  for (int n = 0; n <= 255; ++n) {
    EXPECT_EQ(error_message(static_cast<std::uint8_t>(n)), expected_message(n)) << "error " << n;
  }
  EXPECT_EQ(error_text(Error::string_space_corrupt), expected_message(256));
}

TEST(StartRun, DeviceFailuresThenMemoryThenConsoleThenBreakChecking) {
  FakePlatform p;
  p.files["LORIDEX.HLP"] = {"**\r\n"};
  ending_status(p, [](loridex::Run&) {});
  const std::size_t devices = first_call(p, Call::catch_device_failures);
  const std::size_t memory = first_call(p, Call::reserve_data_area);
  const std::size_t console = first_call(p, Call::output_is_terminal);
  const std::size_t break_off = first_call(p, Call::break_checking_off);
  ASSERT_LT(break_off, p.calls.size());
  EXPECT_LT(devices, memory);
  EXPECT_LT(memory, console);
  EXPECT_LT(console, break_off);
  EXPECT_TRUE(p.break_off);
  EXPECT_EQ(p.output, "");  // start_run writes nothing
}

TEST(StartRun, RefusedDataAreaReportsOutOfMemoryAndChangesNothing) {
  FakePlatform p;
  p.refuse_data_area = true;
  p.stdout_is_terminal = p.stdin_is_terminal = true;  // no key prompt even so
  p.files["LORIDEX.CMD"] = {"dir\r\n"};
  const RunOutcome r = run_program(p);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, start_up_report("Out of memory"));
  EXPECT_EQ(p.count(Call::output_is_terminal), 0);
  EXPECT_EQ(p.count(Call::break_checking_off), 0);
  EXPECT_EQ(p.keys_waited, 0);
  EXPECT_TRUE(p.files.contains("LORIDEX.CMD"));
}

// The host's allocator failing later in the run ends it the same way, and the
// ending still puts back what start_run changed.
TEST(StartRun, MemoryLackingLaterEndsWithTheSameReport) {
  FakePlatform p;
  p.stdout_is_terminal = p.stdin_is_terminal = true;
  p.files["LORIDEX.HLP"] = {"* DIR\r\n"};
  const int status = ending_status(p, [](loridex::Run& run) {
    open_input(run, Place{0x10}, "LORIDEX.HLP", 1);
    const std::new_handler allocation_failed = std::get_new_handler();
    ASSERT_NE(allocation_failed, nullptr);
    allocation_failed();
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p.output, start_up_report("Out of memory"));
  EXPECT_EQ(p.open_handles(), 0);
  EXPECT_FALSE(p.break_off);
  EXPECT_EQ(p.keys_waited, 0);
  EXPECT_EQ(std::get_new_handler(), nullptr);  // the ended run is not reached again
}

struct ReportCase {
  const char* name;
  Error error;
  std::uint16_t offset;
  std::string expected;
};

TEST(FatalError, WritesTheReportByteByByte) {
  const ReportCase cases[] = {
      {"numbered", Error::file_not_found, 0x0010,
       "\r\nFile not found in module LORIDEX  at address 0D2A:0010\r\n"},
      {"unnumbered", Error::string_space_corrupt, 0x0128,
       "\r\nString space corrupt in module LORIDEX  at address 0D2A:0128\r\n"},
      {"number without a row", static_cast<Error>(99), 0xABCD,
       "\r\nUnprintable error in module LORIDEX  at address 0D2A:ABCD\r\n"},
      {"highest place", Error::device_fault, 0xFFFF,
       "\r\nDevice fault in module LORIDEX  at address 0D2A:FFFF\r\n"},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    const int status =
        ending_status(p, [&](loridex::Run& run) { fatal_error(run, c.error, {c.offset}); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(p.output, c.expected);
    EXPECT_EQ(p.count(Call::write_output), static_cast<int>(c.expected.size()));
    EXPECT_FALSE(p.break_off);
    EXPECT_EQ(p.keys_waited, 0);
  }
}

// The report is not console output: no fit rule ahead of it, and it does not
// count in the stream column.
TEST(FatalError, ReportFollowsTheAnswerWithoutTheFitRule) {
  FakePlatform p;
  const std::string line(75, 'x');
  const int status = ending_status(p, [&](loridex::Run& run) {
    print_text(run, Place{0x20}, std::string_view(line));
    fatal_error(run, Error::file_not_found, {0x30});
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(p.output, line + error_report("File not found", 0x30));
}

struct PromptCase {
  const char* name;
  bool output_is_terminal;
  bool input_is_terminal;
  bool prompt;
};

TEST(FatalError, KeyPromptOnlyWhenBothStreamsAreTheTerminal) {
  const PromptCase cases[] = {
      {"both terminal", true, true, true},
      {"input redirected", true, false, false},
      {"output redirected", false, true, false},
      {"both redirected", false, false, false},
  };
  const std::string missing = error_report("File not found", 0x0010);
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.stdout_is_terminal = c.output_is_terminal;
    p.stdin_is_terminal = c.input_is_terminal;
    const RunOutcome r = run_program(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(p.keys_waited, c.prompt ? 1 : 0);
    EXPECT_FALSE(p.break_off);
    if (!c.prompt) {
      EXPECT_EQ(r.output, missing);
      continue;
    }
    // Report and prompt come ahead of the key wait, one byte a write, and the
    // last line end after it; the console may add its own restore bytes later.
    const std::string before_key = missing + std::string(kKeyPrompt);
    const std::size_t key = first_call(p, Call::wait_for_key);
    const auto writes_before_key = std::count(
        p.calls.begin(), p.calls.begin() + static_cast<std::ptrdiff_t>(key), Call::write_output);
    EXPECT_EQ(writes_before_key, static_cast<std::ptrdiff_t>(before_key.size()));
    EXPECT_EQ(r.output.substr(0, before_key.size() + 2), before_key + "\r\n");
    EXPECT_LT(key, first_call(p, Call::break_checking_restore));
  }
}

// A standard output that takes no byte does not stop the ending.
TEST(FatalError, LostReportBytesDoNotStopTheEnding) {
  const std::string full = error_report("File not found", 0x0010);
  for (const int lost : {1, 3, static_cast<int>(full.size())}) {
    SCOPED_TRACE(lost);
    FakePlatform p;
    p.fail(Call::write_output, lost, SysError::write_fault);
    const RunOutcome r = run_program(p);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, full.substr(0, lost - 1) + full.substr(lost));
    EXPECT_FALSE(p.break_off);
  }
  FakePlatform none;
  none.stdout_is_terminal = none.stdin_is_terminal = true;
  for (int n = 1; n <= 200; ++n) none.fail(Call::write_output, n, SysError::write_fault);
  EXPECT_EQ(run_program(none).status, 0);
  EXPECT_EQ(none.keys_waited, 1);
}

// Both ends close what is open, put break checking back last and end with 0.
TEST(Ending, ClosesChannelsAndRestoresBreakCheckingLast) {
  struct EndCase {
    const char* name;
    std::string help;
    std::string tail;  // how the output ends
  };
  const EndCase cases[] = {
      {"normal end with the help file open", "* DIR\r\nbody\r\n**\r\n", "body\r\n"},
      {"error end with the help file open", "* DIR\r\nbody\r\n",
       "body\r\n" + error_report("Input past end of file", 0x0118)},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.files["LORIDEX.CMD"] = {"dir\r\n"};
    p.files["LORIDEX.HLP"] = {c.help};
    const RunOutcome r = run_program(p);
    EXPECT_EQ(r.status, 0);
    ASSERT_GE(r.output.size(), c.tail.size());
    EXPECT_EQ(r.output.substr(r.output.size() - c.tail.size()), c.tail);
    EXPECT_EQ(p.open_handles(), 0);
    ASSERT_GE(p.calls.size(), 2u);
    EXPECT_EQ(p.calls[p.calls.size() - 2], Call::break_checking_restore);
    EXPECT_EQ(p.calls.back(), Call::end_process);
    EXPECT_EQ(p.count(Call::break_checking_restore), 1);
  }
}

// A run records the error whose report ended it, and none after a normal end,
// so that a caller can tell how it ended without reading the report.
TEST(Ending, RecordsTheErrorItEndedWith) {
  struct RecordCase {
    const char* name;
    void (*steps)(loridex::Run&);
    std::optional<Error> ended_with;
  };
  const RecordCase cases[] = {
      {"a numbered error", [](loridex::Run& run) { fatal_error(run, Error::file_not_found, {1}); },
       Error::file_not_found},
      {"the unnumbered condition",
       [](loridex::Run& run) { fatal_error(run, Error::string_space_corrupt, {1}); },
       Error::string_space_corrupt},
      {"a read past the data",
       [](loridex::Run& run) {
         open_input(run, Place{0x10}, "LORIDEX.HLP", 1);
         read_field(run, Place{0x20}, 1);
         read_field(run, Place{0x20}, 1);
       },
       Error::input_past_end_of_file},
      {"memory lacking later", [](loridex::Run&) { std::get_new_handler()(); },
       Error::out_of_memory},
      {"the normal end", [](loridex::Run& run) { end_run(run, Place{0x30}); }, std::nullopt},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform p;
    p.files["LORIDEX.HLP"] = {"* DIR"};
    loridex::Run run(p);
    bool ended = false;
    try {
      start_run(run);
      c.steps(run);
    } catch (const ProcessEnded&) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(run.ended_with, c.ended_with);
  }
}

}  // namespace
}  // namespace loridex::testing
