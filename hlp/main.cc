// loridex-hlp: the help file authors' tool. Checks a help file, lists its
// topics, shows the answer loridex gives for a name, and converts between
// UTF-8 and code page 850. Exit status: 0 when all is well, 1 for errors or
// a failed conversion, 2 for a usage error, a file that cannot be read or
// written, output that fails, or memory that runs out. Every file is read a
// piece at a time.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hlp/caret_line.h"
#include "hlp/codepage.h"
#include "hlp/convert.h"
#include "hlp/finding_names.h"
#include "hlp/help_scan.h"
#include "hlp/host.h"
#include "hlp/preview.h"
#include "hlp/source_check.h"
#include "hlp/source_encoding.h"

namespace loridex::hlp {
namespace {

constexpr int kOk = 0;
constexpr int kFindings = 1;
constexpr int kUsage = 2;

constexpr std::string_view kToolHelp =
    "Usage: loridex-hlp COMMAND [OPTION]... FILE...\n"
    "Check, list, preview and convert loridex help files.\n"
    "\n"
    "Commands:\n"
    "  check [--width 40|80] [-W] [--ignore NAME] FILE...\n"
    "                                  report every mistake, as FILE:LINE:COL: error|warning: ...\n"
    "  list FILE                       one line per topic: line, name, body lines, state\n"
    "  show [--width 40|80] [--raw] FILE NAME\n"
    "                                  the answer loridex writes for NAME, as UTF-8\n"
    "  convert --to-cp850|--to-utf8 [--from ENCODING] [--crlf] [--force] [-o OUT] FILE\n"
    "                                  convert to code page 850, or to UTF-8\n"
    "\n"
    "A FILE of - is standard input.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "  -V, --version  show the version and end\n"
    "\n"
    "'loridex-hlp COMMAND --help' describes one command. Exit status: 0 when all is\n"
    "well, 1 for errors or a failed conversion, 2 for a usage error, a file that\n"
    "cannot be read or written, output that fails, or memory that runs out. See\n"
    "loridex-hlp(1) and loridex.hlp(5).\n";

constexpr std::string_view kCheckHelp =
    "Usage: loridex-hlp check [--width 40|80] [--dir PATH|--dir-length N] [-W]\n"
    "                         [--ignore NAME[,NAME]...] FILE...\n"
    "Report every mistake in each help file, one per line in file order on standard\n"
    "output, as FILE:LINE:COL: error|warning: message [name], then the number of\n"
    "errors and of warnings on standard error. Columns count characters. On a\n"
    "terminal each finding shows its line, with a caret under the column.\n"
    "Every topic name and an unknown name are looked up as loridex would look\n"
    "them up in the file's directory, and the run-time errors they end in are\n"
    "reported at their lines.\n"
    "\n"
    "  --width 40|80  the terminal width the answers are written for (80)\n"
    "  --dir PATH     the directory the file will be installed in, whose full name\n"
    "                 the string space's room depends on (the file's own by default,\n"
    "                 with a warning where a 255-character one leaves too little)\n"
    "  --dir-length N the same for a directory whose full name is N characters\n"
    "  --ignore NAME  report no finding of this name; may be given again\n"
    "  -W, --warnings-as-errors\n"
    "                 a warning fails the check as an error does\n"
    "\n"
    "Exit status: 0 when there is no error (warnings alone do not fail), 1 when\n"
    "there is one, 2 for a usage error, a file that cannot be read, or output\n"
    "that fails.\n";

constexpr std::string_view kListHelp =
    "Usage: loridex-hlp list FILE\n"
    "One line per topic header, in file order, fields separated by TABs: its line,\n"
    "its name, the number of lines its body prints, and its state: found;\n"
    "shadowed by line N; unreachable after the end marker; or the run-time error\n"
    "its lookup ends in and the line where it does.\n";

constexpr std::string_view kShowHelp =
    "Usage: loridex-hlp show [--width 40|80] [--raw] FILE NAME\n"
    "Write exactly what loridex writes to a redirected standard output when it is\n"
    "asked for NAME with FILE as its help file in FILE's directory, error reports\n"
    "included. NAME is the command file's text, as the host writes it. No command\n"
    "file is read, written or deleted.\n"
    "\n"
    "  --width 40|80  the width of the terminal loridex runs on (80)\n"
    "  --raw          write the code page 850 bytes unchanged, not UTF-8; without\n"
    "                 it, control bytes are written as the glyphs the screen shows\n";

constexpr std::string_view kConvertHelp =
    "Usage: loridex-hlp convert --to-cp850 [--from ENCODING] [--force] [-o OUT] FILE\n"
    "       loridex-hlp convert --to-utf8 [--crlf] [--force] [-o OUT] FILE\n"
    "Convert a help file to code page 850 with CR LF line ends, or from code page\n"
    "850 to UTF-8 with LF line ends. A character that has no code page 850 byte is\n"
    "an error at its line and column (in characters), and nothing is written; no\n"
    "character is ever replaced by a look-alike. A byte-order mark is dropped with\n"
    "a warning; a no-break space or a control character is converted with one.\n"
    "\n"
    "  --to-cp850  to code page 850\n"
    "  --from ENCODING\n"
    "              the source's encoding: utf-8 (the default), utf-16 (little-endian\n"
    "              unless a byte-order mark says), utf-16be, windows-1252, latin-1\n"
    "  --to-utf8   from code page 850 to UTF-8\n"
    "  --crlf      with --to-utf8: CR LF line ends, as the help file has them\n"
    "  -o, --output OUT\n"
    "              replace OUT instead of writing to standard output: the new\n"
    "              file is written beside the file OUT names (a symbolic link is\n"
    "              followed), then renamed over it with its owner, group and mode;\n"
    "              a file of several names is rewritten in place once the new\n"
    "              content is complete. OUT must be a regular file, or not exist.\n"
    "  --force     replace OUT even when it is read-only\n";

// Ends every help text.
constexpr std::string_view kBugs = "\nReport bugs to: " LORIDEX_BUGS_URL "\n";

constexpr std::string_view kVersion =
    "loridex-hlp (LORIDEX) " LORIDEX_VERSION
    "\n"
    "Copyright (C) 2026 The LORIDEX developers\n"
    "License MIT: <https://opensource.org/license/mit>\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

// Standard output. A write that fails is remembered, and reported once at the
// end: the results are lost, which the exit status says.
class Output {
 public:
  // False once a write has failed; nothing is written after that.
  bool write(std::string_view text) {
    if (failed_) return false;
    if (!loridex::hlp::write_standard_output(text)) fail();
    return !failed_;
  }
  // Hands what is buffered to the system; false once a write failed.
  bool flush() {
    if (!failed_ && std::fflush(stdout) != 0) fail();
    return !failed_;
  }
  // Flushes; false, with a message on standard error, when a write failed.
  bool finish() {
    flush();
    if (!failed_ && std::ferror(stdout) != 0) {
      errno = EIO;
      fail();
    }
    if (failed_) {
      std::fprintf(stderr, "loridex-hlp: standard output: %s; the results are lost\n",
                   std::strerror(error_));
    }
    return !failed_;
  }

