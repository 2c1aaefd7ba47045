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

// A scan's result in a form the tests can compare: findings already turned into printed text,
// topics as the scan left them.
struct Checked {
  std::vector<std::string> findings;  // as check prints them, for a file named T.HLP
  std::vector<hlp::TopicEntry> topics;
};

// `vectors`: the line scan's vector code, none for the plain scan.
Checked scan(const std::string& bytes, int width = 80,
             std::optional<VectorIsa> vectors = fastest_vector_isa()) {
  hlp::ScanSettings settings;
  // Fixed, because the room left for a line depends on the length of the directory's name, as the
  // [room-for-directory] row shows. With the real working directory, the expected limits would
  // change from machine to machine.
  settings.directory = "/HOME/USER";
  // The [wide-line] and [long-name] findings depend on this width; the rows of the tables are
  // written for 80.
  settings.width = width;
  settings.line_scan_vectors = vectors;
  Scanned s;
  std::string problem;
  // EXPECT and not ASSERT, since ASSERT_TRUE returns without a value and this function returns
  // one. After a failed scan the caller still gets whatever was collected.
  EXPECT_TRUE(scan_bytes(bytes, settings, s, problem)) << problem;
  Checked c;
  for (const hlp::Diagnostic& d : s.findings) {
    // Checked here so that each test that scans also guards the list: a finding whose name is
    // missing from it fails the test that produced it. Together with the manual page test below, a
    // finding met here must also be documented.
    EXPECT_TRUE(hlp::known_finding(d.name)) << "not in the list of findings: " << d.name;
    // The file name given here is the one that the expected strings begin with, ahead of line,
    // column, severity, text and the finding's name in brackets.
    c.findings.push_back(hlp::format_diagnostic("T.HLP", d));
  }
  // Moved, not copied, since s ends with this function and its findings have been formatted by
  // now.
  c.topics = std::move(s.topics);
  return c;
}

// Shared by both tables: kCases lists what is wrong with each file, kCorrect holds files whose
// list of findings is empty.
struct CheckCase {
  const char* name;
  // A string and not a literal, because some rows hold NUL bytes. Those rows give the length
  // themselves, as 26 for the UTF-16 one; without it the text would stop at the first NUL.
  std::string help;
  // Compared element by element, so the order of the findings counts as well as their text.
  std::vector<std::string> findings;
};

// Prints the name alone; some rows hold help texts of more than 30000 bytes, which would bury the
// failure.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// Ends a lookup whose line leaves too little room. The length of the name looked up counts as
// well: a line of 30300 characters fails unknown names from 141 bytes, one of 30380 from 61, and
// both pairs add up to 30441. A line of 30800 fails every lookup that has to read it.
const std::string kSearchFull = "error 14 'Out of string space'";
// Ends a lookup that reaches the end of the data while the reader still wants a field, as when the
// last body has no header or end marker after it.
const std::string kPastEnd = "error 62 'Input past end of file'";
const std::string kConvert = "convert it with loridex-hlp convert --to-cp850";
const std::string kWide30300 =
    "T.HLP:2:81: warning: this line is 30300 characters: at width 80 it wraps onto the next line "
    "of the screen [wide-line]";
const std::string kIndentNote5 =
    "T.HLP:5:1: note: the reader drops the spaces and TABs that begin a body line: this topic's "
    "indents are lost; put such a line in double quotes to keep its indent [indent-dropped]";
// A middle piece: rows put position and cause ahead of it and the bracketed name after it. The
// words "checked as converted" can be seen in the rows: a UTF-8 file with LF line ends gets no
// [lf-line-end] finding, while a code page 850 file with the same line ends does.
const std::string kInstall =
    ": loridex reads code page 850, so install what loridex-hlp convert --to-cp850 writes; "
    "checked as converted";
// For UTF-16 in little-endian order. The big-endian row spells out its own text, because there the
// command names utf-16be.
const std::string kInstall16 =
    ": loridex reads code page 850, so install what loridex-hlp convert --to-cp850 --from "
    "utf-16 writes; checked as converted";
const std::string kNoMarker = "error: the file has no end marker '**' after its last topic";
const std::string kOutside = "warning: this line lies outside every topic and is never printed";

