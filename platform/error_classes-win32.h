// How the host's Win32 error codes fall into the run-time's classes.
#pragma once

#include <windows.h>

#include "platform/platform.h"

namespace loridex {

// What standard output is written to, as far as its failures differ.
enum class OutputDevice {
  disk,              // a file on a disk, or a pipe
  character_device,  // the console, a printer port, a serial port, the NUL device
};

// The class of a Win32 error from a file request: open, read, close, the
// look-up of a name, delete. The files lie on disks.
SysError file_error_class(DWORD error);

// The class of a Win32 error from a write to standard output on `device`.
// Everything but a device failure (a full disk, a closed pipe) gives none:
// the byte is lost quietly.
SysError output_error_class(DWORD error, OutputDevice device);

// What the handle writes to, by its file type.
OutputDevice output_device(HANDLE handle);

}  // namespace loridex
