// open_input, read_field, at_end, close_all and delete_file on the fake
// platform: the checks ahead of the system and how its refusals are reported.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "tests/case_name.h"
#include "tests/fake_run.h"

namespace loridex::testing {
namespace {

// One row of the table. TEST_P applies prepare to a fresh platform, starts a run on it, calls
// steps and compares how the run ended with ending.
struct ServiceCase {
  const char* name;
  std::function<void(FakePlatform&)> prepare;  // files and injected failures
  std::function<void(Run&)> steps;
  const char* ending;  // the message the run ends with; nullptr: none
};

// GoogleTest finds this overload by argument-dependent lookup and puts the row's name, not its raw
// bytes, into failure messages.
void PrintTo(const ServiceCase& c, std::ostream* os) { *os << c.name; }

// A real function and not an empty std::function: the test calls prepare without asking whether
// one is set, and calling an empty one throws.
void no_preparation(FakePlatform&) {}

// Has the signature of steps, so rows pass it directly. Rows that read or close after it rely on
// channel 1.
void open_f(Run& run) { open_input(run, kTestSite, "F.TXT", 1); }

// The rows using this keep F.TXT in place, so their message comes from the injected refusal and
// not from a missing file.
void fail_open(FakePlatform& p, SysError e) { p.fail(Call::open_for_reading, 1, e); }

// Channels are tried at their limits: 0 and 256 are refused, 255 is accepted. The same refusal can
// read differently by service: SysError::other gives "Path/File access error" on close but "File
// not found" on delete.
const ServiceCase kServiceCases[] = {
    {"open with an empty name", no_preparation, [](Run& run) { open_input(run, kTestSite, "", 1); },
     "Bad file name or number"},
    {"open on channel 0", no_preparation, [](Run& run) { open_input(run, kTestSite, "F.TXT", 0); },
     "Bad file name or number"},
    {"open on channel 256", no_preparation,
     [](Run& run) { open_input(run, kTestSite, "F.TXT", 256); }, "Bad file name or number"},
    {"open on channel 255", no_preparation,
     [](Run& run) { open_input(run, kTestSite, "F.TXT", 255); }, nullptr},
    {"open on an open channel", no_preparation,
     [](Run& run) {
       open_f(run);
       // Same channel as the line above, which must have succeeded: a failure there would end the
       // run with another message.
       open_f(run);
     },
     "File already open"},
    {"reopen after close_all", no_preparation,
     [](Run& run) {
       open_f(run);
       EXPECT_EQ(text_of(run, read_field(run, kTestSite, 1)), "one");
       close_all(run, kTestSite);
       close_all(run, kTestSite);  // nothing open: nothing happens
       // The channel number is free again after close_all; without the close this would be "File
       // already open".
       open_f(run);
       // F.TXT holds a single field, so reading "one" again shows that the reopened file starts
       // from its beginning.
       EXPECT_EQ(text_of(run, read_field(run, kTestSite, 1)), "one");
     },
     nullptr},
    {"open a missing file", no_preparation,
     [](Run& run) { open_input(run, kTestSite, "NONE.TXT", 1); }, "File not found"},
    {"open a directory",
     [](FakePlatform& p) {
       // The key is in capitals while the row opens "dir": the directory's refusal, not "File not
       // found", shows that case makes no difference.
       p.files["DIR"] = {"", false, true};
     },
     [](Run& run) { open_input(run, kTestSite, "dir", 1); }, "Path/File access error"},
    {"open: path not found", [](FakePlatform& p) { fail_open(p, SysError::path_not_found); },
     open_f, "Path not found"},
    {"open: sharing violation", [](FakePlatform& p) { fail_open(p, SysError::sharing_violation); },
     open_f, "Permission denied"},
    {"open: lock violation", [](FakePlatform& p) { fail_open(p, SysError::lock_violation); },
     open_f, "Permission denied"},
    {"open: access denied", [](FakePlatform& p) { fail_open(p, SysError::access_denied); }, open_f,
     "Path/File access error"},
    {"open: no free handle", [](FakePlatform& p) { fail_open(p, SysError::no_free_handle); },
     open_f, "File not found"},
    {"open: drive not ready", [](FakePlatform& p) { fail_open(p, SysError::drive_not_ready); },
     open_f, "Disk not ready"},
    {"open: current directory lost", [](FakePlatform& p) { p.directory_lost = true; }, open_f,
     "Device unavailable"},
    {"read on a closed channel", no_preparation, [](Run& run) { read_field(run, kTestSite, 1); },
     "Bad file name or number"},
    {"read on channel 300", no_preparation, [](Run& run) { read_field(run, kTestSite, 300); },
     "Bad file name or number"},
    {"at_end on a closed channel", no_preparation,
     [](Run& run) {
       // Open and then close, so that at_end meets a channel that was in use before, unlike the
       // read row above, where it was never opened.
       open_f(run);
       close_all(run, kTestSite);
       at_end(run, kTestSite, 1);
     },
     "Bad file name or number"},
    {"read: access refused",
     [](FakePlatform& p) { p.fail(Call::read_block, 1, SysError::access_denied); },
     [](Run& run) {
       // The open has to pass first; on a closed channel the read would give "Bad file name or
       // number" and not reach the injected failure.
       open_f(run);
       read_field(run, kTestSite, 1);
     },
     "Path/File access error"},
    {"at_end: lock violation",
     [](FakePlatform& p) { p.fail(Call::read_block, 1, SysError::lock_violation); },
     [](Run& run) {
       open_f(run);
       at_end(run, kTestSite, 1);
     },
     "Permission denied"},
    {"read: disk failure",
     [](FakePlatform& p) { p.fail(Call::read_block, 1, SysError::disk_failure); },
     [](Run& run) {
       open_f(run);
       read_field(run, kTestSite, 1);
     },
     "Device I/O error"},
    {"close: refused", [](FakePlatform& p) { p.fail(Call::close_file, 1, SysError::other); },
     [](Run& run) {
       open_f(run);
       // An open channel makes close_all reach the system's close. Even though that is refused,
       // the test still expects no open handle after the ending.
       close_all(run, kTestSite);
     },
     "Path/File access error"},
    {"delete in another case, then the file is gone", no_preparation,
     [](Run& run) {
       delete_file(run, kTestSite, "f.txt");
       open_f(run);
     },
     "File not found"},
    {"delete a missing file", no_preparation,
     [](Run& run) { delete_file(run, kTestSite, "NONE.TXT"); }, "File not found"},
    {"delete a directory",
     [](FakePlatform& p) {
       // The same directory entry as in the open row, but a delete reports it as "File not found"
       // and not as an access error.
       p.files["DIR"] = {"", false, true};
     },
     [](Run& run) { delete_file(run, kTestSite, "DIR"); }, "File not found"},
    {"delete with an empty name", no_preparation, [](Run& run) { delete_file(run, kTestSite, ""); },
     "File not found"},
    {"delete a malformed name", no_preparation,
     [](Run& run) { delete_file(run, kTestSite, "F,TXT"); }, "Bad file name"},
    {"delete a file open on a channel", no_preparation,
     [](Run& run) {
       open_f(run);
       // The name differs in case from the one opened, so the check against open channels must
       // ignore case too.
       delete_file(run, kTestSite, "f.Txt");
     },
     "File already open"},
    {"delete a read-only file", [](FakePlatform& p) { p.files["F.TXT"].read_only = true; },
     [](Run& run) { delete_file(run, kTestSite, "F.TXT"); }, "Path/File access error"},
    {"delete: other failure",
     [](FakePlatform& p) { p.fail(Call::delete_file, 1, SysError::other); },
     [](Run& run) { delete_file(run, kTestSite, "F.TXT"); }, "File not found"},
    {"delete: current directory lost", [](FakePlatform& p) { p.directory_lost = true; },
     [](Run& run) { delete_file(run, kTestSite, "F.TXT"); }, "Device unavailable"},
};

class FileServices : public ::testing::TestWithParam<ServiceCase> {};

TEST_P(FileServices, ReportTheirFailures) {
  const ServiceCase& c = GetParam();
  FakePlatform p;
  // Set before prepare, because the read-only row changes this very entry; the other order would
  // overwrite its flag.
  p.files["F.TXT"] = {"one\r\n"};
  c.prepare(p);
  StartedRun r(p);
  const auto ending = ending_of(r, [&] { c.steps(r.run); });
  if (c.ending == nullptr) {
    // The message operand is evaluated only when the comparison fails, which is when ending holds
    // a value, so the dereference never meets nullopt.
    EXPECT_EQ(ending, std::nullopt) << *ending;
  } else {
    EXPECT_EQ(ending, error_report(c.ending, kTestSite));
    EXPECT_EQ(p.open_handles(), 0) << "the ending closes every channel";
  }
}

INSTANTIATE_TEST_SUITE_P(Table, FileServices, ::testing::ValuesIn(kServiceCases), CaseName());

// Every byte in the middle of a name: the forbidden ones give "Bad file name"
// before the system is asked, the rest reach it and find no file.
TEST(FileNameBytes, ForbiddenOnesAreBadFileNames) {
  // Printable bytes only. NUL is not found in this string, whose terminator does not count, but
  // falls under the b < 0x20 test below.
  const std::string forbidden = "\"+,:;<=>[]|*?";
  for (int b = 0; b < 256; ++b) {
    if (b == '/') continue;  // separates directories
    // A new platform for each byte, so that the call count below starts from zero and no ended run
    // is used again.
    FakePlatform p;
    StartedRun r(p);
    // Built by concatenation, so byte 0 stays inside a name of three bytes; a C string would end
    // there.
    const std::string name = std::string("A") + static_cast<char>(b) + "B";
    const bool bad = b < 0x20 || forbidden.find(static_cast<char>(b)) != std::string::npos;
    const auto ending = ending_of(r, [&] { open_input(r.run, kTestSite, name, 1); });
    EXPECT_EQ(ending, error_report(bad ? "Bad file name" : "File not found", kTestSite))
        << "byte " << b;
    // The count tells a check ahead of the system from a refusal by it, which the message alone
    // would not show.
    EXPECT_EQ(p.count(Call::open_for_reading), bad ? 0 : 1) << "byte " << b;
  }
}

}  // namespace
}  // namespace loridex::testing