 private:
  void fail() {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
  }

  bool failed_ = false;
  int error_ = 0;
};

int usage_error(const std::string& message, std::string_view command) {
  std::fprintf(stderr, "loridex-hlp: %s\nTry 'loridex-hlp%s%s --help'.\n", message.c_str(),
               command.empty() ? "" : " ", std::string(command).c_str());
  return kUsage;
}

// The options of one command, read from its arguments.
struct Arguments {
  int width = 80;
  bool raw = false;
  std::optional<bool> to_cp850;
  std::optional<Encoding> from;       // convert --to-cp850's source, UTF-8 unless given
  bool crlf = false;                  // convert --to-utf8 writes CR LF line ends
  std::optional<std::string> output;  // "-" for standard output
  bool force = false;
  std::vector<std::string> ignored;  // the names of findings not to report
  bool warnings_as_errors = false;
  std::optional<std::string> install_dir;  // check --dir, or a name of --dir-length's length
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
};

// Reads the arguments of `command`; an error message when they do not parse.
std::optional<std::string> parse(std::string_view command, int argc, char** argv, Arguments& a) {
  bool options_end = false;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (options_end || arg == "-" || !arg.starts_with("-")) {
      a.operands.emplace_back(arg);
      continue;
    }
    const auto value = [&](std::string_view option) -> std::optional<std::string> {
      if (arg.size() > option.size() && arg.starts_with(option) && arg[option.size()] == '=') {
        return std::string(arg.substr(option.size() + 1));
      }
      if (arg == option && i + 1 < argc) return std::string(argv[++i]);
      return std::nullopt;
    };
    if (arg == "--") {
      options_end = true;
    } else if (arg == "--help" || arg == "-h") {
      a.help = true;
    } else if (arg == "--version" || arg == "-V") {
      a.version = true;
    } else if ((command == "check" || command == "show") && arg.starts_with("--width")) {
      const auto w = value("--width");
      if (!w || (*w != "40" && *w != "80")) return "--width takes 40 or 80";
      a.width = std::stoi(*w);
    } else if (command == "check" && arg.starts_with("--ignore")) {
      const auto names = value("--ignore");
      if (!names) return "--ignore takes the name of a finding";
      for (std::size_t at = 0; at <= names->size();) {
        const std::size_t comma = std::min(names->find(',', at), names->size());
        const std::string name = names->substr(at, comma - at);
        if (!known_finding(name)) return "no finding is named '" + name + "'";
        a.ignored.push_back(name);
        at = comma + 1;
      }
    } else if (command == "check" && arg.starts_with("--dir-length")) {
      const auto n = value("--dir-length");
      std::size_t length = 0;
      const auto [end, error] =
          n ? std::from_chars(n->data(), n->data() + n->size(), length) : std::from_chars_result{};
      if (!n || error != std::errc() || end != n->data() + n->size() || length < 1 ||
          length > 4096) {
        return "--dir-length takes a number of characters from 1 to 4096";
      }
      a.install_dir = "/" + std::string(length - 1, 'D');
    } else if (command == "check" && arg.starts_with("--dir")) {
      const auto path = value("--dir");
      if (!path || path->empty()) return "--dir takes the directory the file is installed in";
      std::error_code ec;
      const std::filesystem::path absolute = std::filesystem::absolute(*path, ec);
      a.install_dir = ec ? *path : absolute.lexically_normal().string();
      while (a.install_dir->size() > 1 && a.install_dir->back() == '/') a.install_dir->pop_back();
    } else if (command == "check" && (arg == "-W" || arg == "--warnings-as-errors")) {
      a.warnings_as_errors = true;
    } else if (command == "show" && arg == "--raw") {
      a.raw = true;
    } else if (command == "convert" && (arg == "--to-cp850" || arg == "--to-utf8")) {
      const bool to = arg == "--to-cp850";
      if (a.to_cp850 && *a.to_cp850 != to) return "give one of --to-cp850 and --to-utf8";
      a.to_cp850 = to;
    } else if (command == "convert" &&
               (arg.starts_with("-o") || arg == "--output" || arg.starts_with("--output="))) {
      std::optional<std::string> o;
      if (arg.starts_with("--")) {
        o = value("--output");
      } else if (arg.size() > 2) {
        o = std::string(arg.substr(2));  // -oFILE
      } else if (i + 1 < argc) {
        o = std::string(argv[++i]);
      }
      if (!o || o->empty()) return "-o takes a file name";
      a.output = *o;
    } else if (command == "convert" && arg.starts_with("--from")) {
      const auto name = value("--from");
      const auto e = name ? encoding_named(*name) : std::nullopt;
      if (!e) return "--from takes utf-8, utf-16, utf-16be, windows-1252 or latin-1";
      a.from = *e;
    } else if (command == "convert" && arg == "--crlf") {
      a.crlf = true;
    } else if (command == "convert" && arg == "--force") {
      a.force = true;
    } else {
      return "unknown option '" + std::string(arg) + "'";
    }
  }
  return std::nullopt;
}

// The name of an input file in messages and findings.
std::string shown_name(const std::string& name) { return name == "-" ? "<stdin>" : name; }

// The directory a help file lies in, absolute and with links resolved, as
// loridex's current directory reads there; the current directory for
// standard input.
std::optional<std::string> directory_of(const std::string& file) {
  std::filesystem::path dir =
      file == "-" ? std::filesystem::path() : std::filesystem::path(file).parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  const std::filesystem::path real = std::filesystem::canonical(dir, ec);
  if (ec) {
    std::fprintf(stderr, "loridex-hlp: %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return std::nullopt;
  }
  return real.string();
}

// Progress on a terminal, once a check has run for a second.
class Progress {
 public:
  explicit Progress(std::string file) : file_(std::move(file)), on_(stream_is_terminal(2)) {}
  ~Progress() { clear(); }
  void show(std::uint64_t read, std::uint64_t size) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) {
      return;
    }
    last_ = now;
    if (size > 0) {
      std::fprintf(stderr, "\rloridex-hlp: checking %s: %3d%%", file_.c_str(),
                   static_cast<int>(100 * static_cast<double>(read) / static_cast<double>(size)));
    } else {
      std::fprintf(stderr, "\rloridex-hlp: checking %s: %llu KB read", file_.c_str(),
                   static_cast<unsigned long long>(read / 1024));
    }
    std::fflush(stderr);
    shown_ = true;
  }
  // Takes the progress line away, before a finding is written to the same terminal.
  void clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  std::string file_;
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

// Runs the check of a help file; 2 and a message when it cannot be read.
// Standard input that is not a file is held in a file of its own first: the
// check reads its source more than once.
int scan(const std::string& name, int width, ScanSink& sink, Progress* progress,
         bool findings = true, SourceFacts* facts = nullptr,
         const std::optional<std::string>& install_dir = std::nullopt) {
  const auto directory = install_dir ? install_dir : directory_of(name);
  if (!directory) return kUsage;
  const auto input = open_input(name);
  if (!input) return kUsage;
  std::FILE* file = input->file;
  OwnedFile held;
  if (!input->seekable) {
    held.reset(std::tmpfile());
    std::vector<char> piece(std::size_t{1} << 16);
    bool copied = held != nullptr;
    for (std::size_t n; copied && (n = std::fread(piece.data(), 1, piece.size(), file)) > 0;) {
      copied = std::fwrite(piece.data(), 1, n, held.get()) == n;
    }
    copied = copied && std::ferror(file) == 0 && std::fflush(held.get()) == 0 &&
             std::fseek(held.get(), 0, SEEK_SET) == 0;
    if (!copied) {
      close_input(*input);
      std::fprintf(stderr, "loridex-hlp: %s: could not be held in a file of its own: %s\n",
                   shown_name(name).c_str(), std::strerror(errno));
      return kUsage;
    }
    file = held.get();
  }
  // The pass reads 16 KB at a time; the system is asked for 64 KB. The buffer
  // lives until the file is closed, below.
  std::vector<char> buffer(std::size_t{1} << 16);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
  ScanSettings settings;
  settings.directory = *directory;
  settings.width = width;
  settings.findings = findings;
  if (install_dir) settings.long_directory = 0;  // the directory is known
  if (progress != nullptr) {
    settings.size = input->size;
    settings.progress = [progress](std::uint64_t read, std::uint64_t size) {
      progress->show(read, size);
    };
  }
  std::string problem;
  const bool read = check_source(file, settings, sink, problem, facts);
  held.reset();
  close_input(*input);
  if (!read) {
    std::fprintf(stderr, "loridex-hlp: %s: %s\n", shown_name(name).c_str(), problem.c_str());
    return kUsage;
  }
  return kOk;
}

// Lines for standard output, written a large piece at a time: a file may
// have a finding or a topic on every other line.
class Lines {
 public:
  explicit Lines(Output& out) : out_(out) {}
  std::string& text() { return text_; }
  // Writes the lines held once they are many, or at once with `now`.
  void written(bool now) {
    if (now || text_.size() >= kPiece) flush();
  }
  void flush() {
    out_.write(text_);
    text_.clear();
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 16;
  Output& out_;
  std::string text_;
};

// The lines of a file again, read from its start in rising order, for the
// caret lines under the findings on a terminal.
class SourceLines {
 public:
  explicit SourceLines(std::FILE* file) : file_(file) {}
  // The bytes of line `n` (from 1), its line end included; empty past the end.
  const std::string& line(std::uint64_t n) {
    while (line_ < n && read_line()) ++line_;
    if (line_ < n) text_.clear();
    return text_;
  }

