// What a check of a help file reports, as it goes: the findings and the
// topics; and how it is set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "hlp/diagnostic.h"
#include "runtime/block_marks.h"
#include "runtime/vector_isa.h"

namespace loridex::hlp {

// A topic header and what a lookup of its name gives.
struct TopicEntry {
  std::uint64_t line = 0;        // 0 before any header
  std::string name;              // code page 850 bytes, as the header holds them
  std::uint64_t body_lines = 0;  // the fields its body prints
  std::string state;          // found; shadowed by line N; unreachable ...; error E ... at line N
  int error = 0;              // the run-time error its lookup ends in; 0 for none
  std::uint64_t printed = 0;  // with an error: the body lines printed before it
};

// Where the findings and topics go, as soon as each is known.
class ScanSink {
 public:
  virtual ~ScanSink() = default;
  virtual void finding(const Diagnostic& d) = 0;
  virtual void topic(const TopicEntry& t) = 0;
};

struct ScanSettings {
  std::string directory;  // the absolute directory the help file lies in
  int width = 80;         // the terminal width that the answers are written for
  // A directory name this long is checked for beside `directory`: a body line
  // that fits in the one but not in the other is a finding. 0 for none.
  std::size_t long_directory = 255;
  // False when only the topics are wanted: the findings of the fields' shapes
  // (commas, quotes) are then not made.
  bool findings = true;
  // The instruction set of the line scan's vector code, or none for the
  // plain scan: the fastest here, unless the tests ask for another.
  std::optional<VectorIsa> line_scan_vectors = fastest_vector_isa();
  // How the blocks are marked so that the fields the reader would cut from
  // the channel's buffer are taken from the marks instead, or none for every
  // field through the reader: the fastest here, unless the tests ask for
  // another. Both ways give the same findings and topics.
  MarkVariant field_marks = fastest_marking();
  std::uint64_t size = 0;  // the file's size, 0 when not known (a pipe), for the progress
  // Told now and then how many bytes have been read, and the size.
  std::function<void(std::uint64_t read, std::uint64_t size)> progress;
};

}  // namespace loridex::hlp
