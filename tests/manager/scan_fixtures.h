#pragma once
// Small scans for the filter tests: hand-made geometric scenes and seeded random scans.

#include "scan_records.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace fixtures {

constexpr double kPi = 3.14159265358979323846;

// Points at minAngle + i * incRad with the given ranges, intensity 100, limits 0.05 .. 30 m,
// 8 intensity bits at 10 Hz.
inline LaserScan scanOf(const std::vector<double> &rangesM, double minAngleRad = -0.2, double incRad = 0.01) {
  LaserScan scan;
  const int n = int(rangesM.size());
  for (int i = 0; i < n; ++i)
    scan.points.push_back({float(minAngleRad + i * incRad), float(rangesM[size_t(i)]), 100.f});
  scan.pointCount = n;
  scan.config.minAngle = float(minAngleRad);
  scan.config.maxAngle = float(minAngleRad + (n - 1) * incRad);
  scan.config.angleIncrement = float(incRad);
  scan.config.scanTime = 0.1f;
  scan.config.minRange = 0.05f;
  scan.config.maxRange = 30.f;
  scan.scanFrequency = 10.0;
  scan.intensityBits = 8;
  return scan;
}

// Range (m) at which a beam at angleRad meets the line x*cos(normal) + y*sin(normal) = rho.
inline double wallRange(double angleRad, double normalRad, double rhoM) {
  return rhoM / std::cos(angleRad - normalRad);
}

// The indices whose range the filter set to 0 (and that were not 0 before).
inline std::vector<int> clearedIndices(const LaserScan &before, const LaserScan &after) {
  std::vector<int> cleared;
  for (size_t i = 0; i < before.points.size(); ++i)
    if (before.points[i].range != 0.f && after.points[i].range == 0.f) cleared.push_back(int(i));
  return cleared;
}

// Scans with walls, gaps, invalid points, status values and glare codes, angles increasing.
inline LaserScan randomScan(std::mt19937 &rng, int n) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double span = unit(rng) < 0.5 ? 2 * kPi : kPi;
  const double minAngle = unit(rng) < 0.5 ? 0.0 : -span / 2;
  std::vector<double> ranges;
  double range = 0.5 + 10 * unit(rng);
  for (int i = 0; i < n; ++i) {
    const double roll = unit(rng);
    if (roll < 0.02)
      range = 0.2 + 20 * unit(rng);  // a new surface
    else
      range *= 1.0 + 0.004 * (unit(rng) - 0.5);  // jitter along a surface
    double value = range;
    if (roll > 0.97) value = 0.0;
    else if (roll > 0.96) value = 15.0 + unit(rng);  // status band
    else if (roll > 0.955) value = 16.0;
    else if (roll > 0.95) value = 81.0;
    ranges.push_back(value);
  }
  LaserScan scan = scanOf(ranges, minAngle, span / (n - 1));
  static const int kBits[] = {-1, 0, 6, 8, 10, 16};
  scan.intensityBits = uint8_t(int8_t(kBits[std::uniform_int_distribution<int>(0, 5)(rng)]));
  for (ScanPoint &p : scan.points) p.intensity = float(std::uniform_int_distribution<int>(0, 1100)(rng));
  scan.scanFrequency = 4.0 + 10 * unit(rng);
  scan.stamp = 1234567890123ull;
  scan.sampleRate = 4000;
  scan.moduleIndex = 2;
  for (int i = 0; i < LaserDebug::kSize; ++i) scan.debug[i] = uint8_t(i * 7);
  return scan;
}

// Every field except the points and the angle increment (compared bytewise, so NaN limits match).
inline bool sameFramingFields(const LaserScan &a, const LaserScan &b) {
  ScanGeometry ga = a.config, gb = b.config;
  ga.angleIncrement = gb.angleIncrement = 0.f;
  return a.stamp == b.stamp && a.pointCount == b.pointCount && std::memcmp(&ga, &gb, sizeof ga) == 0 &&
         std::memcmp(a.debug.bytes, b.debug.bytes, LaserDebug::kSize) == 0 && a.scanFrequency == b.scanFrequency &&
         a.sampleRate == b.sampleRate && a.intensityBits == b.intensityBits && a.moduleIndex == b.moduleIndex;
}

inline bool samePoints(const LaserScan &a, const LaserScan &b) {
  if (a.points.size() != b.points.size()) return false;
  for (size_t i = 0; i < a.points.size(); ++i) {
    const ScanPoint &p = a.points[i], &q = b.points[i];
    if (std::memcmp(&p, &q, sizeof p) != 0) return false;
  }
  return true;
}

inline bool identical(const LaserScan &a, const LaserScan &b) {
  return sameFramingFields(a, b) && a.config.angleIncrement == b.config.angleIncrement && samePoints(a, b);
}

}  // namespace fixtures
