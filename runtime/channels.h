// Channels: numbered connections to files open for reading, each with its
// record and its byte source, and the file services that open, test, close
// and delete.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/place.h"
#include "runtime/string_space.h"

namespace loridex {

struct Run;

// The size of a channel's buffer: one system read takes at most this many bytes.
inline constexpr std::size_t kBlockSize = 512;
// The byte that ends a file's readable data.
inline constexpr std::uint8_t kEndOfData = 0x1A;

// The length of an open channel's block in the string space: the fixed fields
// and the buffer, 542 bytes, then the resolved name. With the block's header
// its room is 544 bytes and the name, rounded up to even.
constexpr std::size_t channel_block_length(std::size_t name_length) { return 542 + name_length; }

// One open channel. Its fields live here; the string space holds its room.
struct ChannelRecord {
  std::uint8_t number = 0;                 // the channel's number, 1 to 255
  std::uint8_t mode = 1;                   // 1: sequential input, the only mode
  int handle = -1;                         // the system's handle of the open file
  bool may_remain = true;                  // cleared the first time the end of data is met
  std::uint16_t buffer_size = kBlockSize;  // the most bytes one read takes
  std::uint16_t count = 0;                 // the valid bytes of the buffer
  std::uint16_t position = 0;              // the index of the next byte to deliver
  std::uint32_t blocks_read = 0;           // the blocks read so far, up to kUnmarkedBlocks + 1
  // The block read last; it begins a cache line, so the system's copy into it
  // and the loads that mark it take eight whole lines.
  alignas(64) std::array<std::uint8_t, kBlockSize> buffer{};
  std::string resolved_name;    // absolute, a to z in capitals
  StringSpace::Owner room = 0;  // the string-space block that holds the record's room
};

// What may be seen of an open channel's record outside the run-time
// services, which alone change it.
class ChannelView {
 public:
  // A view of no channel, to be given one before use.
  ChannelView() = default;
  // A view of `record`.
  explicit ChannelView(const ChannelRecord& record) : rec_(&record) {}

  // The buffer's bytes from the read position on, not yet delivered; they may
  // hold the end-of-data byte.
  std::span<const std::uint8_t> held() const {
    return {rec_->buffer.data() + rec_->position,
            static_cast<std::size_t>(rec_->count - rec_->position)};
  }
  // The block read last: the buffer's valid bytes, those taken included.
  std::span<const std::uint8_t> block() const { return {rec_->buffer.data(), rec_->count}; }
  // The buffer's bytes up to the read position: the last is the byte taken last.
  std::span<const std::uint8_t> taken() const { return {rec_->buffer.data(), rec_->position}; }
  // True once the end of the data has been met.
  bool end_reached() const { return !rec_->may_remain; }

 private:
  const ChannelRecord* rec_ = nullptr;
};

// The open channels, by number; 0 is never open.
struct ChannelTable {
  std::array<std::unique_ptr<ChannelRecord>, 256> records{};
};

// Opens a file for reading on a channel from 1 to 255 that is not open.
void open_input(Run& run, Place at, std::string_view name, int channel);
// True when the channel's data is used up; takes nothing from it.
bool at_end(Run& run, Place at, int channel);
// A view of an open channel's record, valid while the channel stays open.
ChannelView view_channel(const Run& run, int channel);
// Closes every open channel and gives its room back.
void close_all(Run& run, Place at);
// Deletes a plain file that no channel holds open.
void delete_file(Run& run, Place at, std::string_view name);
// Closes every channel without reporting anything: the ending of a run.
void close_channels_quietly(Run& run);
// The record of an open channel; ends the run with error 52 for any other number.
ChannelRecord& open_channel(Run& run, Place at, int channel);

// Taken at the end of data instead of a byte.
inline constexpr int kEnd = -1;

// Told of a failing read just ahead of the report that ends the run.
class BeforeReadFailure {
 public:
  virtual void before_report() = 0;

 protected:
  ~BeforeReadFailure() = default;
};

// One channel's bytes: takes them from the record's buffer, reading the file a
// block of 512 bytes at a time, and can put the last byte taken back. A
// failing read ends the run at the given place.
class ByteSource {
 public:
  ByteSource(Run& run, Place at, ChannelRecord& record, BeforeReadFailure* told = nullptr)
      : run_(run), at_(at), rec_(record), told_(told) {}

  // The next byte, or kEnd: at the end of the file, at the end-of-data byte,
  // and at every take after either.
  int take() {
    if (!rec_.may_remain) return kEnd;
    if (rec_.position == rec_.count && !fill()) return kEnd;
    const std::uint8_t b = rec_.buffer[rec_.position++];
    if (b == kEndOfData) {
      --rec_.position;
      rec_.may_remain = false;
      return kEnd;
    }
    return b;
  }

  // Puts the byte just taken back.
  void put_back() { --rec_.position; }

  // The bytes in the buffer after the read position, read no further; empty
  // once the end of data has been met. They may hold the end-of-data byte.
  std::span<const std::uint8_t> buffered() const {
    if (!rec_.may_remain) return {};
    return {rec_.buffer.data() + rec_.position,
            static_cast<std::size_t>(rec_.count - rec_.position)};
  }

  // Takes n of the buffered bytes at once, none of them the end-of-data byte.
  void skip(std::size_t n) { rec_.position = static_cast<std::uint16_t>(rec_.position + n); }

  // Reads the next block, once every buffered byte has been taken and the end
  // of data not met: false when the file has no more (the end of data is met).
  bool fill();

 private:
  Run& run_;
  Place at_;
  ChannelRecord& rec_;
  BeforeReadFailure* told_;
};

}  // namespace loridex
