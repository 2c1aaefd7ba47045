// The topic search: passes the fields of an open help file until the topic
// header that names the requested command, or the end marker, or the end of
// the data. find_topic is the fast service; find_topic_stepwise is the same
// search made step by step of the string and file services, the reference
// that find_topic is held to.
#pragma once

#include "runtime/place.h"
#include "runtime/strings.h"

namespace loridex {

struct Run;

// The call sites of the search's steps, each reported when its step fails.
struct SearchSites {
  Place test_end;          // at_end of the channel
  Place read;              // read_field into the current field
  Place keep_field;        // assign_text of the current field
  Place cut_comment_mark;  // left_part of the current field, count 1
  Place test_comment;      // same_text of that and "#"
  Place cut_topic_mark;    // left_part of the current field, count 1
  Place test_topic;        // same_text of that and "*"
  Place test_short;        // text_length of the current field, below 2
  Place measure_header;    // text_length of the current field, for the name
  Place cut_topic_name;    // right_part of the current field
  Place keep_topic_name;   // assign_text of the topic name
  Place test_end_marker;   // text_length of the topic name, 0
  Place upper_topic_name;  // to_upper of the topic name
  Place test_match;        // same_text of that and the requested command
};

// The string variables the search works on.
struct SearchVariables {
  StrVar& current_field;            // each field read, the last one kept
  StrVar& topic_name;               // the last topic header's name
  const StrVar& requested_command;  // what a topic name must equal, upper-cased
};

// Passes fields of the channel until the requested topic's header (true: the
// channel stands just after it) or the end marker or the end of the data
// (false). Every byte read, every room taken and every failure with its
// place are those of find_topic_stepwise.
bool find_topic(Run& run, int channel, const SearchVariables& vars, const SearchSites& at);

// The search made step by step: at_end; read_field into the current field;
// a field that begins with "*" and has a name after its first two bytes
// gives the topic name, compared upper-cased; an empty name ends it.
bool find_topic_stepwise(Run& run, int channel, const SearchVariables& vars, const SearchSites& at);

}  // namespace loridex
