# Cross-building for Debian ppc64el (64-bit POWER, little-endian): see debian-cross.cmake.
set(loridex_cross_triple powerpc64le-linux-gnu)
set(loridex_cross_processor ppc64le)
set(loridex_cross_deb_arch ppc64el)
set(loridex_cross_qemu qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
