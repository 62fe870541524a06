#pragma once
// Scan packets of the generic serial protocol, written byte by byte as a device sends them, for
// tests and benchmarks that feed a reader without an emulator. The checksum is worked out here
// from the packet's words, independently of the driver.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace gspackets {

inline void put16(std::vector<uint8_t> &v, unsigned x) {
  v.push_back(uint8_t(x & 0xFF));
  v.push_back(uint8_t((x >> 8) & 0xFF));
}

// An angle field: 1/64 degree above a set check bit.
inline uint16_t angleWordFor(double degrees) { return uint16_t((int(std::lround(degrees * 64)) << 1) | 1); }

// One packet: AA 55 CT LSN FSA LSA CS and the samples (sampleSize bytes each). 'spoil' breaks
// the checksum.
inline std::vector<uint8_t> packet(uint8_t ct, uint16_t fsa, uint16_t lsa, const std::vector<uint8_t> &samples,
                                   int sampleSize = 2, bool spoil = false) {
  const int lsn = int(samples.size()) / sampleSize;
  std::vector<uint8_t> out = {0xAA, 0x55, ct, uint8_t(lsn)};
  put16(out, fsa);
  put16(out, lsa);
  unsigned cs = 0x55AA ^ fsa ^ (ct | (lsn << 8)) ^ lsa;
  for (int i = 0; i < lsn; ++i) {
    const uint8_t *s = samples.data() + i * sampleSize;
    if (sampleSize == 3)
      cs ^= s[0] ^ (s[1] | s[2] << 8);
    else if (sampleSize == 4)
      cs ^= (s[0] | s[1] << 8) ^ (s[2] | s[3] << 8);
    else
      cs ^= s[0] | s[1] << 8;
  }
  if (spoil) cs ^= 0x0100;
  put16(out, cs);
  out.insert(out.end(), samples.begin(), samples.end());
  return out;
}

inline std::vector<uint8_t> words(const std::vector<uint16_t> &values) {
  std::vector<uint8_t> out;
  for (uint16_t v : values) put16(out, v);
  return out;
}

// A two-byte-sample packet from FSA to LSA (degrees) with the given distances.
inline std::vector<uint8_t> packetDeg(uint8_t ct, double fsaDeg, double lsaDeg, const std::vector<uint16_t> &distances,
                                      bool spoil = false) {
  return packet(ct, angleWordFor(fsaDeg), angleWordFor(lsaDeg), words(distances), 2, spoil);
}

// One revolution of 'samples' samples: a scan-start packet of one sample at 0 degrees at
// 10 Hz, then packets of up to 40 samples, each sample sampleSize bytes with varying values.
inline std::vector<uint8_t> revolution(int samples, int sampleSize, int seed = 0) {
  std::vector<uint8_t> out;
  const double step = 360.0 / samples;
  auto sampleBytes = [&](int index) {
    std::vector<uint8_t> s;
    const unsigned distance = 500 + unsigned((index * 37 + seed) % 4000);
    const unsigned intensity = unsigned((index * 13 + seed) % 256);
    if (sampleSize == 4) {
      s = {uint8_t(0), uint8_t(intensity), uint8_t(distance & 0xFF), uint8_t(distance >> 8)};
    } else if (sampleSize == 3) {
      const unsigned w = (distance << 2) & 0xFFFC;
      s = {uint8_t(intensity), uint8_t(w & 0xFF), uint8_t(w >> 8)};
    } else {
      s = {uint8_t(distance & 0xFF), uint8_t(distance >> 8)};
    }
    return s;
  };
  std::vector<uint8_t> first = sampleBytes(0);
  std::vector<uint8_t> p = packet((100 << 1) | 1, angleWordFor(0), angleWordFor(0), first, sampleSize);
  out.insert(out.end(), p.begin(), p.end());
  for (int start = 1; start < samples; start += 40) {
    const int count = std::min(40, samples - start);
    std::vector<uint8_t> bytes;
    for (int k = 0; k < count; ++k) {
      const std::vector<uint8_t> s = sampleBytes(start + k);
      bytes.insert(bytes.end(), s.begin(), s.end());
    }
    p = packet(uint8_t((start / 40 + 0x10) << 1), angleWordFor(start * step),
               angleWordFor((start + count - 1) * step), bytes, sampleSize);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

}  // namespace gspackets
