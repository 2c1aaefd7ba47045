// Several bytes read as one integer, the first byte the lowest, whatever the
// host's own byte order: word tricks that find bytes by bit position and
// hashes that must come out alike on every host read their bytes this way.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace loridex {

// The eight bytes at p as one word, p[0] in its lowest byte.
inline std::uint64_t load_little64(const void* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t r = 0;
    for (int i = 0; i < 8; ++i) r = r << 8 | ((w >> (8 * i)) & 0xFF);
    w = r;
  }
  return w;
}

}  // namespace loridex
