// The findings of single bytes in a help file, made as each block is read.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "hlp/codepage.h"
#include "hlp/finding_words.h"
#include "hlp/findings.h"
#include "runtime/channels.h"
#include "runtime/cp850_glyphs.h"
#include "runtime/line_marks.h"
#include "runtime/vector_isa.h"

namespace loridex::hlp {

// The bytes the byte scan looks at: the control bytes but TAB, and DEL.
inline constexpr std::array<bool, 256> kInteresting = [] {
  std::array<bool, 256> table{};
  for (int b = 0; b < 0x20; ++b) table[b] = b != '\t';
  table[0x7F] = true;
  return table;
}();

// The findings of single bytes: line ends other than CR LF, NUL, the
// end-of-data byte, a form feed and the other control bytes the screen shows
// as glyphs. (Which encoding the file is in is hlp/source_encoding.h's.)
class ByteScan {
 public:
  // `vectors`: the instruction set whose line marks pass runs of lines, one
  // of vector_isas(), or none for the plain scan of a byte or a word at a
  // time (the tests hold each to the plain scan's findings).
  ByteScan(Findings& findings, LineIndex& lines,
           std::optional<VectorIsa> vectors = fastest_vector_isa())
      : findings_(findings), lines_(lines), marker_(vectors ? line_marker(*vectors) : nullptr) {}

  void feed(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      // Runs of bytes that need no look, many at a time.
      if (!pending_cr_ && !after_end_) {
        i = skip_lines(p, i, n);
        i = skip_plain(p, i, n);
      }
      if (i == n) break;
      const std::uint8_t b = p[i];
      const std::uint64_t at = offset_ + i;
      if (pending_cr_) {
        pending_cr_ = false;
        if (b != '\n') lone_cr(at - 1, b);
      }
      if (after_end_) continue;
      if (!kInteresting[b]) continue;
      switch (b) {
        case '\n': {
          const std::uint8_t before = i > 0 ? p[i - 1] : last_byte_;
          if (at == 0 || before != '\r') {
            lf_without_cr(p, i, n, at);
            last_lone_lf_ = at;
          }
          ++line_;
          line_start_ = at + 1;
          lines_.add_line_start(at + 1, i + 1 < n && p[i + 1] == '*');
          break;
        }
        case '\r':
          // The reader drops a run of LF that is no line end's and one CR
          // right after it: that CR ends no line.
          if (at > 0 && last_lone_lf_ == at - 1) break;
          if (i + 1 < n) {
            if (p[i + 1] != '\n') lone_cr(at, p[i + 1]);
          } else {
            pending_cr_ = true;
          }
          break;
        case 0x00:
          if (nul_line_ != line_) {
            nul_line_ = line_;
            add(at, false, "NUL byte: the reader drops it", "nul-byte");
          }
          break;
        case kEndOfData:
          after_end_ = true;
          end_of_data_ = at;
          end_line_ = line_;
          end_column_ = at - line_start_ + 1;
          break;
        case '\f':
          add(at, false,
              "form feed: on a terminal loridex empties the view as it prints it, and the "
              "answer is wiped",
              "form-feed");
          break;
        default:  // a control byte that the screen shows as a glyph, or DEL
          if (control_line_ != line_) {
            control_line_ = line_;
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", b);
            add(at, false,
                std::string("control byte ") + hex + " ('" + std::string(cp850_glyph(b)) +
                    "' on the screen): loridex writes it as it is, and a terminal may act on it",
                "control-byte");
          }
      }
    }
    offset_ += n;
    if (n > 0) last_byte_ = p[n - 1];
  }

  // The end of the file: what waits for a byte that never came.
  void finish() {
    if (pending_cr_) lone_cr(offset_ - 1, 0);
    pending_cr_ = false;
    if (end_of_data_ && *end_of_data_ + 1 < offset_) {
      const std::uint64_t after = offset_ - *end_of_data_ - 1;
      add_at(
          end_line_, end_column_, false,
          "end-of-data byte 0x1A: the " + std::to_string(after) + " bytes after it are never read",
          "after-end-of-data");
    }
  }

  std::uint64_t delivered() const { return offset_; }
  // Where the readable data ends: at the end-of-data byte, or on the last line with text.
  std::pair<std::uint64_t, std::uint64_t> last_position() const {
    if (end_of_data_) return {end_line_, end_column_};
    if (offset_ > line_start_ || line_ == 1) return {line_, offset_ - line_start_ + 1};
    return {line_ - 1, 1};
  }

 private:
  // Passes 64 bytes at a time up to the first byte that needs a look, where
  // the only bytes of note are CR LF line ends, noting the lines that begin
  // in them. Gives
  // the index where a byte needs a look or fewer than 64 bytes are left.
  std::size_t skip_lines(const std::uint8_t* p, std::size_t i, std::size_t n) {
    if (marker_ == nullptr) return i;
    while (i + 64 <= n) {
      const std::size_t passed = pass_chunk(marker_(p + i), p, i, n);
      i += passed;
      if (passed < 64) break;
    }
    return i;
  }