 private:
  bool read_line() {
    text_.clear();
    for (int c; (c = std::getc(file_)) != EOF;) {
      text_ += static_cast<char>(c);
      if (c == '\n') return true;
    }
    return !text_.empty();
  }

  std::FILE* file_;
  std::uint64_t line_ = 0;  // the line text_ holds
  std::string text_;
};

class CheckSink final : public ScanSink {
 public:
  CheckSink(std::string file, const Arguments& a, Progress& progress, Output& out, bool carets)
      : file_(std::move(file)),
        arguments_(a),
        progress_(progress),
        same_terminal_(stream_is_terminal(1)),
        carets_(carets),
        lines_(out) {}
  // On the terminal that shows the progress, each finding goes out at once,
  // the progress line taken away first. With caret lines, the findings wait
  // until the pass is over: the lines they show are read again then.
  void finding(const Diagnostic& d) override {
    if (!arguments_.ignored.empty() &&
        std::find(arguments_.ignored.begin(), arguments_.ignored.end(), d.name) !=
            arguments_.ignored.end()) {
      return;
    }
    if (!d.note) ++(d.error ? errors : warnings);
    if (carets_) {
      held_.push_back(d);
      return;
    }
    if (same_terminal_) progress_.clear();
    append_diagnostic(lines_.text(), file_, d, true);
    lines_.written(same_terminal_);
  }
  void topic(const TopicEntry&) override {}
  // Writes the findings held, each with the line it is about from `source`.
  void write_held(std::FILE* source, LineText text) {
    SourceLines lines(source);
    for (const Diagnostic& d : held_) {
      append_diagnostic(lines_.text(), file_, d);
      lines_.text() += '\n';
      if (source != nullptr) {
        lines_.text() += caret_lines(lines.line(d.line), d.column, text);
      }
      lines_.written(false);
    }
    held_.clear();
  }
  void flush() { lines_.flush(); }
  // Whether the file fails the check.
  bool failed() const { return errors > 0 || (arguments_.warnings_as_errors && warnings > 0); }
  int errors = 0;
  int warnings = 0;

