// Which encoding a help file was saved in, from its bytes: code page 850,
// which loridex reads, or UTF-8, UTF-16, Windows-1252 or Latin-1 as editors
// write them. The rules are stated in loridex-hlp(1):
//  - UTF-16: a byte-order mark FF FE or FE FF; without one, NUL bytes in at
//    least half of the odd (little-endian) or even (big-endian) places of the
//    first 4 KB and in under one sixteenth of the others.
//  - UTF-8: a UTF-8 byte-order mark; or at least one UTF-8 sequence "for"
//    UTF-8 (of three or four bytes, or of two for a character that code page
//    850 has) and none "against" (a byte above 0x7F in no sequence, or a
//    two-byte sequence of a character code page 850 lacks, as most pairs of
//    code page 850 bytes form). In doubt: at least four sequences for each one
//    against; the file is then read as code page 850, with a warning that
//    shows both readings.
//  - Windows-1252 or Latin-1: of the bytes above 0x7F next to a letter, more
//    that read as a Portuguese letter in Windows-1252 but not in code page 850
//    than the other way round.
// The bytes are counted until 64 bytes against UTF-8 have been met, or to the
// end of the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace loridex::hlp {

enum class Encoding { cp850, utf8, utf16le, utf16be, windows1252, latin1 };

// The encoding's name as --from takes it.
std::string_view encoding_name(Encoding e);
// The encoding --from names (utf-8, utf-16, windows-1252, latin-1); nothing
// for another name. UTF-16 is little-endian unless a byte-order mark says.
std::optional<Encoding> encoding_named(std::string_view name);

// What a file's bytes say about its encoding.
struct EncodingVerdict {
  Encoding encoding = Encoding::cp850;
  bool byte_order_mark = false;
  bool utf8_in_doubt = false;  // read as code page 850, though it looks much like UTF-8
  // The first bytes that show it, their offset, and the text there in both
  // readings as UTF-8: as code page 850, and as the other encoding.
  std::uint64_t offset = 0;
  std::string as_cp850, as_other;
};

// Reads `file` from where it stands to its end, or as far as the rules need.
// False when a read fails.
bool sniff_encoding(std::FILE* file, EncodingVerdict& verdict);

// The reading of one byte in Windows-1252 (Latin-1 with 0x80 to 0x9F); 0 for
// the five bytes Windows-1252 leaves without a character.
char32_t windows1252_char(std::uint8_t b);

}  // namespace loridex::hlp
