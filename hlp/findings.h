// Where findings are and in what order: lines and columns of offsets in a
// file, and findings held back until every finding of an earlier line is out.
#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <utility>

#include "hlp/diagnostic.h"
#include "hlp/help_scan.h"

namespace loridex::hlp {

// Findings wait here until every finding of an earlier line has been made, so
// that they come out in file order although the byte scan runs ahead.
class Findings {
 public:
  explicit Findings(ScanSink& sink) : sink_(sink) {}
  void add(Diagnostic d) {
    // Most come in order: the place is found from the back.
    auto at = waiting_.end();
    while (at != waiting_.begin() && later(*std::prev(at), d)) --at;
    waiting_.insert(at, std::move(d));
  }
  // Passes on every finding of a line before `line`.
  void flush_before(std::uint64_t line) {
    while (!waiting_.empty() && waiting_.front().line < line) {
      sink_.finding(waiting_.front());
      waiting_.pop_front();
    }
  }
  void flush_all() { flush_before(UINT64_MAX); }

 private:
  // Whether a comes after b in file order; of two at one place, the one made first goes first.
  static bool later(const Diagnostic& a, const Diagnostic& b) {
    return a.line > b.line || (a.line == b.line && a.column > b.column);
  }
  ScanSink& sink_;
  std::deque<Diagnostic> waiting_;
};

// Lines and columns of offsets in the file, asked for in rising order. The
// byte scan adds each line's start as it meets it.
class LineIndex {
 public:
  void add_line_start(std::uint64_t offset) { starts_.push_back(offset); }
  std::pair<std::uint64_t, std::uint64_t> at(std::uint64_t offset) {
    while (!starts_.empty() && starts_.front() <= offset) {
      ++line_;
      line_start_ = starts_.front();
      starts_.pop_front();
    }
    return {line_, offset - line_start_ + 1};
  }

 private:
  std::deque<std::uint64_t> starts_;
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;
};

}  // namespace loridex::hlp
