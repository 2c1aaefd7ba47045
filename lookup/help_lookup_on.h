// The help lookup built on the type of the run's platform: the steps of one
// run, from the command file to the answer.
#pragma once

#include <string_view>

#include "lookup/call_sites.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/console_print.h"
#include "runtime/fast_search.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/strings.h"
#include "runtime/termination.h"
#include "runtime/topic_header.h"
#include "runtime/topic_search.h"

namespace loridex {

namespace lookup_detail {

inline constexpr std::string_view kCommandFile = "LORIDEX.CMD";
inline constexpr std::string_view kCommandFileToDelete = "loridex.cmd";
inline constexpr std::string_view kHelpFile = "LORIDEX.HLP";
inline constexpr int kChannel = 1;

inline constexpr std::string_view kSeparator =
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD"
    "\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD";
inline constexpr std::string_view kBanner = "LORIDEX 1.0 By TRELV for Quorvex     05,09,1997";
inline constexpr std::string_view kCommandLabel = "Comando: ";
inline constexpr std::string_view kNotFound = "Aten\x87\xC6o: comando n\xC6o encontrado.";
inline constexpr std::string_view kEmpty = "";

static_assert(kSeparator.size() == 47 && kBanner.size() == 47 && kNotFound.size() == 32);

// The topic search's steps: the end test, the field read and kept, its first
// byte cut and compared with "#" and "*", its length tested and measured, the
// name cut and kept, tested for empty, upper-cased and compared.
inline constexpr SearchSites kSearchSites{
    site::test_help_end,    site::read_help,      site::keep_field,      site::cut_comment_mark,
    site::test_comment,     site::cut_topic_mark, site::test_topic,      site::test_short,
    site::measure_header,   site::cut_topic_name, site::keep_topic_name, site::test_end_marker,
    site::upper_topic_name, site::test_match,
};

// The banner block ahead of both answers.
template <class System>
void print_banner(System& system, Run& run) {
  print_on(system, run, site::banner_space_above, kEmpty, true);
  print_on(system, run, site::banner_rule_above, kSeparator, true);
  print_on(system, run, site::banner_title, kBanner, true);
  print_on(system, run, site::banner_rule_below, kSeparator, true);
  print_on(system, run, site::banner_space_below, kEmpty, true);
}

}  // namespace lookup_detail

// help_lookup, its block reads and byte writes made through `system`, the
// run's platform: Platform itself or the final class it is.
template <class System>
[[noreturn]] void help_lookup_on(Run& run, System& system) {
  using namespace lookup_detail;
  StrVar raw_command(run);
  StrVar requested_command(run);
  StrVar current_field(run);
  StrVar topic_name(run);

  open_input(run, site::open_command, kCommandFile, kChannel);
  assign_text(run, site::keep_raw_command, raw_command,
              read_field(run, site::read_command, kChannel));
  assign_text(run, site::keep_requested, requested_command,
              to_upper(run, site::upper_command, raw_command));
  close_all(run, site::close_command);
  delete_file(run, site::delete_command, kCommandFileToDelete);
  if (text_length(run, site::test_empty, requested_command) == 0) end_run(run, site::end_empty);

  open_input(run, site::open_help, kHelpFile, kChannel);
  const bool found = find_topic_on(run, system, kChannel,
                                   {current_field, topic_name, requested_command}, kSearchSites);

  if (!found) {
    close_all(run, site::close_help);
    print_banner(system, run);
    print_on(system, run, site::label_missing, kCommandLabel, false);
    print_on(system, run, site::command_missing, requested_command, true);
    print_on(system, run, site::message_missing, kNotFound, true);
    print_on(system, run, site::blank_missing, kEmpty, true);
    end_run(run, site::end_missing);
  }

  print_banner(system, run);
  print_on(system, run, site::label_found, kCommandLabel, false);
  print_on(system, run, site::command_found, requested_command, true);
  print_on(system, run, site::blank_found, kEmpty, true);
  for (;;) {
    assign_text(run, site::keep_body, raw_command, read_field(run, site::read_body, kChannel));
    if (same_text(run, site::test_body_end, left_part(run, site::cut_body_mark, raw_command, 1),
                  kTopicMark)) {
      break;
    }
    print_on(system, run, site::print_body, raw_command, true);
  }
  end_run(run, site::end_found);
}

}  // namespace loridex
