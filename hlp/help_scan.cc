// The pass reads the file through loridex's own channel and field reader. A
// byte scan sees every block the reader is given (code page, line ends, NUL,
// the end-of-data byte); the fields come from read_field itself, and where the
// channel stands after each one tells its lines. What a lookup of each name
// would meet follows from the room rules of the string space: every lookup
// reads the same fields and holds the same values, and differs from the others
// only in the room its requested command takes and in where it stops. So the
// room each field's reading needs is measured once, here, and compared with
// what each lookup has left.
#include "hlp/help_scan.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hlp/byte_scan.h"
#include "hlp/codepage.h"
#include "hlp/findings.h"
#include "hlp/name_index.h"
#include "hlp/preview.h"
#include "hlp/streamed_platform.h"
#include "lookup/call_sites.h"
#include "platform/memory_platform.h"
#include "runtime/channels.h"
#include "runtime/errors.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/search_room.h"
#include "runtime/string_space.h"
#include "runtime/strings.h"
#include "runtime/termination.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kCapacity = StringSpace::kCapacity;
constexpr int kChannel = 1;

// The room a value of n bytes takes in the string space.
constexpr std::size_t room(std::size_t n) { return StringSpace::room_of_value(n); }

// The most room that reading a field holds at once, by the room rules: a raw
// text of 255 bytes or more is built in the string space in pieces of 255, each
// join made while the text so far is held, closed with one end byte, and the
// value cut out while the raw text is still held. The pass measures this for
// every field of the help file; this is for the command file, which it cannot
// read once per name.
std::size_t reading_room(std::size_t raw, std::size_t value) {
  if (raw < 255) return room(value);
  const std::size_t pieces = raw / 255;
  const std::size_t last_join = room(255 * (pieces - 1)) + room(255 * pieces);
  const std::size_t close = room(255 * pieces) + room(raw + 1);
  return std::max({last_join, close, room(raw + 1) + room(value)});
}

// Appends a name as a message quotes it: UTF-8, control bytes escaped, long ones cut.
void append_quoted(std::string& text, std::string_view bytes) {
  constexpr std::size_t kShown = 60;
  text += '\'';
  append_printable(text, bytes.substr(0, kShown));
  if (bytes.size() > kShown) text += "...";
  text += '\'';
}

std::string quoted(std::string_view bytes) {
  std::string text;
  append_quoted(text, bytes);
  return text;
}

std::string error_words(Error e) {
  return "error " + std::to_string(static_cast<int>(e)) + " '" + std::string(error_text(e)) + "'";
}

// A field as the pass meets it.
struct Field {
  std::string_view value;              // in the string space, valid until the pass releases it
  std::uint64_t line = 0, column = 0;  // of its first byte other than a space or TAB
  std::uint64_t start = 0;             // the offset where its reading began
  std::uint64_t start_column = 0;      // the column there
  std::size_t need = 0;  // the most room its reading holds at once, the value included
  enum class End { line, comma, other, data } end = End::line;
  std::uint64_t end_line = 0, end_column = 0;  // of the comma, or of its last byte
  bool quoted = false;                         // it begins with a double quote
  bool tab_quote = false;                      // a TAB, then the double quote
  std::uint8_t last = 0;                       // the last byte it took

  // Empty again.
  void reset() {
    value = {};
    line = column = start = start_column = need = end_line = end_column = 0;
    end = End::line;
    quoted = tab_quote = false;
    last = 0;
  }
};

// A failed reading: the error and the room held before it.
struct ReadFailure {
  Error error;
  std::size_t need;
};

// The state of the topic whose body is being read.
struct Topic {
  TopicEntry entry;
  bool live = false;          // its lookup reaches its body and has not failed
  std::size_t body_base = 0;  // the room its lookup holds besides the body field
  std::size_t previous = 0;   // the room of the last body field (the command at first)
  bool announced = false;     // its entry has been passed on

  // A new topic, keeping the memory of the last one's texts.
  void reset(std::uint64_t line, std::string_view name) {
    entry.line = line;
    entry.name.assign(name);
    entry.body_lines = 0;
    entry.state = "found";
    entry.error = 0;
    entry.printed = 0;
    live = false;
    body_base = previous = 0;
    announced = false;
  }
};

