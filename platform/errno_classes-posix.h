// How the host's error codes fall into the run-time's classes.
#pragma once

#include "platform/platform.h"

namespace loridex {

// The class of an errno value from a file request: open, read, close, the
// look-up of a name, delete. The files lie on disks.
SysError file_error_class(int error);

// What standard output is written to, as far as its failures differ.
enum class OutputDevice {
  file,              // a file on a disk, a pipe or a socket
  printer,           // a parallel or USB printer
  character_device,  // a terminal, a serial line, any other character device
};

// The class of an errno value from a write to standard output on `device`.
// Everything but a device failure (a full disk, a closed pipe) gives none:
// the byte is lost quietly.
SysError output_error_class(int error, OutputDevice device);

// The same for whatever standard output is now.
SysError output_error_class(int error);

// What standard output is now.
OutputDevice standard_output_device();

}  // namespace loridex
