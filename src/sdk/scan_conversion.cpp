/*
 * Turns a batch of raw device nodes into points in radians and metres, and measures the sample
 * rate. convertBatch fixes the distance unit and intensity shift once per batch, then takes each
 * node through scaling, angle correction, range checks and the angle window, while
 * parsePackageNode gathers the debug block alongside. The conversion keeps no state between calls;
 * SampleRateWindow does, and its rate stays 0 until account has started a window.
 */
#include "scan_conversion.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr float kTwoPi = float(2.0 * kPi);
constexpr float kDegToRad = float(kPi / 180.0);

// Into [0, 2*pi). Corrected angles lie within a few turns, so subtraction is exact enough and
// much cheaper than fmod; fmod only for values far outside.
float wrapAngle(float angleRad) {
  // fmod keeps the sign, so the loops below still have to run after it. Adding a turn to a tiny
  // negative angle can round to exactly 2*pi, which the second loop brings back to 0.
  if (angleRad < -4 * kTwoPi || angleRad > 4 * kTwoPi) angleRad = std::fmod(angleRad, kTwoPi);
  while (angleRad < 0.f) angleRad += kTwoPi;
  while (angleRad >= kTwoPi) angleRad -= kTwoPi;
  return angleRad;
}
}  // namespace

namespace scan_conversion {

bool isEarlyWrFirmware(int deviceModel, uint8_t major, uint8_t minor) {
  return deviceModel >= 100 && deviceModel <= 102 && major <= 1 && minor <= 2;
}

int clampedIntensityBits(int byteSize) { return std::clamp(byteSize, 0, 16); }

float maxIntensityFor(int byteSize) {
  return float((1u << clampedIntensityBits(byteSize)) - 1u);
}

bool reportsHalfMillimetres(int deviceModel, uint8_t firmwareMajor, uint8_t firmwareMinor) {
  return deviceModel == 13 || deviceModel == 21 ||
         isEarlyWrFirmware(deviceModel, firmwareMajor, firmwareMinor);
}

float metresPerDistanceUnit(const ScanConversionSettings &s) {
  // The model test comes first and overrides the lidar type: a raw 3000 is 1.5 m here, but 0.75 m
  // in quarter millimetres.
  if (reportsHalfMillimetres(s.deviceModel, s.firmwareMajor, s.firmwareMinor)) return 1.0f / 2000;
  switch (s.lidarType) {
    case 0:
    case 2:
    case 3:
    case 4:
      return 1.0f / 1000;
    default:
      return s.singlePoint ? 1.0f / 1000 : 1.0f / 4000;  // type 1: quarter millimetres
  }
}

int intensityShift(const ScanConversionSettings &s) {
  // Without this exit a count of 0 would shift a type 0 intensity by 16 and leave nothing. With 8
  // bits, type 0 shifts by 8 and the others by 2.
  if (s.byteSize <= 0) return 0;
  const int bits = clampedIntensityBits(s.byteSize);
  // Type 0 devices left-align the intensity in 16 bits, the others in 10 (protocol 1: as is).
  if (s.lidarType == 0) return 16 - bits;
  if (s.protocolVersion == 1) return 0;
  return std::clamp(10 - bits, 0, 16);
}

bool isRangeIgnore(float angleRad, const std::vector<float> &pairs) {
  // The lower bound must come first in a pair: 350, 10 matches nothing, so a sector across zero
  // needs two pairs.
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (angleRad >= pairs[i] * kDegToRad && angleRad <= pairs[i + 1] * kDegToRad) return true;
  }
  return false;
}

bool isRangeValid(float rangeM, float minRangeM, float maxRangeM) {
  return rangeM >= minRangeM && rangeM <= maxRangeM;
}

uint8_t parsePackageNode(const node_info &node, LaserDebug &debug) {
  const uint8_t k = node.debugIndex;
  if (k <= 12) debug[30 + k] = node.moduleIndex;
  if (k == 0)
    debug[43] = node.debugValue;
  else if (k <= 13)
    debug[k - 1] = node.debugValue;
  // Position 13 holds the highest index seen; an index going backwards marks position 0.
  const int highest = int8_t(debug[13]);
  // Tested after the store above, so a step back to index 1 leaves the mark in position 0, not the
  // value.
  if (highest > k)
    debug[0] = 0xFF;
  else if (highest < k && k <= 99)
    debug[13] = k;
  return k;
}

