# Cross-building for Debian i386 (32-bit x86): see debian-cross.cmake.
set(loridex_cross_triple i686-linux-gnu)
set(loridex_cross_processor i686)
set(loridex_cross_multiarch i386-linux-gnu)
set(loridex_cross_deb_arch i386)
set(loridex_cross_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
