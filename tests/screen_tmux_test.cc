// The built program in a real terminal: each case starts it in a tmux pane of
// a fixed size, on a private tmux server, and reads the pane back as a person
// would see it. Skipped only where tmux is not installed.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lookup/call_sites.h"
#include "tests/child_process.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

// Every tmux command runs in a UTF-8 locale: the pane shows UTF-8 glyphs.
void utf8_locale() { setenv("LC_ALL", "C.UTF-8", 1); }

bool tmux_installed() {
  const proc::Run r = proc::run_redirected("/", utf8_locale, {"tmux", "-V"});
  return r.exit.exited && r.exit.status == 0;
}

std::string single_quoted(const std::string& s) { return "'" + s + "'"; }

// A scratch directory with the command and help files, and a tmux server of its
// own whose one pane runs `before`, then the program, then shows its exit status
// and waits, deaf to the interrupt key.
class Pane {
 public:
  Pane(int columns, int rows, const std::string& command, const std::string& help,
       const std::string& before, const std::string& redirect = "")
      : socket_(dir_.path() + "/tmux.socket") {
    dir_.write("LORIDEX.CMD", command + "\r\n");
    if (!help.empty()) dir_.write("LORIDEX.HLP", help);
    const std::string shell = "cd " + single_quoted(dir_.path()) + " && " + before + "; " +
                              single_quoted(proc::tested_binary()) + redirect +
                              "; printf '[exit %d]' $?; trap '' INT; exec sleep 600";
    tmux({"-f", "/dev/null", "new-session", "-d", "-x", std::to_string(columns), "-y",
          std::to_string(rows), shell});
  }
  ~Pane() { tmux({"kill-server"}); }
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  // The rows of the pane, trailing blanks left out.
  std::vector<std::string> rows() {
    std::vector<std::string> lines;
    std::istringstream text(tmux({"capture-pane", "-p"}));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // Waits, with a generous deadline, until some row holds `text`; gives the rows then.
  std::vector<std::string> wait_for(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      std::vector<std::string> now = rows();
      for (const std::string& row : now) {
        if (row.find(text) != std::string::npos) return now;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "never shown: " << text;
        return now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  void send(const std::string& key) { tmux({"send-keys", key}); }
  // The key prompt discards what was typed before it reads, so a key sent too
  // early is lost: the key is sent again, a second apart, until `text` shows.
  std::vector<std::string> press_key_until(const std::string& key, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      tmux({"send-keys", key});
      for (int i = 0; i < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::vector<std::string> now = rows();
        for (const std::string& row : now) {
          if (row.find(text) != std::string::npos) return now;
        }
      }
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "never shown: " << text;
        return rows();
      }
    }
  }
  // "x,y,visible" of the pane's cursor, counted from 0.
  std::string cursor() {
    return tmux({"display-message", "-p", "#{cursor_x},#{cursor_y},#{cursor_flag}"});
  }
  std::string file(const std::string& name) { return dir_.entries().at(name); }

 private:
  // Runs a tmux command to its end; gives its standard output.
  std::string tmux(std::vector<std::string> args) {
    args.insert(args.begin(), {"tmux", "-u", "-S", socket_});
    return proc::run_redirected(dir_.path(), utf8_locale, args).output;
  }

  ScratchDir dir_;
  std::string socket_;
};

// The separator line as the pane shows it: each 0xCD is a ═.
const std::string kRule = [] {
  std::string rule;
  for (std::size_t i = 0; i < answer::kSeparator.size(); ++i) rule += "═";
  return rule;
}();
const std::string kBanner(answer::kBanner);

// The rows of the banner block and the command line, as the pane shows them.
std::vector<std::string> head_rows(const std::string& command) {
  return {"", kRule, kBanner, kRule, "", std::string(answer::kLabel) + command};
}

// The rows of each part, one part after the other.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> rows;
  for (const std::vector<std::string>& part : parts)
    rows.insert(rows.end(), part.begin(), part.end());
  return rows;
}
const std::string kHelp = "* DIR\r\nLista os arquivos.\r\n\r\nUso:\tDIR [/P]\r\n*\r\n";

class InTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(InTerminal, AnswerStandsBelowThePromptAndTheShellGoesOnRightAfterIt) {
  Pane pane(80, 25, "dir", kHelp, "printf 'before\\n'");
  const std::vector<std::string> rows = pane.wait_for("[exit 0]");
  const std::vector<std::string> expected = joined({
      {"before"},
      head_rows("DIR"),
      {"", "Lista os arquivos.", "", "Uso:    DIR [/P]", "[exit 0]"},
  });
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected);
  EXPECT_EQ(pane.cursor(), "8,11,1\n");  // shown again, right after the shell's text
}

TEST_F(InTerminal, StartedOnTheLastRowTheLastRowKeepsItsText) {
  Pane pane(80, 25, "copy", kHelp, "printf '\\033[25;1Hbottom line\\r'");
  const std::vector<std::string> rows = pane.wait_for("[exit 0]");
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[24], "bottom line");
  EXPECT_EQ(rows[23], "[exit 0]");
  EXPECT_EQ(rows[22], "");
  EXPECT_EQ(rows[21], "Aten\u00E7\u00E3o: comando n\u00E3o encontrado.");
  EXPECT_EQ(rows[20], "Comando: COPY");
  EXPECT_EQ(rows[17], kBanner);
}

