#pragma once
// Fixed-width integers read from bytes in a given order, whatever the host's: the ".kvbag" file
// and frame sizes and the ROS bag lengths and fields are little-endian, the ".kvbag" record
// big-endian. Internal to the readers in this folder.

#include <cstdint>

namespace byte_order {

inline uint32_t little32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint64_t little64(const uint8_t *p) { return uint64_t(little32(p)) | uint64_t(little32(p + 4)) << 32; }
inline uint32_t big32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace byte_order
