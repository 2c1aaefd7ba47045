// Fault injection: every call that a run makes into the platform, made to fail
// in turn with each failure class the host can give for it, on a typical run
// and on the error paths. A failing run must end with status 0 and exactly the
// output that the failure rules give: the clean run's output up to the failing
// call and one error report with that failure's message and the place of the
// call, or, where the rules absorb the failure, the clean output less what the
// call lost. The files left, the channels, break checking and the display are
// checked after every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lookup/call_sites.h"
#include "runtime/screen_terminal.h"
#include "tests/case_name.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/expected_messages.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

// ---------------------------------------------------------------------------
// What each kind of call can fail with, and the error that gives.

// The classes the host's errno values fall into for file requests. A file
// system may hand any errno to any request (network and user-space file
// systems do), so every file request can meet every one of them.
constexpr SysError kFileFailures[] = {
    SysError::file_not_found,  SysError::path_not_found,    SysError::no_free_handle,
    SysError::access_denied,   SysError::sharing_violation, SysError::lock_violation,
    SysError::other,           SysError::write_protected,   SysError::invalid_unit,
    SysError::drive_not_ready, SysError::unknown_medium,    SysError::disk_failure,
};

// A write to standard output meets a failure of the disk, printer or character
// device it goes to, or it loses its bytes (other: a full disk, a closed pipe).
constexpr SysError kOutputFailures[] = {
    SysError::other,          SysError::write_protected, SysError::invalid_unit,
    SysError::out_of_paper,   SysError::write_fault,     SysError::drive_not_ready,
    SysError::unknown_medium, SysError::disk_failure,    SysError::device_not_ready,
    SysError::device_failure,
};

// The memory for the program's data refused.
constexpr SysError kRefused[] = {SysError::other};

// The failures of each kind of call. The queries whether the streams are
// terminals, of the terminal's size and of its cursor answer "no" or "not
// known" instead of failing (the console's own tests cover those answers);
// the settings, the key wait and the end of the process cannot fail.
std::span<const SysError> failures_of(Call call) {
  switch (call) {
    case Call::reserve_data_area:
      return kRefused;
    case Call::full_name:
    case Call::open_for_reading:
    case Call::read_block:
    case Call::close_file:
    case Call::find_plain_file:
    case Call::delete_file:
      return kFileFailures;
    case Call::write_output:
      return kOutputFailures;
    default:
      return {};
  }
}

// Device failures end any request with the error of their row.
struct DeviceRow {
  SysError failure;
  int error;
};
constexpr DeviceRow kDeviceTable[] = {
    {SysError::write_protected, 70}, {SysError::invalid_unit, 68},
    {SysError::out_of_paper, 27},    {SysError::write_fault, 25},
    {SysError::drive_not_ready, 71}, {SysError::unknown_medium, 72},
    {SysError::disk_failure, 57},    {SysError::device_not_ready, 24},
    {SysError::device_failure, 57},
};

// The other failures, by the request that meets them. An open tells a missing
// path (76) and a refusal (75, or 70 for a sharing or lock conflict) from all
// else (53); reads and closes split the conflicts (70) from every other
// failure (75); the look-up of the file to delete finds nothing, whatever the
// cause (53); the delete itself is refused (75) or fails (53).
struct RequestRow {
  SysError failure;
  int open, read_or_close, find, remove;
};
// clang-format off
constexpr RequestRow kRequestTable[] = {
    //                            open  read/close  find  delete
    {SysError::file_not_found,    53,   75,         53,   53},
    {SysError::path_not_found,    76,   75,         53,   53},
    {SysError::no_free_handle,    53,   75,         53,   53},
    {SysError::access_denied,     75,   75,         53,   75},
    // A delete that another program's hold on the file refuses (unlink's
    // EBUSY) is refused access like a read-only file.
    {SysError::sharing_violation, 70,   70,         53,   75},
    {SysError::lock_violation,    70,   70,         53,   75},
    {SysError::other,             53,   75,         53,   53},
};
// clang-format on

// The error that `failure` of `call` ends the run with. The current directory
// that cannot be read gives 68 at every request that resolves a name, whatever
// the cause.
int error_of(Call call, SysError failure) {
  if (call == Call::full_name) return 68;
  for (const DeviceRow& row : kDeviceTable) {
    if (row.failure == failure) return row.error;
  }
  for (const RequestRow& row : kRequestTable) {
    if (row.failure != failure) continue;
    switch (call) {
      case Call::open_for_reading:
        return row.open;
      case Call::read_block:
      case Call::close_file:
        return row.read_or_close;
      case Call::find_plain_file:
        return row.find;
      case Call::delete_file:
        return row.remove;
      default:
        break;
    }
  }
  ADD_FAILURE() << "no error for this failure";
  return 0;
}

