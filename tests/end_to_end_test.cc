// The built program, run as the host runs it: the command and help files in a
// fresh directory, standard output captured, no standard input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lookup/call_sites.h"
#include "tests/case_name.h"
#include "tests/child_process.h"
#include "tests/error_report.h"
#include "tests/expected_answer.h"
#include "tests/string_room.h"

namespace loridex::testing {
namespace {

using answer::found;
using answer::not_found;
using Files = std::map<std::string, std::string>;

const std::string kCommandFile = "LORIDEX.CMD";
const std::string kHelpFile = "LORIDEX.HLP";

struct EndToEndCase {
  const char* name;
  std::optional<std::string> command;  // the command file's bytes; none: no file
  std::optional<std::string> help;     // the help file's bytes; none: no file
  std::string output;                  // standard output, byte for byte
  Files left;                          // the directory afterwards
};

void PrintTo(const EndToEndCase& c, std::ostream* os) { *os << c.name; }

const std::string kDirHelp = "* DIR\r\nLists the files.\r\nUse DIR /W.\r\n**\r\n";
const std::string kDirAnswer = found("DIR", {"Lists the files.", "Use DIR /W."});
const std::string kAcaoHelp = "* a\x87\xC6o\r\nbody\r\n**\r\n";
const std::string kSpacedHelp = "*  dir\r\nspaced\r\n**\r\n";
const std::string kNoCloser = "* COPY\r\nc\r\n* DIR\r\nd1\r\nd2\r\n";
const std::string kSpacesTail = "* COPY\r\nc\r\n   ";

Files help_left(const std::string& help) { return {{kHelpFile, help}}; }
Files both_left(const std::string& command, const std::string& help) {
  return {{kCommandFile, command}, {kHelpFile, help}};
}

// A requested command of n capitals, as the answer shows it.
std::string long_command(std::size_t n) { return std::string(n, 'A'); }

// One help file of one topic with the body given, answering DIR.
std::string dir_topic(const std::string& body) { return "* DIR\r\n" + body + "**\r\n"; }

const EndToEndCase kCases[] = {
    {"found", "dir\r\n", kDirHelp, kDirAnswer, help_left(kDirHelp)},
    {"command with spaces around", "  Dir  \r\n", kDirHelp, kDirAnswer, help_left(kDirHelp)},
    {"command ends at comma", "dir, w\r\n", kDirHelp, kDirAnswer, help_left(kDirHelp)},
    {"later fields of the command file ignored", "dir\r\ncopy\r\n", kDirHelp, kDirAnswer,
     help_left(kDirHelp)},
    {"command file of a line end only", "\r\n", kDirHelp, "", help_left(kDirHelp)},
    {"command file of zero bytes", "", kDirHelp,
     error_report("Input past end of file", site::read_command), both_left("", kDirHelp)},
    {"command file of spaces only", "   ", kDirHelp,
     error_report("Input past end of file", site::read_command), both_left("   ", kDirHelp)},
    {"command file beginning with end-of-data byte",
     "\x1A"
     "dir\r\n",
     kDirHelp, error_report("Input past end of file", site::read_command),
     both_left("\x1A"
               "dir\r\n",
               kDirHelp)},
    {"command file missing", std::nullopt, kDirHelp,
     error_report("File not found", site::open_command), help_left(kDirHelp)},
    {"help file missing after the command file was deleted",
     "dir\r\n",
     std::nullopt,
     error_report("File not found", site::open_help),
     {}},
    {"empty help file", "dir\r\n", "", not_found("DIR"), help_left("")},
    {"header without space names IR", "dir\r\n", "*DIR\r\nx\r\n**\r\n", not_found("DIR"),
     help_left("*DIR\r\nx\r\n**\r\n")},
    {"header without space matched by IR", "ir\r\n", "*DIR\r\nx\r\n**\r\n", found("IR", {"x"}),
     help_left("*DIR\r\nx\r\n**\r\n")},
    {"lower-case header matches", "Dir\r\n", "* dir\r\nx\r\n**\r\n", found("DIR", {"x"}),
     help_left("* dir\r\nx\r\n**\r\n")},
    {"accented header matched as written", "a\x87\xC6o\r\n", kAcaoHelp,
     found("A\x87\xC6O", {"body"}), help_left(kAcaoHelp)},
    {"accented header, only a and o capitals", "A\x87\xC6O\r\n", kAcaoHelp,
     found("A\x87\xC6O", {"body"}), help_left(kAcaoHelp)},
    {"accented capitals are other bytes", "A\x80\xC7O\r\n", kAcaoHelp, not_found("A\x80\xC7O"),
     help_left(kAcaoHelp)},
    {"end marker ahead of the topic", "dir\r\n", "* COPY\r\nc\r\n*-\r\n* DIR\r\nd\r\n**\r\n",
     not_found("DIR"), help_left("* COPY\r\nc\r\n*-\r\n* DIR\r\nd\r\n**\r\n")},
    {"quoted star and space is an end marker", "dir\r\n", "\"* \"\r\n* DIR\r\nd\r\n**\r\n",
     not_found("DIR"), help_left("\"* \"\r\n* DIR\r\nd\r\n**\r\n")},
    {"star and trailing space is a lone star", "dir\r\n", "* \r\n* DIR\r\nd\r\n**\r\n",
     found("DIR", {"d"}), help_left("* \r\n* DIR\r\nd\r\n**\r\n")},
    {"first of two topics of the same name", "dir\r\n",
     "* DIR\r\nfirst\r\n* dir\r\nsecond\r\n**\r\n", found("DIR", {"first"}),
     help_left("* DIR\r\nfirst\r\n* dir\r\nsecond\r\n**\r\n")},
    {"header followed by header", "dir\r\n", "* DIR\r\n* COPY\r\nc\r\n**\r\n", found("DIR", {}),
     help_left("* DIR\r\n* COPY\r\nc\r\n**\r\n")},
    {"body field kinds", "dir\r\n", dir_topic("#hash\r\n\r\n    indented\r\na, b\r\n"),
     found("DIR", {"#hash", "", "indented", "a", "b"}),
     help_left(dir_topic("#hash\r\n\r\n    indented\r\na, b\r\n"))},
    {"quoted body line", "dir\r\n", dir_topic("\"x, y\"\r\n"), found("DIR", {"x, y"}),
     help_left(dir_topic("\"x, y\"\r\n"))},
    {"lone star passed over, then ends the body", "dir\r\n",
     "*\r\n* DIR\r\nbody\r\n*\r\nafter\r\n**\r\n", found("DIR", {"body"}),
     help_left("*\r\n* DIR\r\nbody\r\n*\r\nafter\r\n**\r\n")},
    {"comments passed over in the search", "dir\r\n",
     "# * DIR\r\n#* DIR\r\n* DIR\r\nreal\r\n**\r\n", found("DIR", {"real"}),
     help_left("# * DIR\r\n#* DIR\r\n* DIR\r\nreal\r\n**\r\n")},
    {"header with a comma", "dir\r\n", "* DIR, COPY\r\nmore\r\n**\r\n",
     found("DIR", {"COPY", "more"}), help_left("* DIR, COPY\r\nmore\r\n**\r\n")},
    {"quoted command matches a name with a leading space", "\" dir\"\r\n", kSpacedHelp,
     found(" DIR", {"spaced"}), help_left(kSpacedHelp)},
    {"plain command misses a name with a leading space", "dir\r\n", kSpacedHelp, not_found("DIR"),
     help_left(kSpacedHelp)},
    {"no end marker and no topic", "dir\r\n", "* COPY\r\nc\r\n", not_found("DIR"),
     help_left("* COPY\r\nc\r\n")},
    {"last topic without closer", "dir\r\n", kNoCloser,
     found("DIR", {"d1", "d2"}) + error_report("Input past end of file", site::read_body),
     help_left(kNoCloser)},
    {"spaces after the last field of the search", "dir\r\n", kSpacesTail,
     error_report("Input past end of file", site::read_help), help_left(kSpacesTail)},
    {"command of 71 bytes beside the label", std::string(71, 'a') + "\r\n", kDirHelp,
     not_found(long_command(71)), help_left(kDirHelp)},
    {"command of 72 bytes on the next line", std::string(72, 'a') + "\r\n", kDirHelp,
     not_found(long_command(72)), help_left(kDirHelp)},
};

class EndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(EndToEnd, AnswersAndLeavesFiles) {
  const EndToEndCase& c = GetParam();
  const ScratchDir dir;
  if (c.command) dir.write(kCommandFile, *c.command);
  if (c.help) dir.write(kHelpFile, *c.help);
  proc::expect_host_run(dir, c.output, c.left);
}

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, ::testing::ValuesIn(kCases), CaseName());

// The sample help file that ships with the program (LORIDEX_SAMPLE in the
// environment names another copy of it, such as a package's), asked for DIR.
TEST(SampleHelpFile, AnswersDir) {
  const char* named = std::getenv("LORIDEX_SAMPLE");
  const std::string sample = named != nullptr && *named != '\0'
                                 ? std::string(named)
                                 : std::string(LORIDEX_SOURCE_DIR) + "/examples/LORIDEX.HLP";
  std::ifstream in(sample, std::ios::binary);
  ASSERT_TRUE(in) << sample;
  const std::string help(std::istreambuf_iterator<char>(in), {});
  const ScratchDir dir;
  dir.write(kCommandFile, "dir\r\n");
  dir.write(kHelpFile, help);
  const proc::Run run = proc::run_redirected(dir.path());
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output,
            found("DIR", {"Mostra a lista de arquivos e subdiret\xA2rios de um diret\xA2rio.", "",
                          "Uso:", "DIR [unidade:][caminho][arquivo] [/P] [/W]", "",
                          "  /P   pausa depois de cada tela cheia, espera uma tecla",
                          "  /W   mostra a lista em v\xA0rias colunas, s\xA2 com os nomes", "",
                          "Exemplo: DIR C:\\RELAT\xE0RIOS /P", ""}));
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(dir.entries(), help_left(help));
}

