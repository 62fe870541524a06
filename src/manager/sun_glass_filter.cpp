#include "sun_glass_filter.h"

#include "filter_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Intensities are compared as whole codes after adding 0.25, so a value just below a code (253.8)
// still counts as that code. Values that no 32-bit integer holds (or NaN) carry no code: 0.
int32_t intensityCode(float intensity) {
  const double x = double(intensity) + 0.25;
  if (!(x > double(std::numeric_limits<int32_t>::min()) - 1.0 &&
        x < double(std::numeric_limits<int32_t>::max()) + 1.0))
    return 0;
  return int32_t(x);
}

// Devices report at most 16 intensity bits; the shift must stay within the code word.
constexpr int kMaxIntensityBits = 16;

}  // namespace

SunGlassFilter::SunGlassFilter() { m_name = tr("SunGlassFilter"); }

QString SunGlassFilter::version() const { return QStringLiteral("1.0.0"); }

SunGlassFilter::CodePair SunGlassFilter::glareCodes(int intensityBits, int version) {
  const int bits = int(int8_t(intensityBits));
  if (bits <= 0 || version == 1) return {2, 3};
  // 2^b - 1: for 1..10 bits the same as 1023 >> (10 - b), and beyond 10 still the top of the range.
  const uint32_t hi = (uint32_t(1) << std::min(bits, kMaxIntensityBits)) - 1;
  return {hi - 1, hi};
}

void SunGlassFilter::filter(const LaserScan &in, int, int version, LaserScan &out) {
  out = in;
  if (in.points.empty()) return;
  const int bits = int(int8_t(in.intensityBits));
  const CodePair codes = glareCodes(bits, version);
  const bool flagBit = version == 1 && bits >= 1;  // format V2 flags glare in bits 8..9
  for (ScanPoint &point : out.points) {
    const uint32_t x = uint32_t(intensityCode(point.intensity));
    const bool glare = flagBit ? ((x >> 8) & 3u) >= 2u : ((x & 0xFFFFu) == codes.lo || (x & 0xFFFFu) == codes.hi);
    if (glare) point.range = 0.f;
  }
}
