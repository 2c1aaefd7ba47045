// The platform of the host this build is for, named for the entry point. CMake
// compiles that host's platform files (*-posix.cc or *-win32.cc); this header
// only gives their class one name.
#pragma once

#ifdef _WIN32
#include "platform/platform-win32.h"
namespace loridex {
using HostPlatform = Win32Platform;
}
#else
#include "platform/platform-posix.h"
namespace loridex {
using HostPlatform = PosixPlatform;
}
#endif
