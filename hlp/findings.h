// Where findings are and in what order: lines and columns of offsets in a
// file, and findings held back until every finding of an earlier line is out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hlp/diagnostic.h"
#include "hlp/scan_sink.h"

namespace loridex::hlp {

// Findings wait here until every finding of an earlier line has been made, so
// that they come out in file order although the byte scan runs ahead. They
// wait in a ring of records that are used again, messages and all: a file
// may have a finding on every other line.
class Findings {
 public:
  explicit Findings(ScanSink& sink) : sink_(sink), ring_(16) {}
  void add(Diagnostic d) {
    Diagnostic& slot = push();
    slot.line = d.line;
    slot.column = d.column;
    slot.error = d.error;
    slot.message.swap(d.message);
    slot.name = d.name;
    slot.note = d.note;
    settle();
  }
  // The same, the message copied into memory the ring holds already.
  void add(std::uint64_t line, std::uint64_t column, bool error, std::string_view message,
           std::string_view name, bool note = false) {
    Diagnostic& slot = push();
    slot.line = line;
    slot.column = column;
    slot.error = error;
    slot.message.assign(message);
    slot.name = name;
    slot.note = note;
    settle();
  }
  // Passes on every finding of a line before `line`.
  void flush_before(std::uint64_t line) {
    while (waiting_ > 0 && at(0).line < line) {
      sink_.finding(at(0));
      first_ = (first_ + 1) & (ring_.size() - 1);
      --waiting_;
    }
  }
  void flush_all() { flush_before(UINT64_MAX); }

 private:
  // The i-th finding that waits.
  Diagnostic& at(std::size_t i) { return ring_[(first_ + i) & (ring_.size() - 1)]; }

  // The record after the last that waits, now waiting too.
  Diagnostic& push() {
    if (waiting_ == ring_.size()) grow();
    ++waiting_;
    return at(waiting_ - 1);
  }

  // Moves the finding added last back to its place: most come in order. Of
  // two at one place, the one made first goes first.
  void settle() {
    for (std::size_t i = waiting_ - 1; i > 0 && later(at(i - 1), at(i)); --i) {
      std::swap(at(i - 1), at(i));
    }
  }

  // Twice the records, those that wait first, in order; the size stays a power of two.
  void grow() {
    std::vector<Diagnostic> bigger(2 * ring_.size());
    for (std::size_t i = 0; i < waiting_; ++i) bigger[i] = std::move(at(i));
    ring_.swap(bigger);
    first_ = 0;
  }

  // Whether a comes after b in file order.
  static bool later(const Diagnostic& a, const Diagnostic& b) {
    return a.line > b.line || (a.line == b.line && a.column > b.column);
  }

  ScanSink& sink_;
  std::vector<Diagnostic> ring_;
  std::size_t first_ = 0;    // the record of the first that waits
  std::size_t waiting_ = 0;  // how many wait
};

// Lines and columns of offsets in the file, asked for in rising order. The
// byte scan adds each line's start as it meets it, and whether the line
// begins with '*', where it has seen that byte.
class LineIndex {
 public:
  void add_line_start(std::uint64_t offset, bool star) {
    drop_passed();
    if (next_ == starts_.size()) upcoming_ = offset;
    starts_.push_back(offset | (star ? kStar : 0));
  }
  std::pair<std::uint64_t, std::uint64_t> at(std::uint64_t offset) {
    while (offset >= upcoming_) pass();
    return {line_, offset - line_start_ + 1};
  }
  // The start of the first line not yet passed that begins with '*', among
  // the next `most` lines the scan has met; 0 for none.
  std::uint64_t next_star_line(std::size_t most) const {
    const std::size_t end = std::min(starts_.size(), next_ + most);
    for (std::size_t i = next_; i < end; ++i) {
      if ((starts_[i] & kStar) != 0) return starts_[i] & ~kStar;
    }
    return 0;
  }

 private:
  static constexpr std::uint64_t kStar = std::uint64_t{1} << 63;  // no file offset has this bit
  static constexpr std::uint64_t kNone = UINT64_MAX;

  // Into the next line.
  void pass() {
    ++line_;
    line_start_ = upcoming_;
    ++next_;
    upcoming_ = next_ < starts_.size() ? starts_[next_] & ~kStar : kNone;
  }

  // The starts passed are dropped once they are the greater part of many, so
  // that the memory stays that of the lines the scan is ahead by.
  void drop_passed() {
    constexpr std::size_t kMany = 4096;
    if (next_ < kMany || 2 * next_ < starts_.size()) return;
    starts_.erase(starts_.begin(), starts_.begin() + static_cast<std::ptrdiff_t>(next_));
    next_ = 0;
  }

  std::vector<std::uint64_t> starts_;  // from next_ on, the lines not yet passed
  std::size_t next_ = 0;
  std::uint64_t upcoming_ = kNone;  // the start of the next line, if the scan has met it
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
};

}  // namespace loridex::hlp
