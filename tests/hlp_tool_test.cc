// The built loridex-hlp as an author runs it: show against the built loridex
// in the same directory, byte for byte; convert both ways with its errors and
// its replacing of the output file; the usage, help and exit statuses.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hlp/codepage.h"
#include "hlp/convert.h"
#include "hlp/preview.h"
#include "tests/child_process.h"

namespace loridex::testing {
namespace {

// The tool under test: the one named by LORIDEX_HLP_BINARY in the environment
// (the Windows build under wine), else the one this build made.
const std::string kTool = [] {
  const char* named = std::getenv("LORIDEX_HLP_BINARY");
  return std::string(named != nullptr && *named != '\0' ? named : LORIDEX_HLP_BINARY);
}();

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

proc::Run tool(const ScratchDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), kTool);
  return proc::run_redirected(dir.path(), {}, args);
}

// What loridex writes to a redirected standard output for `command`, run in
// `dir` on a terminal of `width` columns (no terminal at all for 80).
std::string loridex_answer(const ScratchDir& dir, const std::string& command, int width) {
  dir.write("LORIDEX.CMD", command + "\r\n");
  if (width == 80) return proc::run_redirected(dir.path()).output;
  const std::string out = dir.path() + "/answer.out";
  proc::PtyRun::Options options;
  options.columns = width;
  options.output_file = out;
  options.input_from_terminal = false;
  {
    proc::PtyRun run(dir, options);
    run.wait_exit();
  }
  const std::string answer = dir.entries().at("answer.out");
  std::remove(out.c_str());
  return answer;
}

// Help files with the shapes that change an answer: commas, quotes, long
// names beside "Comando: ", a body left open, a long line near the string
// space's limit, letters of code page 850.
std::string generated_help(unsigned seed) {
  std::mt19937 random(seed);
  std::string file = "# gerado\r\n";
  const int topics = 2 + static_cast<int>(random() % 5);
  for (int t = 0; t < topics; ++t) {
    const std::size_t extra = std::vector<std::size_t>{0, 3, 30, 70, 200}[random() % 5];
    file +=
        "* T" + std::to_string(t) + std::string(extra, 'q') + (t % 2 ? "\x87\xC6" : "") + "\r\n";
    const int lines = static_cast<int>(random() % 5);
    for (int l = 0; l < lines; ++l) {
      switch (random() % 6) {
        case 0:
          file += "a, b\r\n";
          break;
        case 1:
          file += "\"x, y\"\r\n";
          break;
        case 2:
          file += "    indented\tTAB  \r\n";
          break;
        case 3:
          file += std::string(29000 + random() % 2000, 'z') + "\r\n";
          break;
        case 4:
          file += "\r\n";
          break;
        default:
          file += "Aten\x87\xC6o\r\n";
      }
    }
  }
  if (random() % 3 != 0) file += "**\r\n";
  return file;
}

std::vector<std::string> names_of(const std::string& help) {
  std::vector<std::string> names;
  for (std::size_t at = 0; (at = help.find("\r\n* ", at)) != std::string::npos; at += 2) {
    const std::size_t start = at + 4;
    names.push_back(help.substr(start, help.find("\r\n", start) - start));
  }
  return names;
}

TEST(Show, GivesTheBytesOfLoridexRunInTheSameDirectory) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    const ScratchDir dir;
    const std::string help = generated_help(seed);
    dir.write("LORIDEX.HLP", help);
    std::vector<std::string> names = names_of(help);
    names.push_back("nada");  // the file holds no such topic
    for (const int width : {80, 40}) {
      for (const std::string& name : names) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", width " + std::to_string(width) +
                     ", name " + name.substr(0, 20));
        const std::string expected = loridex_answer(dir, name, width);
        ASSERT_FALSE(expected.empty());
        const proc::Run raw =
            tool(dir, {"show", "--raw", "--width", std::to_string(width), "LORIDEX.HLP", name});
        EXPECT_EQ(raw.exit.status, 0);
        EXPECT_EQ(raw.errors, "");
        EXPECT_EQ(raw.output, expected);
        const proc::Run shown =
            tool(dir, {"show", "--width=" + std::to_string(width), "LORIDEX.HLP", name});
        EXPECT_EQ(shown.output, hlp::cp850_screen_text(expected));
      }
    }
    EXPECT_TRUE(dir.entries().contains("LORIDEX.HLP"));
  }
}

