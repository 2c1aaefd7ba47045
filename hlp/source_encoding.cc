#include "hlp/source_encoding.h"

#include <array>
#include <cstring>
#include <vector>

#include "hlp/codepage.h"

namespace loridex::hlp {

namespace {

constexpr std::uint64_t kAgainstEnough = 64;  // bytes against UTF-8 that settle the question
constexpr std::size_t kUtf16Window = 4096;

// Windows-1252's characters for 0x80 to 0x9F; 0 where it has none.
constexpr std::array<char32_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The letters of Portuguese that carry a mark, both cases.
bool portuguese_letter(char32_t c) {
  constexpr std::u32string_view kLetters = U"àáâãçéêíóôõúüÀÁÂÃÇÉÊÍÓÔÕÚÜ";
  return kLetters.find(c) != std::u32string_view::npos;
}

bool ascii_letter(std::uint8_t b) { return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'); }

// Which reading a byte above 0x7F next to a letter speaks for.
enum class Leaning : std::uint8_t { none, cp850, windows1252 };

// The leaning of each byte: Windows-1252 where it reads as a Portuguese
// letter there and not in code page 850; code page 850 the other way round,
// except for the bytes that are punctuation in Windows-1252 (quotes, dashes),
// which text in either encoding may hold.
const std::array<Leaning, 256>& leanings() {
  static const std::array<Leaning, 256> table = [] {
    std::array<Leaning, 256> t{};
    for (int b = 0x80; b <= 0xFF; ++b) {
      const bool in_1252 = portuguese_letter(windows1252_char(static_cast<std::uint8_t>(b)));
      const bool in_850 = portuguese_letter(cp850_char(static_cast<std::uint8_t>(b)));
      const char32_t w = windows1252_char(static_cast<std::uint8_t>(b));
      const bool punctuation = (w >= 0x2010 && w <= 0x203A) || w == 0x201A || w == 0x201E;
      if (in_1252 && !in_850) t[b] = Leaning::windows1252;
      if (in_850 && !in_1252 && !punctuation) t[b] = Leaning::cp850;
    }
    return t;
  }();
  return table;
}

// Whether a UTF-8 sequence speaks for UTF-8: one of three or four bytes, which
// code page 850 text seldom forms, or one of two bytes of a character that
// code page 850 has. Pairs of code page 850 bytes (box drawing, letters)
// form mostly characters it lacks.
bool speaks_for_utf8(const Utf8Char& c) {
  return c.length > 2 || (c.code_point >= 0xA0 && cp850_byte(c.code_point) >= 0);
}

class Sniffer {
 public:
  // Looks at `data`, whose first `carried` bytes were looked at before up to
  // where they end; gives how many bytes at the end wait for the next piece.
  std::size_t feed(const std::uint8_t* data, std::size_t n, std::uint64_t offset, bool last) {
    std::size_t i = 0;
    while (i < n) {
      // Eight bytes of ASCII at a time.
      while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, data + i, sizeof w);
        if ((w & 0x8080808080808080) != 0) break;
        i += 8;
      }
      while (i < n && data[i] < 0x80) ++i;
      if (i == n) break;
      if (!last && i + 4 > n) return n - i;  // a sequence may go on in the next piece
      i += high_byte(data, i, n, offset);
      if (settled()) return 0;
    }
    return 0;
  }

  bool settled() const { return against_ >= kAgainstEnough; }

  void verdict(EncodingVerdict& v) const {
    if (for_ > 0 && against_ == 0) {
      v.encoding = Encoding::utf8;
      v.offset = first_sequence_;
      v.as_cp850 = cp850_to_utf8(sequence_);
      v.as_other = sequence_;
      return;
    }
    if (for_ > 0 && for_ >= 4 * against_) {
      v.utf8_in_doubt = true;
      v.offset = first_sequence_;
      v.as_cp850 = cp850_to_utf8(sequence_);
      v.as_other = sequence_;
      return;
    }
    if (to_1252_ > 0 && to_1252_ > to_850_) {
      v.encoding = c1_seen_ ? Encoding::windows1252 : Encoding::latin1;
      v.offset = first_1252_;
      v.as_cp850 = cp850_to_utf8(word_);
      for (const char c : word_)
        v.as_other += utf8_of(windows1252_char(static_cast<std::uint8_t>(c)));
    }
  }

