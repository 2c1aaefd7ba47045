// loridex-hlp convert from each source encoding an editor writes, held to the
// system's iconv as the reference, and the round trips that give a source
// back byte for byte; the encoding tables against iconv's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hlp/codepage.h"
#include "hlp/source_decoder.h"
#include "hlp/source_encoding.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace loridex::testing {
namespace {

proc::Run tool(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), LORIDEX_HLP_BINARY);
  return proc::run_redirected(dir.path(), {}, args);
}

// convert --to-cp850 of the file `name` in `dir`, with the options `from`.
proc::Run to_cp850(const ScratchDir& dir, const std::vector<std::string>& from,
                   const std::string& name) {
  std::vector<std::string> args = {"convert", "--to-cp850"};
  args.insert(args.end(), from.begin(), from.end());
  args.push_back(name);
  return tool(dir, args);
}

// What iconv makes of the file `name` in `dir`; a failed conversion fails the test.
std::string iconv(const ScratchDir& dir, const std::string& from, const std::string& to,
                  const std::string& name) {
  const proc::Run r = proc::run_redirected(dir.path(), {}, {"iconv", "-f", from, "-t", to, name});
  EXPECT_EQ(r.exit.status, 0) << from << " to " << to << ": " << r.errors;
  return r.output;
}

// A source in UTF-8 with LF line ends that every encoding here can hold:
// Portuguese and the other Latin-1 letters code page 850 has.
const std::string kSource =
    "* COPIAR\n"
    "Copia arquivos. N\xC3\xA3o pergunta nada; a\xC3\xA7\xC3\xA3o \xC3\xA9 imediata.\n"
    "\xC3\x80 \xC3\x81 \xC3\x82 \xC3\x83 \xC3\x87 \xC3\x89 \xC3\x8A \xC3\x8D \xC3\x93 \xC3\x94 "
    "\xC3\x95 \xC3\x9A \xC3\xBC \xC2\xAB \xC2\xBB \xC2\xBA \xC2\xAA \xC2\xA7\n"
    "**\n";

struct Source {
  const char* iconv_name;         // as iconv names it
  std::vector<std::string> from;  // as loridex-hlp is told it
  std::string mark = "";          // put ahead of what iconv writes
};

TEST(ConvertEncodings, EachSourceBecomesWhatIconvMakesOfIt) {
  const ScratchDir dir;
  dir.write("ref.txt", kSource);
  std::string crlf;
  for (const char c : kSource) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  dir.write("ref-crlf.txt", crlf);
  const std::string cp850 = iconv(dir, "UTF-8", "CP850", "ref-crlf.txt");
  ASSERT_FALSE(cp850.empty());
  const Source kSources[] = {
      {"UTF-8", {}},
      {"UTF-8", {"--from", "utf-8"}},
      {"UTF-16", {"--from", "utf-16"}},                // with a byte-order mark
      {"UTF-16", {}},                                  // found by its byte-order mark
      {"UTF-16BE", {"--from", "utf-16"}, "\xFE\xFF"},  // big-endian, as its mark says
      {"UTF-16BE", {}, "\xFE\xFF"},
      {"UTF-16LE", {"--from=utf-16"}},
      {"UTF-16BE", {"--from", "utf-16be"}},
      {"WINDOWS-1252", {"--from", "windows-1252"}},
      {"ISO-8859-1", {"--from", "latin-1"}},
  };
  for (const Source& s : kSources) {
    SCOPED_TRACE(s.iconv_name);
    dir.write("src.txt", s.mark + iconv(dir, "UTF-8", s.iconv_name, "ref.txt"));
    const proc::Run r = to_cp850(dir, s.from, "src.txt");
    EXPECT_EQ(r.exit.status, 0) << r.errors;
    EXPECT_EQ(r.output, cp850);
    // And back: the UTF-8 source, byte for byte.
    dir.write("out.hlp", r.output);
    EXPECT_EQ(tool(dir, {"convert", "--to-utf8", "out.hlp"}).output, kSource);
    EXPECT_EQ(tool(dir, {"convert", "--to-utf8", "--crlf", "out.hlp"}).output, crlf);
  }
}

TEST(ConvertEncodings, ABadByteOfTheSourceIsAnErrorAtItsPlace) {
  const ScratchDir dir;
  dir.write("w.txt",
            "* A\r\nab\x81"
            "c\r\n");
  const proc::Run r = tool(dir, {"convert", "--to-cp850", "--from", "windows-1252", "w.txt"});
  EXPECT_EQ(r.exit.status, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors,
            "w.txt:2:3: error: bytes that are no windows-1252 character: the file is not "
            "windows-1252 text [bad-source-byte]\n"
            "loridex-hlp: w.txt: nothing written\n");
  dir.write("u.txt", std::string("\xFF\xFE"
                                 "A\0\x00\xD8"
                                 "B\0",
                                 8));  // a lone high surrogate
  const proc::Run u = tool(dir, {"convert", "--to-cp850", "--from", "utf-16", "u.txt"});
  EXPECT_EQ(u.exit.status, 1);
  EXPECT_NE(u.errors.find("u.txt:1:2: error: bytes that are no utf-16le character"),
            std::string::npos)
      << u.errors;
}

