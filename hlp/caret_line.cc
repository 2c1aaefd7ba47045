/*
 * Renders one line of a help file as two lines of terminal text: the line itself, and a caret
 * under a given column. The bytes are first turned into code points, and each code point then into
 * its shown text with its width in cells. The caret line is padded by those widths and not by
 * bytes, so it still lines up after a name such as <TAB>, which takes five cells. No state is kept
 * between calls.
 */
#include "hlp/caret_line.h"

#include <cstdio>
#include <vector>

#include "hlp/codepage.h"

namespace loridex::hlp {

namespace {

// The name an invisible or cursor-moving byte is shown by; empty for others.
std::string_view byte_name(char32_t c) {
  switch (c) {
    case 0x00:
      return "<NUL>";
    case 0x07:
      return "<BEL>";
    case 0x08:
      return "<BS>";
    case 0x09:
      return "<TAB>";
    case 0x0A:
      return "<LF>";
    case 0x0B:
      return "<VT>";
    case 0x0C:
      return "<FF>";
    case 0x0D:
      return "<CR>";
    case 0x1A:
      return "<EOF>";
    case 0x1B:
      return "<ESC>";
    case 0x7F:
      return "<DEL>";
    case 0xA0:
      return "<NBSP>";
    case 0xAD:
      return "<SHY>";
    case 0xFEFF:
      return "<BOM>";
    default:
      return {};
  }
}

// Each character of the line as it is shown: its text and its width in cells.
struct Shown {
  std::string text;
  std::size_t cells;
};

Shown shown(char32_t c) {
  if (const std::string_view name = byte_name(c); !name.empty()) {
    return {std::string(name), name.size()};
  }
  if (c < 0x20) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<0x%02X>", static_cast<unsigned>(c));
    return {hex, 6};
  }
  return {utf8_of(c), 1};
}

// The characters of the line.
std::vector<char32_t> characters(std::string_view line, LineText text) {
  std::vector<char32_t> out;
  for (std::size_t at = 0; at < line.size();) {
    const auto b = static_cast<std::uint8_t>(line[at]);
    if (text == LineText::utf8) {
      const Utf8Char c = decode_utf8(line, at);
      if (c.length > 0) {
        out.push_back(c.code_point);
        at += c.length;
        continue;
      }
      // A byte that begins no well-formed sequence becomes one U+FFFD and is passed alone, so 0xC3
      // 0x41 gives two characters and the A is kept.
      out.push_back(0xFFFD);
    } else if (b == 0xFF) {
      out.push_back(0xA0);  // the no-break space of code page 850
    } else if (b >= 0x80) {
      out.push_back(decode_utf8(cp850_to_utf8(line.substr(at, 1)), 0).code_point);
    } else {
      out.push_back(b);
    }
    ++at;
  }
  return out;
}

}  // namespace

std::string caret_lines(std::string_view line, std::uint64_t column, LineText text) {
  constexpr std::size_t kBefore = 50;  // characters shown ahead of the column at most
  constexpr std::size_t kWidth = 100;  // cells shown at most
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  const std::vector<char32_t> chars = characters(line, text);
  const std::size_t at = column == 0 ? 0 : static_cast<std::size_t>(column - 1);
  // Column 81 gives at = 80 and first = 30: with one-cell characters the caret comes after 4 + 3 +
  // 50 spaces.
  const std::size_t first = at > kBefore ? at - kBefore : 0;
  std::string top = "    ";
  std::string caret = "    ";
  std::size_t cells = 0;
  if (first > 0) {
    top += "...";
    caret += "   ";
  }
  bool cut = false;
  // After the cut the loop still runs on to the column, since the caret needs the width of each
  // character before it.
  for (std::size_t i = first; i < chars.size() && (i < at || !cut); ++i) {
    const Shown s = shown(chars[i]);
    if (i < at) caret.append(s.cells, ' ');
    if (cells >= kWidth) {
      if (!cut) top += "...";
      cut = true;
      continue;
    }
    top += s.text;
    cells += s.cells;
  }
  if (at > chars.size()) caret.append(at - chars.size(), ' ');
  top += '\n';
  caret += "^\n";
  return top + caret;
}

}  // namespace loridex::hlp