 private:
  // Looks at the byte above 0x7F at i; gives how many bytes it took.
  std::size_t high_byte(const std::uint8_t* data, std::size_t i, std::size_t n,
                        std::uint64_t offset) {
    const std::string_view rest(reinterpret_cast<const char*>(data + i), n - i);
    const Utf8Char c = decode_utf8(rest, 0);
    if (c.length > 0) {
      if (speaks_for_utf8(c)) {
        if (for_++ == 0) {
          first_sequence_ = offset + i;
          sequence_.assign(rest.substr(0, c.length));
        }
      } else {
        ++against_;
      }
      return c.length;
    }
    ++against_;
    const std::uint8_t b = data[i];
    if (b < 0xA0) c1_seen_ = true;
    const bool beside_letter =
        (i > 0 && ascii_letter(data[i - 1])) || (i + 1 < n && ascii_letter(data[i + 1]));
    if (!beside_letter) return 1;
    const Leaning l = leanings()[b];
    if (l == Leaning::cp850) ++to_850_;
    if (l == Leaning::windows1252 && to_1252_++ == 0) {
      first_1252_ = offset + i;
      word_ = word_at(data, i, n);
    }
    return 1;
  }

  // The word around the byte at i: the letters and upper bytes either side.
  static std::string word_at(const std::uint8_t* data, std::size_t i, std::size_t n) {
    const auto in_word = [](std::uint8_t b) { return ascii_letter(b) || b >= 0x80; };
    constexpr std::size_t kMost = 24;
    std::size_t from = i, to = i + 1;
    while (from > 0 && i - from < kMost && in_word(data[from - 1])) --from;
    while (to < n && to - i < kMost && in_word(data[to])) ++to;
    return {reinterpret_cast<const char*>(data + from), to - from};
  }

  std::uint64_t for_ = 0, against_ = 0;
  std::uint64_t first_sequence_ = 0;
  std::string sequence_;
  std::uint64_t to_1252_ = 0, to_850_ = 0;
  std::uint64_t first_1252_ = 0;
  std::string word_;
  bool c1_seen_ = false;
};

// UTF-16 without a byte-order mark, from the NUL bytes of its first bytes.
std::optional<Encoding> utf16_by_nuls(const std::uint8_t* data, std::size_t n) {
  const std::size_t pairs = std::min(n, kUtf16Window) / 2;
  if (pairs < 4) return std::nullopt;
  std::size_t even = 0, odd = 0;
  for (std::size_t p = 0; p < pairs; ++p) {
    even += data[2 * p] == 0;
    odd += data[2 * p + 1] == 0;
  }
  if (2 * odd >= pairs && 16 * even < pairs) return Encoding::utf16le;
  if (2 * even >= pairs && 16 * odd < pairs) return Encoding::utf16be;
  return std::nullopt;
}

}  // namespace

std::string_view encoding_name(Encoding e) {
  switch (e) {
    case Encoding::cp850:
      return "cp850";
    case Encoding::utf8:
      return "utf-8";
    case Encoding::utf16le:
      return "utf-16le";
    case Encoding::utf16be:
      return "utf-16be";
    case Encoding::windows1252:
      return "windows-1252";
    case Encoding::latin1:
      return "latin-1";
  }
  return "cp850";
}

std::optional<Encoding> encoding_named(std::string_view name) {
  if (name == "utf-8" || name == "utf8") return Encoding::utf8;
  if (name == "utf-16" || name == "utf-16le") return Encoding::utf16le;
  if (name == "utf-16be") return Encoding::utf16be;
  if (name == "windows-1252" || name == "cp1252") return Encoding::windows1252;
  if (name == "latin-1" || name == "iso-8859-1") return Encoding::latin1;
  return std::nullopt;
}

char32_t windows1252_char(std::uint8_t b) {
  return b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : b;
}

bool sniff_encoding(std::FILE* file, EncodingVerdict& verdict) {
  verdict = {};
  std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
  Sniffer sniffer;
  std::size_t carried = 0;
  std::uint64_t offset = 0;  // of buffer[0]
  bool first = true;
  for (;;) {
    const std::size_t got = std::fread(buffer.data() + carried, 1, buffer.size() - carried, file);
    if (got == 0 && std::ferror(file) != 0) return false;
    const std::size_t n = carried + got;
    if (first) {
      first = false;
      if (n >= 2 && buffer[0] == 0xFF && buffer[1] == 0xFE) {
        verdict.encoding = Encoding::utf16le;
        verdict.byte_order_mark = true;
        return true;
      }
      if (n >= 2 && buffer[0] == 0xFE && buffer[1] == 0xFF) {
        verdict.encoding = Encoding::utf16be;
        verdict.byte_order_mark = true;
        return true;
      }
      if (n >= 3 && std::memcmp(buffer.data(), kByteOrderMark.data(), 3) == 0) {
        verdict.encoding = Encoding::utf8;
        verdict.byte_order_mark = true;
        return true;
      }
      if (const auto e = utf16_by_nuls(buffer.data(), n)) {
        verdict.encoding = *e;
        return true;
      }
    }
    const bool last = got == 0;
    const std::size_t left = sniffer.feed(buffer.data(), n, offset, last);
    if (sniffer.settled() || last) break;
    std::memmove(buffer.data(), buffer.data() + n - left, left);
    offset += n - left;
    carried = left;
  }
  sniffer.verdict(verdict);
  return true;
}

}  // namespace loridex::hlp
