// Request and help files that are not what a host means them to be, on the
// fake platform: files that cannot be read as files, a help file that is the
// program's own output, a directory that may not be listed, and a host that
// puts a new request in place between the read and the delete.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "lookup/call_sites.h"
#include "tests/case_name.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

using answer::found;
using Files = std::map<std::string, std::string>;

const std::string kHelp = "* COPY\r\ncopies\r\n* DIR\r\nlists\r\n**\r\n";
const std::string kDir = "dir\r\n";
const std::string kCopy = "copy\r\n";

struct RequestCase {
  const char* name;
  std::function<void(FakePlatform&)> prepare;
  std::string output;
  Files left;  // every file's bytes afterwards
};

void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

// The usual two files, the command file asking for DIR.
void both_files(FakePlatform& p) {
  p.files["LORIDEX.CMD"] = {kDir};
  p.files["LORIDEX.HLP"] = {kHelp};
}

// A new request for COPY renamed over the command file just before the nth
// call of a kind: another file under the same name.
void new_request_before(FakePlatform& p, Call call, int nth) {
  both_files(p);
  p.before(call, nth, [&p] { p.files["LORIDEX.CMD"] = {kCopy, false, false, false, false, 1}; });
}

const RequestCase kCases[] = {
    {"special file as the command file",
     [](FakePlatform& p) {
       both_files(p);
       p.files["LORIDEX.CMD"].special = true;
     },
     error_report("Path/File access error", site::open_command),
     {{"LORIDEX.CMD", kDir}, {"LORIDEX.HLP", kHelp}}},
    {"special file as the help file",
     [](FakePlatform& p) {
       both_files(p);
       p.files["LORIDEX.HLP"].special = true;
     },
     error_report("Path/File access error", site::open_help),
     {{"LORIDEX.HLP", kHelp}}},
    {"help file written by standard output",
     [](FakePlatform& p) {
       both_files(p);
       p.files["LORIDEX.HLP"].standard_output = true;
     },
     error_report("Path/File access error", site::open_help),
     {{"LORIDEX.HLP", kHelp}}},
    {"new request after the close",
     [](FakePlatform& p) { new_request_before(p, Call::find_plain_file, 1); },
     found("DIR", {"lists"}),
     {{"LORIDEX.CMD", kCopy}, {"LORIDEX.HLP", kHelp}}},
    {"new request just before the delete",
     [](FakePlatform& p) { new_request_before(p, Call::delete_file, 1); },
     found("DIR", {"lists"}),
     {{"LORIDEX.CMD", kCopy}, {"LORIDEX.HLP", kHelp}}},
    // The new file comes first in byte order; the one read is still found.
    {"new request in another spelling beside the one read",
     [](FakePlatform& p) {
       p.files["loridex.cmd"] = {kDir};
       p.files["LORIDEX.HLP"] = {kHelp};
       p.before(Call::delete_file, 1,
                [&p] { p.files["LORIDEX.CMD"] = {kCopy, false, false, false, false, 1}; });
     },
     found("DIR", {"lists"}),
     {{"LORIDEX.CMD", kCopy}, {"LORIDEX.HLP", kHelp}}},
    {"unlistable directory, capitals",
     [](FakePlatform& p) {
       both_files(p);
       p.listing_refused = true;
     },
     found("DIR", {"lists"}),
     {{"LORIDEX.HLP", kHelp}}},
    {"unlistable directory, small letters",
     [](FakePlatform& p) {
       p.files["loridex.cmd"] = {kDir};
       p.files["loridex.hlp"] = {kHelp};
       p.listing_refused = true;
     },
     found("DIR", {"lists"}),
     {{"loridex.hlp", kHelp}}},
    // The delete asks for the small letters first, but the file read is the
    // one in capitals.
    {"unlistable directory, both spellings",
     [](FakePlatform& p) {
       both_files(p);
       p.files["loridex.cmd"] = {kCopy, false, false, false, false, 1};
       p.listing_refused = true;
     },
     found("DIR", {"lists"}),
     {{"loridex.cmd", kCopy}, {"LORIDEX.HLP", kHelp}}},
    {"unlistable directory, mixed case",
     [](FakePlatform& p) {
       p.files["Loridex.Cmd"] = {kDir};
       p.files["LORIDEX.HLP"] = {kHelp};
       p.listing_refused = true;
     },
     error_report("File not found", site::open_command),
     {{"Loridex.Cmd", kDir}, {"LORIDEX.HLP", kHelp}}},
};

class RequestFiles : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestFiles, AreReadAndDeletedOnlyAsMeant) {
  const RequestCase& c = GetParam();
  FakePlatform p;
  c.prepare(p);
  const RunOutcome r = run_program(p);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, c.output);
  Files left;
  for (const auto& [name, file] : p.files) left[name] = file.bytes;
  EXPECT_EQ(left, c.left);
  EXPECT_EQ(p.open_handles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RequestFiles, ::testing::ValuesIn(kCases), CaseName{});

}  // namespace
}  // namespace loridex::testing
