// The state of one run: every service keeps its own record here.
#pragma once

#include <optional>

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/console.h"
#include "runtime/errors.h"
#include "runtime/marking_choice.h"
#include "runtime/string_space.h"

namespace loridex {

struct Run {
  explicit Run(Platform& platform) : system(platform) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  Platform& system;
  StringSpace strings;
  int temporaries = 0;  // non-empty temporary strings alive now
  ChannelTable channels;
  ConsoleState console;
  bool ending = false;              // set once the run has begun to end
  std::optional<Error> ended_with;  // the error whose report ended the run
  MarkingChoice marking;            // how the topic search marks its blocks
};

}  // namespace loridex