void convertBatch(const node_info *nodes, size_t n, const ScanConversionSettings &s,
                  const BatchTiming &timing, LaserScan &scan) {
  scan.debug = LaserDebug();
  float minAngleRad = s.minAngleDeg * kDegToRad;
  float maxAngleRad = s.maxAngleDeg * kDegToRad;
  if (minAngleRad > maxAngleRad) std::swap(minAngleRad, maxAngleRad);
  ScanGeometry &geo = scan.config;
  geo.minAngle = minAngleRad;
  geo.maxAngle = maxAngleRad;
  geo.scanTime = float(double(timing.durationNs) / 1e9);
  // One node spans no interval; report 0 rather than a division by zero.
  geo.timeIncrement = n > 1 ? geo.scanTime / float(n - 1) : 0.f;
  geo.minRange = s.minRange;
  geo.maxRange = s.maxRange;
  const long incrementPoints = s.fixedResolution ? long(s.fixedSize) : long(n);
  geo.angleIncrement = incrementPoints > 1 ? s.angularSpanDeg * kDegToRad / float(incrementPoints - 1) : 0.f;
  scan.stamp = timing.startNs;
  scan.scanFrequency = 0;
  scan.sampleRate = 0;
  scan.points.clear();
  scan.points.reserve(n);

  const float metresPerUnit = metresPerDistanceUnit(s);
  const int shift = intensityShift(s);
  const bool addThreeHz = s.modelLidarType == 0 &&
                          !isEarlyWrFirmware(s.deviceModel, s.firmwareMajor, s.firmwareMinor);
  const bool haveIgnores = s.ignoreArray.size() >= 2;
  bool nodeError = false;

  for (size_t i = 0; i < n; ++i) {
    const node_info &node = nodes[i];
    // The shift drops the check bit: word 11521 gives 5760, which is 90 degrees before the offset.
    const float angleDeg = float(node.angleWord >> 1) / 64.0f + s.angleOffsetDeg;
    float range = float(node.distance) * metresPerUnit;
    const float intensity = float(node.intensity >> shift);
    // A node without a frequency leaves the last one standing; with the correction, a raw 70
    // becomes 7.0 and then 10.0 Hz.
    if (node.scanFrequency != 0) {
      if (s.lidarType == 3)
        scan.scanFrequency = node.scanFrequency;  // PLX reports whole hertz
      else
        scan.scanFrequency = node.scanFrequency / 10.0;
      // Type 0 devices report their frequency 3 Hz low.
      if (addThreeHz) scan.scanFrequency += 3.0;
    }
    float angle = angleDeg * kDegToRad;
    if (s.reversion) angle += float(kPi);
    if (s.inverted) angle = kTwoPi - angle;
    // Wrapping must precede the sector and window tests, which compare plain limits and know
    // nothing of full turns.
    angle = wrapAngle(angle);
    if (haveIgnores && isRangeIgnore(angle, s.ignoreArray)) range = 0.f;
    // A rejected range becomes 0 but the point stays; only the angle window removes points.
    if (!isRangeValid(range, s.minRange, s.maxRange)) range = 0.f;
    if (angle >= minAngleRad && angle <= maxAngleRad) {
      // The stamp moves to the first kept node: with 10 nodes skipped at 200000 ns each, 2 ms
      // after the batch start.
      if (scan.points.empty()) scan.stamp = timing.startNs + i * timing.pointTimeNs;
      scan.points.push_back(ScanPoint{angle, range, intensity});
    }
    // Dropped points still carry their debug byte.
    parsePackageNode(node, scan.debug);
    if (node.checksumError || node.packetError) nodeError = true;
  }

  scan.pointCount = int32_t(scan.points.size());
  scan.intensityBits = uint8_t(s.byteSize);
  if (nodeError) {
    // After an error the second view is not filled either, so bytes 14..29 stay 0.
    scan.debug[13] = 0;
  } else if (s.protocolVersion == 1) {
    copyProtocol1DebugView(scan.debug);
  }
}

void copyProtocol1DebugView(LaserDebug &debug) {
  static const uint8_t kSecondView[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 8, 9, 10, 11, 12};
  for (int p = 0; p < 16; ++p) debug[14 + p] = debug[kSecondView[p]];
}

}  // namespace scan_conversion

void SampleRateWindow::restartAll(uint64_t nowNs) {
  for (int m = 0; m < kModules; ++m) restart(m, nowNs);
}

void SampleRateWindow::restart(int slot, uint64_t startNs) {
  m_count[slot] = 0;
  m_start[slot] = startNs;
}

void SampleRateWindow::account(int slot, uint64_t points, uint64_t batchStartNs,
                               uint64_t fetchDurationNs, uint64_t batchDurationNs) {
  if (m_count[slot] != 0) {
    m_count[slot] += points;
    return;
  }
  // The values are unsigned, so the smaller is taken from the larger. A 143 ms batch fetched in 2
  // ms is 141 ms off and leaves the window empty.
  const uint64_t gap = fetchDurationNs > batchDurationNs ? fetchDurationNs - batchDurationNs
                                                         : batchDurationNs - fetchDurationNs;
  if (gap < 100000000ull) {
    m_start[slot] = batchStartNs;
    m_count[slot] = points;
  }
}

uint64_t SampleRateWindow::age(int slot, uint64_t endNs) const {
  return endNs > m_start[slot] ? endNs - m_start[slot] : 0;
}

int32_t SampleRateWindow::rate(int slot, uint64_t endNs) const {
  const uint64_t elapsedNs = age(slot, endNs);
  if (m_count[slot] == 0 || elapsedNs == 0) return 0;
  // 3600 points in 200 ms give 18000. The cap below matters because casting a larger double to
  // int32_t is undefined.
  const double perSecond = double(m_count[slot]) * 1e9 / double(elapsedNs);
  return perSecond >= double(INT32_MAX) ? INT32_MAX : int32_t(perSecond);
}