// ---------------------------------------------------------------------------
// The scenarios.

// One print of the answer: its call site and the bytes it writes to a redirected output.
struct Print {
  Place site;
  std::string bytes;
};

Print text(Place site, std::string_view s) { return {site, std::string(s)}; }
Print line(Place site, std::string_view s) { return {site, std::string(s) + "\r\n"}; }

std::vector<Print> banner() {
  return {line(site::banner_space_above, ""), line(site::banner_rule_above, answer::kSeparator),
          line(site::banner_title, answer::kBanner),
          line(site::banner_rule_below, answer::kSeparator), line(site::banner_space_below, "")};
}

std::vector<Print> found_answer(std::string_view command, std::vector<std::string_view> body) {
  std::vector<Print> a = banner();
  a.push_back(text(site::label_found, answer::kLabel));
  a.push_back(line(site::command_found, command));
  a.push_back(line(site::blank_found, ""));
  for (const std::string_view b : body) a.push_back(line(site::print_body, b));
  return a;
}

std::vector<Print> missing_answer(std::string_view command) {
  std::vector<Print> a = banner();
  a.push_back(text(site::label_missing, answer::kLabel));
  a.push_back(line(site::command_missing, command));
  a.push_back(line(site::message_missing, answer::kNotFound));
  a.push_back(line(site::blank_missing, ""));
  return a;
}

// The report that ends a clean run on an error path.
struct Ending {
  const char* message;
  Place site;
};