 private:
  std::string file_;
  const Arguments& arguments_;
  Progress& progress_;
  bool same_terminal_;
  bool carets_;
  std::vector<Diagnostic> held_;
  Lines lines_;
};

std::string plural(int n, std::string_view word) {
  return std::to_string(n) + " " + std::string(word) + (n == 1 ? "" : "s");
}

int check(const Arguments& a, Output& out) {
  if (a.operands.empty()) return usage_error("check needs a help file", "check");
  int status = kOk;
  int errors = 0;
  int warnings = 0;
  // Caret lines go to a terminal, for a file that can be read again.
  const bool terminal = stream_is_terminal(1);
  for (const std::string& name : a.operands) {
    Progress progress(shown_name(name));
    const bool carets = terminal && name != "-";
    CheckSink sink(shown_name(name), a, progress, out, carets);
    SourceFacts facts;
    const int s = scan(name, a.width, sink, &progress, true, &facts, a.install_dir);
    progress.clear();
    if (carets && facts.converted) {
      sink.write_held(facts.converted.get(), LineText::cp850);
    } else if (carets) {
      const auto again = open_input(name);
      sink.write_held(again ? again->file : nullptr, LineText::cp850);
      if (again) close_input(*again);
    }
    sink.flush();
    out.flush();
    errors += sink.errors;
    warnings += sink.warnings;
    if (s != kOk) {
      status = kUsage;
    } else if (sink.failed() && status == kOk) {
      status = kFindings;
    }
  }
  if (errors + warnings > 0) {
    std::fprintf(stderr, "loridex-hlp: %s and %s\n", plural(errors, "error").c_str(),
                 plural(warnings, "warning").c_str());
  }
  return status;
}

class ListSink final : public ScanSink {
 public:
  explicit ListSink(Output& out) : lines_(out) {}
  void finding(const Diagnostic&) override {}
  void topic(const TopicEntry& t) override {
    std::string& out = lines_.text();
    // Most names are short and of printable ASCII, which append_printable
    // gives as they are: the line up to the state is put together at once.
    char head[2 * 20 + 3 + kShortName];
    char* p = std::to_chars(head, head + 20, t.line).ptr;
    *p++ = '\t';
    const bool plain =
        t.name.size() <= kShortName && std::all_of(t.name.begin(), t.name.end(), [](char c) {
          return static_cast<std::uint8_t>(c) >= 0x20 && static_cast<std::uint8_t>(c) < 0x7F;
        });
    if (plain) {
      p = std::copy(t.name.begin(), t.name.end(), p);
    } else {
      out.append(head, p);
      append_printable(out, t.name);
      p = head;
    }
    *p++ = '\t';
    p = std::to_chars(p, p + 20, t.body_lines).ptr;
    *p++ = '\t';
    out.append(head, p);
    out += t.state;
    out += '\n';
    lines_.written(false);
  }
  void flush() { lines_.flush(); }