// The cases whose command file is one line that loridex-hlp show can be given.
std::vector<EndToEndCase> showable_cases() {
  std::vector<EndToEndCase> cases;
  for (const EndToEndCase& c : kCases) {
    if (c.help && c.command && c.command->ends_with("\r\n") &&
        c.command->find('\0') == std::string::npos) {
      cases.push_back(c);
    }
  }
  return cases;
}

// loridex-hlp show, given the help file and the command file's line, writes
// what the run wrote.
class ShowEndToEnd : public ::testing::TestWithParam<EndToEndCase> {};

TEST_P(ShowEndToEnd, GivesTheBytesTheRunWrote) {
  const EndToEndCase& c = GetParam();
  const std::string name = c.command->substr(0, c.command->size() - 2);
  const ScratchDir dir;
  dir.write(kCommandFile, *c.command);
  dir.write(kHelpFile, *c.help);
  const std::string expected = proc::run_redirected(dir.path()).output;
  const proc::Run shown = proc::run_redirected(
      dir.path(), {}, {LORIDEX_HLP_BINARY, "show", "--raw", dir.path() + "/" + kHelpFile, name});
  EXPECT_EQ(shown.exit.status, 0);
  EXPECT_EQ(shown.output, expected);
  EXPECT_EQ(shown.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Table, ShowEndToEnd, ::testing::ValuesIn(showable_cases()), CaseName());

// The string space at its limit: a help-file body line just short of the length
// that exhausts it is printed whole; one byte more ends the run.
class LongBodyLine : public ::testing::Test {
 protected:
  // The help file: a header, a short body line, the long line, a closing star.
  static std::string help_file(std::size_t n) {
    return "* X\r\n" + kShortLine + "\r\n" + std::string(n, 'b') + "\r\n*\r\n";
  }

  // The largest body line that fits, for a run in `directory`. While it is read
  // these are alive, in the help lookup's order: the help file's channel record
  // (544 bytes and the resolved name rounded up to even), the requested command
  // X, the current field (the header "* X"), the topic name X and the raw
  // command, which holds the body line before.
  // Under wine the Windows build resolves the name with a drive ahead of the
  // directory, which LORIDEX_BINARY_DRIVE names (Z:).
  static std::size_t largest_line(const std::string& directory) {
    const char* drive = std::getenv("LORIDEX_BINARY_DRIVE");
    const std::size_t name = (drive != nullptr ? std::strlen(drive) : 0) + directory.size() +
                             std::string("/LORIDEX.HLP").size();
    const std::size_t alive =
        544 + (name + 1) / 2 * 2 + room(1) + room(3) + room(1) + room(kShortLine.size());
    std::size_t n = 32766;
    while (alive + read_peak(n, n) > kStringSpaceCapacity) --n;
    return n;
  }

  static inline const std::string kShortLine = "short";
};

TEST_F(LongBodyLine, FitsUpToTheComputedLength) {
  const ScratchDir dir;
  const std::size_t n = largest_line(dir.real_path());
  RecordProperty("directory_length", static_cast<int>(dir.real_path().size()));
  RecordProperty("largest_line", static_cast<int>(n));
  ASSERT_GT(n, 30000u);
  dir.write(kCommandFile, "x\r\n");

  dir.write(kHelpFile, help_file(n));
  proc::Run run = proc::run_redirected(dir.path());
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output, found("X", {kShortLine, std::string(n, 'b')}));

  dir.write(kCommandFile, "x\r\n");
  dir.write(kHelpFile, help_file(n + 1));
  run = proc::run_redirected(dir.path());
  EXPECT_EQ(run.exit.status, 0);
  EXPECT_EQ(run.output,
            found("X", {kShortLine}) + error_report("Out of string space", site::read_body));
}

}  // namespace
}  // namespace loridex::testing
