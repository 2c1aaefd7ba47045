// Field reading: the next field of an open channel, collected as raw text and
// then cut out of it.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/place.h"
#include "runtime/strings.h"

namespace loridex {

struct Run;

// The next field of the channel, as a temporary string.
Temp read_field(Run& run, Place at, int channel);

// The rest of a field whose first raw bytes, fewer than 255, were taken from
// the channel already: a quoted one when they begin with its opening quote,
// else a plain one, none of whose bytes the field rules stop at; with none
// taken, as read_field.
Temp read_field_after(Run& run, Place at, int channel, std::span<const std::uint8_t> taken);

}  // namespace loridex
