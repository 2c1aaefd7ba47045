// Stream mode: the exact bytes the print operations hand to standard output,
// one write per byte, with the fit rule at the terminal's width.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "runtime/console.h"
#include "runtime/run.h"
#include "tests/fake_platform.h"

namespace loridex::testing {
namespace {

// Checks the bytes that print_line and print_text send when output is a plain stream, mostly from
// a table of cases. Each case gives the fake platform a terminal width, sets up the console, plays
// its prints and compares the collected output, so the column count carries over from one print to
// the next. The last two tests make the second write fail, once with an error the run survives and
// once with one that ends it.
constexpr Place kHere{0x0123};

struct Print {
  bool line;  // print_line when set, print_text when clear
  std::string bytes;
};

Print text(std::string s) { return {false, std::move(s)}; }
Print line(std::string s) { return {true, std::move(s)}; }
std::string x(std::size_t n) { return std::string(n, 'x'); }

struct StreamCase {
  const char* what;
  int terminal_columns;  // 0: no controlling terminal
  std::vector<Print> prints;
  std::string expected;
};

// A string that would pass the width starts on a new line unless the column is already at the
// start: after 9 label bytes, 71 more make exactly 80 and stay, 72 do not. The count wraps at 256,
// so after 256 bytes the next string joins on, while after 255 it breaks. Left-out NUL bytes
// count: 70 + 11 = 81 forces a break.
const StreamCase kStreamCases[] = {
    {"71 bytes after the label fill the line",
     80,
     {text("Comando: "), line(x(71))},
     "Comando: " + x(71) + "\r\n"},
    {"72 bytes after the label go on a line of their own",
     80,
     {text("Comando: "), line(x(72))},
     "Comando: \r\n" + x(72) + "\r\n"},
    {"an empty line at the start is only a line end", 80, {line("")}, "\r\n"},
    {"exactly the width", 80, {line(x(80)), line("y")}, x(80) + "\r\ny\r\n"},
    {"longer than the width: never broken", 80, {line(x(100))}, x(100) + "\r\n"},
    {"LF and CR inside a string", 80, {line("a\nb\rc")}, "a\r\nb\r\nc\r\n"},
    {"NUL is left out", 80, {line(std::string("a\0b", 3))}, "ab\r\n"},
    {"a left-out NUL still counts for the fit rule",
     80,
     {text(x(70)), text(std::string(11, '\0')), text("y")},
     x(70) + "\r\ny"},
    {"a tab passes as itself", 80, {line("abc\tz")}, "abc\tz\r\n"},
    {"VT and FF pass and start the column again",
     80,
     {text("abc\x0B"), text(x(80)), text(x(3) + "\x0C"), text(x(80))},
     "abc\x0B" + x(80) + "\r\nxxx\x0C" + x(80)},
    {"other control bytes and code page 850 pass unchanged",
     80,
     {line("\x87\xC6\xCD\x07\x1B\x7F\xFF")},
     "\x87\xC6\xCD\x07\x1B\x7F\xFF\r\n"},
    {"a column past the width makes an empty string start a new line",
     80,
     {text(x(100)), text(""), text("")},
     x(100) + "\r\n"},
    {"the column counts modulo 256", 80, {text(x(256)), text("y")}, x(256) + "y"},
    {"one short of 256 is still past the width", 80, {text(x(255)), text("y")}, x(255) + "\r\ny"},
    {"a terminal narrower than 80 columns gives width 40",
     79,
     {text("Comando: "), line(x(31)), text("Comando: "), line(x(32))},
     "Comando: " + x(31) + "\r\nComando: \r\n" + x(32) + "\r\n"},
    {"no controlling terminal gives width 80",
     0,
     {text("Comando: "), line(x(71))},
     "Comando: " + x(71) + "\r\n"},
};

// GoogleTest calls this to show a case by its label in place of its raw bytes.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.what; }

class StreamOutput : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamOutput, WritesExactlyTheseBytesOneWriteEach) {
  const StreamCase& c = GetParam();
  FakePlatform p;
  p.size = {c.terminal_columns, c.terminal_columns > 0 ? 25 : 0};
  // The qualified name is needed because GoogleTest's own Test class has a member called Run.
  loridex::Run run(p);
  setup_console(run);
  for (const Print& print : c.prints) {
    if (print.line) {
      print_line(run, kHere, std::string_view(print.bytes));
    } else {
      print_text(run, kHere, std::string_view(print.bytes));
    }
  }
  restore_console(run);
  EXPECT_EQ(p.output, c.expected);
  EXPECT_EQ(p.count(Call::write_output), static_cast<int>(p.output.size()));
  // The display is never touched: not even its cursor is asked for.
  EXPECT_EQ(p.count(Call::cursor_position), 0);
  EXPECT_EQ(p.count(Call::set_display_restore), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamOutput, ::testing::ValuesIn(kStreamCases),
                         [](const ::testing::TestParamInfo<StreamCase>& param) {
                           std::string name = param.param.what;
                           for (char& ch : name) {
                             // A test name may hold only letters, digits and underscores, and
                             // labels must still differ after the replacement. The cast matters
                             // because isalnum is undefined for negative char values.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(StreamOutput, ALostByteIsNotReportedAndTheNextBytesStillGo) {
  FakePlatform p;
  // The second write is the "b": it is dropped, and "c" and the line end still follow.
  p.fail(Call::write_output, 2, SysError::other);
  loridex::Run run(p);
  setup_console(run);
  print_line(run, kHere, "abc");
  EXPECT_EQ(p.output, "ac\r\n");
}

TEST(StreamOutput, ADeviceFailureEndsTheRunWithItsErrorReport) {
  FakePlatform p;
  p.fail(Call::write_output, 2, SysError::out_of_paper);
  loridex::Run run(p);
  setup_console(run);
  try {
    print_line(run, kHere, "abc");
    FAIL() << "the run went on";
  } catch (const ProcessEnded& ended) {
    // The run ends with status 0 even after an error, so the report in the output is what tells of
    // it.
    EXPECT_EQ(ended.status, 0);
  }
  // Nothing after the failed byte: "a", then the report.
  EXPECT_EQ(p.output.rfind("a\r\nOut of paper in module", 0), 0u) << p.output;
}

}  // namespace
}  // namespace loridex::testing
