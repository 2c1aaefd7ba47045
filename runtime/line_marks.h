// The marks of 64 bytes that the authors' tool's line scan reads: line ends,
// the bytes that may begin or go on with a UTF-8 sequence, and the bytes that
// stop the scan. Made by the vector code of one instruction set.
#pragma once

#include <cstdint>

#include "runtime/vector_isa.h"

namespace loridex {

// A bit per byte, bit i for byte i.
struct LineMarks {
  std::uint64_t lf = 0, cr = 0;
  std::uint64_t lead = 0;  // 0xC2 to 0xF4, which may begin a UTF-8 sequence
  std::uint64_t cont = 0;  // 0x80 to 0xBF, which may go on with one
  std::uint64_t stop = 0;  // NUL and the end-of-data byte
};

// Makes the marks of the 64 bytes at p.
using LineMarker = LineMarks (*)(const std::uint8_t* p);

// The marker built for the instruction set, one of vector_isas().
LineMarker line_marker(VectorIsa isa);

}  // namespace loridex
