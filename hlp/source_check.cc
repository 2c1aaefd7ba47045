#include "hlp/source_check.h"

#include <algorithm>
#include <vector>

#include "hlp/codepage.h"
#include "hlp/convert.h"

namespace loridex::hlp {

namespace {

// Passes the scan's findings on, with the findings made before the scan (of
// the encoding, of the conversion) each put in its place in file order.
class MergingSink final : public ScanSink {
 public:
  MergingSink(ScanSink& sink, std::vector<Diagnostic> before)
      : sink_(sink), before_(std::move(before)) {
    std::stable_sort(before_.begin(), before_.end(), [](const Diagnostic& a, const Diagnostic& b) {
      return a.line < b.line || (a.line == b.line && a.column < b.column);
    });
  }
  void finding(const Diagnostic& d) override {
    while (next_ < before_.size() && !later(before_[next_], d)) sink_.finding(before_[next_++]);
    sink_.finding(d);
  }
  void topic(const TopicEntry& t) override { sink_.topic(t); }
  void finish() {
    while (next_ < before_.size()) sink_.finding(before_[next_++]);
  }

 private:
  static bool later(const Diagnostic& a, const Diagnostic& b) {
    return a.line > b.line || (a.line == b.line && a.column > b.column);
  }
  ScanSink& sink_;
  std::vector<Diagnostic> before_;
  std::size_t next_ = 0;
};

// The line and column (in characters, of `utf8` text or one a byte) of the
// byte at `offset`, read from the file's start; the file is put back there.
std::pair<std::uint64_t, std::uint64_t> position_of(std::FILE* file, std::uint64_t offset,
                                                    bool utf8) {
  std::uint64_t line = 1, column = 1;
  for (std::uint64_t at = 0; at < offset; ++at) {
    const int c = std::getc(file);
    if (c == EOF) break;
    if (c == '\n') {
      ++line;
      column = 1;
    } else if (!utf8 || (c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return {line, column};
}

// The finding that says what the file is, and that the check reads it converted.
Diagnostic encoding_finding(const EncodingVerdict& v, std::uint64_t line, std::uint64_t column) {
  const std::string install =
      ": loridex reads code page 850, so install what loridex-hlp convert --to-cp850";
  const std::string checked = " writes; checked as converted";
  switch (v.encoding) {
    case Encoding::utf8:
      return {line, column, true,
              "the file is UTF-8 (" +
                  (v.byte_order_mark ? std::string("it begins with a byte-order mark")
                                     : "'" + v.as_other + "' would print as '" + v.as_cp850 + "'") +
                  ")" + install + checked,
              "utf8-source"};
    case Encoding::utf16le:
    case Encoding::utf16be:
      return {line, column, true,
              "UTF-16 file; convert it" + install + " --from " +
                  (v.encoding == Encoding::utf16be && !v.byte_order_mark ? "utf-16be" : "utf-16") +
                  checked,
              "utf16-source"};
    case Encoding::windows1252:
    case Encoding::latin1:
      return {line, column, false,
              "'" + v.as_cp850 + "' reads as '" + v.as_other +
                  "' in Windows-1252: the file looks saved as Windows-1252 or Latin-1" + install +
                  " --from " + std::string(encoding_name(v.encoding)) + checked,
              "latin1-text"};
    case Encoding::cp850:
      break;
  }
  return {line, column, false,
          "'" + v.as_cp850 + "' in code page 850 would be '" + v.as_other +
              "' in UTF-8: the file is read as code page 850, since other bytes above 0x7F are "
              "not UTF-8; if it is UTF-8, mend those bytes and convert it",
          "utf8-in-doubt"};
}

// Converts the whole of `file` to code page 850 into a new temporary file,
// going on past a character without a byte; the conversion's findings are
// added to `found`.
OwnedFile converted_copy(std::FILE* file, Encoding from, std::vector<Diagnostic>& found,
                         std::string& problem) {
  OwnedFile copy(std::tmpfile());
  if (!copy) {
    problem = "no temporary file for the converted text";
    return nullptr;
  }
  ConvertOptions options;
  options.from = from;
  options.go_on = true;
  Converter converter(options);
  std::vector<char> piece(std::size_t{1} << 16);
  std::string out;
  for (bool more = true; more;) {
    const std::size_t n = std::fread(piece.data(), 1, piece.size(), file);
    if (n == 0 && std::ferror(file) != 0) {
      problem = "reading failed";
      return nullptr;
    }
    more = n > 0;
    if (more) {
      converter.feed({piece.data(), n}, out, found);
    } else {
      converter.finish(out, found);
    }
    if (std::fwrite(out.data(), 1, out.size(), copy.get()) != out.size()) {
      problem = "writing the converted text failed";
      return nullptr;
    }
    out.clear();
  }
  if (std::fflush(copy.get()) != 0 || std::fseek(copy.get(), 0, SEEK_SET) != 0) {
    problem = "writing the converted text failed";
    return nullptr;
  }
  return copy;
}

}  // namespace

bool check_source(std::FILE* file, const ScanSettings& settings, ScanSink& sink,
                  std::string& problem, SourceFacts* facts) {
  EncodingVerdict verdict;
  if (!sniff_encoding(file, verdict) || std::fseek(file, 0, SEEK_SET) != 0) {
    problem = "reading failed";
    return false;
  }
  std::vector<Diagnostic> before;
  const bool converted = verdict.encoding != Encoding::cp850;
  if (converted || verdict.utf8_in_doubt) {
    std::uint64_t line = 1, column = 1;
    if (verdict.offset > 0) {
      std::tie(line, column) =
          position_of(file, verdict.offset, verdict.encoding == Encoding::utf8);
      if (std::fseek(file, 0, SEEK_SET) != 0) {
        problem = "reading failed";
        return false;
      }
    }
    before.push_back(encoding_finding(verdict, line, column));
  }
  if (facts != nullptr) facts->encoding = verdict.encoding;
  if (!converted && before.empty()) return scan_help_file(file, settings, sink, problem);
  if (!converted) {
    MergingSink merged(sink, std::move(before));
    const bool read = scan_help_file(file, settings, merged, problem);
    merged.finish();
    return read;
  }
  OwnedFile copy = converted_copy(file, verdict.encoding, before, problem);
  if (!copy) return false;
  // The byte-order mark that the conversion drops at the start is said by
  // the encoding's finding (one past the start keeps its own); the line ends
  // and control bytes it keeps, the check of the converted text finds.
  std::erase_if(before, [](const Diagnostic& d) {
    return (d.name == "byte-order-mark" && d.line == 1 && d.column == 1) ||
           d.name == "cr-line-end" || d.name == "cr-cr-lf" || d.name == "control-char";
  });
  MergingSink merged(sink, std::move(before));
  const bool read = scan_help_file(copy.get(), settings, merged, problem);
  merged.finish();
  if (read && facts != nullptr) {
    if (std::fseek(copy.get(), 0, SEEK_SET) != 0) {
      problem = "reading failed";
      return false;
    }
    facts->converted = std::move(copy);
  }
  return read;
}

}  // namespace loridex::hlp
