// The pass reads the file through loridex's own channel and field reader. A
// byte scan sees every block the reader is given (code page, line ends, NUL,
// the end-of-data byte); the fields come from read_field itself, and where the
// channel stands after each one tells its lines and how it ended. The room
// each field's reading holds is measured in the string space as the reader
// takes it; what the fields mean to each lookup is hlp/topic_outcomes.h's.
//
// Most fields are short ones that lie whole in the channel's buffer: plain
// ones, which the reader cuts from the buffer itself, and quoted ones closed
// there. Such a field is found here by the block's marks
// (runtime/block_marks.h) and taken as the reader would take it, its value
// left in the buffer: the same bytes taken, the same value and the same room.
// Its reading would only take the value's room and give it back, so the
// string space stays as the reader leaves it. The field is then met as any
// other, so every finding stays as the reader's field gives it.
#include "hlp/help_scan.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>

#include "hlp/byte_scan.h"
#include "hlp/findings.h"
#include "hlp/scanned_field.h"
#include "hlp/streamed_platform.h"
#include "hlp/topic_outcomes.h"
#include "lookup/call_sites.h"
#include "platform/memory_platform.h"
#include "runtime/block_marks.h"
#include "runtime/buffered_field.h"
#include "runtime/channels.h"
#include "runtime/errors.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/string_space.h"
#include "runtime/strings.h"
#include "runtime/termination.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

namespace {

constexpr int kChannel = 1;

class Pass {
 public:
  Pass(std::FILE* file, const ScanSettings& settings, ScanSink& sink)
      : settings_(settings),
        findings_(sink),
        scan_(findings_, lines_, settings.line_scan_vectors),
        platform_(file, scan_),
        run_(std::make_unique<Run>(platform_)),
        outcomes_(settings, sink, findings_) {
    platform_.working_directory = settings.directory;
    platform_.files["LORIDEX.CMD"] = {"?\r\n"};
    platform_.files["LORIDEX.HLP"] = {};  // its bytes come from the file, block by block
    platform_.size = {settings.width, 25};
  }

  bool go(std::string& problem) {
    try {
      begin_run(*run_);
      // The room of each channel record, as the lookup's own opens take it.
      open_input(*run_, site::open_command, "LORIDEX.CMD", kChannel);
      const std::size_t command_record = run_->strings.room_in_use();
      close_all(*run_, site::close_command);
      // The help file's record in a directory of a long name, measured as
      // the real one, then given back.
      std::size_t long_record = 0;
      if (settings_.long_directory > settings_.directory.size()) {
        platform_.working_directory = "/" + std::string(settings_.long_directory - 1, 'D');
        open_input(*run_, site::open_help, "LORIDEX.HLP", kChannel);
        long_record = run_->strings.room_in_use();
        close_all(*run_, site::close_command);
        platform_.working_directory = settings_.directory;
      }
      open_input(*run_, site::open_help, "LORIDEX.HLP", kChannel);
      outcomes_.set_records(command_record, run_->strings.room_in_use(), long_record);
      help_ = view_channel(*run_, kChannel);
    } catch (const ProcessEnded&) {
      problem = "the in-memory run could not start";
      return false;
    }
    bool stopped = false;
    Field f;
    for (std::uint64_t count = 0;; ++count) {
      if (settings_.progress && count % 256 == 0) {
        settings_.progress(scan_.delivered(), settings_.size);
      }
      f.reset();
      if (take_marked(f)) {
        meet(f);
        continue;
      }
      try {
        if (help_at_end()) break;
      } catch (const ProcessEnded&) {
        problem = "reading failed";
        return false;
      }
      if (const auto failed = read_next(f)) {
        outcomes_.read_failed(f, *failed);
        // Past a field that every lookup fails on, the pass goes on with a new
        // run from where the reader stopped, to list what follows; only
        // spaces follow a field that never began.
        if (failed->error == Error::input_past_end_of_file || !restart(f.start)) {
          stopped = true;
          break;
        }
        continue;
      }
      meet(f);
      if (!release_value()) {
        problem = "reading failed";
        return false;
      }
    }
    if (stopped) {
      outcomes_.stopped();
    } else {
      const auto [line, column] = scan_.last_position();
      outcomes_.end_of_file(line, column);
    }
    return drain(problem);
  }

 private:
  // Starts an in-memory run. Its start has operator new end the run when
  // memory runs out, as loridex ends; here that memory is the tool's own, and
  // running out of it is the tool's failure (std::bad_alloc, which main
  // reports), not a lookup's: a finding would blame the help file for it.
  static void begin_run(Run& run) {
    start_run(run);
    std::set_new_handler(nullptr);
  }

