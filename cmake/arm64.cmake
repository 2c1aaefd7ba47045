# Cross-building for Debian arm64 (64-bit ARM): see debian-cross.cmake.
set(loridex_cross_triple aarch64-linux-gnu)
set(loridex_cross_processor aarch64)
set(loridex_cross_deb_arch arm64)
set(loridex_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
