// loridex-hlp check on small broken help files: each file with every finding
// expected, line for line; the sample help file with none.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hlp/finding_names.h"
#include "hlp/help_scan.h"
#include "runtime/vector_isa.h"
#include "tests/case_name.h"
#include "tests/hlp_scanned.h"

namespace loridex::testing {
namespace {

struct Checked {
  std::vector<std::string> findings;  // as check prints them, for a file named T.HLP
  std::vector<hlp::TopicEntry> topics;
};

// `vectors`: the line scan's vector code, none for the plain scan.
Checked scan(const std::string& bytes, int width = 80,
             std::optional<VectorIsa> vectors = fastest_vector_isa()) {
  hlp::ScanSettings settings;
  settings.directory = "/HOME/USER";
  settings.width = width;
  settings.line_scan_vectors = vectors;
  Scanned s;
  std::string problem;
  EXPECT_TRUE(scan_bytes(bytes, settings, s, problem)) << problem;
  Checked c;
  for (const hlp::Diagnostic& d : s.findings) {
    EXPECT_TRUE(hlp::known_finding(d.name)) << "not in the list of findings: " << d.name;
    c.findings.push_back(hlp::format_diagnostic("T.HLP", d));
  }
  c.topics = std::move(s.topics);
  return c;
}

struct CheckCase {
  const char* name;
  std::string help;
  std::vector<std::string> findings;
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

const std::string kSearchFull = "error 14 'Out of string space'";
const std::string kPastEnd = "error 62 'Input past end of file'";
const std::string kConvert = "convert it with loridex-hlp convert --to-cp850";
const std::string kNoMarker = "error: the file has no end marker '**' after its last topic";
const std::string kOutside = "warning: this line lies outside every topic and is never printed";

const CheckCase kCases[] = {
    {"clean", "* DIR\r\nx\r\n\r\n\"a, b\"\r\n**\r\n", {}},
    {"saved as UTF-8",
     "* DIR\r\nAten\xC3\xA7\xC3\xA3o\r\n**\r\n",
     {"T.HLP:2:5: error: UTF-8 sequence for U+00E7 '\xC3\xA7': the file is not code page 850; " +
      kConvert + " [utf8-text]"}},
    {"byte-order mark hides the first header",
     "\xEF\xBB\xBF* DIR\r\nx\r\n* CD\r\ny\r\n**\r\n",
     {"T.HLP:1:1: error: the file begins with a UTF-8 byte-order mark, which the reader takes "
      "as text: " +
          kConvert + " [byte-order-mark]",
      "T.HLP:1:1: " + kOutside + " [outside-topic]",
      "T.HLP:2:1: " + kOutside + " [outside-topic]"}},
    {"LF line ends join the whole file",
     "* DIR\nx\n**\n",
     {"T.HLP:1:6: error: line ends in LF without CR: the reader joins it to the next line "
      "[lf-line-end]",
      "T.HLP:2:2: error: line ends in LF without CR: the reader joins it to the next line "
      "[lf-line-end]",
      "T.HLP:3:1: error: the body of 'DIRx**' (line 1) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:3:1: " + kNoMarker + " [no-end-marker]",
      "T.HLP:3:3: error: line ends in LF without CR: the reader joins it to the next line "
      "[lf-line-end]"}},
    {"one LF swallows the next header",
     "* DIR\r\nx\n* CD\r\ny\r\n**\r\n",
     {"T.HLP:2:2: error: line ends in LF without CR: the reader joins it to the next line "
      "[lf-line-end]"}},
    {"CR without LF",
     "* DIR\r\nx\ry\r\n**\r\n",
     {"T.HLP:2:2: warning: line ends in CR without LF [cr-line-end]"}},
    {"no end marker, last body closed",
     "* DIR\r\nx\r\n*\r\n",
     {"T.HLP:3:1: " + kNoMarker + " [no-end-marker]"}},
    {"no end marker, last body open",
     "* DIR\r\nbody\r\n* COPY\r\n",
     {"T.HLP:3:1: error: the body of 'COPY' (line 3) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:3:1: " + kNoMarker + " [no-end-marker]"}},
    {"topic after the end marker",
     "* DIR\r\nx\r\n**\r\n* CD\r\ny\r\n",
     {"T.HLP:4:1: warning: topic 'CD' comes after the end marker at line 3: no lookup reaches "
      "it [after-end-marker]"}},
    {"another end marker than **",
     "* DIR\r\nx\r\n*A\r\n* CD\r\n",
     {"T.HLP:3:1: warning: '*A' is an end marker: the search stops here and finds no topic "
      "after it [odd-end-marker]",
      "T.HLP:4:1: warning: topic 'CD' comes after the end marker at line 3: no lookup reaches "
      "it [after-end-marker]"}},
    {"a name defined twice, in another case",
     "* DIR\r\nx\r\n* dir\r\ny\r\n**\r\n",
     {"T.HLP:3:1: error: topic 'dir' is defined again: a lookup finds line 1 first, so this one "
      "is never printed [duplicate-topic]"}},
    {"headers that name another topic than they seem",
     "*DIR\r\nx\r\n*  CD\r\ny\r\n* TB\t\r\nz\r\n**\r\n",
     {"T.HLP:1:1: warning: header '*DIR' names the topic 'IR': the byte after '*' is dropped; "
      "write '* DIR' [no-space-after-star]",
      "T.HLP:3:1: warning: '*  CD' ends the body of 'IR' and begins a topic ' CD': a body line "
      "must not begin with '*' [star-in-body]",
      "T.HLP:3:1: warning: topic name ' CD' begins with a space or TAB: only a command in double "
      "quotes finds it [space-before-name]",
      "T.HLP:5:1: warning: topic name 'TB\\t' holds a TAB, which the command must hold too "
      "[tab-in-name]"}},
    {"body lines that begin with *",
     "* DIR\r\nUso:\r\n* /P pausa\r\n**\r\n",
     {"T.HLP:3:1: warning: '* /P pausa' ends the body of 'DIR' and begins a topic '/P pausa': a "
      "body line must not begin with '*' [star-in-body]"}},
    {"commas outside double quotes",
     "* DIR\r\na, b\r\n* CD, first\r\ny\r\n# note, *B\r\n",
     {"T.HLP:2:2: warning: comma outside double quotes splits the line: 'b' is printed on a line "
      "of its own [comma-splits-line]",
      "T.HLP:3:5: warning: comma in the topic header: 'first' becomes the first line of the body "
      "of 'CD' [comma-in-header]",
      "T.HLP:5:7: warning: comma outside double quotes: the text after it, '*B', is read as a "
      "field that begins with '*' [comma-star-field]",
      "T.HLP:5:9: warning: '*B' is an end marker: the search stops here and finds no topic after "
      "it [odd-end-marker]"}},
    {"double quotes",
     "* DIR\r\n\"a, b\" c\r\n\"open\r\nclosed\"\r\n\t\"x\" lost\r\n**\r\n",
     {"T.HLP:2:8: warning: text after the closing double quote is read as a field of its own: 'c' "
      "[text-after-quote]",
      "T.HLP:3:1: error: this double quote is closed only on line 4: the lines between are one "
      "field [quote-spans-lines]",
      "T.HLP:5:2: warning: a TAB ahead of the double quote: the reader delivers only the text "
      "between the first two double quotes, 'x' [tab-before-quote]"}},
    {"double quote never closed",
     "* DIR\r\n\"open\r\nx\r\n**\r\n",
     {"T.HLP:2:1: error: this double quote is never closed: the rest of the file is one field "
      "[quote-never-closed]",
      "T.HLP:4:1: error: the body of 'DIR' (line 1) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:4:1: " + kNoMarker + " [no-end-marker]"}},
    // The reader takes 512 bytes at a time: the spaces ahead of this quote
    // run across the end of the first block.
    {"double quote after spaces across a block's end",
     "* DIR\r\n" + std::string(493, 'x') + "\r\n" + std::string(20, ' ') + "\"open\r\nx\r\n**\r\n",
     {"T.HLP:3:21: error: this double quote is never closed: the rest of the file is one field "
      "[quote-never-closed]",
      "T.HLP:5:1: error: the body of 'DIR' (line 1) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:5:1: " + kNoMarker + " [no-end-marker]"}},
    {"text outside every topic",
     "* DIR\r\nx\r\n*\r\nstray\r\n**\r\n",
     {"T.HLP:4:1: " + kOutside + " [outside-topic]"}},
    {"spaces after the last line end",
     "* DIR\r\nx\r\n*\r\n   ",
     {"T.HLP:4:1: error: only spaces follow here, and a field that has not begun meets the end "
      "of the data: a lookup of a name that the file does not hold ends here in " +
      kPastEnd + " [unknown-name-fails]"}},
    {"spaces after the end marker are never read", "* DIR\r\nx\r\n**\r\n   ", {}},
    {"NUL and the end-of-data byte",
     std::string("* DIR\r\nx\0y\r\n**\r\n\x1A", 17) + "rest",
     {"T.HLP:2:2: warning: NUL byte: the reader drops it [nul-byte]",
      "T.HLP:4:1: warning: end-of-data byte 0x1A: the 4 bytes after it are never read "
      "[after-end-of-data]"}},
    {"end-of-data byte ahead of topics",
     "* DIR\r\nx\r\n\x1A* CD\r\ny\r\n**\r\n",
     {"T.HLP:3:1: error: the body of 'DIR' (line 1) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:3:1: " + kNoMarker + " [no-end-marker]",
      "T.HLP:3:1: warning: end-of-data byte 0x1A: the 13 bytes after it are never read "
      "[after-end-of-data]"}},
    {"an over-long line fails every later lookup",
     "* A\r\n" + std::string(30800, 'x') + "\r\n* B\r\ny\r\n**\r\n",
     {"T.HLP:2:1: error: the lookup of 'A' (line 1) prints 0 body lines, then ends here in " +
          kSearchFull + " [topic-fails]",
      "T.HLP:2:1: error: a lookup of a name that the file does not hold ends here in " +
          kSearchFull + " [unknown-name-fails]",
      "T.HLP:3:1: error: the lookup of 'B' ends in " + kSearchFull +
          " at line 2, before it reaches this topic [topic-unreached]"}},
    {"a line that fits only beside a short command",
     "* A\r\n" + std::string(30300, 'x') + "\r\n*\r\n* " + std::string(200, 'L') +
         "\r\ny\r\n**\r\n",
     {"T.HLP:4:1: error: the lookup of '" + std::string(60, 'L') + "...' ends in " + kSearchFull +
          " at line 2, before it reaches this topic [topic-unreached]",
      "T.HLP:6:1: warning: a lookup of a name of 141 bytes or more that the file does not hold "
      "ends in " +
          kSearchFull + " at line 2 [long-unknown-name]"}},
    {"a line that fails only longer unknown names",
     "* A\r\n" + std::string(30300, 'x') + "\r\n*\r\n**\r\n",
     {"T.HLP:4:1: warning: a lookup of a name of 141 bytes or more that the file does not hold "
      "ends in " +
      kSearchFull + " at line 2 [long-unknown-name]"}},
    {"a name too long for the answer's line",
     "* " + std::string(75, 'N') + "\r\nx\r\n**\r\n",
     {"T.HLP:1:1: warning: the name is 75 bytes: at width 80 the answer puts it on the line after "
      "'Comando: ' [long-name]"}},
};

class CheckFindings : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckFindings, AreTheExpectedLinesInFileOrder) {
  EXPECT_EQ(scan(GetParam().help, 80, std::nullopt).findings, GetParam().findings) << "plain scan";
  for (const VectorIsa isa : vector_isas()) {
    EXPECT_EQ(scan(GetParam().help, 80, isa).findings, GetParam().findings) << isa_name(isa);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CheckFindings, ::testing::ValuesIn(kCases), CaseName());

TEST(CheckFindings, WidthFortyMovesShorterNames) {
  const std::string help = "* " + std::string(32, 'N') + "\r\nx\r\n**\r\n";
  EXPECT_TRUE(scan(help, 80).findings.empty());
  EXPECT_EQ(scan(help, 40).findings,
            std::vector<std::string>{"T.HLP:1:1: warning: the name is 32 bytes: at width 40 the "
                                     "answer puts it on the line after 'Comando: ' [long-name]"});
}

TEST(CheckFindings, SampleHelpFileHasNoneAndListsEveryTopic) {
  std::ifstream in(LORIDEX_SOURCE_DIR "/examples/LORIDEX.HLP", std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), {});
  ASSERT_FALSE(sample.empty());
  const Checked s = scan(sample);
  EXPECT_EQ(s.findings, std::vector<std::string>{});
  std::vector<std::string> names;
  for (const hlp::TopicEntry& t : s.topics) {
    names.push_back(t.name);
    EXPECT_EQ(t.state, "found") << t.name;
    EXPECT_GT(t.body_lines, 0u) << t.name;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"DIR", "COPY", "DEL", "CD", "REN", "TYPE"}));
}

