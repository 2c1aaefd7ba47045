# Cross-building for Debian armhf (32-bit ARM, hard float): see debian-cross.cmake.
set(loridex_cross_triple arm-linux-gnueabihf)
set(loridex_cross_processor arm)
set(loridex_cross_deb_arch armhf)
set(loridex_cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
