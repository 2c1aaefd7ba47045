// How the host's error codes fall into the run-time's classes.
#pragma once

#include "platform/platform.h"

namespace loridex {

// The class of an errno value from a file request.
SysError file_error_class(int error);

// The class of an errno value from a write to standard output, where everything
// but a device failure (a full disk, a closed pipe) loses the byte quietly.
SysError output_error_class(int error);

}  // namespace loridex
