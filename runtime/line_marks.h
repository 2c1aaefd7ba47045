// The marks of 64 bytes that the authors' tool's line scan reads: line ends,
// and the bytes that stop the scan (the other control bytes but TAB, and
// DEL). Made by the vector code of one instruction set.
#pragma once

#include <cstdint>

#include "runtime/vector_isa.h"

namespace loridex {

// A bit per byte, bit i for byte i.
struct LineMarks {
  std::uint64_t lf = 0, cr = 0;
  std::uint64_t stop = 0;  // a control byte other than TAB, LF and CR, or DEL
};

// Makes the marks of the 64 bytes at p.
using LineMarker = LineMarks (*)(const std::uint8_t* p);

// The marker built for the instruction set, one of vector_isas().
LineMarker line_marker(VectorIsa isa);

}  // namespace loridex