std::string sample_help_file() {
  std::ifstream in(LORIDEX_SOURCE_DIR "/examples/LORIDEX.HLP", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The line scan's vector code passes 64 bytes at a time and looks at single
// bytes only from the first byte of note on: each such byte at every offset
// across the 64-byte steps gives the findings of the plain scan, with every
// instruction set this CPU runs.
TEST(CheckFindings, EveryVectorScanFindsWhatThePlainScanFinds) {
  const std::string sample = sample_help_file();
  ASSERT_GT(sample.size(), 400u);
  const std::string notes[] = {std::string(1, '\0'), "\n", "\rx", "\xC3\xA7", "\x1A"};
  for (const std::string& note : notes) {
    for (std::size_t at = 256; at < 256 + 70; ++at) {
      const std::string help = sample.substr(0, at) + note + sample.substr(at);
      const Checked plain = scan(help, 80, std::nullopt);
      ASSERT_FALSE(plain.findings.empty()) << "offset " << at;
      for (const VectorIsa isa : vector_isas()) {
        const Checked fast = scan(help, 80, isa);
        EXPECT_EQ(fast.findings, plain.findings) << isa_name(isa) << ", offset " << at;
        EXPECT_EQ(fast.topics.size(), plain.topics.size()) << isa_name(isa) << ", offset " << at;
      }
    }
  }
}

TEST(CheckFindings, ListStatesNameTheLineTheyDependOn) {
  const Checked s = scan("* DIR\r\nx\r\ny\r\n* dir\r\nz\r\n* ONE\r\n**\r\n* LATE\r\n");
  ASSERT_EQ(s.topics.size(), 4u);
  EXPECT_EQ(s.topics[0].state, "found");
  EXPECT_EQ(s.topics[0].body_lines, 2u);
  EXPECT_EQ(s.topics[1].state, "shadowed by line 1");
  EXPECT_EQ(s.topics[2].state, "found");
  EXPECT_EQ(s.topics[2].body_lines, 0u);
  EXPECT_EQ(s.topics[3].state, "unreachable after the end marker at line 7");
}

}  // namespace
}  // namespace loridex::testing