struct Scenario {
  const char* name;
  std::string command;  // LORIDEX.CMD
  bool command_read_only = false;
  std::optional<std::string> help{};  // LORIDEX.HLP, where there is one
  std::string header{};               // the topic header the search stops at; empty: no match
  std::size_t block_limit = 512;      // the most bytes one read gives
  bool console = false;               // standard input and output at the terminal: screen mode
  std::vector<Print> answer{};        // what a redirected clean run prints
  std::optional<Ending> ending{};     // the clean run's report, on an error path
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

// Help files are lines without commas or double quotes, one field each.
const std::string kHelp =
    "# How each command is used\r\n"
    "* COPY\r\n"
    "Copies files.\r\n"
    "* dir\r\n"
    "Lists the files.\r\n"
    "  DIR /W lists them wide.\r\n"
    "* TYPE\r\n"
    "Shows a file.\r\n"
    "**\r\n";
// With no end marker a search for a missing topic reads to the end of the file.
const std::string kHelpUnclosed = kHelp.substr(0, kHelp.size() - 4);
const std::string kHelpBodyToEnd = "* COPY\r\nCopies files.\r\n* DIR\r\nLists the files.\r\n";

const std::vector<std::string_view> kDirBody = {"Lists the files.", "DIR /W lists them wide."};

const Scenario kScenarios[] = {
    {.name = "found",
     .command = "dir\r\n",
     .help = kHelp,
     .header = "* dir",
     .answer = found_answer("DIR", kDirBody)},
    // Reads of 7 bytes: the end test, the search's reads and the body's reads
    // each meet the end of a block.
    {.name = "found in short reads",
     .command = "  dir  \r\n",
     .help = kHelp,
     .header = "* dir",
     .block_limit = 7,
     .answer = found_answer("DIR", kDirBody)},
    {.name = "not found",
     .command = "ren\r\n",
     .help = kHelpUnclosed,
     .answer = missing_answer("REN")},
    {.name = "empty command", .command = "\r\n", .help = kHelp},
    {.name = "missing help file",
     .command = "dir\r\n",
     .ending = Ending{"File not found", site::open_help}},
    {.name = "body to the end of the file",
     .command = "dir\r\n",
     .help = kHelpBodyToEnd,
     .header = "* DIR",
     .answer = found_answer("DIR", {"Lists the files."}),
     .ending = Ending{"Input past end of file", site::read_body}},
    {.name = "read-only command file",
     .command = "dir\r\n",
     .command_read_only = true,
     .help = kHelp,
     .ending = Ending{"Path/File access error", site::delete_command}},
    // Screen mode: an error report is followed by the key prompt and, once the
    // screen is used, the bytes that put the terminal back.
    {.name = "found at the console",
     .command = "dir\r\n",
     .help = kHelp,
     .header = "* dir",
     .console = true},
};

FakePlatform prepared(const Scenario& s) {
  FakePlatform p;
  p.files["LORIDEX.CMD"] = {s.command, s.command_read_only};
  if (s.help) p.files["LORIDEX.HLP"] = {*s.help};
  p.block_limit = s.block_limit;
  p.stdout_is_terminal = s.console;
  p.stdin_is_terminal = s.console;
  return p;
}

std::string answer_bytes(const Scenario& s) {
  std::string bytes;
  for (const Print& p : s.answer) bytes += p.bytes;
  return bytes;
}

// ---------------------------------------------------------------------------
// The call site behind each platform call of the clean run.

// The site of the help lookup that needed the byte at `offset` of the help file.
Place help_read_site(const Scenario& s, std::size_t offset) {
  if (!s.header.empty()) {
    const std::size_t body = s.help->find(s.header + "\r\n") + s.header.size() + 2;
    if (offset >= body) return site::read_body;
  }
  const bool line_start = offset == 0 || (*s.help)[offset - 1] == '\n';
  return line_start ? site::test_help_end : site::read_help;
}

// The site of the print that wrote the byte at `offset` of the answer.
Place print_site(const Scenario& s, std::size_t offset) {
  for (const Print& p : s.answer) {
    if (offset < p.bytes.size()) return p.site;
    offset -= p.bytes.size();
  }
  ADD_FAILURE() << "no print writes answer byte " << offset;
  return {};
}

// The site of the help lookup that made each call of a clean run; nothing for
// the calls of the start and of the ending, and for writes to the screen. The
// run order is fixed, so the
// site follows from which request of its kind a call is: the first name
// resolution and open serve the command file, the second resolution the
// delete, the third and the second open the help file; the first close is the
// lookup's own, the second that of the answer (close_help) or of the normal
// end (end_found), or, once a report is being written, the ending's quiet one.
// The command file's reads are read_command's. The help file is read a block
// at a time, so read k (from 0) is at offset k times the block limit, and the
// byte the lookup wanted there tells the step: after the matching header the
// body's read, at a line's start the search's end test, inside a line the
// search's read. On a redirected output each byte is a write of its own, and
// its offset in the answer tells the print; past the answer the writes are the
// report's. On the screen no write can fail the run.
std::vector<std::optional<Place>> sites_of(const Scenario& s, const FakePlatform& clean) {
  const std::size_t answered = answer_bytes(s).size();
  std::vector<std::optional<Place>> sites(clean.calls.size());
  int resolutions = 0;
  int opens = 0;
  int closes = 0;
  std::size_t help_reads = 0;
  bool reporting = false;
  for (std::size_t i = 0; i < clean.calls.size(); ++i) {
    std::optional<Place>& at = sites[i];
    switch (clean.calls[i]) {
      case Call::full_name:
        ++resolutions;
        at = resolutions == 1   ? site::open_command
             : resolutions == 2 ? site::delete_command
                                : site::open_help;
        break;
      case Call::open_for_reading:
        at = ++opens == 1 ? site::open_command : site::open_help;
        break;
      case Call::read_block:
        at = opens == 1 ? site::read_command
                        : help_read_site(s, std::min(help_reads++ * s.block_limit, s.help->size()));
        break;
      case Call::close_file:
        ++closes;
        if (!reporting) {
          at = closes == 1 ? site::close_command
                           : (s.header.empty() ? site::close_help : site::end_found);
        }
        break;
      case Call::find_plain_file:
      case Call::delete_file:
        at = site::delete_command;
        break;
      case Call::write_output:
        if (s.console) break;
        if (clean.output_before[i] < answered) {
          at = print_site(s, clean.output_before[i]);
        } else {
          reporting = true;
        }
        break;
      default:
        break;
    }
  }
  return sites;
}

// ---------------------------------------------------------------------------
// What a failing run must leave.

struct Expected {
  std::string output;
  bool command_file_left;
  bool reported;  // the failure ended the run: nothing of the lookup runs after it
  int keys;
};

bool called_before(const FakePlatform& clean, Call call, std::size_t i) {
  return std::find(clean.calls.begin(), clean.calls.begin() + static_cast<std::ptrdiff_t>(i),
                   call) != clean.calls.begin() + static_cast<std::ptrdiff_t>(i);
}

Expected expected_failure(const Scenario& s, const FakePlatform& clean,
                          const std::optional<Place>& at, std::size_t i, SysError failure) {
  const Call call = clean.calls[i];
  const std::size_t before = clean.output_before[i];
  const bool clean_deleted = !clean.files.contains("LORIDEX.CMD");

  // Absorbed: a write that cannot fail the run loses its bytes; a close while
  // the run ends is not reported. The run goes on as the clean one did.
  if ((!at && call != Call::reserve_data_area) ||
      (call == Call::write_output && failure == SysError::other)) {
    std::string output = clean.output;
    output.erase(before, clean.output_before[i + 1] - before);
    return {output, !clean_deleted, false, clean.keys_waited};
  }

  Expected e{clean.output.substr(0, before),
             !(clean_deleted && called_before(clean, Call::delete_file, i)), true, 0};
  if (call == Call::reserve_data_area) {
    e.output += start_up_report("Out of memory");  // no place, no key prompt
    return e;
  }
  e.output += error_report(std::string(expected_message(error_of(call, failure))), *at);
  if (s.console) {
    e.output.append(kKeyPrompt).append("\r\n");
    e.keys = 1;
  }
  if (called_before(clean, Call::set_display_restore, i)) e.output += kDisplayRestore;
  return e;
}

std::string visible(std::string_view bytes) {
  std::string v;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      v += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", unsigned{b});
      v += hex;
    }
  }
  return v;
}

