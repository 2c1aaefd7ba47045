// The topic search step by step, and the fast search on the platform
// interface (runtime/fast_search.h says how it stays exact).
//
// find_topic_stepwise makes every step with the string and file services:
// per field an end test, a read_field, an assign, one or two one-byte cuts
// and, for a topic header, the name cut, kept, upper-cased and compared.
#include "runtime/topic_search.h"

#include <string_view>

#include "runtime/channels.h"
#include "runtime/fast_search.h"
#include "runtime/field_reader.h"
#include "runtime/run.h"
#include "runtime/strings.h"
#include "runtime/topic_header.h"

namespace loridex {

namespace search_detail {

namespace {

constexpr std::string_view kCommentMark = "#";

}  // namespace

// The steps after read_field: the field kept, then told a header or not.
Step take_field(Run& run, const SearchVariables& v, const SearchSites& at, Temp field) {
  assign_text(run, at.keep_field, v.current_field, std::move(field));
  if (same_text(run, at.test_comment, left_part(run, at.cut_comment_mark, v.current_field, 1),
                kCommentMark)) {
    return Step::go_on;
  }
  if (!same_text(run, at.test_topic, left_part(run, at.cut_topic_mark, v.current_field, 1),
                 kTopicMark)) {
    return Step::go_on;
  }
  constexpr auto kNameStart = static_cast<std::int16_t>(kTopicNameStart);
  if (text_length(run, at.test_short, v.current_field) < kNameStart) return Step::go_on;
  const auto name_length =
      static_cast<std::int16_t>(text_length(run, at.measure_header, v.current_field) - kNameStart);
  assign_text(run, at.keep_topic_name, v.topic_name,
              right_part(run, at.cut_topic_name, v.current_field, name_length));
  if (text_length(run, at.test_end_marker, v.topic_name) == 0) return Step::not_found;
  return same_text(run, at.test_match, to_upper(run, at.upper_topic_name, v.topic_name),
                   v.requested_command)
             ? Step::found
             : Step::go_on;
}

// One round of the steps: the end test, then the next field.
Step one_step(Run& run, int channel, const SearchVariables& v, const SearchSites& at) {
  if (at_end(run, at.test_end, channel)) return Step::not_found;
  return take_field(run, v, at, read_field(run, at.read, channel));
}

}  // namespace search_detail

bool find_topic_stepwise(Run& run, int channel, const SearchVariables& vars,
                         const SearchSites& at) {
  for (;;) {
    const search_detail::Step step = search_detail::one_step(run, channel, vars, at);
    if (step != search_detail::Step::go_on) return step == search_detail::Step::found;
  }
}

bool find_topic(Run& run, int channel, const SearchVariables& vars, const SearchSites& at) {
  return find_topic_on(run, run.system, channel, vars, at);
}

}  // namespace loridex