 private:
  static constexpr std::size_t kShortName = 64;

  Lines lines_;
};

int list(const Arguments& a, Output& out) {
  if (a.operands.size() != 1) return usage_error("list takes one help file", "list");
  ListSink sink(out);
  const int status = scan(a.operands[0], 80, sink, nullptr, false);
  sink.flush();
  return status;
}

// The command as the host would write it: UTF-8 given on the command line
// becomes code page 850; bytes that are not UTF-8 are taken as they are.
std::optional<std::string> command_bytes(std::string_view name) {
  std::string bytes;
  for (std::size_t at = 0; at < name.size();) {
    const Utf8Char c = decode_utf8(name, at);
    if (c.length == 0) return std::string(name);
    const int b = cp850_byte(c.code_point);
    if (b < 0) {
      // U+FFFD is what Windows gives for command-line bytes that are not UTF-8.
      const char* what = c.code_point == 0xFFFD ? " (the replacement character: bytes that are "
                                                  "not UTF-8)"
                                                : "";
      std::fprintf(stderr,
                   "loridex-hlp: the name holds U+%04X '%s'%s, which has no code page 850 byte\n",
                   static_cast<unsigned>(c.code_point), utf8_of(c.code_point).c_str(), what);
      return std::nullopt;
    }
    bytes += static_cast<char>(b);
    at += c.length;
  }
  return bytes;
}

int show(const Arguments& a, Output& out) {
  if (a.operands.size() != 2) return usage_error("show takes a help file and a name", "show");
  const std::string& name = a.operands[0];
  const auto input = open_input(name);
  if (!input) return kUsage;
  const auto directory = directory_of(name);
  const auto command = directory ? command_bytes(a.operands[1]) : std::nullopt;
  bool read = false;
  if (command) {
    read = stream_answer(input->file, *directory, *command, a.width, [&](std::string_view bytes) {
      return out.write(a.raw ? std::string(bytes) : cp850_screen_text(bytes));
    });
  }
  close_input(*input);
  if (!command) return kUsage;
  if (!read) {
    std::fprintf(stderr, "loridex-hlp: %s: reading failed\n", shown_name(name).c_str());
    return kUsage;
  }
  return kOk;
}

// Reads the whole of `in` a piece at a time and converts it, handing each
// converted piece to `put` until the text shows an error, and each finding to
// standard error when `tell`. kOk; kFindings when the text has an error;
// kUsage when a read or `put` failed.
int convert_pass(const InputFile& in, const ConvertOptions& options, const std::string& shown,
                 bool tell, const std::function<bool(std::string_view)>& put) {
  Converter converter(options);
  std::vector<char> piece(std::size_t{1} << 16);
  std::string converted;
  std::vector<Diagnostic> found;
  // A regular file no further than its size at the start: output appended
  // to it meanwhile is not read back.
  std::uint64_t left = in.seekable ? in.size : UINT64_MAX;
  for (bool more = true; more;) {
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left));
    const std::size_t n = wanted == 0 ? 0 : std::fread(piece.data(), 1, wanted, in.file);
    if (in.seekable) left -= n;
    if (n == 0 && std::ferror(in.file) != 0) {
      std::fprintf(stderr, "loridex-hlp: %s: reading failed\n", shown.c_str());
      return kUsage;
    }
    more = n > 0;
    if (more) {
      converter.feed({piece.data(), n}, converted, found);
    } else {
      converter.finish(converted, found);
    }
    for (const Diagnostic& d : found) {
      if (tell) std::fprintf(stderr, "%s\n", format_diagnostic(shown, d).c_str());
    }
    found.clear();
    if (!converter.failed() && !converted.empty() && !put(converted)) return kUsage;
    converted.clear();
  }
  return converter.failed() ? kFindings : kOk;
}

