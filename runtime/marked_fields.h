// Passing the fields of one marked block: the topic search's way through the
// runs of fields that cannot matter, by the block's marks, without making
// their values. It passes the fields whose values begin with an ordinary
// byte, quoted fields, and topic headers whose names are not the requested
// command, and stops at the first field that needs its own look.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/block_marks.h"

namespace loridex {

// What passing a block's fields gives: where it stopped and the last values.
struct PassedFields {
  std::size_t next = 0;          // where the first field not passed begins
  std::size_t field_at = 0;      // the last field passed: its value's offset
  std::size_t field_length = 0;  // and length
  std::size_t name_at = 0;       // the last header passed: its name's offset
  std::size_t name_length = 0;   // and length
  bool passed = false;           // some field was passed
  bool named = false;            // some header was passed
};

// Passes the fields that begin at `start` (where a field begins, inside the
// block) and after it, each whole in the block. Each is passed only when the
// field rules read it as the marks show it: a plain field with no NUL, 0x1A
// or lone LF and under 255 bytes, ended by a comma or a CR whose next byte
// lies in the block, before any of those three; a quoted field closed there
// and followed by spaces and such a comma or CR. It stops at a value
// beginning with a TAB, at a header whose name is empty or reads `wanted`
// when upper-cased, and at the first field that is not so.
PassedFields pass_marked_fields(const std::uint8_t* block, std::size_t start,
                                const BlockMarks& marks, std::string_view wanted);

}  // namespace loridex
