// The in-memory platform whose help file is read from the host while the
// channel asks for it, each block shown to the byte scan first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

#include "hlp/byte_scan.h"
#include "platform/memory_platform.h"

namespace loridex::hlp {

// The in-memory platform with the help file read from the host as the channel
// asks for it, block by block, each block shown to the byte scan first.
class StreamedPlatform final : public MemoryPlatform {
 public:
  StreamedPlatform(std::FILE* file, ByteScan& scan) : file_(file), scan_(scan) {}

  OpenResult open_for_reading(std::string_view name) override {
    if (match(name) == "LORIDEX.HLP") return {SysError::none, kHelpHandle};
    return MemoryPlatform::open_for_reading(name);
  }
  ReadResult read_block(int handle, std::span<std::uint8_t> buffer) override {
    if (handle != kHelpHandle) return MemoryPlatform::read_block(handle, buffer);
    const std::size_t n = take(buffer.data(), buffer.size());
    if (n == 0 && std::ferror(file_)) return {SysError::other, 0};
    return {SysError::none, n};
  }
  SysError close_file(int handle) override {
    if (handle == kHelpHandle) return SysError::none;
    return MemoryPlatform::close_file(handle);
  }

  // The offset in the file of the next byte to be read.
  std::uint64_t position() const { return position_; }
  // Reads up to n bytes; the byte scan sees those it has not seen yet.
  std::size_t take(std::uint8_t* into, std::size_t n) {
    const std::size_t got = std::fread(into, 1, n, file_);
    const std::uint64_t scanned = scan_.delivered();
    if (position_ + got > scanned) {
      const std::size_t seen = scanned > position_ ? scanned - position_ : 0;
      scan_.feed(into + seen, got - seen);
    }
    position_ += got;
    return got;
  }
  // Goes back to an offset read before; false where the file cannot seek.
  bool seek(std::uint64_t offset) {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    position_ = offset;
    return true;
  }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  static constexpr int kHelpHandle = 1000;
  std::FILE* file_;
  ByteScan& scan_;
  std::uint64_t position_ = 0;
};

}  // namespace loridex::hlp