class Pass {
 public:
  Pass(std::FILE* file, const ScanSettings& settings, ScanSink& sink)
      : settings_(settings),
        sink_(sink),
        findings_(sink),
        scan_(findings_, lines_, settings.line_scan_vectors),
        platform_(file, scan_),
        run_(std::make_unique<Run>(platform_)) {
    platform_.working_directory = settings.directory;
    platform_.files["LORIDEX.CMD"] = {"?\r\n"};
    platform_.files["LORIDEX.HLP"] = {};  // its bytes come from the file, block by block
    platform_.size = {settings.width, 25};
  }

  bool go(std::string& problem) {
    try {
      start_run(*run_);
      // The room of each channel record, as the lookup's own opens take it.
      open_input(*run_, site::open_command, "LORIDEX.CMD", kChannel);
      command_record_ = run_->strings.room_in_use();
      close_all(*run_, site::close_command);
      open_input(*run_, site::open_help, "LORIDEX.HLP", kChannel);
      help_record_ = run_->strings.room_in_use();
      help_ = view_channel(*run_, kChannel);
    } catch (const ProcessEnded&) {
      problem = "the in-memory run could not start";
      return false;
    }
    std::optional<ReadFailure> failure;
    Field f;
    for (std::uint64_t count = 0;; ++count) {
      if (settings_.progress && count % 256 == 0) {
        settings_.progress(scan_.delivered(), settings_.size);
      }
      f.reset();
      try {
        if (help_at_end()) break;
      } catch (const ProcessEnded&) {
        problem = "reading failed";
        return false;
      }
      if (const auto failed = read_next(f)) {
        read_failed(f, *failed);
        // Past a field that every lookup fails on, the pass goes on with a new
        // run from where the reader stopped, to list what follows; only
        // spaces follow a field that never began.
        if (failed->error == Error::input_past_end_of_file || !restart(f.start)) {
          failure = failed;
          break;
        }
        continue;
      }
      field(f);
      if (!release_value()) {
        problem = "reading failed";
        return false;
      }
    }
    if (failure) {
      announce();
    } else {
      end_of_file();
    }
    return drain(problem);
  }