  // A new run on the help file from the line after the one where the failed
  // field began: what follows is listed, though no lookup reaches it.
  bool restart(std::uint64_t start) {
    if (!platform_.seek(start)) return false;
    for (;;) {
      std::uint8_t b;
      if (platform_.take(&b, 1) == 0) return false;
      if (b == '\n') break;
    }
    run_ = std::make_unique<Run>(platform_);
    try {
      begin_run(*run_);
      open_input(*run_, site::open_help, "LORIDEX.HLP", kChannel);
    } catch (const ProcessEnded&) {
      return false;
    }
    help_ = view_channel(*run_, kChannel);
    return true;
  }

  // What a field read whole means to the lookups.
  void meet(const Field& f) {
    if (is_topic_header(f.value) && f.value.size() > kTopicNameStart && !outcomes_.after_end()) {
      fetch_next_header_slot();
    }
    outcomes_.field(f);
  }

  // Takes the next field as the reader would take it, when it lies whole in
  // the channel's buffer (runtime/buffered_field.h); false, with nothing
  // taken, for any other field. Its reading would only take the value's room
  // and give it back, so the string space stays as the reader leaves it.
  bool take_marked(Field& f) {
    if (settings_.field_marks == MarkVariant::none) return false;
    const std::optional<BufferedField> t = take_buffered_field(*run_, kChannel, marks());
    if (!t) return false;
    f.start = consumed() - t->taken;
    std::tie(f.line, f.column) = lines_.at(f.start);
    f.start_column = f.column;
    findings_.flush_before(f.line);
    f.need = StringSpace::room_of_value(t->value.size());
    f.value = t->value;
    if (settings_.findings) {  // where its text begins and how it ended, as read_next tells them
      f.column += t->text_at;
      f.quoted = t->quoted;
      f.end = t->comma ? Field::End::comma : Field::End::line;
      f.last = t->comma ? ',' : '\n';
      if (t->comma || t->quoted)
        std::tie(f.end_line, f.end_column) = lines_.at(f.start + t->taken - 1);
    }
    return true;
  }

  // The marks of the channel's buffer, made once for each block read.
  const BlockMarks& marks() {
    if (marked_ != platform_.blocks()) {
      const std::span<const std::uint8_t> block = help_.block();
      mark_block(settings_.field_marks, block.data(), block.size(), marks_);
      marked_ = platform_.blocks();
    }
    return marks_;
  }

  // Whether the help file's data is used up, as the lookup tests it ahead of
  // each field. Where a byte other than the end-of-data byte waits in the
  // channel's buffer the answer is no without asking: the test would take that
  // byte and put it back, and change nothing.
  bool help_at_end() {
    const std::span<const std::uint8_t> held = help_.held();
    if (!help_.end_reached() && !held.empty() && held[0] != kEndOfData) return false;
    return at_end(*run_, site::test_help_end, kChannel);
  }

  // The offset of the next byte the reader takes.
  std::uint64_t consumed() const { return platform_.position() - help_.held().size(); }

  // Reads one field with the real reader; what it took, or how it failed. Its
  // value stays in the string space until release_value.
  std::optional<ReadFailure> read_next(Field& f) {
    const std::uint64_t start = consumed();
    f.start = start;
    std::tie(f.line, f.column) = lines_.at(start);
    f.start_column = f.column;
    findings_.flush_before(f.line);
    // The field's shape (where its text begins, how it ends) matters only
    // for the findings. Its first byte other than a space or TAB is looked
    // for among the bytes at hand; where they end first, the rest is looked
    // at once the reader has them.
    const bool shape = settings_.findings;
    std::uint64_t first = start;
    bool tab = false;
    const bool found = !shape || waiting_byte(first, tab, f) || first_byte(first, tab, f);
    const std::size_t base = run_->strings.room_in_use();
    run_->strings.restart_peak();
    std::optional<ReadFailure> failure;
    try {
      Temp t = read_field(*run_, site::read_help, kChannel);
      f.need = run_->strings.peak_in_use() - base;
      value_.emplace(std::move(t));
      f.value = value_->view(*run_);
    } catch (const ProcessEnded&) {
      const std::size_t need = run_->strings.peak_in_use() - base;
      // Every way a reading ends the run is a report of an error.
      failure = ReadFailure{run_->ended_with.value_or(Error::path_file_access_error), need};
      help_ = {};  // the run that ended closed its channels
    }
    if (!found) first_byte(first, tab, f);
    f.column += first - start;
    if (!failure && shape) ending(f, start);
    return failure;
  }

