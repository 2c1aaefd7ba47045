// The topics, the end marker and the findings they give, field by field.
#include "hlp/topic_outcomes.h"

#include <algorithm>
#include <string>

#include "hlp/codepage.h"
#include "hlp/finding_words.h"
#include "hlp/header_advice.h"
#include "hlp/name_spellings.h"
#include "hlp/preview.h"
#include "runtime/topic_header.h"

namespace loridex::hlp {

namespace {

// A letter, a digit or a byte of code page 850's upper half.
bool word_byte(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}

// A name that reads like a list item rather than a topic: its first byte is
// no word byte, space or TAB, or it holds a space.
bool bullet_like(std::string_view name) {
  // The name must not be empty. The one call, in body_end(), tests for a header longer than
  // kTopicNameStart first.
  const auto c = static_cast<std::uint8_t>(name[0]);
  const bool word = word_byte(c) || c == ' ' || c == '\t';
  // "- item" qualifies by its first byte and "Save as" by its space, while "Save" does not. A
  // leading TAB alone does not count, so a TAB followed by "Save" is still taken for a topic.
  return !word || name.find(' ') != std::string_view::npos;
}

}  // namespace

// The topic starts as found but not live. Each check in header() that fails returns early with a
// state of its own, so only a header that passes them all gets its body's room followed.
void TopicOutcomes::Topic::reset(std::uint64_t line, std::string_view name) {
  entry.line = line;
  // A name is most often as long as the last one, and most topics are
  // found: the texts are written over in the memory they have, without the
  // general replace of the string's assign.
  entry.name.resize(name.size());
  std::copy(name.begin(), name.end(), entry.name.begin());
  entry.body_lines = 0;
  if (std::string_view(entry.state) != "found") entry.state = "found";
  entry.error = 0;
  entry.printed = 0;
  live = false;
  room = {};
  long_told = false;
  announced = false;
  false_end = false;
}

// Call this before the first field: header() tests commands against command_record_ and starts
// each body's room from help_record_. A long_help_record of 0 turns off the long-directory finding
// in body_line(), which needs it to be above help_record.
void TopicOutcomes::set_records(std::size_t command_record, std::size_t help_record,
                                std::size_t long_help_record) {
  command_record_ = command_record;
  help_record_ = help_record;
  long_help_record_ = long_help_record;
  search_.set_record(help_record);
}

// Sorts each field by its mark and by the region it falls in. "* SAVE" is a header, "**" an end
// marker, and a lone "*" is neither, though it still ends a body. Each path finishes with
// shapes_.remember(f), because the next field's shape findings look back at this one.
void TopicOutcomes::field(const Field& f) {
  const bool star = begins_with_topic_mark(f.value);
  const bool header_field = is_topic_header(f.value) && f.value.size() > kTopicNameStart;
  const bool end_field = is_topic_header(f.value) && f.value.size() == kTopicNameStart;
  shape_findings_before(f);
  // No lookup reads past the end marker, so neither room nor body lines are counted here; only
  // stray headers are reported.
  if (region_ == Region::after_end) {
    if (header_field) header_after_end(f);
    shapes_.remember(f);
    return;
  }
  // Body lines count too, since a lookup of a later topic reads through them. This runs ahead of
  // header(), so that the failure test there already takes in the header field itself.
  search(f);
  if (region_ == Region::body && !star) {
    body_line(f);
    shapes_.remember(f);
    return;
  }
  // Kept before body_end() moves region_ to outside; header() needs it to tell whether this header
  // closes another topic's body.
  region_was_body_ = region_ == Region::body;
  // The old topic must be closed and passed on first, because header() overwrites topic_ with the
  // new one.
  if (region_ == Region::body) body_end(f);
  if (end_field) {
    end_marker(f);
  } else if (header_field) {
    header(f);
  } else if (star) {
    region_ = Region::outside;
  } else if (f.value.starts_with(kByteOrderMark) && shapes_.follows_line_end()) {
    // A field taken here does not also get the outside-topic finding below.
    screen_.byte_order_mark(f, {});
  } else if (!f.value.empty() && f.value[0] != '#' && shapes_.follows_line_end()) {
    // Empty fields and '#' comments pass silently, and so do fields that do not follow a line end,
    // so a line split at its commas is not reported once for each piece.
    findings_.add({f.line, f.column, false,
                   "this line lies outside every topic and is never printed", "outside-topic"});
  }
  // Body lines never get here; body_line() makes this check for them. For a header, region_ is
  // already body by now.
  if (settings_.findings && !dead_) shapes_.quotes(f, region_);
  shapes_.remember(f);
}

// What a comma, or text after a closing quote, makes of the rest of the line.
void TopicOutcomes::shape_findings_before(const Field& f) {
  if (settings_.findings && !dead_)
    shapes_.after_previous(f, region_, just_headed_, topic_.entry.name);
  // Holds for one field only: header() sets it again when a comma ends the header.
  just_headed_ = false;
}

void TopicOutcomes::search(const Field& f) {
  if (dead_) return;
  // The step is taken even after unknown_failed_ is set, since header() still asks search_ whether
  // a lookup with its own command length gets this far.
  const std::size_t most = search_.step(f.value, f.need, f.line, f.column);
  // kUnknownCommand is added because the search's figure leaves the command's own room out. The
  // flag keeps this to the first field where it happens.
  if (!unknown_failed_ && most + kUnknownCommand > kCapacity) {
    unknown_failed_ = true;
    findings_.add({f.line, f.column, true,
                   "a lookup of a name that the file does not hold ends here in " +
                       error_words(Error::out_of_string_space),
                   "unknown-name-fails"});
  }
}

void TopicOutcomes::body_line(const Field& f) {
  // Past a field that every lookup fails on, nothing is printed: the body
  // lines are not counted, and what they would print is no finding.
  if (dead_) return;
  // Counted before the room is tested, so a failure on the fourth line has body_lines at 4 and
  // reports 3 printed.
  ++topic_.entry.body_lines;
  if (settings_.findings) {
    shapes_.quotes(f, region_);
    screen_.body_line(f, shapes_.follows_line_end(), topic_.entry.name);
  }
  // A shadowed or unreachable topic still has its lines counted and screened, but no lookup prints
  // them, so no room is charged.
  if (!topic_.live) return;
  if (!topic_.room.take(f.value.size(), f.need)) {
    topic_fails(f, Error::out_of_string_space, topic_.entry.body_lines - 1);
  } else if (long_help_record_ > help_record_ && !topic_.long_told &&
             topic_.room.slack() < long_help_record_ - help_record_) {
    // The topic stays live, as it fails only in the longer directory. If the two records differ by
    // 30 bytes, a slack of 29 is reported and one of 30 is not. long_told limits this to one
    // finding a topic.
    topic_.long_told = true;
    findings_.add({f.line, f.column, false,
                   "installed in a directory whose full name is " +
                       std::to_string(settings_.long_directory) + " characters, the lookup of " +
                       quoted(topic_.entry.name) + " ends here in " +
                       error_words(Error::out_of_string_space) +
                       "; check --dir PATH for the directory it goes in",
                   "room-for-directory"});
  }
}

// A field that begins with '*' ends the body; the lookup reads it first.
void TopicOutcomes::body_end(const Field& f) {
  // Here the count is passed whole, unlike in body_line(): the field that fails is the one that
  // ends the body, so every body line was printed before it.
  if (topic_.live && !topic_.room.take(f.value.size(), f.need)) {
    topic_fails(f, Error::out_of_string_space, topic_.entry.body_lines);
  }
  // Where header_advice() has something to say about this header, header() reports that instead,
  // and the list-item finding is left out.
  if (is_topic_header(f.value) && f.value.size() > kTopicNameStart &&
      bullet_like(topic_name(f.value)) && !header_advice(f.value)) {
    findings_.add({f.line, f.column, false,
                   quoted(f.value) + " ends the body of " + quoted(topic_.entry.name) +
                       " and begins a topic " + quoted(topic_name(f.value)) +
                       ": a body line must not begin with '*'",
                   "star-in-body"});
  }
  // Nothing after this field can change the entry, so it goes to the sink now, before a new header
  // reuses its memory.
  announce();
  region_ = Region::outside;
}

void TopicOutcomes::topic_fails(const Field& f, Error e, std::uint64_t printed) {
  // Each caller tests live before it charges or reports, so clearing it keeps a topic to one
  // failure, the first.
  topic_.live = false;
  topic_.entry.error = static_cast<int>(e);
  topic_.entry.printed = printed;
  topic_.entry.state = error_words(e) + " at line " + std::to_string(f.line);
  findings_.add({f.line, f.column, true,
                 "the lookup of " + quoted(topic_.entry.name) + " (line " +
                     std::to_string(topic_.entry.line) + ") prints " + std::to_string(printed) +
                     " body lines, then ends here in " + error_words(e),
                 "topic-fails"});
}

void TopicOutcomes::announce() {
  // body_end(), end_of_file() and stopped() may all come here for the same topic, so the flag
  // keeps the sink from getting it twice. A line of 0 means that no header has been read yet.
  if (topic_.announced || topic_.entry.line == 0) return;
  topic_.announced = true;
  sink_.topic(topic_.entry);
}

void TopicOutcomes::end_marker(const Field& f) {
  if (f.value != "**") {
    findings_.add(
        {f.line, f.column, false,
         quoted(f.value) + " is an end marker: the search stops here and finds no topic after it",
         "odd-end-marker"});
  }
  // Also serves as the sign that a marker was met: end_of_file() takes 0 to mean that there was
  // none.
  end_marker_line_ = f.line;
  region_ = Region::after_end;
}

void TopicOutcomes::header(const Field& f) {
  const std::string_view name = topic_name(f.value);
  const std::size_t length = name.size();
  if (settings_.findings) {
    // This reads the previous topic's entry, so it must come before reset(). Past a dead field
    // body lines are not counted, and a count of 0 would not mean an empty body.
    const bool after_header = region_was_body_ && topic_.entry.body_lines == 0 && !dead_;
    screen_.topic_begins(f, after_header, topic_.entry.name, topic_.entry.line);
  }
  topic_.reset(f.line, name);
  region_ = Region::body;
  just_headed_ = f.end == Field::End::comma;
  if (const auto advice = header_advice(f.value)) {
    findings_.add(f.line, f.column + advice->at, advice->error, advice->message, advice->name);
    // Remembered for end_of_file(), which then does not complain a second time about a missing end
    // marker.
    topic_.false_end = advice->false_end;
  } else {
    header_shape(f, name);
  }

  // A lookup searches from the top, so the earlier header wins. The return leaves the topic not
  // live: the body is still read and counted, but the later checks on asking for it and reaching
  // it are skipped.
  if (const std::uint64_t first = names_.first_line(NameIndex::hash(name), f.line); first != 0) {
    topic_.entry.state = "shadowed by line " + std::to_string(first);
    findings_.add({f.line, f.column, true,
                   "topic " + quoted(name) + " is defined again: a lookup finds line " +
                       std::to_string(first) + " first, so this one is never printed",
                   "duplicate-topic"});
    return;
  }
  if (settings_.findings) spellings(f, name);
  // A name needs double quotes in the command file when the field rules
  // would change it; then a double quote inside it cannot be asked for.
  const bool quotes = needs_quotes(name);
  if (quotes && name.find('"') != std::string_view::npos) {
    topic_.entry.state = "unreachable: no command names it";
    findings_.add({f.line, f.column, true,
                   "no command can name the topic " + quoted(name) +
                       ": it holds a double quote or a line end",
                   "unnameable-topic"});
    return;
  }
  // Quotes take room in the command as well, which is why the answer from needs_quotes() is passed
  // on.
  if (!command_fits(command_record_, length, quotes)) {
    topic_.entry.error = static_cast<int>(Error::out_of_string_space);
    topic_.entry.state = error_words(Error::out_of_string_space) + " at the command";
    findings_.add({f.line, f.column, true,
                   "the name " + quoted(name) +
                       " is too long to be asked for: reading the command ends in " +
                       error_words(Error::out_of_string_space),
                   "name-too-long"});
    return;
  }
  const std::size_t command = command_room(length);
  std::optional<std::pair<Error, std::uint64_t>> failed;
  if (const auto at = search_.failure(command)) {
    failed = {Error::out_of_string_space, at->line};
  } else if (dead_) {
    // dead_->held leaves the command out, so this name's own command is added; the error may
    // therefore differ from one name to another.
    failed = {reading_error(dead_->error, dead_->need, dead_->held + command), dead_->line};
  }
  if (failed) {
    topic_.entry.error = static_cast<int>(failed->first);
    topic_.entry.state = error_words(failed->first) + " at line " + std::to_string(failed->second);
    findings_.add({f.line, f.column, true,
                   "the lookup of " + quoted(name) + " ends in " + error_words(failed->first) +
                       " at line " + std::to_string(failed->second) +
                       ", before it reaches this topic",
                   "topic-unreached"});
    return;
  }
  // The 9 is the length of 'Comando: '. At width 80 a name of 71 bytes just fits and one of 72 is
  // reported. This is no failure, so the topic goes on to become live.
  if (length + 9 > static_cast<std::size_t>(settings_.width)) {
    findings_.add({f.line, f.column, false,
                   "the name is " + std::to_string(length) + " bytes: at width " +
                       std::to_string(settings_.width) +
                       " the answer puts it on the line after 'Comando: '",
                   "long-name"});
  }
  topic_.live = true;
  topic_.room.start(help_record_, f.value.size(), length);
}

// A name with accented capitals, whose small-letter twin no earlier header names.
void TopicOutcomes::spellings(const Field& f, std::string_view name) {
  const auto missed = missed_spellings(name);
  // An earlier topic under the small-letter name already answers those spellings, so nothing is
  // said.
  if (!missed || names_.line_of(NameIndex::hash(missed->lower)) != 0) return;
  std::string m = "only a to z are folded to capitals in a lookup: " + quoted(missed->lower);
  if (missed->capitalized != missed->lower) m += " and " + quoted(missed->capitalized);
  m += " miss " + quoted(name) + "; add a twin topic '* " + printable(missed->lower) +
       "' with the same body ahead of this one";
  findings_.add(f.line, f.column, false, m, "accent-case");
}

void TopicOutcomes::header_shape(const Field& f, std::string_view name) {
  // "*SAVE" names the topic "AVE", since the name starts after the second byte. Index 1 exists
  // because field() sends only values longer than kTopicNameStart here.
  if (word_byte(static_cast<std::uint8_t>(f.value[1]))) {
    findings_.add({f.line, f.column, false,
                   "header " + quoted(f.value) + " names the topic " + quoted(name) +
                       ": the byte after '*' is dropped; write '* " + printable(f.value.substr(1)) +
                       "'",
                   "no-space-after-star"});
  }
  // These tests do not exclude each other: a header of "*A", a TAB and "B" gives all three
  // findings.
  if (name.front() == ' ' || name.front() == '\t') {
    findings_.add({f.line, f.column, false,
                   "topic name " + quoted(name) +
                       " begins with a space or TAB: only a command in double quotes finds it",
                   "space-before-name"});
  }
  if (name.find('\t') != std::string_view::npos) {
    findings_.add({f.line, f.column, false,
                   "topic name " + quoted(name) + " holds a TAB, which the command must hold too",
                   "tab-in-name"});
  }
}

void TopicOutcomes::header_after_end(const Field& f) {
  const std::string_view name = topic_name(f.value);
  // The entry goes straight to the sink with no body lines, leaving topic_ alone. The name is not
  // entered in names_, so it is never reported as a duplicate.
  sink_.topic({f.line, std::string(name), 0,
               "unreachable after the end marker at line " + std::to_string(end_marker_line_)});
  findings_.add({f.line, f.column, false,
                 "topic " + quoted(name) + " comes after the end marker at line " +
                     std::to_string(end_marker_line_) + ": no lookup reaches it",
                 "after-end-marker"});
}

void TopicOutcomes::read_failed(const Field& f, const ReadFailure& failure) {
  // Only the first failure counts, because no lookup gets beyond it; one after the end marker is
  // met by no lookup.
  if (region_ == Region::after_end || dead_) return;
  const std::size_t search_held = search_.held();
  dead_ = Dead{failure.error, failure.need, search_held, f.line, f.column};
  if (region_ == Region::body && topic_.live) {
    // The error is worked out from what the printing lookup holds, not from the search's room, so
    // the same field may end the two in different errors.
    topic_fails(f, reading_error(failure.error, failure.need, topic_.room.held()),
                topic_.entry.body_lines);
  }
  // If an unknown name's lookup already ran out of room at an earlier field, it never reaches this
  // one.
  if (!unknown_failed_) {
    unknown_failed_ = true;
    const Error e = reading_error(failure.error, failure.need, search_held + kUnknownCommand);
    const std::string why = failure.error == Error::input_past_end_of_file
                                ? "only spaces follow here, and a field that has not begun "
                                  "meets the end of the data: "
                                : "";
    const bool begun = failure.error != Error::input_past_end_of_file;
    // A field that never began has no column of its own, so the place where its reading started is
    // given.
    findings_.add(
        {f.line, begun ? f.column : f.start_column, true,
         why + "a lookup of a name that the file does not hold ends here in " + error_words(e),
         "unknown-name-fails"});
  }
}

void TopicOutcomes::end_of_file(std::uint64_t line, std::uint64_t column) {
  findings_.flush_before(line);
  longer_unknown_names(line, column);
  // A line meant as the end marker has said that the file has none.
  const bool told = region_ == Region::body && topic_.false_end;
  if (region_ == Region::body) {
    const bool ran_to_end = topic_.live;
    if (ran_to_end) {
      topic_.live = false;
      topic_.entry.error = static_cast<int>(Error::input_past_end_of_file);
      topic_.entry.printed = topic_.entry.body_lines;
      topic_.entry.state =
          error_words(Error::input_past_end_of_file) + " at line " + std::to_string(line);
    }
    // The entry records the error either way; only the finding is dropped when the header's advice
    // has already explained it.
    if (ran_to_end && !told) {
      findings_.add({line, column, true,
                     "the body of " + quoted(topic_.entry.name) + " (line " +
                         std::to_string(topic_.entry.line) +
                         ") runs to the end of the file: its lookup prints it, then ends in " +
                         error_words(Error::input_past_end_of_file),
                     "body-runs-to-end"});
    }
    announce();
  }
  if (end_marker_line_ == 0 && !told) {
    findings_.add({line, column, true, "the file has no end marker '**' after its last topic",
                   "no-end-marker"});
  }
}

// Where an unknown name of one or two bytes gets through, a longer one, whose
// command takes more room, may not: the shortest that fails, if any.
void TopicOutcomes::longer_unknown_names(std::uint64_t line, std::uint64_t column) {
  constexpr std::size_t kLongestLikelyCommand = 255;
  // If even the shortest unknown name fails, or a field stops every lookup, a longer name adds
  // nothing.
  if (unknown_failed_ || dead_) return;
  const auto shortest = search_.shortest_failing_name();
  // Every file has such a length near 30,000 bytes; only a length that a
  // command might have is worth a word.
  if (!shortest || shortest->first >= kLongestLikelyCommand) return;
  findings_.add({line, column, false,
                 "a lookup of a name of " + std::to_string(shortest->first) +
                     " bytes or more that the file does not hold ends in " +
                     error_words(Error::out_of_string_space) + " at line " +
                     std::to_string(shortest->second.line),
                 "long-unknown-name"});
}

}  // namespace loridex::hlp
