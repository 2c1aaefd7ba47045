# Cross-building for a Debian architecture with Debian's cross compilers
# (g++-TRIPLE). A target's toolchain file (cmake/ARCH.cmake) names the triple,
# the processor, the Debian architecture and the qemu-user emulator, then
# includes this file. The target's C library comes with the cross compiler
# (/usr/TRIPLE); libraries of the target installed with multiarch (libvterm-dev:ARCH)
# lie in the target's multiarch folder, /usr/lib/TRIPLE (i386's is named
# i386-linux-gnu, its triple i686-linux-gnu). Tests and other built programs
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${loridex_cross_processor})
if(NOT DEFINED loridex_cross_multiarch)
  set(loridex_cross_multiarch ${loridex_cross_triple})
endif()
set(CMAKE_LIBRARY_ARCHITECTURE ${loridex_cross_multiarch})

find_program(CMAKE_C_COMPILER NAMES ${loridex_cross_triple}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${loridex_cross_triple}-g++ REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${loridex_cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# The Debian architecture the package is built for.
set(LORIDEX_DEB_ARCH ${loridex_cross_deb_arch} CACHE STRING "Debian architecture of the target")

# pkg-config answers for the target's multiarch libraries only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${loridex_cross_multiarch}/pkgconfig:/usr/share/pkgconfig)

# Programs of the target run under qemu-user with the target's C and C++
# libraries of Debian installed by multiarch (libc6:ARCH, libstdc++6:ARCH,
# the host's versions): the loader and the C library must be of one build,
# and those under /usr/TRIPLE are older than the multiarch ones the loader
# finds first (a child forked there spins and never starts its program).
find_program(LORIDEX_QEMU NAMES ${loridex_cross_qemu})
if(LORIDEX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LORIDEX_QEMU})
endif()