  // Notes the lines that begin in the 64 bytes at i, whose marks are m, up
  // to the first byte that needs a look; gives the bytes passed.
  std::size_t pass_chunk(const LineMarks& m, const std::uint8_t* p, std::size_t i, std::size_t n) {
    const unsigned before = i > 0 ? p[i - 1] : (offset_ > 0 ? last_byte_ : 0);
    const std::uint64_t cr_before = m.cr << 1 | (before == '\r' ? 1u : 0u);
    // An LF without CR before it, a CR without LF after it (or at the end,
    // where the next byte is not seen), or another control byte.
    const std::uint64_t rare = (m.lf & ~cr_before) | (m.cr & ~(m.lf >> 1)) | m.stop;
    const std::size_t passed = rare == 0 ? 64 : static_cast<std::size_t>(std::countr_zero(rare));
    const std::uint64_t before_rare = rare == 0 ? ~std::uint64_t{0} : (rare & -rare) - 1;
    for (std::uint64_t l = m.lf & before_rare; l != 0; l &= l - 1) {
      const std::size_t next = i + static_cast<unsigned>(std::countr_zero(l)) + 1;
      ++line_;
      line_start_ = offset_ + next;
      lines_.add_line_start(line_start_, next < n && p[next] == '*');
    }
    return passed;
  }

  // The first index from i on, eight bytes at a time, where a byte may need a look.
  static std::size_t skip_plain(const std::uint8_t* p, std::size_t i, std::size_t n) {
    while (i + 8 <= n && plain_word(p + i)) i += 8;
    return i;
  }

  // False when one of the eight bytes at p is below 0x20, DEL, or from 0x80 up
  // (an upper byte needs no look, but the test of eight at once takes it as one).
  static bool plain_word(const std::uint8_t* p) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    std::uint64_t w;  // in the host's byte order: the test is the same for every byte
    std::memcpy(&w, p, sizeof w);
    // A byte below 0x20 borrows into its top bit, DEL carries into it.
    return (((w - kOnes * 0x20) | w | (w + kOnes)) & kHigh) == 0;
  }

  // An LF at p[i] without a CR before it; the header it joins to its line,
  // if the next line is one, is named as far as the block shows it.
  void lf_without_cr(const std::uint8_t* p, std::size_t i, std::size_t n, std::uint64_t at) {
    std::string message = "line ends in LF without CR: the reader joins it to the next line";
    std::size_t next = i + 1;  // where the next line's text begins
    if (next < n && p[next] == '\r') {
      message = "line ends in LF CR, the wrong way round: write CR LF; the reader joins the lines";
      ++next;
      if (next < n && p[next] == '\n') ++next;
    }
    if (next < n && p[next] == '*') {
      std::size_t end = next;
      while (end < n && end - next < 60 && p[end] != '\r' && p[end] != '\n') ++end;
      const std::string_view line(reinterpret_cast<const char*>(p + next), end - next);
      const bool header = line.size() > 2 && line[1] == ' ';
      message += header ? ", and the header " : ", and the end marker ";
      message += quoted(line);
      message += header ? " there with it: that topic is lost" : " there with it";
    }
    add(at, true, std::move(message), "lf-line-end");
  }

  // A CR that no LF follows; `next` is the byte after it (0 at the end).
  void lone_cr(std::uint64_t at, std::uint8_t next) {
    if (after_end_ && end_of_data_ && at > *end_of_data_) return;
    if (next == '\r') {
      add(at, false, "CR CR: loridex prints an extra empty line here", "cr-cr-lf");
    } else {
      add(at, false, "line ends in CR without LF: what follows is printed as a line of its own",
          "cr-line-end");
    }
  }

  void add(std::uint64_t at, bool error, std::string message, std::string_view name) {
    if (at == end_of_data_.value_or(UINT64_MAX)) return;
    add_at(line_, at - line_start_ + 1, error, std::move(message), name);
  }
  void add_at(std::uint64_t line, std::uint64_t column, bool error, std::string message,
              std::string_view name) {
    findings_.add({line, column, error, std::move(message), name});
  }

  Findings& findings_;
  LineIndex& lines_;
  LineMarker marker_;         // nullptr: no vector code
  std::uint64_t offset_ = 0;  // bytes scanned
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
  std::uint8_t last_byte_ = 0;
  bool pending_cr_ = false;
  std::uint64_t last_lone_lf_ = UINT64_MAX;  // where the last LF without CR before it lies
  bool after_end_ = false;
  std::optional<std::uint64_t> end_of_data_;
  std::uint64_t end_line_ = 1, end_column_ = 1;  // where the end-of-data byte is
  std::uint64_t control_line_ = 0;               // the last line with a control byte's finding
  std::uint64_t nul_line_ = 0;
};

}  // namespace loridex::hlp
