// Reading a channel's next block through the run's platform type: the one
// step of the byte source that the fast search makes inside its loop.
#pragma once

#include "platform/platform.h"
#include "runtime/channels.h"
#include "runtime/marking_choice.h"
#include "runtime/place.h"
#include "runtime/run.h"

namespace loridex {

// Ends the run at `at` with the error a failing read gives, if it gives
// one; `told`, if any, is told first.
void read_failed(Run& run, Place at, SysError error, BeforeReadFailure* told);

// Reads the next block of the record's file into its buffer through
// `system`: the run's platform, or the concrete class it is where the
// program is assembled, so that the call is made where it is written. False
// when the file has no more (the end of data is met); a failing read ends
// the run at the given place.
template <class System>
bool fill_block(System& system, Run& run, Place at, ChannelRecord& rec, BeforeReadFailure* told) {
  const ReadResult r = system.read_block(rec.handle, rec.buffer);
  if (r.error != SysError::none) read_failed(run, at, r.error, told);
  if (r.count == 0) {
    rec.may_remain = false;
    return false;
  }
  rec.count = static_cast<std::uint16_t>(r.count);
  rec.position = 0;
  // The marking is chosen once a file is longer than a few blocks; the count
  // stops there, so that it cannot wrap on a file of any length.
  if (rec.blocks_read <= kUnmarkedBlocks) run.marking.block_read(++rec.blocks_read);
  return true;
}

}  // namespace loridex
