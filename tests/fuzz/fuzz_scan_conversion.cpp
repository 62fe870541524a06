// One fetched batch of nodes into a LaserScan, with hostile settings and nodes: NaN, infinite and
// huge angles, offsets and range limits, zero and negative spans, any batch size up to the
// largest one. Every kept point must lie inside the kept angle window and in [0, 2*pi), carry a
// range of 0 or one within the limits, and the scan must count exactly its points; with a finite
// offset and a window over the whole turn, no node may be lost.

#include "fuzz_input.h"
#include "scan_conversion.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  ScanConversionSettings s;
  const uint8_t flags = in.u8();
  if (flags & 1) {
    s.minRange = float(in.mixedDouble(1.0));
    s.maxRange = float(in.mixedDouble(100.0));
  }
  if (flags & 2) {
    s.minAngleDeg = float(in.mixedDouble(400.0));
    s.maxAngleDeg = float(in.mixedDouble(400.0));
  }
  if (flags & 4) s.angleOffsetDeg = float(in.mixedDouble(720.0));
  if (flags & 8) s.angularSpanDeg = float(in.mixedDouble(720.0));
  s.reversion = flags & 16;
  s.inverted = flags & 32;
  s.fixedResolution = flags & 64;
  if (s.fixedResolution) s.fixedSize = int32_t(in.u32());
  if (flags & 128) {
    const int pairs = in.u8() % 8;
    for (int i = 0; i < 2 * pairs + int(in.u8() & 1); ++i)
      s.ignoreArray.push_back(float(in.mixedDouble(400.0)));
  }
  const uint8_t kinds = in.u8();
  s.lidarType = kinds % 6;
  s.modelLidarType = (kinds >> 3) % 6;
  s.singlePoint = kinds & 0x40;
  s.deviceModel = in.u8();
  s.firmwareMajor = in.u8();
  s.firmwareMinor = in.u8();
  s.byteSize = int8_t(in.u8());
  s.protocolVersion = in.u8() % 3;

  BatchTiming timing;
  timing.startNs = in.u64();
  timing.pointTimeNs = in.u64();
  timing.durationNs = in.u64();

  std::vector<node_info> nodes;
  while (!in.empty() && nodes.size() < size_t(kMaxNodesPerBatch)) {
    node_info node;
    node.syncFlag = in.u8();
    node.intensity = in.u16();
    node.angleWord = in.u16();
    node.distance = in.u16();
    node.scanFrequency = in.u8();
    node.debugValue = in.u8();
    node.debugIndex = in.u8();
    const uint8_t errors = in.u8();
    node.checksumError = errors & 1;
    node.packetError = errors & 2;
    node.moduleIndex = in.u8();
    nodes.push_back(node);
  }

  LaserScan scan;
  scan.points.resize(3);  // whatever the scan held before is replaced
  scan_conversion::convertBatch(nodes.data(), nodes.size(), s, timing, scan);

  FUZZ_CHECK(scan.points.size() <= nodes.size());
  FUZZ_CHECK(scan.pointCount == int32_t(scan.points.size()));
  const float lo = scan.config.minAngle;
  const float hi = scan.config.maxAngle;
  FUZZ_CHECK(!(lo > hi));
  const float twoPi = float(2.0 * 3.14159265358979323846);
  for (const ScanPoint &p : scan.points) {
    FUZZ_CHECK(std::isfinite(p.angle) && p.angle >= 0.f && p.angle < twoPi);
    FUZZ_CHECK(p.angle >= lo && p.angle <= hi);
    FUZZ_CHECK(p.range == 0.f || (p.range >= s.minRange && p.range <= s.maxRange));
    FUZZ_CHECK(p.intensity >= 0.f && p.intensity <= 65535.f);
  }
  const bool wholeTurn = lo <= 0.f && hi >= twoPi;
  if (wholeTurn && std::isfinite(s.angleOffsetDeg)) FUZZ_CHECK(scan.points.size() == nodes.size());
  return 0;
}