// Expected findings follow from how the reader cuts fields. A field that begins with '*' is a
// header, and its name starts after the next byte: '*DIR' names 'IR'. With '**' or '*A' nothing is
// left for a name, which makes an end marker, while '**' and a TAB names a topic '\t'. LF without
// CR does not end a field, so "* DIR", "x" and "**" joined by LF become one header, 'DIRx**'. Some
// literals are split so that a hex escape does not take in the letter after it.
const CheckCase kCases[] = {
    {"clean", "* DIR\r\nx\r\n\r\n\"a, b\"\r\n**\r\n", {}},
    {"saved as UTF-8, LF line ends: checked as converted",
     "* DIR\nAten\xC3\xA7\xC3\xA3o\n* CD\ny\n",
     {"T.HLP:2:5: error: the file is UTF-8 ('\xC3\xA7' would print as '\xE2\x94\x9C\xC2\xBA')" +
          kInstall + " [utf8-source]",
      "T.HLP:4:1: error: the body of 'CD' (line 3) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:4:1: " + kNoMarker + " [no-end-marker]"}},
    {"byte-order mark: UTF-8, and the first header is found",
     "\xEF\xBB\xBF* DIR\r\nx\r\n* CD\r\ny\r\n**\r\n",
     {"T.HLP:1:1: error: the file is UTF-8 (it begins with a byte-order mark)" + kInstall +
      " [utf8-source]"}},
    {"UTF-8 character without a code page 850 byte, at its character column",
     "* DIR\r\n\xC3\xA7\xE2\x80\x9Cx\xE2\x80\x9D\r\n**\r\n",
     {"T.HLP:2:1: error: the file is UTF-8 ('\xC3\xA7' would print as '\xE2\x94\x9C\xC2\xBA')" +
          kInstall + " [utf8-source]",
      "T.HLP:2:2: error: U+201C '\xE2\x80\x9C' has no code page 850 byte [no-cp850-byte]",
      "T.HLP:2:4: error: U+201D '\xE2\x80\x9D' has no code page 850 byte [no-cp850-byte]"}},
    {"findings of a UTF-8 source at its characters' columns",
     "* DIR\n\xC3\xA7\xC3\xA3, b\n**\n",
     {"T.HLP:2:1: error: the file is UTF-8 ('\xC3\xA7' would print as '\xE2\x94\x9C\xC2\xBA')" +
          kInstall + " [utf8-source]",
      "T.HLP:2:3: warning: comma outside double quotes splits the line: 'b' is printed on a line "
      "of its own [comma-splits-line]"}},
    {"UTF-16 with a byte-order mark",
     std::string("\xFF\xFE*\0 \0D\0\r\0\n\0x\0\r\0\n\0*\0*\0\r\0\n\0", 26),
     {"T.HLP:1:1: error: UTF-16 file; convert it" + kInstall16 + " [utf16-source]"}},
    {"UTF-16 big-endian without a byte-order mark",
     std::string("\0*\0 \0D\0\r\0\n\0x\0\r\0\n\0*\0*\0\r\0\n", 24),
     {"T.HLP:1:1: error: UTF-16 file; convert it: loridex reads code page 850, so install what "
      "loridex-hlp convert --to-cp850 --from utf-16be writes; checked as converted "
      "[utf16-source]"}},
    {"saved as Windows-1252",
     "* NAO\r\nN\xE3o pergunta \x93sim\x94\r\n**\r\n",
     {"T.HLP:2:2: warning: 'N\xC3\x92o' reads as 'N\xC3\xA3o' in Windows-1252: the file looks "
      "saved "
      "as Windows-1252 or Latin-1: loridex reads code page 850, so install what loridex-hlp "
      "convert --to-cp850 --from windows-1252 writes; checked as converted [latin1-text]",
      "T.HLP:2:14: error: U+201C '\xE2\x80\x9C' has no code page 850 byte [no-cp850-byte]",
      "T.HLP:2:18: error: U+201D '\xE2\x80\x9D' has no code page 850 byte [no-cp850-byte]"}},
    {"saved as Latin-1",
     "* NAO\r\nN\xE3o\r\n**\r\n",
     {"T.HLP:2:2: warning: 'N\xC3\x92o' reads as 'N\xC3\xA3o' in Windows-1252: the file looks "
      "saved "
      "as Windows-1252 or Latin-1: loridex reads code page 850, so install what loridex-hlp "
      "convert --to-cp850 --from latin-1 writes; checked as converted [latin1-text]"}},
    {"UTF-8 in doubt: mostly UTF-8, one byte that is not",
     "* DIR\r\n\xC3\xA7\xC3\xA3\xC3\xA9\xC3\xAA \xCD\r\n**\r\n",
     {"T.HLP:2:1: warning: '\xE2\x94\x9C\xC2\xBA' in code page 850 would be '\xC3\xA7' in UTF-8: "
      "the file is read as code page 850, since other bytes above 0x7F are not UTF-8; if it is "
      "UTF-8, mend those bytes and convert it [utf8-in-doubt]"}},
    {"LF line ends join the whole file",
     "* DIR\nx\n**\n",
     {"T.HLP:1:6: error: line ends in LF without CR: the reader joins it to the next line "
      "[lf-line-end]",
      "T.HLP:2:2: error: line ends in LF without CR: the reader joins it to the next line, and "
      "the end marker '**' there with it [lf-line-end]",
      "T.HLP:3:1: error: the body of 'DIRx**' (line 1) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:3:1: " + kNoMarker + " [no-end-marker]",
      "T.HLP:3:3: error: line ends in LF without CR: the reader joins it to the next line "
      "[lf-line-end]"}},
    {"one LF swallows the next header",
     "* DIR\r\nx\n* CD\r\ny\r\n**\r\n",
     {"T.HLP:2:2: error: line ends in LF without CR: the reader joins it to the next line, and "
      "the header '* CD' there with it: that topic is lost [lf-line-end]"}},
    {"LF CR, the wrong way round: the reader drops the CR with the LF",
     "* DIR\r\nx\n\ry\r\n**\r\n",
     {"T.HLP:2:2: error: line ends in LF CR, the wrong way round: write CR LF; the reader joins "
      "the lines [lf-line-end]"}},
    {"LF CR swallows the next header",
     "* DIR\r\nx\n\r* CD\r\ny\r\n**\r\n",
     {"T.HLP:2:2: error: line ends in LF CR, the wrong way round: write CR LF; the reader joins "
      "the lines, and the header '* CD' there with it: that topic is lost [lf-line-end]"}},
    {"LF CR after a comma: the field after it begins past the CR",
     "* DIR\r\nx,\n\ry\r\n**\r\n",
     {"T.HLP:2:2: warning: comma outside double quotes splits the line: 'y' is printed on a line "
      "of its own [comma-splits-line]",
      "T.HLP:2:3: error: line ends in LF CR, the wrong way round: write CR LF; the reader joins "
      "the lines [lf-line-end]"}},
    {"bytes after the end marker",
     "* DIR\r\nx\r\n**\t\r\n",
     {"T.HLP:3:3: error: delete the bytes after the end marker '**': with them the line is the "
      "header of a topic '\\t', and the file has no end marker [end-marker-bytes]"}},
    {"an end marker spelled otherwise",
     "* DIR\r\nx\r\n*FIM*\r\n",
     {"T.HLP:3:1: error: the end marker is '**' on a line of its own: '*FIM*' begins a topic "
      "'IM*' [end-marker-spelling]"}},
    {"a comment after a header's name",
     "* COPIAR   # copia\r\nx\r\n**\r\n",
     {"T.HLP:1:9: warning: a header holds no comment: the topic is named 'COPIAR   # copia', not "
      "'COPIAR'; delete from here [header-comment]"}},
    {"a description after a header's name, in a body",
     "* DIR\r\nx\r\n* COPIAR - copia arquivos\r\ny\r\n**\r\n",
     {"T.HLP:3:9: warning: a header holds only the name: the topic is named 'COPIAR - copia "
      "arquivos', not 'COPIAR'; delete from here and put the description on the next line "
      "[header-description]"}},
    {"a no-break space after a header's name",
     "* DIR\xFF\r\nx\r\n**\r\n",
     {"T.HLP:1:6: warning: a no-break space (byte 0xFF) in the header: the topic is named "
      "'DIR\xC2\xA0', which a command typed with a space or none misses; delete it "
      "[nbsp-in-header]"}},
    {"a no-break space ahead of '*'",
     "* DIR\r\nx\r\n\xFF* CD\r\ny\r\n**\r\n",
     {"T.HLP:3:1: warning: a no-break space (byte 0xFF) ahead of '*': this line is no header, and "
      "the topic it names is lost into the body of 'DIR'; delete it [nbsp-before-star]"}},
    {"a byte-order mark ahead of a header, where a file with one was joined on",
     "* DIR\r\nx\x82\r\n\xEF\xBB\xBF* CD\r\ny\r\n**\r\n",
     {"T.HLP:3:1: error: a byte-order mark (bytes EF BB BF, shown as '\xC2\xB4\xE2\x95\x97"
      "\xE2\x94\x90') ahead of '*': this line is no header, and the topic 'CD' is lost into "
      "the body of 'DIR'; delete the mark [byte-order-mark]"}},
    {"a byte-order mark ahead of the end marker",
     "* DIR\r\nx\x82\r\n\xEF\xBB\xBF**\r\n",
     {"T.HLP:3:1: error: a byte-order mark (bytes EF BB BF, shown as '\xC2\xB4\xE2\x95\x97"
      "\xE2\x94\x90') ahead of '*': this line is no header, and the end marker '**' is lost "
      "into the body of 'DIR'; delete the mark [byte-order-mark]",
      "T.HLP:3:1: error: the body of 'DIR' (line 1) runs to the end of the file: its lookup "
      "prints it, then ends in " +
          kPastEnd + " [body-runs-to-end]",
      "T.HLP:3:1: " + kNoMarker + " [no-end-marker]"}},
    {"a byte-order mark ahead of a body line",
     "* DIR\r\nx\x82\r\n\xEF\xBB\xBFy\r\n**\r\n",
     {"T.HLP:3:1: warning: a byte-order mark (bytes EF BB BF, shown as '\xC2\xB4\xE2\x95\x97"
      "\xE2\x94\x90') begins this line and is printed with it; delete it [byte-order-mark]"}},
    {"a byte-order mark ahead of the first header, after a comment",
     "# ajuda\r\n\xEF\xBB\xBF* DIR\r\nx\x82\r\n**\r\n",
     {"T.HLP:2:1: error: a byte-order mark (bytes EF BB BF, shown as '\xC2\xB4\xE2\x95\x97"
      "\xE2\x94\x90') ahead of '*': this line is no header, and the topic 'DIR' is never found; "
      "delete the mark [byte-order-mark]",
      "T.HLP:3:1: " + kOutside + " [outside-topic]"}},
    {"a byte-order mark in the middle of a UTF-8 file",
     "* DIR\nx\xC3\xA7\n\xEF\xBB\xBF* CD\ny\n**\n",
     {"T.HLP:2:2: error: the file is UTF-8 ('\xC3\xA7' would print as '\xE2\x94\x9C\xC2\xBA')" +
          kInstall + " [utf8-source]",
      "T.HLP:3:1: warning: byte-order mark in the middle of the file dropped: its bytes, read as "
      "code page 850, would hide the header '* CD' after it [byte-order-mark]"}},
    {"a line of only a comma",
     "* DIR\r\nx\r\n,\r\n**\r\n",
     {"T.HLP:3:1: warning: a line of only ',' prints two empty lines [lone-comma]"}},
    {"CR without LF",
     "* DIR\r\nx\ry\r\n**\r\n",
     {"T.HLP:2:2: warning: line ends in CR without LF: what follows is printed as a line of its "
      "own [cr-line-end]"}},
    {"CR CR LF prints an extra empty line",
     "* DIR\r\nx\r\r\ny\r\n**\r\n",
     {"T.HLP:2:2: warning: CR CR: loridex prints an extra empty line here [cr-cr-lf]"}},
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
      "T.HLP:3:3: warning: delete the extra space after '* ': the topic is named ' CD', which "
      "only a command in double quotes finds [header-extra-space]",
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
      "T.HLP:5:1: warning: this '#' line is a body line of 'CD' and is printed to users: only a "
      "line outside every topic is a comment [hash-in-body]",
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
      kIndentNote5,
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
     {"T.HLP:2:81: warning: this line is 493 characters: at width 80 it wraps onto the next line "
      "of the screen [wide-line]",
      "T.HLP:3:21: error: this double quote is never closed: the rest of the file is one field "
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
     {kWide30300,
      "T.HLP:4:1: error: the lookup of '" + std::string(60, 'L') + "...' ends in " + kSearchFull +
          " at line 2, before it reaches this topic [topic-unreached]",
      "T.HLP:6:1: warning: a lookup of a name of 141 bytes or more that the file does not hold "
      "ends in " +
          kSearchFull + " at line 2 [long-unknown-name]"}},
    {"a line that fails only longer unknown names",
     "* A\r\n" + std::string(30300, 'x') + "\r\n*\r\n**\r\n",
     {kWide30300,
      "T.HLP:4:1: warning: a lookup of a name of 141 bytes or more that the file does not hold "
      "ends in " +
          kSearchFull + " at line 2 [long-unknown-name]"}},
    {"form feed in a body",
     "* DIR\r\nx\x0Cy\r\n**\r\n",
     {"T.HLP:2:2: warning: form feed: on a terminal loridex empties the view as it prints it, and "
      "the answer is wiped [form-feed]"}},
    {"pasted terminal colours, one finding a line",
     "* DIR\r\n\x1B[1mBold\x1B[0m\r\n\x07\r\n**\r\n",
     {"T.HLP:2:1: warning: control byte 0x1B ('\xE2\x86\x90' on the screen): loridex writes it "
      "as it is, and a terminal may act on it [control-byte]",
      "T.HLP:3:1: warning: control byte 0x07 ('\xE2\x80\xA2' on the screen): loridex writes it "
      "as it is, and a terminal may act on it [control-byte]"}},
    {"header right after a header, meant as an alias",
     "* CHDIR\r\n* CD\r\nbody\r\n**\r\n",
     {"T.HLP:2:1: warning: header right after the header of 'CHDIR' (line 1): that topic answers "
      "with an empty body; a topic has one name, so give each name the body "
      "[header-after-header]"}},
    {"an indented example, one note a topic",
     "* DIR\r\nUso:\r\n    DIR /P\r\n\tDIR /W\r\n\"    kept\"\r\n**\r\n",
     {"T.HLP:3:1: note: the reader drops the spaces and TABs that begin a body line: this "
      "topic's indents are lost; put such a line in double quotes to keep its indent "
      "[indent-dropped]"}},
    {"a line wider than the display",
     "* DIR\r\n" + std::string(80, 'x') + "\r\n" + std::string(81, 'y') + "\r\n**\r\n",
     {"T.HLP:3:81: warning: this line is 81 characters: at width 80 it wraps onto the next line "
      "of the screen [wide-line]"}},
    {"a line that fits only in a directory of a short name",
     "* A\r\n" + std::string(30380, 'x') + "\r\n**\r\n",
     {"T.HLP:2:1: warning: installed in a directory whose full name is 255 characters, the lookup "
      "of 'A' ends here in error 14 'Out of string space'; check --dir PATH for the directory it "
      "goes in [room-for-directory]",
      "T.HLP:2:81: warning: this line is 30380 characters: at width 80 it wraps onto the next "
      "line of the screen [wide-line]",
      "T.HLP:3:1: warning: a lookup of a name of 61 bytes or more that the file does not hold "
      "ends in error 14 'Out of string space' at line 2 [long-unknown-name]"}},
    {"a name with accented capitals",
     "* A\x80\xC7O\r\nx\r\n**\r\n",
     {"T.HLP:1:1: warning: only a to z are folded to capitals in a lookup: 'a\xC3\xA7\xC3\xA3o' "
      "and "
      "'A\xC3\xA7\xC3\xA3o' miss 'A\xC3\x87\xC3\x83O'; add a twin topic '* a\xC3\xA7\xC3\xA3o' "
      "with the same body ahead of this one [accent-case]"}},
    {"a name too long for the answer's line",
     "* " + std::string(75, 'N') + "\r\nx\r\n**\r\n",
     {"T.HLP:1:1: warning: the name is 75 bytes: at width 80 the answer puts it on the line after "
      "'Comando: ' [long-name]"}},
};