ConvertOptions options_of(const Arguments& a) {
  ConvertOptions options;
  options.to_cp850 = *a.to_cp850;
  options.from = a.from.value_or(Encoding::utf8);
  options.crlf = a.crlf;
  return options;
}

// Converts into the file -o names, which takes the new content only once it is complete.
int convert_to_file(const Arguments& a, const InputFile& in, const std::string& shown) {
  Replacement out(*a.output, ReplaceOptions{a.force});
  if (!out.ready()) return kUsage;
  const int status = convert_pass(in, options_of(a), shown, true,
                                  [&](std::string_view bytes) { return out.write(bytes); });
  if (status == kFindings)
    std::fprintf(stderr, "loridex-hlp: %s: nothing written\n", shown.c_str());
  if (status != kOk) return status;
  return out.commit() ? kOk : kUsage;
}

// Converts to standard output, which takes nothing unless the whole text
// converts: a file is read twice, first for its findings; standard input is
// converted into a file of its own first, then copied.
int convert_to_output(const Arguments& a, const InputFile& in, const std::string& shown,
                      Output& out) {
  const auto nothing = [&](int status) {
    if (status == kFindings) {
      std::fprintf(stderr, "loridex-hlp: %s: nothing written\n", shown.c_str());
    }
    return status;
  };
  const auto to_output = [&](std::string_view bytes) { return out.write(bytes); };
  if (in.seekable) {
    const int status =
        convert_pass(in, options_of(a), shown, true, [](std::string_view) { return true; });
    if (status != kOk) return nothing(status);
    if (std::fseek(in.file, 0, SEEK_SET) != 0) {
      std::fprintf(stderr, "loridex-hlp: %s: %s\n", shown.c_str(), std::strerror(errno));
      return kUsage;
    }
    const int again = convert_pass(in, options_of(a), shown, false, to_output);
    if (again == kFindings) {
      std::fprintf(stderr,
                   "loridex-hlp: %s: changed while it was converted; the output is cut short\n",
                   shown.c_str());
      return kUsage;
    }
    return again;
  }
  std::FILE* held = std::tmpfile();
  if (held == nullptr) {
    std::fprintf(stderr, "loridex-hlp: a file to hold the conversion: %s\n", std::strerror(errno));
    return kUsage;
  }
  int status = convert_pass(in, options_of(a), shown, true, [&](std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), held) == bytes.size();
  });
  if (status == kOk && (std::fflush(held) != 0 || std::fseek(held, 0, SEEK_SET) != 0)) {
    status = kUsage;
  }
  if (status == kUsage && std::ferror(held) != 0) {
    std::fprintf(stderr, "loridex-hlp: a file to hold the conversion: %s\n", std::strerror(errno));
  }
  std::vector<char> piece(std::size_t{1} << 16);
  for (std::size_t n; status == kOk && (n = std::fread(piece.data(), 1, piece.size(), held)) > 0;) {
    if (!out.write({piece.data(), n})) status = kUsage;
  }
  std::fclose(held);
  return nothing(status);
}