TEST_F(InTerminal, ErrorReportAndKeyPromptStayAboveTheShell) {
  // A topic without an end: the body runs into the end of the file.
  Pane pane(80, 25, "dir", "* DIR\r\nline one\r\n", "printf 'before\\n'");
  pane.wait_for("Hit any key to return to system");
  const std::vector<std::string> rows = pane.press_key_until("x", "[exit 0]");
  ASSERT_GE(rows.size(), 15u);
  EXPECT_EQ(rows[8], "line one");
  EXPECT_EQ(rows[9], "");
  EXPECT_EQ(rows[10].rfind("Input past end of file in module LORIDEX  at address ", 0), 0u)
      << rows[10];
  EXPECT_EQ(rows[11], "");
  EXPECT_EQ(rows[12], "Hit any key to return to system");
  EXPECT_EQ(rows[13], "[exit 0]");
  EXPECT_EQ(pane.cursor(), "8,13,1\n");
}

// The report's line as the screen shows it, without its line ends.
std::string report_line(std::string_view message, Place at) {
  const std::string report = error_report(message, at);
  return report.substr(2, report.size() - 4);
}

// From an empty screen, where every console knows where its cursor stands.
TEST_F(InTerminal, FromAnEmptyScreenTheAnswerReportAndPromptFillItFromTheTop) {
  Pane pane(80, 25, "dir", "* DIR\r\nLista os arquivos.\r\nUso:\tDIR [/P]\r\n", "clear");
  pane.wait_for("Hit any key to return to system");
  // The key comes while the program waits for it, as a person's does: a
  // console on a terminal (wine's) shows keys typed while nothing reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const std::vector<std::string> rows = pane.press_key_until("x", "[exit 0]");
  const std::vector<std::string> expected = joined({
      head_rows("DIR"),
      {"", "Lista os arquivos.", "Uso:    DIR [/P]", ""},
      {report_line("Input past end of file", site::read_body), ""},
      {"Hit any key to return to system", "[exit 0]"},
  });
  ASSERT_GE(rows.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + expected.size()), expected);
  EXPECT_EQ(pane.cursor(), "8,13,1\n");
}

// Break checking is off while the answer is printed: the interrupt key
// neither stops the run nor shows on the screen. The keys must come while the
// program still prints: a run that was over before the last key was sent is
// tried again with a body four times as long.
TEST_F(InTerminal, InterruptKeysWhilePrintingChangeNothing) {
  for (int lines = 15000; lines <= 15000 * 64; lines *= 4) {
    std::string help = "* DIR\r\nBODY-START\r\n";
    for (int i = 0; i < lines; ++i)
      help += "line " + std::to_string(i) + std::string(60, '.') + "\r\n";
    help += "BODY-END\r\n*\r\n";
    Pane pane(80, 25, "dir", help, "clear");
    pane.wait_for("line ");
    for (int i = 0; i < 5; ++i) {
      pane.send("C-c");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto shows_end = [](const std::vector<std::string>& rows) {
      for (const std::string& row : rows) {
        if (row.find("[exit ") != std::string::npos) return true;
      }
      return false;
    };
    if (shows_end(pane.rows())) continue;  // over too soon: the keys came after it

    const std::vector<std::string> rows = pane.wait_for("[exit 0]");
    std::size_t end = 0;
    while (end < rows.size() && rows[end] != "[exit 0]") ++end;
    ASSERT_GE(end, 2u);
    EXPECT_EQ(rows[end - 1], "BODY-END");
    const std::string last = "line " + std::to_string(lines - 1);
    EXPECT_EQ(rows[end - 2].rfind(last, 0), 0u) << rows[end - 2];
    for (const std::string& row : rows) EXPECT_EQ(row.find("^C"), std::string::npos) << row;
    return;
  }
  ADD_FAILURE() << "every run was over before the last interrupt key was sent, or ended by one";
}

TEST_F(InTerminal, ANarrowTerminalShowsFortyColumns) {
  Pane pane(60, 25, "dir", kHelp, "printf 'before\\n'");
  const std::vector<std::string> rows = pane.wait_for("[exit 0]");
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[2], kRule.substr(0, 40 * 3));  // each ═ is three bytes of UTF-8
  EXPECT_EQ(rows[3], kRule.substr(40 * 3));
  EXPECT_EQ(rows[4], kBanner.substr(0, 40));
  EXPECT_EQ(rows[5], kBanner.substr(40));
}

TEST_F(InTerminal, RedirectedOutputTakesTheWidthOfTheTerminal) {
  const std::string command = "abcdefghijklmnopqrstuvwxyz012345";  // 32 bytes
  Pane pane(60, 25, command, kHelp, "printf 'before\\n'", " > answer.txt");
  const std::vector<std::string> rows = pane.wait_for("[exit 0]");
  EXPECT_EQ(rows[1], "[exit 0]");  // nothing of the answer on the screen
  const std::string saved = pane.file("answer.txt");
  EXPECT_NE(saved.find("\r\nComando: \r\nABCDEFGHIJKLMNOPQRSTUVWXYZ012345\r\n"), std::string::npos)
      << saved;
  EXPECT_NE(saved.find(std::string(answer::kSeparator) + "\r\n"),
            std::string::npos);  // never broken
}

}  // namespace
}  // namespace loridex::testing