 private:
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
      start_run(*run_);
      open_input(*run_, site::open_help, "LORIDEX.HLP", kChannel);
    } catch (const ProcessEnded&) {
      return false;
    }
    help_ = view_channel(*run_, kChannel);
    return true;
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

  // Passes the spaces and TABs from `first` on among the bytes at hand,
  // noting a TAB; at the first other byte notes whether it is a double quote
  // that opens a quoted field, or one after a TAB. False when the bytes at
  // hand end first.
  bool first_byte(std::uint64_t& first, bool& tab, Field& f) const {
    for (;; ++first) {
      const auto b = platform_.byte_at(first);
      if (!b) return false;
      if (*b != ' ' && *b != '\t') {
        f.quoted = *b == '"' && !tab;
        f.tab_quote = *b == '"' && tab;
        return true;
      }
      tab = tab || *b == '\t';
    }
  }

  // Most often the field's first byte other than a space or TAB lies in the
  // channel's buffer, which holds the bytes from `first` on: looked for there
  // as first_byte looks, which goes on where the buffer ends first.
  bool waiting_byte(std::uint64_t& first, bool& tab, Field& f) const {
    for (const std::uint8_t b : help_.held()) {
      if (b != ' ' && b != '\t') {
        f.quoted = b == '"' && !tab;
        f.tab_quote = b == '"' && tab;
        return true;
      }
      tab = tab || b == '\t';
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

  // One step of the topic search, for every field ahead of the end marker:
  // the most room the search holds while it handles the field, its requested
  // command aside.
  std::size_t search_step(const Field& f) {
    const bool header = is_topic_header(f.value);
    const std::size_t held = help_record_ + search_field_ + search_name_;
    // The reading, the field before still held, then the steps after it.
    const std::size_t most = std::max(
        held + f.need, help_record_ + search_step_room(f.value.size(), header, search_name_));
    if (header) search_name_ = room(topic_name(f.value).size());
    search_field_ = room(f.value.size());
    return most;
  }

  struct Peak {
    std::size_t room;
    std::uint64_t line, column;
  };

  // The first place where a search holding `command` room for its requested
  // command runs out of string space, if any, among the fields so far.
  std::optional<Peak> search_failure(std::size_t command) const {
    if (command > kCapacity) return Peak{0, 0, 0};
    const auto it =
        std::upper_bound(peaks_.begin(), peaks_.end(), kCapacity - command,
                         [](std::size_t limit, const Peak& p) { return limit < p.room; });
    if (it == peaks_.end()) return std::nullopt;
    return *it;
  }

  void search(const Field& f) {
    if (dead_) return;
    const std::size_t most = search_step(f);
    if (peaks_.empty() || most > peaks_.back().room) peaks_.push_back({most, f.line, f.column});
    if (!unknown_failed_ && most + kUnknownCommand > kCapacity) {
      unknown_failed_ = true;
      findings_.add({f.line, f.column, true,
                     "a lookup of a name that the file does not hold ends here in " +
                         error_words(Error::out_of_string_space)});
    }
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
    names_.prefetch(NameIndex::hash(name.substr(0, length)));
  }

  void field(const Field& f) {
    const bool star = f.value.starts_with(kTopicMark);
    const bool header_field = is_topic_header(f.value) && !topic_name(f.value).empty();
    const bool end_field = is_topic_header(f.value) && topic_name(f.value).empty();
    if (header_field && region_ != Region::after_end) fetch_next_header_slot();
    after_comma_or_quote(f);
    if (region_ == Region::after_end) {
      if (header_field) header_after_end(f);
      remember(f);
      return;
    }
    search(f);
    if (region_ == Region::body && !star) {
      body_line(f);
      remember(f);
      return;
    }
    if (region_ == Region::body) body_end(f);
    if (end_field) {
      end_marker(f);
    } else if (header_field) {
      header(f);
    } else if (star) {
      region_ = Region::outside;
    } else if (!f.value.empty() && f.value[0] != '#' &&
               (!previous_seen_ || previous_end_ == Field::End::line)) {
      findings_.add(
          {f.line, f.column, false, "this line lies outside every topic and is never printed"});
    }
    quote_findings(f);
    remember(f);
  }

  void remember(const Field& f) {
    previous_end_ = f.end;
    previous_end_line_ = f.end_line;
    previous_end_column_ = f.end_column;
    previous_quoted_ = f.quoted;
    previous_seen_ = true;
  }

  // What a comma, or text after a closing quote, makes of the rest of the line.
  void after_comma_or_quote(const Field& f) {
    if (!previous_seen_ || !settings_.findings) {
      just_headed_ = false;
      return;
    }
    if (previous_end_ == Field::End::comma && f.line == previous_end_line_) {
      const bool star = f.value.starts_with(kTopicMark);
      // Built in memory kept from one to the next: a file may have a comma on
      // every other line.
      std::string& m = message_;
      m.clear();
      if (just_headed_ && !star) {
        m += "comma in the topic header: "sv;
        append_quoted(m, f.value);
        m += " becomes the first line of the body of "sv;
        append_quoted(m, topic_.entry.name);
      } else if (region_ == Region::body && !star) {
        m += "comma outside double quotes splits the line: "sv;
        append_quoted(m, f.value);
        m += " is printed on a line of its own"sv;
      } else if (star && region_ != Region::after_end) {
        m += "comma outside double quotes: the text after it, "sv;
        append_quoted(m, f.value);
        m += ", is read as a field that begins with '*'"sv;
      }
      if (!m.empty()) findings_.add(previous_end_line_, previous_end_column_, false, m);
    } else if (previous_end_ == Field::End::other && previous_quoted_ &&
               region_ != Region::after_end) {
      findings_.add({f.line, f.column, false,
                     "text after the closing double quote is read as a field of its own: " +
                         quoted(f.value)});
    }
    just_headed_ = false;
  }

  // The findings of a field that begins with a double quote, after a TAB or not.
  void quote_findings(const Field& f) {
    if (!settings_.findings || !(f.quoted || f.tab_quote) || region_ == Region::after_end) return;
    const bool lines = f.value.find_first_of("\r\n") != std::string_view::npos;
    if (f.quoted && f.end == Field::End::data && f.last != '"') {
      findings_.add({f.line, f.column, true,
                     "this double quote is never closed: the rest of the file is one field"});
    } else if (f.quoted && lines) {
      findings_.add({f.line, f.column, true,
                     "this double quote is closed only on line " + std::to_string(f.end_line) +
                         ": the lines between are one field"});
    } else if (f.tab_quote) {
      findings_.add({f.line, f.column, false,
                     "a TAB ahead of the double quote: the reader delivers only the text "
                     "between the first two double quotes, " +
                         quoted(f.value)});
    }
  }

  void body_line(const Field& f) {
    ++topic_.entry.body_lines;
    quote_findings(f);
    if (!topic_.live) return;
    const std::size_t reading = topic_.body_base + topic_.previous + f.need;
    const std::size_t cut =
        topic_.body_base + room(f.value.size()) + (f.value.empty() ? 0 : room(1));
    if (reading > kCapacity || cut > kCapacity) {
      topic_fails(f, Error::out_of_string_space, topic_.entry.body_lines - 1);
      return;
    }
    topic_.previous = room(f.value.size());
  }

  // A field that begins with '*' ends the body; the lookup reads it first.
  void body_end(const Field& f) {
    if (topic_.live) {
      const std::size_t reading = topic_.body_base + topic_.previous + f.need;
      const std::size_t cut = topic_.body_base + room(f.value.size()) + room(1);
      if (reading > kCapacity || cut > kCapacity) {
        topic_fails(f, Error::out_of_string_space, topic_.entry.body_lines);
      }
    }
    if (is_topic_header(f.value) && !topic_name(f.value).empty() &&
        bullet_like(topic_name(f.value))) {
      findings_.add({f.line, f.column, false,
                     quoted(f.value) + " ends the body of " + quoted(topic_.entry.name) +
                         " and begins a topic " + quoted(topic_name(f.value)) +
                         ": a body line must not begin with '*'"});
    }
    announce();
    region_ = Region::outside;
  }

  static bool bullet_like(std::string_view name) {
    const auto c = static_cast<std::uint8_t>(name[0]);
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c >= 0x80 || c == ' ' || c == '\t';
    return !word || name.find(' ') != std::string_view::npos;
  }

  void topic_fails(const Field& f, Error e, std::uint64_t printed) {
    topic_.live = false;
    topic_.entry.error = static_cast<int>(e);
    topic_.entry.printed = printed;
    topic_.entry.state = error_words(e) + " at line " + std::to_string(f.line);
    findings_.add({f.line, f.column, true,
                   "the lookup of " + quoted(topic_.entry.name) + " (line " +
                       std::to_string(topic_.entry.line) + ") prints " + std::to_string(printed) +
                       " body lines, then ends here in " + error_words(e)});
  }

  void announce() {
    if (topic_.announced || topic_.entry.line == 0) return;
    topic_.announced = true;
    sink_.topic(topic_.entry);
  }

  void end_marker(const Field& f) {
    if (f.value != "**") {
      findings_.add({f.line, f.column, false,
                     quoted(f.value) +
                         " is an end marker: the search stops here and finds no topic after it"});
    }
    end_marker_line_ = f.line;
    region_ = Region::after_end;
  }

  void header(const Field& f) {
    const std::string_view name = topic_name(f.value);
    const std::size_t length = name.size();
    topic_.reset(f.line, name);
    region_ = Region::body;
    just_headed_ = f.end == Field::End::comma;
    header_shape(f, name);

    if (const std::uint64_t first = names_.first_line(NameIndex::hash(name), f.line); first != 0) {
      topic_.entry.state = "shadowed by line " + std::to_string(first);
      findings_.add({f.line, f.column, true,
                     "topic " + quoted(name) + " is defined again: a lookup finds line " +
                         std::to_string(first) + " first, so this one is never printed"});
      return;
    }
    // A name needs double quotes in the command file when the field rules
    // would change it; then a double quote inside it cannot be asked for.
    const bool quotes = needs_quotes(name);
    if (quotes && name.find('"') != std::string_view::npos) {
      topic_.entry.state = "unreachable: no command names it";
      findings_.add({f.line, f.column, true,
                     "no command can name the topic " + quoted(name) +
                         ": it holds a double quote or a line end"});
      return;
    }
    const std::size_t command = 2 * room(length);
    const std::size_t raw = quotes ? length + 1 : length;  // with its opening quote
    if (command_record_ + std::max(reading_room(raw, length), command) > kCapacity) {
      topic_.entry.error = static_cast<int>(Error::out_of_string_space);
      topic_.entry.state = error_words(Error::out_of_string_space) + " at the command";
      findings_.add({f.line, f.column, true,
                     "the name " + quoted(name) +
                         " is too long to be asked for: reading the command ends in " +
                         error_words(Error::out_of_string_space)});
      return;
    }
    std::optional<std::pair<Error, std::uint64_t>> failed;
    if (const auto at = search_failure(command)) {
      failed = {Error::out_of_string_space, at->line};
    } else if (dead_) {
      const bool full = dead_->error == Error::illegal_function_call &&
                        dead_->held + command + dead_->need > kCapacity;
      failed = {full ? Error::out_of_string_space : dead_->error, dead_->line};
    }
    if (failed) {
      topic_.entry.error = static_cast<int>(failed->first);
      topic_.entry.state =
          error_words(failed->first) + " at line " + std::to_string(failed->second);
      findings_.add({f.line, f.column, true,
                     "the lookup of " + quoted(name) + " ends in " + error_words(failed->first) +
                         " at line " + std::to_string(failed->second) +
                         ", before it reaches this topic"});
      return;
    }
    if (length + 9 > static_cast<std::size_t>(settings_.width)) {
      findings_.add({f.line, f.column, false,
                     "the name is " + std::to_string(length) + " bytes: at width " +
                         std::to_string(settings_.width) +
                         " the answer puts it on the line after 'Comando: '"});
    }
    topic_.live = true;
    // Held while the body is read: the requested command, the header and the
    // topic name; the raw command until the first body field replaces it.
    topic_.body_base = help_record_ + room(length) + room(f.value.size()) + room(length);
    topic_.previous = room(length);
  }

  void header_shape(const Field& f, std::string_view name) {
    const auto second = static_cast<std::uint8_t>(f.value[1]);
    const bool word_byte = (second >= 'A' && second <= 'Z') || (second >= 'a' && second <= 'z') ||
                           (second >= '0' && second <= '9') || second >= 0x80;
    if (word_byte) {
      findings_.add({f.line, f.column, false,
                     "header " + quoted(f.value) + " names the topic " + quoted(name) +
                         ": the byte after '*' is dropped; write '* " +
                         printable(f.value.substr(1)) + "'"});
    }
    if (name.front() == ' ' || name.front() == '\t') {
      findings_.add({f.line, f.column, false,
                     "topic name " + quoted(name) +
                         " begins with a space or TAB: only a command in double quotes finds it"});
    }
    if (name.find('\t') != std::string_view::npos) {
      findings_.add(
          {f.line, f.column, false,
           "topic name " + quoted(name) + " holds a TAB, which the command must hold too"});
    }
  }

  void header_after_end(const Field& f) {
    const std::string_view name = topic_name(f.value);
    sink_.topic({f.line, std::string(name), 0,
                 "unreachable after the end marker at line " + std::to_string(end_marker_line_)});
    findings_.add({f.line, f.column, false,
                   "topic " + quoted(name) + " comes after the end marker at line " +
                       std::to_string(end_marker_line_) + ": no lookup reaches it"});
  }

  // The reader failed on the field that begins at f's line: every lookup
  // that reads this far ends here.
  void read_failed(const Field& f, const ReadFailure& failure) {
    if (region_ == Region::after_end || dead_) return;
    const std::size_t search_held = help_record_ + search_field_ + search_name_;
    dead_ = Dead{failure.error, failure.need, search_held, f.line, f.column};
    const auto error_for = [&](std::size_t held) {
      if (failure.error == Error::illegal_function_call && held + failure.need > kCapacity) {
        return Error::out_of_string_space;
      }
      return failure.error;
    };
    if (region_ == Region::body && topic_.live) {
      topic_fails(f, error_for(topic_.body_base + topic_.previous), topic_.entry.body_lines);
    }
    if (region_ == Region::body) ++topic_.entry.body_lines;
    if (!unknown_failed_) {
      unknown_failed_ = true;
      const Error e = error_for(search_held + kUnknownCommand);
      const std::string why = failure.error == Error::input_past_end_of_file
                                  ? "only spaces follow here, and a field that has not begun "
                                    "meets the end of the data: "
                                  : "";
      const bool begun = failure.error != Error::input_past_end_of_file;
      findings_.add(
          {f.line, begun ? f.column : f.start_column, true,
           why + "a lookup of a name that the file does not hold ends here in " + error_words(e)});
    }
  }

  void end_of_file() {
    const auto [line, column] = scan_.last_position();
    findings_.flush_before(line);
    longer_unknown_names(line, column);
    if (region_ == Region::body) {
      if (topic_.live) {
        topic_.live = false;
        topic_.entry.error = static_cast<int>(Error::input_past_end_of_file);
        topic_.entry.printed = topic_.entry.body_lines;
        topic_.entry.state =
            error_words(Error::input_past_end_of_file) + " at line " + std::to_string(line);
        findings_.add({line, column, true,
                       "the body of " + quoted(topic_.entry.name) + " (line " +
                           std::to_string(topic_.entry.line) +
                           ") runs to the end of the file: its lookup prints it, then ends in " +
                           error_words(Error::input_past_end_of_file)});
      }
      announce();
    }
    if (end_marker_line_ == 0) {
      findings_.add({line, column, true, "the file has no end marker '**' after its last topic"});
    }
  }

  static constexpr std::size_t kLongestLikelyCommand = 255;

  // Where an unknown name of one or two bytes gets through, a longer one, whose
  // command takes more room, may not: the shortest that fails, if any.
  void longer_unknown_names(std::uint64_t line, std::uint64_t column) {
    if (unknown_failed_ || dead_ || peaks_.empty()) return;
    const Peak& most = peaks_.back();
    std::size_t length = 3;
    while (length < kMaxTextLength && most.room + 2 * room(length) <= kCapacity) {
      length += std::max<std::size_t>(1, (kCapacity - most.room - 2 * room(length)) / 2);
    }
    while (length > 3 && most.room + 2 * room(length - 1) > kCapacity) --length;
    // Every file has such a length near 30,000 bytes; only a length that a
    // command might have is worth a word.
    if (length >= kLongestLikelyCommand) return;
    findings_.add({line, column, false,
                   "a lookup of a name of " + std::to_string(length) +
                       " bytes or more that the file does not hold ends in " +
                       error_words(Error::out_of_string_space) + " at line " +
                       std::to_string(most.line)});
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

  // The room that the requested command takes twice, as the raw and the
  // upper-cased command, for an unknown name of one or two bytes.
  static constexpr std::size_t kUnknownCommand = 2 * room(1);

  enum class Region { outside, body, after_end };

  const ScanSettings& settings_;
  ScanSink& sink_;
  Findings findings_;
  LineIndex lines_;
  ByteScan scan_;
  StreamedPlatform platform_;
  std::unique_ptr<Run> run_;     // replaced when a reading ends the run
  ChannelView help_;             // the run's channel on the help file
  std::optional<StrArg> value_;  // the value of the field read last, until released
  std::string message_;          // the text of a frequent finding, its memory kept
  NameIndex names_;
  std::size_t command_record_ = 0;  // the room of the command file's channel record
  std::size_t help_record_ = 0;     // the room of the help file's channel record
  std::size_t search_field_ = 0;    // the room of the search's current field
  std::size_t search_name_ = 0;     // the room of the search's topic name
  std::vector<Peak> peaks_;         // the rising peaks of the search, in file order
  bool unknown_failed_ = false;
  Region region_ = Region::outside;
  Topic topic_;
  bool just_headed_ = false;
  struct Dead {
    Error error;
    std::size_t need;  // the room the failed reading had held
    std::size_t held;  // the room the search held besides, its command aside
    std::uint64_t line, column;
  };
  std::optional<Dead> dead_;  // the field every lookup that reaches it fails on
  std::uint64_t end_marker_line_ = 0;
  bool previous_seen_ = false;
  Field::End previous_end_ = Field::End::line;
  std::uint64_t previous_end_line_ = 0, previous_end_column_ = 0;
  bool previous_quoted_ = false;
};

}  // namespace

bool scan_help_file(std::FILE* file, const ScanSettings& settings, ScanSink& sink,
                    std::string& problem) {
  auto pass = std::make_unique<Pass>(file, settings, sink);  // a large object: not on the stack
  return pass->go(problem);
}

}  // namespace loridex::hlp
