/*
 * Works out from the input files alone the bytes a run must print. expected_output tests the
 * outcomes in a fixed order, command file before help file, and returns at the first that ends the
 * run; after that one index moves over the help fields, first to the topic, then through its body.
 */
#include "fuzz/lookup_model.h"

#include "fuzz/field_model.h"
#include "fuzz/report_check.h"
#include "lookup/call_sites.h"
#include "tests/expected_answer.h"

namespace loridex::fuzzing {

namespace {

constexpr std::size_t kAlwaysFits = 30000;

bool starts_with_mark(const std::string& field, char mark) {
  return !field.empty() && field.front() == mark;
}

}  // namespace

std::string stream_bytes(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // CR and LF each give a full line end, so a CR LF pair in the text comes out as two.
    if (c == '\r' || c == '\n') {
      out += "\r\n";
    } else if (c != '\0') {
      out += c;
    }
  }
  return out;
}

std::string answer_head(std::string_view command, int width) {
  std::string head = testing::answer::banner_block();
  head += testing::answer::kLabel;
  // The fit rule counts every byte of the command, those that stream mode leaves out too.
  if (command.size() + testing::answer::kLabel.size() > static_cast<std::size_t>(width)) {
    head += "\r\n";
  }
  return head + stream_bytes(command) + "\r\n";
}

std::optional<std::string> expected_output(const RunFiles& files) {
  if (!files.command_file) return report_text(53, site::open_command.offset);
  ModelField first;
  if (!model_first_field(*files.command_file, first)) {
    return report_text(62, site::read_command.offset);
  }
  if (first.raw_length >= kAlwaysFits) return std::nullopt;
  const std::string command = model_upper(first.value);
  // Tested before the empty command, so an empty first field in a read-only file still gives error
  // 75.
  if (files.command_read_only) return report_text(75, site::delete_command.offset);
  if (command.empty()) return "";
  if (!files.help_file) return report_text(53, site::open_help.offset);
  if (files.help_is_directory) return report_text(75, site::open_help.offset);

  const ModelReading help = model_read_all(*files.help_file);
  for (const ModelField& f : help.fields) {
    if (f.raw_length >= kAlwaysFits) return std::nullopt;
  }
  std::size_t at = 0;
  bool found = false;
  for (; at < help.fields.size() && !found; ++at) {
    const std::string& f = help.fields[at].value;
    if (!starts_with_mark(f, '*') || f.size() < 2) continue;
    if (f.size() == 2) break;  // the end marker
    // The loop's step still runs after a match, so at then stands on the first body field.
    found = model_upper(f.substr(2)) == command;
  }
  std::string out = answer_head(command, files.width);
  if (!found) {
    // The break leaves at on the end marker, below the size even if that is the last field, so
    // only a search that used up the fields reports reading past the end.
    if (at == help.fields.size() && help.past_end) return report_text(62, site::read_help.offset);
    return out.append(testing::answer::not_found_tail());
  }
  out += "\r\n";
  for (; at < help.fields.size(); ++at) {
    const std::string& f = help.fields[at].value;
    // A lone "*" ends the body too, though the search above skips it.
    if (starts_with_mark(f, '*')) return out;
    out += stream_bytes(f) + "\r\n";
  }
  return out + report_text(62, site::read_body.offset);
}

}  // namespace loridex::fuzzing
