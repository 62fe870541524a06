// Serialised sensor_msgs/LaserScan messages, as a bag holds them, through the message decoder.
// The target lays the message out itself (header, frame id, geometry, ranges, intensities), with
// lengths that tell the truth or lie, and a cut at any byte. A model of the layout says whether
// the message holds what its lengths promise; a decoded scan must carry every range as sent (a
// non-finite one as 0), the intensities there are and 0 past them, the stamp and the geometry.
//
// Input: flags (bit 0 the frame id's length, bit 1 the range count, bit 2 the intensity count
// from the input instead of the truth; bit 3 cut the message at a u16 position), seq, sec, nsec,
// frame id length and bytes, seven geometry floats, range count u8 and ranges, intensity count u8
// and intensities, then the lies and the cut.

#include "fuzz_input.h"
#include "play_list_readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void put32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void putFloat(std::vector<uint8_t> &out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  put32(out, bits);
}
bool same(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.u8();
  const uint32_t seq = in.u32(), sec = in.u32(), nsec = in.u32();
  const std::vector<uint8_t> frameId = in.bytes(in.u8());
  float geometry[7];
  for (float &g : geometry) g = in.rawFloat();
  std::vector<float> ranges(in.u8()), intensities(in.u8());
  for (float &r : ranges) r = in.rawFloat();
  for (float &i : intensities) i = in.rawFloat();
  const uint32_t frameIdLength = (flags & 1) ? in.u32() : uint32_t(frameId.size());
  const uint32_t rangeCount = (flags & 2) ? in.u32() : uint32_t(ranges.size());
  const uint32_t intensityCount = (flags & 4) ? in.u32() : uint32_t(intensities.size());

  std::vector<uint8_t> message;
  put32(message, seq);
  put32(message, sec);
  put32(message, nsec);
  put32(message, frameIdLength);
  message.insert(message.end(), frameId.begin(), frameId.end());
  for (float g : geometry) putFloat(message, g);
  put32(message, rangeCount);
  for (float r : ranges) putFloat(message, r);
  put32(message, intensityCount);
  for (float i : intensities) putFloat(message, i);
  if (flags & 8) message.resize(std::min<size_t>(message.size(), in.u16()));

  // The model: every length must fit the bytes after it (a count, in 4-byte elements).
  const size_t total = message.size();
  size_t at = 16;
  bool fits = total >= at && frameIdLength <= total - at;
  uint32_t n = 0, m = 0;
  if (fits) {
    at += frameIdLength + 28;
    fits = total >= at + 4;
  }
  size_t rangesAt = 0, intensitiesAt = 0;
  if (fits) {
    std::memcpy(&n, &message[at], 4);
    at += 4;
    rangesAt = at;
    // A scan holds at most 7200 points: a message with more ranges is refused whole.
    fits = n <= (total - at) / 4 && n <= 7200;
  }
  if (fits) {
    at += size_t(n) * 4;
    fits = total >= at + 4;
  }
  if (fits) {
    std::memcpy(&m, &message[at], 4);
    at += 4;
    intensitiesAt = at;
    fits = m <= (total - at) / 4;
  }

  PlayList list;
  const bool decoded = appendRosLaserScan(message.data(), message.size(), list);
  FUZZ_CHECK(decoded == fits);
  FUZZ_CHECK(list.size() == (fits ? 1 : 0));
  if (!fits) return 0;
  const LaserScan &scan = list[0];
  FUZZ_CHECK(scan.stamp == uint64_t(sec) * 1000000000ull + nsec);
  FUZZ_CHECK(scan.pointCount == int32_t(n) && scan.points.size() == n);
  const size_t geometryAt = 16 + frameIdLength;
  float g[7];
  std::memcpy(g, &message[geometryAt], sizeof g);
  FUZZ_CHECK(same(scan.config.minAngle, g[0]) && same(scan.config.maxAngle, g[1]) &&
             same(scan.config.angleIncrement, g[2]) && same(scan.config.maxRange, g[6]));
  for (uint32_t j = 0; j < n; ++j) {
    float range, intensity = 0.f;
    std::memcpy(&range, &message[rangesAt + 4 * size_t(j)], 4);
    if (j < m) std::memcpy(&intensity, &message[intensitiesAt + 4 * size_t(j)], 4);
    const ScanPoint &p = scan.points[j];
    FUZZ_CHECK(std::isfinite(range) ? same(p.range, range) : p.range == 0.f);
    FUZZ_CHECK(same(p.intensity, intensity));
  }
  // The intensity bits come from every intensity of the message, those past the ranges too.
  float largest = 0.f;
  for (uint32_t j = 0; j < m; ++j) {
    float intensity;
    std::memcpy(&intensity, &message[intensitiesAt + 4 * size_t(j)], 4);
    largest = std::max(largest, intensity);
  }
  FUZZ_CHECK(scan.intensityBits == (n > 0 && largest > 255.f ? 10 : 8));
  return 0;
}