class CheckFindings : public ::testing::TestWithParam<CheckCase> {};

// The plain scan and each vector scan are held to the same expected lines, so a failure names the
// scan that differs. Should vector_isas() give an empty list, the plain scan is still tested.
TEST_P(CheckFindings, AreTheExpectedLinesInFileOrder) {
  EXPECT_EQ(scan(GetParam().help, 80, std::nullopt).findings, GetParam().findings) << "plain scan";
  for (const VectorIsa isa : vector_isas()) {
    // Each instruction set is passed explicitly; the default argument of scan would try the
    // fastest one only.
    EXPECT_EQ(scan(GetParam().help, 80, isa).findings, GetParam().findings) << isa_name(isa);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CheckFindings, ::testing::ValuesIn(kCases), CaseName());

// The plain TEST can share the fixture's name, because the table's rows run under the suite name
// Table/CheckFindings. A name of 32 bytes passes at width 80 and is reported at 40, so the limit
// follows the width and is not a fixed length.
TEST(CheckFindings, WidthFortyMovesShorterNames) {
  const std::string help = "* " + std::string(32, 'N') + "\r\nx\r\n**\r\n";
  EXPECT_TRUE(scan(help, 80).findings.empty());
  EXPECT_EQ(scan(help, 40).findings,
            std::vector<std::string>{"T.HLP:1:1: warning: the name is 32 bytes: at width 40 the "
                                     "answer puts it on the line after 'Comando: ' [long-name]"});
}

// Correct files, each of which must give no finding at all.
std::string box_drawing_and_every_utf8_pair() {
  // A table drawn in code page 850's box characters, then every pair of
  // bytes that forms a well-formed UTF-8 sequence, each on a line of its own.
  std::string help =
      "* TABELA\r\n"
      "\xC9\xCD\xCD\xCD\xCB\xCD\xCD\xCD\xBB\r\n"
      "\xBA N\xC6o \xBA Sim \xBA\r\n"
      "\xCC\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB9\r\n"
      "\xDA\xC4\xC4\xBF \xC3\xC4\xB4 \xC0\xC4\xD9\r\n"
      "\xC8\xCD\xCD\xCD\xCA\xCD\xCD\xCD\xBC\r\n";
  // The lead bytes of two-byte sequences. 0xC0 and 0xC1 are left out, since they could only begin
  // overlong forms, which are not well-formed. 30 lead bytes with 64 second bytes give 1920 lines.
  for (int lead = 0xC2; lead <= 0xDF; ++lead) {
    for (int next = 0x80; next <= 0xBF; ++next) {
      help += static_cast<char>(lead);
      help += static_cast<char>(next);
      // CR LF keeps neighbouring pairs apart and is the line end the reader wants; LF alone would
      // bring an [lf-line-end] finding for each pair.
      help += "\r\n";
    }
  }
  // The end marker closes the topic's body; without it the file would give [body-runs-to-end] and
  // [no-end-marker].
  return help + "**\r\n";
}

// Near misses of the findings above. Bytes 0xC4 0xBF are a box edge and corner in code page 850
// but also form U+013F in UTF-8, and must not make the file look like UTF-8. The accented name
// passes here because its lower-case twin comes first, a TAB passes because it stands inside the
// line, and 0x1A passes because no byte follows it.
const CheckCase kCorrect[] = {
    {"box drawing and every UTF-8 pair of code page 850 bytes",
     box_drawing_and_every_utf8_pair(),
     {}},
    {"double box corner and edge", "* T\r\n\xC9\xCD\xBB\r\n**\r\n", {}},
    {"single box edge and corner", "* T\r\n\xC4\xBF\r\n\xC4\xB4\r\n**\r\n", {}},
    {"double box edge and corner", "* T\r\n\xCD\xBC\r\n**\r\n", {}},
    {"letter pair that forms UTF-8", "* T\r\n\xC7\x82 e \xC6o\r\n**\r\n", {}},
    {"Portuguese in code page 850",
     "* COPIAR\r\nCopia arquivos. N\xC6o pergunta.\r\n"
     "Informa\x87\xE4"
     "es do comando; op\x87\xC6o /P.\r\n**\r\n",
     {}},
    {"a name with accented capitals after its twin",
     "* a\x87\xC6o\r\nx\r\n* A\x80\xC7O\r\nx\r\n**\r\n",
     {}},
    {"lower-case headers", "* copiar\r\nx\r\n* ren\r\ny\r\n**\r\n", {}},
    {"spaces after the end marker", "* T\r\nx\r\n**   \r\n", {}},
    {"Ctrl-Z after the end marker", "* T\r\nx\r\n**\r\n\x1A", {}},
    {"TAB-aligned columns", "* DIR\r\n/P\tpausa\r\n/W\tlargo\r\n**\r\n", {}},
};

// A fixture of its own, so that correct files are listed apart from broken ones. They are scanned
// once, with the default vector code.
class CorrectFiles : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CorrectFiles, GiveNoFinding) {
  // Compares with the row's empty list instead of asking for empty(), so that a failure prints the
  // findings that came up.
  EXPECT_EQ(scan(GetParam().help).findings, GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(Table, CorrectFiles, ::testing::ValuesIn(kCorrect), CaseName());

TEST(CheckFindings, SampleHelpFileHasNoneAndListsEveryTopic) {
  // Binary mode keeps CR LF and any 0x1A as they are in the file, on platforms where text mode
  // would change them. The path is joined when compiling, so the macro has to be a string literal.
  std::ifstream in(LORIDEX_SOURCE_DIR "/examples/LORIDEX.HLP", std::ios::binary);
  const std::string sample((std::istreambuf_iterator<char>(in)), {});
  // A file that cannot be opened reads as an empty string and raises no error, so stop here
  // instead of failing on each list below.
  ASSERT_FALSE(sample.empty());
  const Checked s = scan(sample);
  // Its usage lines are indented, which the reader drops: a note in each
  // topic that has one, and no error or warning.
  std::vector<std::string> notes;
  for (const std::string& f : s.findings) {
    EXPECT_NE(f.find(": note: "), std::string::npos) << f;
    EXPECT_TRUE(f.ends_with("[indent-dropped]")) << f;
    // Keeps the position alone: "T.HLP:9:1: note: ..." becomes "T.HLP:9:1". If ": note: " is
    // absent, find gives npos and the whole line is kept, so it also shows up in the comparison
    // below.
    notes.push_back(f.substr(0, f.find(": note: ")));
  }
  // One position for each of the six topics. Adding or removing a line in the sample moves the
  // ones after it, and this list has to follow.
  EXPECT_EQ(notes, (std::vector<std::string>{"T.HLP:9:1", "T.HLP:20:1", "T.HLP:29:1", "T.HLP:38:1",
                                             "T.HLP:47:1", "T.HLP:55:1"}));
  std::vector<std::string> names;
  for (const hlp::TopicEntry& t : s.topics) {
    names.push_back(t.name);
    // Any other state would mean that a lookup of this name does not get here, for instance
    // because an earlier topic has the same name.
    EXPECT_EQ(t.state, "found") << t.name;
    EXPECT_GT(t.body_lines, 0u) << t.name;
  }
  // The order is that of the file, so moving a topic in the sample fails here too.
  EXPECT_EQ(names, (std::vector<std::string>{"DIR", "COPY", "DEL", "CD", "REN", "TYPE"}));
}

// Gives an empty string if the file cannot be opened; the caller's check on the size catches that.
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
  // The highest offset used below is 325. substr throws when its start lies past the end, and the
  // sample must also go on for a while after the inserted byte.
  ASSERT_GT(sample.size(), 400u);
  // The NUL needs the count constructor, since a literal holding just a NUL would convert to an
  // empty string. The x after CR keeps it a CR without LF even where the next byte of the sample
  // is LF.
  const std::string notes[] = {std::string(1, '\0'), "\n", "\rx", "\x0C", "\x1B", "\x7F", "\x1A"};
  for (const std::string& note : notes) {
    // 256 is 4 times 64. The 70 offsets cover all 64 places within a step and go 6 bytes into the
    // next one.
    for (std::size_t at = 256; at < 256 + 70; ++at) {
      // Inserted, not overwritten, so the rest of the sample shifts by the length of the note and
      // its own line ends also fall on other places within the steps.
      const std::string help = sample.substr(0, at) + note + sample.substr(at);
      // The reference for this offset. No text is written out here, because the findings change
      // with the place where the byte lands.
      const Checked plain = scan(help, 80, std::nullopt);
      ASSERT_FALSE(plain.findings.empty()) << "offset " << at;
      for (const VectorIsa isa : vector_isas()) {
        const Checked fast = scan(help, 80, isa);
        EXPECT_EQ(fast.findings, plain.findings) << isa_name(isa) << ", offset " << at;
        // Compared separately, since a topic missed or made up by a vector scan need not show in
        // the findings.
        EXPECT_EQ(fast.topics.size(), plain.topics.size()) << isa_name(isa) << ", offset " << at;
      }
    }
  }
}

// Past a quoted field that no lookup can read, the lines inside it give no
// findings of their own, and the body lines counted are those printed.
TEST(CheckFindings, NoCascadeAfterAFieldThatCannotBeRead) {
  std::string help = "* A\r\nx\r\n\"";
  // The 1500 lines come to 36390 bytes, more than the 30800 that already fail every lookup in the
  // table. Each holds a comma, which outside the quotes would give a [comma-splits-line] finding.
  for (int i = 0; i < 1500; ++i) help += "linha " + std::to_string(i) + ", com virgula\r\n";
  help += "fim\"\r\ny\r\n* B\r\nz\r\n**\r\n";
  const Checked s = scan(help);
  // The one field that is too long gives three findings, for the three kinds of lookup that meet
  // it: of its own topic, of a name not in the file and of the topic after it. Neither the commas
  // nor the quote that spans lines is reported as well.
  EXPECT_EQ(s.findings,
            (std::vector<std::string>{
                "T.HLP:3:1: error: the lookup of 'A' (line 1) prints 1 body lines, then ends here "
                "in " +
                    kSearchFull + " [topic-fails]",
                "T.HLP:3:1: error: a lookup of a name that the file does not hold ends here in " +
                    kSearchFull + " [unknown-name-fails]",
                "T.HLP:1505:1: error: the lookup of 'B' ends in " + kSearchFull +
                    " at line 3, before it reaches this topic [topic-unreached]"}));
  // ASSERT, because the lines below index into the topics and would read past the end of a shorter
  // list.
  ASSERT_EQ(s.topics.size(), 2u);
  // Just 'x' counts. 'y' belongs to 'A' too, but stands after the field where the lookup ends.
  EXPECT_EQ(s.topics[0].body_lines, 1u);
  EXPECT_EQ(s.topics[1].body_lines, 0u);
}

TEST(CheckFindings, ListStatesNameTheLineTheyDependOn) {
  const Checked s = scan("* DIR\r\nx\r\ny\r\n* dir\r\nz\r\n* ONE\r\n**\r\n* LATE\r\n");
  ASSERT_EQ(s.topics.size(), 4u);
  EXPECT_EQ(s.topics[0].state, "found");
  EXPECT_EQ(s.topics[0].body_lines, 2u);
  EXPECT_EQ(s.topics[1].state, "shadowed by line 1");
  EXPECT_EQ(s.topics[2].state, "found");
  // An empty body does not change the state: 'ONE' is found and answers with no lines, since the
  // end marker follows its header directly.
  EXPECT_EQ(s.topics[2].body_lines, 0u);
  EXPECT_EQ(s.topics[3].state, "unreachable after the end marker at line 7");
  // A line meant as the end marker says so in one finding, and the topic
  // the reader makes of it still ends as its lookup does.
  const Checked meant = scan("* DIR\r\nx\r\n**\t\r\n");
  // The second topic is the one named by the TAB after '**'.
  ASSERT_EQ(meant.topics.size(), 2u);
  // The number in kPastEnd: with no end marker left, the body of this topic runs to the end of the
  // data.
  EXPECT_EQ(meant.topics[1].error, 62);
  // That one is [end-marker-bytes]; [body-runs-to-end] and [no-end-marker] would repeat the same
  // cause and are not given.
  EXPECT_EQ(meant.findings.size(), 1u);
}

// loridex-hlp(1) lists every finding by its name.
TEST(CheckFindings, EveryNameIsInTheManualPage) {
  std::ifstream in(LORIDEX_SOURCE_DIR "/docs/loridex-hlp.1", std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), {});
  // A missing page also reads as an empty string; stopping here gives one failure instead of one
  // for each name.
  ASSERT_FALSE(page.empty());
  for (const hlp::FindingKind& k : hlp::finding_kinds()) {
    // The newline ties the name to the start of a .BR line, and the space and double quote after
    // it keep a name from matching as the beginning of a longer one. A mention in running text
    // does not count as an entry.
    EXPECT_NE(page.find("\n.BR " + std::string(k.name) + " \""), std::string::npos) << k.name;
  }
}

}  // namespace
}  // namespace loridex::testing
