// The five scan filters on hostile scans: NaN, infinite, negative and huge angles, ranges and
// intensities, any point count, angles in order with a zero or negative increment or in no order
// at all, any intensity bit count, frequency, lidar type and format version. Every filter must
// keep the point count and every field besides the points; the removing filters may only set
// ranges to 0; the jitter filter may move points but must not turn a finite scan into NaN.

#include "fuzz_input.h"
#include "laser_fuse.h"
#include "noise_filter.h"
#include "ping_pang_filter.h"
#include "sun_glass_filter.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool sameFrame(const LaserScan &a, const LaserScan &b) {
  return a.stamp == b.stamp && a.pointCount == b.pointCount && a.points.size() == b.points.size() &&
         std::memcmp(&a.config, &b.config, sizeof a.config) == 0 &&
         std::memcmp(a.debug.bytes, b.debug.bytes, sizeof a.debug.bytes) == 0 &&
         std::memcmp(&a.scanFrequency, &b.scanFrequency, sizeof a.scanFrequency) == 0 &&
         a.sampleRate == b.sampleRate && a.intensityBits == b.intensityBits &&
         a.moduleIndex == b.moduleIndex;
}

bool finiteScan(const LaserScan &scan) {
  for (const ScanPoint &p : scan.points)
    if (!std::isfinite(p.angle) || !std::isfinite(p.range) || !std::isfinite(p.intensity)) return false;
  const ScanGeometry &g = scan.config;
  return std::isfinite(g.minAngle) && std::isfinite(g.maxAngle) && std::isfinite(g.angleIncrement) &&
         std::isfinite(g.minRange) && std::isfinite(g.maxRange);
}

LaserScan hostileScan(FuzzInput &in) {
  LaserScan scan;
  const uint8_t flags = in.u8();
  const size_t n = in.u16() % 4000;
  scan.config.minAngle = float(in.mixedDouble(7.0));
  scan.config.angleIncrement = float(in.mixedDouble(0.05));
  scan.config.maxAngle = float(in.mixedDouble(7.0));
  scan.config.minRange = float(in.mixedDouble(1.0));
  scan.config.maxRange = float(in.mixedDouble(60.0));
  scan.config.scanTime = float(in.mixedDouble(1.0));
  scan.scanFrequency = in.mixedDouble(40.0);
  scan.intensityBits = in.u8();
  scan.stamp = in.u64();
  scan.moduleIndex = in.u8();
  // Ordered scans: angles on the scan's own increment, ranges that mostly drift like walls.
  const bool ordered = flags & 1;
  double range = 2.0;
  for (size_t i = 0; i < n && !in.empty(); ++i) {
    ScanPoint p;
    if (ordered) {
      p.angle = float(scan.config.minAngle + double(i) * scan.config.angleIncrement);
      const uint8_t step = in.u8();
      if (step < 200)
        range += (int(step) - 100) * 1e-3;
      else if (step < 250)
        range = in.mixedDouble(30.0);
      else
        range = step == 250 ? 0.0 : (step & 1 ? 16.0 + (step - 251) * 0.1 : 15.5);
      p.range = float(range);
      p.intensity = float(in.u16() & 0x3FF);
    } else {
      p.angle = float(in.mixedDouble(7.0));
      p.range = float(in.mixedDouble(30.0));
      p.intensity = float(in.mixedDouble(2000.0));
    }
    scan.points.push_back(p);
  }
  scan.pointCount = (flags & 2) ? int32_t(in.u32()) : int32_t(scan.points.size());
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const int lidarType = in.u8() % 6;
  const int version = in.u8() % 3;
  const LaserScan scan = hostileScan(in);

  static NoiseFilter noise;
  static NoiseFilter tail;
  static SunGlassFilter glare;
  static PingPangFilter status;
  static LaserFuse jitter;
  tail.setMode(1);
  FilterInterface *removing[] = {&noise, &tail, &glare, &status};
  for (FilterInterface *filter : removing) {
    LaserScan out;
    filter->filter(scan, lidarType, version, out);
    FUZZ_CHECK(sameFrame(scan, out));
    for (size_t i = 0; i < scan.points.size(); ++i) {
      const ScanPoint &a = scan.points[i];
      const ScanPoint &b = out.points[i];
      FUZZ_CHECK(sameBits(a.angle, b.angle) && sameBits(a.intensity, b.intensity));
      FUZZ_CHECK(sameBits(a.range, b.range) || b.range == 0.f);
    }
  }
  LaserScan out;
  jitter.filter(scan, lidarType, version, out);
  FUZZ_CHECK(out.points.size() == scan.points.size());
  FUZZ_CHECK(out.pointCount == scan.pointCount && out.stamp == scan.stamp);
  if (finiteScan(scan)) FUZZ_CHECK(finiteScan(out));
  return 0;
}