// Characters that have a byte, but surprise as one, are converted with a warning.
TEST(ConvertEncodings, NoBreakSpaceAndControlCharactersAreConvertedWithAWarning) {
  const ScratchDir dir;
  dir.write("in.txt", "* A\xC2\xA0\nx\x1B[1my\x0C\n**\n");
  const proc::Run r = tool(dir, {"convert", "--to-cp850", "in.txt"});
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.output, "* A\xFF\r\nx\x1B[1my\x0C\r\n**\r\n");
  EXPECT_EQ(r.errors,
            "in.txt:1:4: warning: U+00A0 no-break space becomes byte 0xFF, which looks like a "
            "space but is none: a name or '*' next to it is not found [nbsp]\n"
            "in.txt:2:2: warning: U+001B is a control character: a terminal may act on it "
            "[control-char]\n"
            "in.txt:2:7: warning: U+000C is a control character: on a terminal loridex empties "
            "the view as it prints it [control-char]\n");
}

// A byte-order mark past the start, where a file saved with one was joined to
// another, is dropped from every source with a warning that names the header
// its bytes would hide; in single-byte text its three bytes stand for it.
TEST(ConvertEncodings, AByteOrderMarkInTheMiddleIsDroppedWithAWarning) {
  const ScratchDir dir;
  const std::string warning =
      "in.txt:3:1: warning: byte-order mark in the middle of the file dropped: its bytes, read "
      "as code page 850, would hide the header '* B' after it [byte-order-mark]\n";
  const struct {
    std::vector<std::string> from;
    std::string source;
  } kSources[] = {
      {{}, "* A\nx\n\xEF\xBB\xBF* B\ny\n**\n"},
      {{"--from", "latin-1"}, "* A\nx\n\xEF\xBB\xBF* B\ny\n**\n"},
      {{"--from", "windows-1252"}, "* A\nx\n\xEF\xBB\xBF* B\ny\n**\n"},
      {{"--from", "utf-16le"},
       std::string("*\0 \0A\0\n\0x\0\n\0\xFF\xFE*\0 \0B\0\n\0y\0\n\0*\0*\0\n\0", 32)},
  };
  for (const auto& s : kSources) {
    SCOPED_TRACE(s.from.empty() ? "utf-8" : s.from[1]);
    dir.write("in.txt", s.source);
    const proc::Run r = to_cp850(dir, s.from, "in.txt");
    EXPECT_EQ(r.exit.status, 0);
    EXPECT_EQ(r.output, "* A\r\nx\r\n* B\r\ny\r\n**\r\n");
    EXPECT_EQ(r.errors, warning);
  }
}

// The mark's bytes in single-byte text may come in two pieces; a part of
// them that the text ends in is letters.
TEST(SourceDecoder, TheBytesOfAByteOrderMarkAcrossPiecesOfSingleByteText) {
  hlp::SourceDecoder split(hlp::Encoding::latin1);
  std::string out;
  split.feed("a\xEF", out);
  split.feed(
      "\xBB\xBF"
      "b",
      out);
  split.finish(out);
  EXPECT_EQ(out,
            "a\xEF\xBB\xBF"
            "b");
  hlp::SourceDecoder cut(hlp::Encoding::latin1);
  out.clear();
  cut.feed("a\xEF\xBB", out);
  cut.finish(out);
  EXPECT_EQ(out, "a\xC3\xAF\xC2\xBB");
}

// A lone CR and a CR CR LF are kept, and said with what loridex prints there.
TEST(ConvertEncodings, LoneCrAndCrCrLfAreToldWithWhatLoridexPrints) {
  const ScratchDir dir;
  dir.write("in.txt", "* A\na\rb\r\r\nc\n**\n");
  const proc::Run r = tool(dir, {"convert", "--to-cp850", "in.txt"});
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.output, "* A\r\na\rb\r\r\nc\r\n**\r\n");
  EXPECT_EQ(r.errors,
            "in.txt:2:2: warning: CR without LF: loridex prints what follows as a line of its own "
            "[cr-line-end]\n"
            "in.txt:2:4: warning: CR CR: loridex prints an extra empty line here [cr-cr-lf]\n");
}

TEST(ConvertEncodings, UsageOfFromAndCrlf) {
  const ScratchDir dir;
  dir.write("a.txt", "* A\n**\n");
  EXPECT_EQ(tool(dir, {"convert", "--to-cp850", "--from", "ebcdic", "a.txt"}).exit.status, 2);
  EXPECT_EQ(tool(dir, {"convert", "--to-utf8", "--from", "utf-8", "a.txt"}).exit.status, 2);
  EXPECT_EQ(tool(dir, {"convert", "--to-cp850", "--crlf", "a.txt"}).exit.status, 2);
}

// Every byte of Windows-1252 and of code page 850 reads as iconv reads it;
// the five bytes Windows-1252 leaves out, iconv refuses.
TEST(ConvertEncodings, TablesAgreeWithIconv) {
  const ScratchDir dir;
  for (int b = 0x80; b <= 0xFF; ++b) {
    dir.write("b", std::string(1, static_cast<char>(b)));
    const proc::Run r =
        proc::run_redirected(dir.path(), {}, {"iconv", "-f", "WINDOWS-1252", "-t", "UTF-8", "b"});
    const char32_t c = hlp::windows1252_char(static_cast<std::uint8_t>(b));
    if (c == 0) {
      EXPECT_NE(r.exit.status, 0) << std::hex << b;
    } else {
      EXPECT_EQ(r.output, hlp::utf8_of(c)) << std::hex << b;
    }
    EXPECT_EQ(iconv(dir, "CP850", "UTF-8", "b"),
              hlp::utf8_of(hlp::cp850_char(static_cast<std::uint8_t>(b))))
        << std::hex << b;
  }
}

}  // namespace
}  // namespace loridex::testing
