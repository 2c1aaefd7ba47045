// Text file input: numbered channels open for reading, read field by field.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/place.h"
#include "runtime/string_space.h"
#include "runtime/strings.h"

namespace loridex {

struct Run;

// The open channels, by number; each record lives in the string space.
struct ChannelTable {
  std::array<StringSpace::Owner, 256> records{};  // 0: the channel is closed
};

void open_input(Run& run, Place at, std::string_view name, int channel);
Temp read_field(Run& run, Place at, int channel);
bool at_end(Run& run, Place at, int channel);
void close_all(Run& run, Place at);
void delete_file(Run& run, Place at, std::string_view name);

// Closes every channel without reporting anything: the ending of a run.
void close_channels_quietly(Run& run);

}  // namespace loridex
