// The service call sites of the help lookup, each with the offset that an
// error report prints for it. The offsets rise in the order of the code.
#pragma once

#include "runtime/place.h"

namespace loridex::site {

// Reading and deleting the command file.
inline constexpr Place open_command{0x0010};
inline constexpr Place read_command{0x0018};
inline constexpr Place keep_raw_command{0x0020};
inline constexpr Place upper_command{0x0028};
inline constexpr Place keep_requested{0x0030};
inline constexpr Place close_command{0x0038};
inline constexpr Place delete_command{0x0040};
inline constexpr Place test_empty{0x0048};
inline constexpr Place end_empty{0x0050};

// The topic search.
inline constexpr Place open_help{0x0058};
inline constexpr Place test_help_end{0x0060};
inline constexpr Place read_help{0x0068};
inline constexpr Place keep_field{0x0070};
inline constexpr Place cut_comment_mark{0x0078};
inline constexpr Place test_comment{0x0080};
inline constexpr Place cut_topic_mark{0x0088};
inline constexpr Place test_topic{0x0090};
inline constexpr Place test_short{0x0098};
inline constexpr Place measure_header{0x00A0};
inline constexpr Place cut_topic_name{0x00A8};
inline constexpr Place keep_topic_name{0x00B0};
inline constexpr Place test_end_marker{0x00B8};
inline constexpr Place upper_topic_name{0x00C0};
inline constexpr Place test_match{0x00C8};

// The answer when the topic is missing.
inline constexpr Place close_help{0x00D0};
inline constexpr Place label_missing{0x00D8};
inline constexpr Place command_missing{0x00E0};
inline constexpr Place message_missing{0x00E8};
inline constexpr Place blank_missing{0x00F0};
inline constexpr Place end_missing{0x00F8};

// The answer with the topic's body.
inline constexpr Place label_found{0x0100};
inline constexpr Place command_found{0x0108};
inline constexpr Place blank_found{0x0110};
inline constexpr Place read_body{0x0118};
inline constexpr Place keep_body{0x0120};
inline constexpr Place cut_body_mark{0x0128};
inline constexpr Place test_body_end{0x0130};
inline constexpr Place print_body{0x0138};
inline constexpr Place end_found{0x0140};

// The banner block ahead of both answers.
inline constexpr Place banner_space_above{0x0148};
inline constexpr Place banner_rule_above{0x0150};
inline constexpr Place banner_title{0x0158};
inline constexpr Place banner_rule_below{0x0160};
inline constexpr Place banner_space_below{0x0168};

}  // namespace loridex::site
