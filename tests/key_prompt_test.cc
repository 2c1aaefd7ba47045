// The key prompt and break checking on a terminal: the built program on a
// pseudo-terminal that the test drives as the user would. The output shown is
// searched for the report and the prompt; the screen layout is not examined.
// The terminal's own output processing shows each line end as CR CR LF.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/error_report.h"

namespace loridex::testing {
namespace {

using proc::PtyRun;
using proc::Scratch;

const std::string kReport = error_report("File not found", 0x0010);
const std::string kReportShown = proc::as_shown(kReport);
const std::string kPromptShown = proc::as_shown(kKeyPrompt);
const std::string kHelp = "* DIR\r\nbody\r\n**\r\n";

struct KeyCase {
  const char* name;
  std::string key;
  std::string echo;  // what the key would show if it were echoed
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyPrompt : public ::testing::TestWithParam<KeyCase> {};

// A missing command file ends the run with the report and the prompt; the
// program waits until one key comes, shows nothing for it, takes all its bytes
// and leaves the terminal's settings as they were.
TEST_P(KeyPrompt, OneKeyEndsTheWaitUnechoedAndTakenWhole) {
  const KeyCase& c = GetParam();
  Scratch dir;
  dir.write("LORIDEX.HLP", kHelp);
  PtyRun r(dir, {});
  ASSERT_TRUE(r.wait_for_shown(kPromptShown)) << r.shown();
  EXPECT_NE(r.shown().find(kReportShown + kPromptShown), std::string::npos) << r.shown();
  ASSERT_TRUE(r.wait_for_key_read());
  EXPECT_TRUE(r.still_running_after(300)) << "the run ended without a key";

  const std::size_t typed_at = r.shown().size();
  r.type(c.key);
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal << (e.hung ? ", hung" : "");
  EXPECT_EQ(e.status, 0);
  const std::string after = r.shown().substr(typed_at);
  EXPECT_EQ(after.substr(0, 3), "\r\r\n");  // the last line end of the prompt
  EXPECT_EQ(after.find(c.echo), std::string::npos) << "echoed: " << after;
  EXPECT_EQ(r.input_left(), "");
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyPrompt,
                         ::testing::Values(KeyCase{"letter", "j", "j"},
                                           KeyCase{"arrow key", "\x1b[A", "[A"},
                                           KeyCase{"function key", "\x1bOP", "OP"},
                                           KeyCase{"interrupt key", "\x03", "^C"},
                                           KeyCase{"two-byte character", "\xc3\xa7", "\xc3\xa7"}),
                         CaseName{});

struct NoKeyCase {
  const char* name;
  std::string typed_ahead;    // in the input queue before the program starts
  std::string cursor_answer;  // the terminal's answer to the start-up query; empty: none
  std::string at_prompt;      // typed once the key read has begun
};

void PrintTo(const NoKeyCase& c, std::ostream* os) { *os << c.name; }

class NoKeyAtThePrompt : public ::testing::TestWithParam<NoKeyCase> {};

// What reaches the terminal's input but is no key does not end the wait: keys
// already typed when the program starts are discarded before it (the first of
// them would otherwise end it at once; the cursor answer ahead of them
// satisfies the display's question, if it asks one, and leaves them queued),
// and a cursor answer that comes only after its deadline reaches the prompt,
// where it is no key. The wait goes on until a key.
TEST_P(NoKeyAtThePrompt, LeavesTheWaitGoingOn) {
  const NoKeyCase& c = GetParam();
  Scratch dir;
  dir.write("LORIDEX.HLP", kHelp);
  PtyRun::Options options;
  options.typed_ahead = c.typed_ahead;
  options.cursor_answer = c.cursor_answer;
  PtyRun r(dir, options);
  ASSERT_TRUE(r.wait_for_shown(kPromptShown)) << r.shown();
  ASSERT_TRUE(r.wait_for_key_read());
  if (!c.at_prompt.empty()) r.type(c.at_prompt);
  EXPECT_TRUE(r.still_running_after(500)) << "the wait ended without a key";
  r.type("k");
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal << (e.hung ? ", hung" : "");
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(r.input_left(), "");
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoKeyAtThePrompt,
                         ::testing::Values(NoKeyCase{"keys typed ahead", "\x1b[1;1Rxyz",
                                                     "\x1b[1;1R", ""},
                                           NoKeyCase{"late cursor answer", "", "", "\x1b[12;1R"}),
                         CaseName{});

struct RedirectCase {
  const char* name;
  bool input_from_terminal;
  bool output_to_file;
};

void PrintTo(const RedirectCase& c, std::ostream* os) { *os << c.name; }

class NoKeyPrompt : public ::testing::TestWithParam<RedirectCase> {};

// With either standard stream away from the terminal the report is the end:
// no prompt, no key read, and the run ends by itself.
TEST_P(NoKeyPrompt, ReportAloneAndTheRunEnds) {
  const RedirectCase& c = GetParam();
  Scratch dir;
  Scratch elsewhere;
  dir.write("LORIDEX.HLP", kHelp);
  const std::string output_file = elsewhere.path() + "/answer";
  PtyRun::Options redirected;
  redirected.input_from_terminal = c.input_from_terminal;
  if (c.output_to_file) redirected.output_file = output_file;
  PtyRun r(dir, redirected);
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal << (e.hung ? ", hung" : "");
  EXPECT_EQ(e.status, 0);
  if (c.output_to_file) {
    EXPECT_EQ(elsewhere.entries().at("answer"), kReport);
  } else {
    EXPECT_NE(r.shown().find(kReportShown), std::string::npos) << r.shown();
  }
  EXPECT_EQ(r.shown().find("Hit any key"), std::string::npos);
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Redirected, NoKeyPrompt,
                         ::testing::Values(RedirectCase{"input from null device", false, false},
                                           RedirectCase{"output to a file", true, true}),
                         CaseName{});

// The interrupt key while the answer is printed neither stops the run nor
// shows anything: it stays in the input queue as a plain key.
TEST(BreakChecking, InterruptKeyWhilePrintingChangesNothing) {
  Scratch dir;
  dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", proc::long_topic());
  PtyRun r(dir, {});
  ASSERT_TRUE(r.wait_for_shown("BODY-START"));
  r.type("\x03");  // the program is blocked on the full terminal meanwhile
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal << (e.hung ? ", hung" : "");
  EXPECT_EQ(e.status, 0);
  EXPECT_NE(r.shown().find("BODY-END"), std::string::npos);
  EXPECT_EQ(r.shown().find("^C"), std::string::npos);
  EXPECT_EQ(r.input_left(), "\x03");
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
}

// The interrupt and quit signals sent from outside are ignored for the run,
// as the keys that would send them are.
TEST(BreakChecking, InterruptAndQuitSignalsAreIgnored) {
  Scratch dir;
  dir.write("LORIDEX.HLP", kHelp);
  PtyRun r(dir, {});
  ASSERT_TRUE(r.wait_for_shown(kPromptShown)) << r.shown();
  ASSERT_TRUE(r.wait_for_key_read());
  kill(r.pid(), SIGINT);
  kill(r.pid(), SIGQUIT);
  EXPECT_TRUE(r.still_running_after(300));
  r.type("j");
  const proc::Exit e = r.wait_exit();
  EXPECT_TRUE(e.exited) << "signal " << e.signal;
  EXPECT_EQ(e.status, 0);
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
}

struct SignalCase {
  const char* name;
  int signal;
  bool at_prompt;  // else while the answer is printed
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class EndBySignal : public ::testing::TestWithParam<SignalCase> {};

// SIGTERM and SIGHUP end the run at once, by that signal, with the display and
// the terminal settings put back: also from the key read, which changes them.
TEST_P(EndBySignal, PutsTheTerminalBack) {
  const SignalCase& c = GetParam();
  Scratch dir;
  if (!c.at_prompt) dir.write("LORIDEX.CMD", "dir\r\n");
  dir.write("LORIDEX.HLP", c.at_prompt ? kHelp : proc::long_topic());
  PtyRun r(dir, {});
  if (c.at_prompt) {
    ASSERT_TRUE(r.wait_for_shown(kPromptShown)) << r.shown();
    ASSERT_TRUE(r.wait_for_key_read());
  } else {
    ASSERT_TRUE(r.wait_for_shown("BODY-START"));
  }
  const std::size_t signalled_at = r.shown().size();
  kill(r.pid(), c.signal);
  const proc::Exit e = r.wait_exit();
  EXPECT_FALSE(e.exited);
  EXPECT_EQ(e.signal, c.signal);
  EXPECT_TRUE(proc::same_settings(r.settings(), r.settings_before()));
  if (!c.at_prompt) {
    // The display was in use: the cursor is shown again.
    EXPECT_NE(r.shown().find("\x1b[?25h", signalled_at), std::string::npos);
    EXPECT_EQ(r.shown().find("BODY-END"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal,
                         ::testing::Values(SignalCase{"SIGTERM at the prompt", SIGTERM, true},
                                           SignalCase{"SIGHUP at the prompt", SIGHUP, true},
                                           SignalCase{"SIGTERM while printing", SIGTERM, false},
                                           SignalCase{"SIGHUP while printing", SIGHUP, false}),
                         CaseName{});

// The display's cursor query at start-up sets the terminal to non-canonical
// mode without echo until the answer comes; a signal meanwhile puts it back.
TEST(EndBySignalAtStart, DuringTheCursorQuery) {
  for (const int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    Scratch dir;
    dir.write("LORIDEX.HLP", kHelp);
    const auto r = proc::at_unanswered_cursor_query(dir);
    ASSERT_NE(r, nullptr);
    kill(r->pid(), signal);
    const proc::Exit e = r->wait_exit();
    EXPECT_EQ(e.signal, signal);
    EXPECT_TRUE(proc::same_settings(r->settings(), r->settings_before()));
  }
}

// The terminal going away during the key wait ends the run: by SIGHUP, or,
// with SIGHUP ignored as under nohup, by the end of its input; never a wait
// for a key that cannot come.
TEST(KeyPromptHangUp, TerminalGoneEndsTheWait) {
  for (const bool ignored : {false, true}) {
    SCOPED_TRACE(ignored ? "SIGHUP ignored" : "SIGHUP default");
    Scratch dir;
    dir.write("LORIDEX.HLP", kHelp);
    PtyRun::Options hangup;
    hangup.hangup_ignored = ignored;
    PtyRun r(dir, hangup);
    ASSERT_TRUE(r.wait_for_shown(kPromptShown)) << r.shown();
    ASSERT_TRUE(r.wait_for_key_read());
    r.hang_up();
    const proc::Exit e = r.wait_exit();
    EXPECT_FALSE(e.hung);
    if (ignored) {
      EXPECT_TRUE(e.exited);
      EXPECT_EQ(e.status, 0);
    } else {
      EXPECT_EQ(e.signal, SIGHUP);
    }
  }
}

}  // namespace
}  // namespace loridex::testing
