// The check's fields taken from the block marks against the same check with
// every field through the reader: the same findings, each with its line,
// column, kind, message and name, and the same topics with every state, with
// each way of marking this CPU runs, for findings and for the list alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hlp/help_scan.h"
#include "runtime/block_marks.h"
#include "tests/case_name.h"
#include "tests/hlp_scanned.h"

namespace loridex::testing {
namespace {

// Every finding and topic of a scan, field by field, in one text.
std::string outcome(std::string_view help, MarkVariant marks, bool findings, int width) {
  hlp::ScanSettings settings;
  settings.directory = "/HOME/USER";
  settings.width = width;
  settings.findings = findings;
  settings.field_marks = marks;
  Scanned s;
  std::string problem;
  EXPECT_TRUE(scan_bytes(help, settings, s, problem, true)) << problem;
  std::ostringstream out;
  for (const hlp::Diagnostic& d : s.findings) {
    out << d.line << ':' << d.column << ' ' << d.error << d.note << ' ' << d.name << ' '
        << d.message << '\n';
  }
  for (const hlp::TopicEntry& t : s.topics) {
    out << "topic " << t.line << ' ' << t.name << ' ' << t.body_lines << ' ' << t.state << ' '
        << t.error << ' ' << t.printed << '\n';
  }
  return out.str();
}

// Holds every marking variant to the reader's fields on `help`, both ways
// of scanning and at two widths; `what` names the file in a failure.
void expect_same(const std::string& help, const std::string& what) {
  for (const bool findings : {true, false}) {
    for (const int width : {80, 40}) {
      const std::string reader = outcome(help, MarkVariant::none, findings, width);
      for (const MarkVariant v : marking_variants()) {
        if (v == MarkVariant::none) continue;
        ASSERT_EQ(outcome(help, v, findings, width), reader)
            << what << ", " << variant_name(v) << (findings ? ", check" : ", list") << ", width "
            << width;
      }
    }
  }
}

std::string sample_help_file() {
  std::ifstream in(LORIDEX_SOURCE_DIR "/examples/LORIDEX.HLP", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct MarkedCase {
  const char* name;
  std::string help;
};

void PrintTo(const MarkedCase& c, std::ostream* os) { *os << c.name; }

using namespace std::string_literals;

const std::string kLong254(254, 'x');
const std::string kLong255(255, 'x');

const MarkedCase kTricky[] = {
    {"plain lines, empty lines and commas", "* T\r\na\r\n\r\nb, c\r\n,\r\n, ,\r\nd,\r\n**\r\n"},
    {"indents, quotes and TABs",
     "* T\r\n   a\r\n\"  q, r\"\r\n\tb\r\n  \"c\" d\r\n \t e\r\n**\r\n"},
    {"trailing spaces and only spaces", "* T\r\na   \r\n    \r\nb ,  c  \r\n**\r\n"},
    {"headers, end markers and comments",
     "# c\r\nx\r\n* A\r\n* B\r\n*\r\n*C\r\n**\r\n* D\r\ny\r\n"},
    {"lone CR, lone LF, LF CR, CR CR LF", "* T\r\na\rb\r\nc\nd\r\ne\n\rf\r\r\ng\r\n**\r\n"},
    {"NUL and 0x1A inside a line",
     "* T\r\na\0b\r\nc\r\nd\x1A"
     "e\r\n**\r\n"s},
    {"0x1A right after a CR", "* T\r\na\r\x1A"},
    {"no-break spaces and hash lines in a body",
     "* T\r\n\xFF"
     "a\r\n#b\r\n\xFF* U\r\nc\xFF\r\n**\r\n"},
    {"wide lines around the width", "* T\r\n" + std::string(40, 'w') + "\r\n" +
                                        std::string(41, 'w') + "\r\n" + std::string(80, 'w') +
                                        "\r\n" + std::string(81, 'w') + "\r\n**\r\n"},
    {"fields of 254 and 255 bytes",
     "* T\r\n" + kLong254 + "\r\n" + kLong255 + "\r\n" + kLong254 + "," + kLong255 + "\r\n**\r\n"},
    {"a long field runs out of room",
     "* T\r\n" + std::string(32000, 'L') + "\r\nx\r\n* U\r\ny\r\n**\r\n"},
    {"quoted fields",
     "* T\r\n\"a, b\"\r\n\"\"\r\n  \"c\"  ,\"d\"\r\n\"e\"f\r\n\"g\r\nh\"\r\n"
     "\"i\0j\"\r\n\"k\"\r\r\n\"l\x1Am\"\r\n**\r\n"s},
    {"quoted fields of 253 and 254 bytes", "* T\r\n\"" + std::string(253, 'q') + "\"\r\n\"" +
                                               std::string(254, 'q') + "\",\"" +
                                               std::string(252, 'q') + "\"  \r\n**\r\n"},
    {"a quoted field over lines, then text after its quote",
     " dir\r\n\"a\r\n* dih\r\n\"a,`b\" c\xEF\xBB\xBF\r\n   "},
    {"a double quote never closed", "* T\r\n\"abc\r\nd\r\n"},
    {"no end marker", "* T\r\na\r\nb"},
    {"a comma ends the file", "* T\r\na,"},
    {"after the end marker", "* T\r\na\r\n**\r\nb\r\n* U\r\n,\r\n"},
    {"a header right after a header", "* A\r\n* B\r\nx\r\n**\r\n"},
};

class MarkedFields : public ::testing::TestWithParam<MarkedCase> {};

TEST_P(MarkedFields, GiveWhatTheReaderGives) { expect_same(GetParam().help, GetParam().name); }

INSTANTIATE_TEST_SUITE_P(Table, MarkedFields, ::testing::ValuesIn(kTricky), CaseName());

// The channel reads 512 bytes at a time: the sample behind a prefix of every
// length up to a block cuts each of its fields at the block's end somewhere,
// and each byte of note put at each place of one line meets the marks there.
TEST(MarkedFields, FieldsCutByTheBlockEnd) {
  const std::string sample = sample_help_file();
  ASSERT_GT(sample.size(), 1024u);
  for (std::size_t pad = 0; pad < 520; pad += 3) {
    expect_same("#" + std::string(pad, 'p') + "\r\n" + sample, "prefix " + std::to_string(pad));
  }
  const std::string notes[] = {",", "\r", "\n", std::string(1, '\0'), "\x1A", " ", "\"", "*", "\t"};
  for (const std::string& note : notes) {
    for (std::size_t at = 490; at < 530; ++at) {
      expect_same(sample.substr(0, at) + note + sample.substr(at),
                  "byte " + std::to_string(static_cast<unsigned char>(note[0])) + " at " +
                      std::to_string(at));
    }
  }
}

// Random files of the pieces fields are made of, with a fixed seed: many
// blocks, each cut wherever the pieces fall.
TEST(MarkedFields, RandomFilesGiveWhatTheReaderGives) {
  const std::string pieces[] = {"* ",   "\r\n", "\r\n", "\r\n", "\r",   "\n",   ",",    "\"",
                                " ",    "  ",   "\t",   "#",    "*",    "**",   "\xFF", "\x1A",
                                "\x87", "abc",  "Uso:", "x",    "\x0C", "\x1B", "a b"};
  std::mt19937 random(20261221);
  for (int file = 0; file < 300; ++file) {
    std::string help = "* T\r\n";
    const std::size_t size = 64 + random() % 2048;
    while (help.size() < size) {
      const std::uint32_t r = random() % 64;
      if (r < std::size(pieces)) {
        help += pieces[r];
      } else if (r < 60) {
        help += std::string(1 + random() % 12, static_cast<char>('a' + r % 26));
      } else {
        help += std::string(200 + random() % 70, 'y');  // near a raw text's piece
      }
    }
    if (random() % 2 == 0) help += "\r\n**\r\n";
    expect_same(help, "random file " + std::to_string(file));
  }
}

}  // namespace
}  // namespace loridex::testing