  // How the field read last ended: at a comma, a line end, the end of the
  // data or another byte, and where.
  void ending(Field& f, std::uint64_t start) {
    const std::uint64_t end = consumed();
    // The last byte taken is most often still in the channel's buffer.
    const std::span<const std::uint8_t> taken = help_.taken();
    const auto last =
        !taken.empty() ? std::optional<std::uint8_t>(taken.back()) : platform_.byte_at(end - 1);
    f.last = last.value_or(0);
    if (help_.end_reached()) {
      f.end = Field::End::data;
    } else if (last == ',') {
      f.end = Field::End::comma;
    } else if (last == '\n' || last == '\r') {
      f.end = Field::End::line;
    } else {
      f.end = Field::End::other;
    }
    // Where it ends matters for a comma, which the next field's findings
    // name, and for a quoted field, which may span lines.
    if (f.end == Field::End::comma || f.quoted || f.tab_quote) {
      std::tie(f.end_line, f.end_column) = lines_.at(end > start ? end - 1 : start);
    }
  }

  // One byte ahead of a field's text: a space or TAB is passed, a TAB noted;
  // at the first other byte, true, with whether it is a double quote that
  // opens a quoted field, or one after a TAB.
  static bool opening(std::uint8_t b, bool& tab, Field& f) {
    if (b != ' ' && b != '\t') {
      f.quoted = b == '"' && !tab;
      f.tab_quote = b == '"' && tab;
      return true;
    }
    tab = tab || b == '\t';
    return false;
  }

  // Passes the spaces and TABs from `first` on among the bytes at hand, as
  // opening does; false when the bytes at hand end first.
  bool first_byte(std::uint64_t& first, bool& tab, Field& f) const {
    for (;; ++first) {
      const auto b = platform_.byte_at(first);
      if (!b) return false;
      if (opening(*b, tab, f)) return true;
    }
  }

  // Most often the field's first byte other than a space or TAB lies in the
  // channel's buffer, which holds the bytes from `first` on: looked for there
  // as first_byte looks, which goes on where the buffer ends first.
  bool waiting_byte(std::uint64_t& first, bool& tab, Field& f) const {
    for (const std::uint8_t b : help_.held()) {
      if (opening(b, tab, f)) return true;
      ++first;
    }
    return false;
  }

  // Gives the value of the field read last back to the string space; false
  // when the run ends there instead.
  bool release_value() {
    if (!value_) return true;
    try {
      value_->done(*run_, site::read_help);
    } catch (const ProcessEnded&) {
      return false;
    }
    value_.reset();
    return true;
  }

  // Where a file has many topics, the topic index is large and the slot of
  // each name far off in memory. The slot of the next header's name, as the
  // bytes at hand show it, is fetched while this topic is read, so that the
  // check of that name finds it in the cache. A wrong guess costs only time.
  void fetch_next_header_slot() {
    constexpr std::size_t kLinesAhead = 64;
    const std::uint64_t header = lines_.next_star_line(kLinesAhead);
    if (header == 0) return;
    const std::string_view line = platform_.ahead(header);
    if (!is_topic_header(line)) return;
    const std::string_view name = topic_name(line);
    std::size_t length = 0;
    while (length < name.size() && name[length] != '\r' && name[length] != '\n' &&
           name[length] != ',') {
      ++length;
    }
    while (length > 0 && name[length - 1] == ' ') --length;
    outcomes_.prefetch_name({name.data(), length});
  }

  // Scans the bytes that the reader never took.
  bool drain(std::string& problem) {
    platform_.read_rest();
    if (platform_.failed()) {
      problem = "reading failed";
      return false;
    }
    scan_.finish();
    findings_.flush_all();
    return true;
  }

  const ScanSettings& settings_;
  Findings findings_;
  LineIndex lines_;
  ByteScan scan_;
  StreamedPlatform platform_;
  std::unique_ptr<Run> run_;     // replaced when a reading ends the run
  ChannelView help_;             // the run's channel on the help file
  std::optional<StrArg> value_;  // the value of the field read last, until released
  BlockMarks marks_;             // of the channel's buffer, when marked_ is the platform's blocks()
  std::uint64_t marked_ = UINT64_MAX;
  TopicOutcomes outcomes_;
};

}  // namespace

bool scan_help_file(std::FILE* file, const ScanSettings& settings, ScanSink& sink,
                    std::string& problem) {
  auto pass = std::make_unique<Pass>(file, settings, sink);  // a large object: not on the stack
  return pass->go(problem);
}

}  // namespace loridex::hlp