// Control bytes in a body reach the author's terminal as the glyphs the
// screen shows, never as escapes; --raw keeps loridex's bytes.
TEST(Show, ControlBytesAsTheScreenShowsThem) {
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", "* COR\r\n\x1B[1mnegrito\x1B[0m \x07\x0C\x01\x7F\tfim\r\n**\r\n");
  for (const int width : {80, 40}) {
    const std::string expected = loridex_answer(dir, "COR", width);
    const std::string w = std::to_string(width);
    EXPECT_EQ(tool(dir, {"show", "--raw", "--width", w, "LORIDEX.HLP", "COR"}).output, expected);
    const std::string shown = tool(dir, {"show", "--width", w, "LORIDEX.HLP", "COR"}).output;
    EXPECT_EQ(shown, hlp::cp850_screen_text(expected));
    EXPECT_EQ(shown.find_first_of("\x1B\x07\x0C\x01\x7F"), std::string::npos);
    EXPECT_NE(shown.find("\xE2\x86\x90[1mnegrito\xE2\x86\x90[0m \xE2\x80\xA2\xE2\x99\x80"
                         "\xE2\x98\xBA\xE2\x8C\x82\tfim\r\n"),
              std::string::npos)
        << shown;
  }
}

TEST(Show, RunsInTheFilesOwnDirectoryWhateverItIsCalled) {
  // The room of the help file's channel record grows with the directory's
  // name: a body line that fits in a short directory fails in a long one.
  const ScratchDir dir;
  const std::string deep = dir.path() + "/" + std::string(150, 'd');
  mkdir(deep.c_str(), 0755);
  const std::string help = "* X\r\n" + std::string(30540, 'b') + "\r\n*\r\n";
  for (const std::string& where : {dir.path(), deep}) {
    write_file(where + "/ajuda.txt", help);
    write_file(where + "/LORIDEX.HLP", help);
    write_file(where + "/LORIDEX.CMD", "x\r\n");
    const proc::Run real = proc::run_redirected(where);
    const proc::Run shown =
        proc::run_redirected(where, {}, {kTool, "show", "--raw", "ajuda.txt", "x"});
    EXPECT_EQ(shown.output, real.output) << where.size();
    const proc::Run from_elsewhere =
        proc::run_redirected(dir.path(), {}, {kTool, "show", "--raw", where + "/ajuda.txt", "x"});
    EXPECT_EQ(from_elsewhere.output, real.output);
  }
}

// A name typed in a UTF-8 terminal (or on a Windows command line) asks for
// the code page 850 bytes of its characters, as a host's command file would.
TEST(Show, AnAccentedNameTypedInUtf8AsksForItsCodePageBytes) {
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", "* A\x87\xC6O\r\ncorpo\r\n**\r\n");  // * AçãO
  const proc::Run r = tool(dir, {"show", "--raw", "LORIDEX.HLP", "a\xC3\xA7\xC3\xA3o"});
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_NE(r.output.find("Comando: A\x87\xC6O\r\n\r\ncorpo\r\n"), std::string::npos) << r.output;
}

// A name with a character that code page 850 lacks is refused, the character
// named by its code point; U+FFFD (what Windows makes of command-line bytes
// that are not UTF-8) is named as the replacement character.
TEST(Show, ANameWithoutACodePageByteIsRefusedByItsCodePoint) {
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", "* DIR\r\nx\r\n**\r\n");
  const struct {
    const char* name;
    const char* message;
  } kNames[] = {
      {"d\xE2\x80\x9Cir",
       "loridex-hlp: the name holds U+201C '\xE2\x80\x9C', which has no code page 850 byte\n"},
      {"d\xEF\xBF\xBDir",
       "loridex-hlp: the name holds U+FFFD '\xEF\xBF\xBD' (the replacement character: bytes "
       "that are not UTF-8), which has no code page 850 byte\n"},
  };
  for (const auto& n : kNames) {
    SCOPED_TRACE(n.name);
    const proc::Run r = tool(dir, {"show", "LORIDEX.HLP", n.name});
    EXPECT_EQ(r.exit.status, 2);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errors, n.message);
  }
}

TEST(Show, TouchesNoCommandFile) {
  const ScratchDir dir;
  dir.write("LORIDEX.HLP", "* DIR\r\nx\r\n**\r\n");
  dir.write("LORIDEX.CMD", "copy\r\n");
  const proc::Run r = tool(dir, {"show", "LORIDEX.HLP", "dir"});
  EXPECT_NE(r.output.find("Comando: DIR\r\n\r\nx\r\n"), std::string::npos);
  EXPECT_EQ(dir.entries().at("LORIDEX.CMD"), "copy\r\n");
}

// Every byte of code page 850 that stands for a character: the printable
// ASCII bytes and all 128 upper ones.
std::string every_character_byte() {
  std::string bytes;
  for (int b = 0x20; b <= 0xFF; ++b) {
    if (b != 0x7F) bytes += static_cast<char>(b);
    if (b % 32 == 31) bytes += "\r\n";
  }
  return bytes + "\r\n";
}

TEST(Convert, RoundTripsEveryCharacterOfTheCodePage) {
  const std::string cp850 = every_character_byte();
  const hlp::Conversion utf8 = hlp::cp850_to_utf8_text(cp850);
  ASSERT_FALSE(utf8.failed());
  EXPECT_NE(utf8.output.find("\xC3\x87\xC3\xBC"), std::string::npos);  // 0x80 0x81: Ç ü
  const hlp::Conversion back = hlp::utf8_to_cp850(utf8.output);
  ASSERT_FALSE(back.failed());
  EXPECT_EQ(back.output, cp850);

  const ScratchDir dir;
  dir.write("in.hlp", cp850);
  const proc::Run to_utf8 = tool(dir, {"convert", "--to-utf8", "-o", "u.txt", "in.hlp"});
  EXPECT_EQ(to_utf8.exit.status, 0);
  EXPECT_EQ(to_utf8.errors, "");
  const proc::Run to_cp850 = tool(dir, {"convert", "--to-cp850", "u.txt"});
  EXPECT_EQ(to_cp850.exit.status, 0);
  EXPECT_EQ(to_cp850.output, cp850);
}

// Code page 850 takes CR LF; UTF-8 takes LF unless CR LF is asked for; a
// lone CR stays as it is both ways.
TEST(Convert, LineEndsAsEachSideReadsThem) {
  EXPECT_EQ(hlp::utf8_to_cp850("a\nb\r\nc\n").output, "a\r\nb\r\nc\r\n");
  EXPECT_EQ(hlp::cp850_to_utf8_text("a\nb\r\nc\rd").output, "a\nb\nc\rd");
  hlp::ConvertOptions crlf{false};
  crlf.crlf = true;
  EXPECT_EQ(hlp::convert_text("a\nb\r\nc\rd", crlf).output, "a\r\nb\r\nc\rd");
}

TEST(Convert, AnUnmappableCharacterIsAnErrorAtItsPlaceAndNothingIsWritten) {
  const ScratchDir dir;
  dir.write("in.txt",
            "* DIR\nUse \xE2\x80\x9C"
            "dir\xE2\x80\x9D, n\xC3\xA3o\n");
  dir.write("out.hlp", "old\r\n");
  const proc::Run r = tool(dir, {"convert", "--to-cp850", "-o", "out.hlp", "in.txt"});
  EXPECT_EQ(r.exit.status, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors,
            "in.txt:2:5: error: U+201C '\xE2\x80\x9C' has no code page 850 byte [no-cp850-byte]\n"
            "in.txt:2:9: error: U+201D '\xE2\x80\x9D' has no code page 850 byte [no-cp850-byte]\n"
            "loridex-hlp: in.txt: nothing written\n");
  EXPECT_EQ(dir.entries(), (std::map<std::string, std::string>{{"in.txt",
                                                                "* DIR\nUse \xE2\x80\x9C"
                                                                "dir\xE2\x80\x9D, n\xC3\xA3o\n"},
                                                               {"out.hlp", "old\r\n"}}));
  const hlp::Conversion bad = hlp::utf8_to_cp850("ok\n\xFF\n");
  EXPECT_TRUE(bad.failed());
  EXPECT_EQ(bad.diagnostics.at(0).line, 2u);
  EXPECT_EQ(bad.output, "");
}

TEST(Convert, ReplacesTheOutputWholeAndDropsAByteOrderMark) {
  const ScratchDir dir;
  dir.write("in.txt", "\xEF\xBB\xBF* A\xC3\xA7\xC3\xA3o\n");
  dir.write("out.hlp", "old\r\n", 0640);
  struct stat before {};
  stat((dir.path() + "/out.hlp").c_str(), &before);
  // Each way of naming the output file.
  for (const std::vector<std::string>& output : {std::vector<std::string>{"-o", "out.hlp"},
                                                 {"-oout.hlp"},
                                                 {"--output", "out.hlp"},
                                                 {"--output=out.hlp"}}) {
    SCOPED_TRACE(output[0]);
    dir.write("out.hlp", "old\r\n", 0640);
    std::vector<std::string> args = {"convert", "--to-cp850"};
    args.insert(args.end(), output.begin(), output.end());
    args.push_back("in.txt");
    const proc::Run r = tool(dir, args);
    EXPECT_EQ(r.exit.status, 0);
    EXPECT_EQ(r.errors, "in.txt:1:1: warning: byte-order mark dropped [byte-order-mark]\n");
    EXPECT_EQ(r.output, "");
    const auto entries = dir.entries();
    EXPECT_EQ(entries.size(), 2u) << "no temporary file is left";
    EXPECT_EQ(entries.at("out.hlp"), "* A\x87\xC6o\r\n");
    struct stat st {};
    stat((dir.path() + "/out.hlp").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

// A text far larger than one piece read, with a character and a CR LF split
// at every offset of the pieces' seams, converts as it does whole.
TEST(Convert, APieceAtATimeGivesWhatTheWholeGives) {
  std::string utf8 = "\xEF\xBB\xBF";
  while (utf8.size() < 300'000) utf8 += "ab\xC3\xA7\r\n\xE2\x95\x90x\nz\r";
  const std::string cp850 = hlp::utf8_to_cp850(utf8).output;
  ASSERT_FALSE(cp850.empty());
  for (const std::size_t piece : {1, 2, 3, 5, 7, 4096, 65536}) {
    SCOPED_TRACE(piece);
    for (const bool to_cp850 : {true, false}) {
      const std::string& text = to_cp850 ? utf8 : cp850;
      const std::string whole =
          to_cp850 ? hlp::utf8_to_cp850(text).output : hlp::cp850_to_utf8_text(text).output;
      hlp::Converter converter(to_cp850);
      std::string out;
      std::vector<hlp::Diagnostic> found;
      for (std::size_t at = 0; at < text.size(); at += piece) {
        converter.feed(std::string_view(text).substr(at, piece), out, found);
      }
      converter.finish(out, found);
      EXPECT_FALSE(converter.failed());
      EXPECT_TRUE(out == whole);
    }
  }
  // A byte-order mark split over the first pieces, and a sequence cut at the end.
  hlp::Converter converter(true);
  std::string out;
  std::vector<hlp::Diagnostic> found;
  for (const char c : std::string("\xEF\xBB\xBF\xC3\xA7\xC3")) converter.feed({&c, 1}, out, found);
  converter.finish(out, found);
  EXPECT_EQ(out, "\x87");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].message, "byte-order mark dropped");
  EXPECT_EQ(found[1].column, 2u);
  EXPECT_TRUE(converter.failed());
}

// A second name of the file keeps sharing it: the file is rewritten in place
// once the new content is complete, not replaced by another.
TEST(Convert, AFileOfTwoNamesStaysOneFile) {
  const ScratchDir dir;
  dir.write("in.txt", "* A\xC3\xA7\xC3\xA3o\n" + std::string(100'000, 'x') + "\n");
  dir.write("out.hlp", "a longer old content than the new one: " + std::string(200'000, 'o'), 0640);
  ASSERT_EQ(link((dir.path() + "/out.hlp").c_str(), (dir.path() + "/kept").c_str()), 0);
  const proc::Run r = tool(dir, {"convert", "--to-cp850", "-o", "out.hlp", "in.txt"});
  EXPECT_EQ(r.exit.status, 0);
  EXPECT_EQ(r.errors, "");
  const auto entries = dir.entries();
  EXPECT_EQ(entries.size(), 3u) << "no temporary file is left";
  const std::string expected = "* A\x87\xC6o\r\n" + std::string(100'000, 'x') + "\r\n";
  EXPECT_TRUE(entries.at("out.hlp") == expected);
  EXPECT_TRUE(entries.at("kept") == expected);
}

// A read-only output file is refused, whoever runs the tool, unless forced;
// forced, it takes the new content and stays read-only. The same on every
// host: this runs against the Windows build too.
TEST(ConvertReadOnly, RefusedUnlessForcedAndKeptReadOnly) {
  const ScratchDir dir;
  dir.write("in.txt", "* A\xC3\xA7\xC3\xA3o\n");
  dir.write("out.hlp", "old\r\n", 0444);
  const proc::Run refused = tool(dir, {"convert", "--to-cp850", "-o", "out.hlp", "in.txt"});
  EXPECT_EQ(refused.exit.status, 2);
  EXPECT_NE(refused.errors.find("out.hlp: the file is read-only"), std::string::npos)
      << refused.errors;
  EXPECT_EQ(dir.entries().at("out.hlp"), "old\r\n");
  EXPECT_EQ(dir.entries().size(), 2u);
  const proc::Run forced =
      tool(dir, {"convert", "--to-cp850", "--force", "-o", "out.hlp", "in.txt"});
  EXPECT_EQ(forced.exit.status, 0) << forced.errors;
  EXPECT_EQ(dir.entries().at("out.hlp"), "* A\x87\xC6o\r\n");
  EXPECT_EQ(dir.entries().size(), 2u) << "no temporary file is left";
  struct stat st {};
  stat((dir.path() + "/out.hlp").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "still read-only";
}

TEST(Check, ShowsItsProgressOnATerminalOnceItRunsForASecond) {
  // The help file comes through a named pipe, half of it after a pause, so
  // that the check runs for more than a second however fast the machine.
  const ScratchDir dir;
  // A named pipe is no help file: it is given as standard input.
  const std::string pipe = dir.path() + "/slow.hlp";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::string half;
  for (int t = 0; t < 2000; ++t) half += "* T" + std::to_string(t) + "\r\nbody\r\n";
  std::thread writer([&] {
    std::ofstream out(pipe, std::ios::binary);
    out << half << std::flush;
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int t = 2000; t < 4000; ++t) out << "* T" << t << "\r\nbody\r\n";
    out << "**\r\n";
  });
  proc::PtyRun::Options options;
  options.command = {"sh", "-c", "exec \"$0\" check - <slow.hlp", kTool};
  options.output_file = dir.path() + "/findings";
  proc::Exit exit;
  std::string shown;
  {
    proc::PtyRun run(dir, options);
    exit = run.wait_exit();
    shown = run.shown();
  }
  writer.join();
  unlink(pipe.c_str());  // so that reading the directory's files does not wait on it
  EXPECT_EQ(exit.status, 0);
  EXPECT_NE(shown.find("\rloridex-hlp: checking <stdin>: "), std::string::npos) << shown;
  EXPECT_NE(shown.find(" KB read"), std::string::npos);
  EXPECT_TRUE(shown.ends_with("\r\x1b[K")) << "the progress line is taken away at the end";
  EXPECT_EQ(dir.entries().at("findings"), "");
}

// On a terminal each finding shows its line, the invisible bytes by name,
// and a caret under its column; redirected, the findings stand alone.
TEST(Check, ShowsTheLineWithACaretOnATerminal) {
  const ScratchDir dir;
  dir.write("t.hlp", "* DIR\r\nx\ty\rz\r\n**\r\n");
  proc::PtyRun::Options options;
  options.command = {kTool, "check", "t.hlp"};
  options.controlling = false;
  proc::Exit exit;
  std::string shown;
  {
    proc::PtyRun run(dir, options);
    exit = run.wait_exit();
    shown = run.shown();
  }
  EXPECT_EQ(exit.status, 0);
  EXPECT_NE(shown.find("t.hlp:2:4: warning: line ends in CR without LF: what follows is printed as "
                       "a line of its own [cr-line-end]\r\n"
                       "    x<TAB>y<CR>z\r\n"
                       "           ^\r\n"),
            std::string::npos)
      << shown;
  EXPECT_EQ(tool(dir, {"check", "t.hlp"}).output,
            "t.hlp:2:4: warning: line ends in CR without LF: what follows is printed as a line of "
            "its own [cr-line-end]\n");
}

// The string space left for a long line depends on the installed
// directory's name: --dir and --dir-length check for it, and without them a
// line that a 255-character directory would fail on is a warning.
TEST(Check, ChecksForTheDirectoryTheFileGoesIn) {
  const ScratchDir dir;
  dir.write("long.hlp", "* A\r\n" + std::string(30000, 'x') + "\r\n**\r\n");
  const std::vector<std::string> quiet = {"check", "--ignore", "wide-line"};
  const auto check = [&](std::vector<std::string> more) {
    std::vector<std::string> args = quiet;
    args.insert(args.end(), more.begin(), more.end());
    args.push_back("long.hlp");
    return tool(dir, args);
  };
  EXPECT_EQ(check({}).output, "");
  EXPECT_EQ(check({"--dir-length", "100"}).exit.status, 0);
  const proc::Run deep = check({"--dir-length", "2017"});
  EXPECT_EQ(deep.exit.status, 1);
  EXPECT_TRUE(
      deep.output.starts_with("long.hlp:2:1: error: the lookup of 'A' (line 1) prints 0 "
                              "body lines, then ends here in error 14 'Out of string "
                              "space' [topic-fails]\n"))
      << deep.output;
  EXPECT_EQ(check({"--dir", "/" + std::string(2016, 'd')}).output, deep.output);
}

struct Usage {
  std::vector<std::string> args;
  int status;
  bool output;  // something on standard output
  bool errors;  // something on standard error
};

TEST(Tool, HelpVersionUsageAndExitStatuses) {
  const ScratchDir dir;
  dir.write("ok.hlp", "* DIR\r\nx\r\n**\r\n");
  dir.write("bad.hlp", "* DIR\nx\n**\n");
  dir.write("warn.hlp", "* DIR\r\nx\ry\r\n**\r\n");
  const Usage kUsages[] = {
      {{"--help"}, 0, true, false},
      {{"-h"}, 0, true, false},
      {{"--version"}, 0, true, false},
      {{"-V"}, 0, true, false},
      {{"check", "-h"}, 0, true, false},
      {{"list", "-V"}, 0, true, false},
      {{"show", "-h"}, 0, true, false},
      {{"convert", "-V"}, 0, true, false},
      {{"convert", "--to-utf8", "-o"}, 2, false, true},
      {{"convert", "--to-utf8", "--output", "ok.hlp"}, 2, false, true},
      {{"convert", "--to-utf8", "--outputs=x", "ok.hlp"}, 2, false, true},
      {{"convert", "--to-utf8", "-o", "-", "ok.hlp"}, 0, true, false},
      {{"check", "--force", "ok.hlp"}, 2, false, true},
      {{"check", "--help"}, 0, true, false},
      {{"list", "--help"}, 0, true, false},
      {{"show", "--help"}, 0, true, false},
      {{"convert", "--help"}, 0, true, false},
      {{"check", "--version"}, 0, true, false},
      {{"convert", "--version"}, 0, true, false},
      {{}, 2, false, true},
      {{"frobnicate"}, 2, false, true},
      {{"check"}, 2, false, true},
      {{"check", "--width", "60", "ok.hlp"}, 2, false, true},
      {{"check", "--bogus", "ok.hlp"}, 2, false, true},
      {{"check", "missing.hlp"}, 2, false, true},
      {{"check", "."}, 2, false, true},
      {{"check", "ok.hlp"}, 0, false, false},
      {{"check", "--width", "40", "ok.hlp"}, 0, false, false},
      {{"check", "bad.hlp"}, 1, true, true},
      {{"check", "ok.hlp", "bad.hlp"}, 1, true, true},
      {{"check", "warn.hlp"}, 0, true, true},
      {{"check", "-W", "warn.hlp"}, 1, true, true},
      {{"check", "--warnings-as-errors", "warn.hlp"}, 1, true, true},
      {{"check", "-W", "--ignore", "cr-line-end", "warn.hlp"}, 0, false, false},
      {{"check", "--ignore=nul-byte,cr-line-end", "-W", "warn.hlp"}, 0, false, false},
      {{"check", "--ignore", "lf-line-end", "bad.hlp"}, 1, true, true},
      {{"check", "--ignore", "no-such-finding", "ok.hlp"}, 2, false, true},
      {{"check", "--ignore"}, 2, false, true},
      {{"check", "--dir", "/usr/share/loridex", "ok.hlp"}, 0, false, false},
      {{"check", "--dir-length=2017", "ok.hlp"}, 0, false, false},
      {{"check", "--dir-length", "0", "ok.hlp"}, 2, false, true},
      {{"check", "--dir-length", "x", "ok.hlp"}, 2, false, true},
      {{"check", "--dir"}, 2, false, true},
      {{"list", "ok.hlp"}, 0, true, false},
      {{"list", "ok.hlp", "bad.hlp"}, 2, false, true},
      {{"show", "ok.hlp"}, 2, false, true},
      {{"show", "missing.hlp", "dir"}, 2, false, true},
      {{"show", "ok.hlp", "dir"}, 0, true, false},
      {{"convert", "ok.hlp"}, 2, false, true},
      {{"convert", "--to-utf8", "--to-cp850", "ok.hlp"}, 2, false, true},
      {{"convert", "--to-utf8", "missing.hlp"}, 2, false, true},
      {{"convert", "--to-utf8", "ok.hlp"}, 0, true, false},
  };
  for (const Usage& u : kUsages) {
    std::string line;
    for (const std::string& a : u.args) line += " " + a;
    SCOPED_TRACE("loridex-hlp" + line);
    const proc::Run r = tool(dir, u.args);
    EXPECT_EQ(r.exit.status, u.status);
    EXPECT_EQ(!r.output.empty(), u.output) << r.output;
    EXPECT_EQ(!r.errors.empty(), u.errors) << r.errors;
  }
  const proc::Run checked = tool(dir, {"check", "bad.hlp"});
  EXPECT_TRUE(checked.output.starts_with("bad.hlp:1:6: error: line ends in LF without CR"));
  EXPECT_EQ(checked.errors, "loridex-hlp: 5 errors and 0 warnings\n");
  EXPECT_EQ(tool(dir, {"check", "warn.hlp"}).errors, "loridex-hlp: 0 errors and 1 warning\n");
  EXPECT_EQ(tool(dir, {"check", "--ignore", "lf-line-end", "bad.hlp"}).errors,
            "loridex-hlp: 2 errors and 0 warnings\n");
  EXPECT_EQ(tool(dir, {"list", "ok.hlp"}).output, "1\tDIR\t1\tfound\n");
}

// Each topic's line of the list: the name as UTF-8 with its invisible
// bytes written out, whether short and plain, on either side of the
// length up to which a line is put together at once, or neither.
TEST(List, EachNameAsItsLineShowsIt) {
  struct Name {
    std::string header, shown;
  };
  const Name names[] = {{"DIR", "DIR"},
                        {"A\x80\xC7O", "A\xC3\x87\xC3\x83O"},
                        {"T\tAB", "T\\tAB"},
                        {std::string(64, 'N'), std::string(64, 'N')},
                        {std::string(65, 'M'), std::string(65, 'M')},
                        {"x\x7Fy", "x\\x7Fy"},
                        {"~ ", "~"}};
  std::string help, expected;
  std::uint64_t line = 1;
  for (const Name& n : names) {
    help += "* " + n.header + "\r\nbody\r\n";
    expected += std::to_string(line) + "\t" + n.shown + "\t1\tfound\n";
    line += 2;
  }
  const ScratchDir dir;
  dir.write("T.HLP", help + "**\r\n");
  EXPECT_EQ(tool(dir, {"list", "T.HLP"}).output, expected);
}

// --version in the form of the GNU tools; every help ends with where to
// report bugs.
TEST(Tool, VersionAndHelpSayWhatUsersLookFor) {
  const ScratchDir dir;
  for (const char* version : {"--version", "-V"}) {
    const std::string text = tool(dir, {version}).output;
    EXPECT_TRUE(text.starts_with("loridex-hlp (LORIDEX) ")) << text;
    EXPECT_NE(text.find("\nCopyright (C) "), std::string::npos) << text;
    EXPECT_NE(text.find("\nLicense MIT"), std::string::npos) << text;
  }
  for (const std::vector<std::string>& help :
       {std::vector<std::string>{"--help"}, {"-h"}, {"check", "--help"}, {"convert", "-h"}}) {
    const std::string text = tool(dir, help).output;
    const std::size_t bugs = text.rfind("\nReport bugs to: ");
    ASSERT_NE(bugs, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', bugs + 1), text.size() - 1) << "the last line";
  }
}

}  // namespace
}  // namespace loridex::testing