// The calls that a run makes after the failure that ends it: the report, the
// quiet close, the key prompt, the display put back and the end.
bool ending_call(Call call) {
  return call == Call::write_output || call == Call::close_file || call == Call::wait_for_key ||
         call == Call::break_checking_restore || call == Call::end_process;
}

// How a failing run differs from what the rules give; empty when it does not.
std::string difference(const Scenario& s, const FakePlatform& clean, std::size_t i,
                       const Expected& e, const FakePlatform& p, const RunOutcome& r) {
  if (r.status != 0) return "exit status " + std::to_string(r.status);
  if (r.output != e.output) {
    return "output\n    got:  " + visible(r.output) + "\n    want: " + visible(e.output);
  }
  if (p.files.contains("LORIDEX.CMD") != e.command_file_left) {
    return e.command_file_left ? "the command file was deleted" : "the command file was left";
  }
  const auto help = p.files.find("LORIDEX.HLP");
  if (help == p.files.end() ? s.help.has_value() : help->second.bytes != s.help) {
    return "the help file changed";
  }
  if (p.open_handles() != 0) return "a channel was left open";
  if (p.break_off) return "break checking was left off";
  if (p.keys_waited != e.keys) return "keys waited for: " + std::to_string(p.keys_waited);
  const auto failed = static_cast<std::ptrdiff_t>(i) + 1;
  if (p.calls.size() <= i ||
      !std::equal(clean.calls.begin(), clean.calls.begin() + failed, p.calls.begin())) {
    return "the run went another way before the failing call";
  }
  if (!e.reported) {
    return p.calls == clean.calls ? "" : "an absorbed failure changed the calls that followed";
  }
  if (!std::all_of(p.calls.begin() + failed, p.calls.end(), ending_call)) {
    return "the lookup went on after the failure";
  }
  if (p.calls.size() < 2 || p.calls[p.calls.size() - 2] != Call::break_checking_restore ||
      p.calls.back() != Call::end_process) {
    return "the run did not end by restoring break checking and ending the process";
  }
  return "";
}

// ---------------------------------------------------------------------------
// The walk.

class FaultInjection : public ::testing::TestWithParam<Scenario> {};

TEST_P(FaultInjection, EveryCallFailsInTurnWithEachClass) {
  const Scenario& s = GetParam();
  FakePlatform clean = prepared(s);
  const RunOutcome clean_run = run_program(clean);
  ASSERT_EQ(clean_run.status, 0);
  if (s.console) {
    ASSERT_FALSE(s.ending) << "the sites of a report's writes are told on a redirected output";
    ASSERT_TRUE(clean.output.ends_with(kDisplayRestore));
  } else {
    ASSERT_EQ(visible(clean.output),
              visible(answer_bytes(s) +
                      (s.ending ? error_report(s.ending->message, s.ending->site) : "")));
  }
  const std::vector<std::optional<Place>> sites = sites_of(s, clean);

  std::vector<std::string> faults;
  int runs = 0;
  std::map<Call, int> seen;
  for (std::size_t i = 0; i < clean.calls.size(); ++i) {
    const Call call = clean.calls[i];
    const int nth = ++seen[call];
    for (const SysError failure : failures_of(call)) {
      FakePlatform p = prepared(s);
      p.fail(call, nth, failure);
      const RunOutcome r = run_program(p);
      ++runs;
      const Expected e = expected_failure(s, clean, sites[i], i, failure);
      const std::string d = difference(s, clean, i, e, p, r);
      if (!d.empty()) {
        faults.push_back(std::string(call_name(call)) + " #" + std::to_string(nth) + " (call " +
                         std::to_string(i) + ") fails with " + std::string(failure_name(failure)) +
                         ": " + d);
      }
    }
  }
  std::string first;
  for (std::size_t k = 0; k < faults.size() && k < 10; ++k) first += "\n  " + faults[k];
  EXPECT_TRUE(faults.empty()) << faults.size() << " of " << runs
                              << " failing runs differ from the rules; the first:" << first;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, FaultInjection, ::testing::ValuesIn(kScenarios), CaseName{});

}  // namespace
}  // namespace loridex::testing
