// The in-memory platform whose help file is read from the host while the
// channel asks for it, a piece of 16 KB at a time, each piece shown to the
// byte scan first; a regular file no further than the size it had when the
// pass began, as loridex reads its help file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "hlp/byte_scan.h"
#include "hlp/host.h"
#include "platform/memory_platform.h"

namespace loridex::hlp {

// The in-memory platform with the help file read from the host in pieces of
// 16 KB, each shown to the byte scan as it comes, and handed to the channel a
// block at a time. The piece read last and the one before it stay at hand, so
// that the bytes around where the channel stands can be looked at: at least
// one piece behind it, and the rest of the last piece ahead.
class StreamedPlatform final : public MemoryPlatform {
 public:
  StreamedPlatform(std::FILE* file, ByteScan& scan)
      : file_(file), scan_(scan), limit_(regular_file_size(file)) {}

  OpenResult open_for_reading(std::string_view name) override {
    if (match(name) == "LORIDEX.HLP") return {SysError::none, kHelpHandle};
    return MemoryPlatform::open_for_reading(name);
  }
  ReadResult read_block(int handle, std::span<std::uint8_t> buffer) override {
    if (handle != kHelpHandle) return MemoryPlatform::read_block(handle, buffer);
    const std::size_t n = take(buffer.data(), buffer.size());
    ++blocks_;
    if (n == 0 && failed()) return {SysError::other, 0};
    return {SysError::none, n};
  }
  SysError close_file(int handle) override {
    if (handle == kHelpHandle) return SysError::none;
    return MemoryPlatform::close_file(handle);
  }

  // How many blocks of the help file the channel has asked for: a new count
  // means that its buffer holds new bytes.
  std::uint64_t blocks() const { return blocks_; }
  // The offset in the file of the next byte to be handed over.
  std::uint64_t position() const { return position_; }
  // Hands over up to n bytes, reading the next piece when the last is used up.
  std::size_t take(std::uint8_t* into, std::size_t n) {
    if (position_ == end() && !read_piece()) return 0;
    const std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(n, end() - position_));
    std::memcpy(into, pieces_[current_].data() + (position_ - start_), got);
    position_ += got;
    return got;
  }
  // The byte at `offset`, if it is at hand.
  std::optional<std::uint8_t> byte_at(std::uint64_t offset) const {
    if (offset >= end() || offset < start_ - previous_length_) return std::nullopt;
    if (offset >= start_) return pieces_[current_][offset - start_];
    return pieces_[1 - current_][offset - (start_ - previous_length_)];
  }
  // The bytes of the last piece from `offset` on; none when it lies elsewhere.
  std::string_view ahead(std::uint64_t offset) const {
    if (offset < start_ || offset >= end()) return {};
    return {reinterpret_cast<const char*>(pieces_[current_].data()) + (offset - start_),
            static_cast<std::size_t>(end() - offset)};
  }
  // Goes back to an offset read before; false where the file cannot seek.
  bool seek(std::uint64_t offset) {
    if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
    position_ = start_ = offset;
    length_ = previous_length_ = 0;
    return true;
  }
  // Reads the rest of the file for the byte scan, handing nothing over.
  void read_rest() {
    while (read_piece()) {
    }
    position_ = end();
  }
  bool failed() const { return std::ferror(file_) != 0; }

 private:
  static constexpr int kHelpHandle = 1000;
  static constexpr std::size_t kPiece = std::size_t{16} << 10;

  // The offset just past the last byte read.
  std::uint64_t end() const { return start_ + length_; }

  // Reads the next piece into the older one's place; the byte scan sees what
  // it has not seen yet (after a seek back, the bytes it saw are read again).
  // False at the end of the file, with the pieces kept as they were.
  bool read_piece() {
    auto& into = pieces_[1 - current_];
    const std::uint64_t from = end();
    std::size_t wanted = into.size();
    if (limit_)
      wanted = static_cast<std::size_t>(
          std::min<std::uint64_t>(wanted, *limit_ - std::min(*limit_, from)));
    const std::size_t got = wanted == 0 ? 0 : std::fread(into.data(), 1, wanted, file_);
    if (got == 0) return false;
    const std::uint64_t scanned = scan_.delivered();
    if (from + got > scanned) {
      const std::size_t seen = scanned > from ? static_cast<std::size_t>(scanned - from) : 0;
      scan_.feed(into.data() + seen, got - seen);
    }
    current_ = 1 - current_;
    previous_length_ = length_;
    start_ = from;
    length_ = got;
    return true;
  }

  std::FILE* file_;
  ByteScan& scan_;
  std::optional<std::uint64_t> limit_;  // a regular file's size when the pass began
  std::array<std::array<std::uint8_t, kPiece>, 2> pieces_{};
  int current_ = 0;                  // the piece read last
  std::uint64_t start_ = 0;          // its offset in the file
  std::size_t length_ = 0;           // its bytes
  std::size_t previous_length_ = 0;  // the bytes of the one before, which ends at start_
  std::uint64_t position_ = 0;
  std::uint64_t blocks_ = 0;  // the help file's reads
};

}  // namespace loridex::hlp
