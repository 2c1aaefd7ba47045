# Cross-building for 64-bit Windows with the mingw-w64 tools of a Debian host.
# Programs built here run on Windows, and under wine on the build host: tests
# and the like are started through wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
# The POSIX thread model, whose C++ library has std::mutex (GoogleTest needs
# it); its thread library is linked in, as everything is (-static).
find_program(CMAKE_C_COMPILER NAMES ${mingw_prefix}-gcc-posix ${mingw_prefix}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${mingw_prefix}-g++-posix ${mingw_prefix}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${mingw_prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine in a prefix of its own inside the build folder, quiet; only where the
# tests are built (the release build runs nothing it builds).
if(NOT DEFINED LORIDEX_TESTS OR LORIDEX_TESTS)
  find_program(LORIDEX_WINE NAMES wine)
endif()
if(LORIDEX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all ${LORIDEX_WINE})
endif()
