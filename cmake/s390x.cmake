# Cross-building for Debian s390x (64-bit IBM Z, big-endian): see debian-cross.cmake.
set(loridex_cross_triple s390x-linux-gnu)
set(loridex_cross_processor s390x)
set(loridex_cross_deb_arch s390x)
set(loridex_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