int convert(const Arguments& a, Output& out) {
  if (!a.to_cp850) return usage_error("convert needs --to-cp850 or --to-utf8", "convert");
  if (a.from && !*a.to_cp850) return usage_error("--from goes with --to-cp850", "convert");
  if (a.crlf && *a.to_cp850) return usage_error("--crlf goes with --to-utf8", "convert");
  if (a.operands.size() != 1) return usage_error("convert takes one file", "convert");
  const std::string& name = a.operands[0];
  const auto input = open_input(name);
  if (!input) return kUsage;
  const int status = a.output && *a.output != "-"
                         ? convert_to_file(a, *input, shown_name(name))
                         : convert_to_output(a, *input, shown_name(name), out);
  close_input(*input);
  return status;
}

void write_help(Output& out, std::string_view help) {
  out.write(help);
  out.write(kBugs);
}

int tool(int argc, char** argv, Output& out) {
  if (argc < 2) return usage_error("no command given", "");
  const std::string_view command = argv[1];
  if (command == "--help" || command == "-h") {
    write_help(out, kToolHelp);
    return kOk;
  }
  if (command == "--version" || command == "-V") {
    out.write(kVersion);
    return kOk;
  }
  struct Command {
    std::string_view name;
    std::string_view help;
    int (*run)(const Arguments&, Output&);
  };
  static constexpr Command kCommands[] = {
      {"check", kCheckHelp, check},
      {"list", kListHelp, list},
      {"show", kShowHelp, show},
      {"convert", kConvertHelp, convert},
  };
  for (const Command& c : kCommands) {
    if (c.name != command) continue;
    Arguments a;
    if (const auto error = parse(command, argc - 2, argv + 2, a)) {
      return usage_error(*error, command);
    }
    if (a.help) {
      write_help(out, c.help);
      return kOk;
    }
    if (a.version) {
      out.write(kVersion);
      return kOk;
    }
    return c.run(a, out);
  }
  return usage_error("unknown command '" + std::string(command) + "'", "");
}

}  // namespace
}  // namespace loridex::hlp

int main(int argc, char** argv) {
  loridex::hlp::bytes_to_standard_output();
  loridex::hlp::Output out;
  int status = loridex::hlp::kUsage;
  try {
    status = loridex::hlp::tool(argc, argv, out);
  } catch (const std::bad_alloc&) {
    // The tool's own memory ran out: what it wrote stands, the rest is missing.
    std::fputs("loridex-hlp: out of memory: the results are incomplete\n", stderr);
  }
  return out.finish() ? status : loridex::hlp::kUsage;
}
