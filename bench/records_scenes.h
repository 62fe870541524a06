#pragma once
// Scans as a lidar delivers them for the recording and playback benchmarks: an octagonal hall
// seen from off its centre, angles evenly spaced over the revolution, ranges with millimetre
// noise and intensities that fall with distance, so that compression meets realistic data.

#include "scan_records.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

namespace bench_scenes {

constexpr double kPi = 3.14159265358979323846;

inline LaserScan hallScan(int points, uint32_t seed = 1) {
  std::mt19937 rng{seed};
  std::normal_distribution<double> noiseM(0.0, 0.002);
  LaserScan scan;
  scan.stamp = 133000000000000000ull + seed * 100000000ull;
  scan.pointCount = points;
  scan.points.resize(size_t(points));
  const double apothemM = 5.0;
  for (int i = 0; i < points; ++i) {
    const double angle = 2 * kPi * i / points;
    // Distance to an octagon's side from a point 1.2 m off the centre.
    const double sector = std::fmod(angle + kPi / 8, kPi / 4) - kPi / 8;
    const double rangeM = std::max(0.05, apothemM / std::cos(sector) - 1.2 * std::cos(angle) + noiseM(rng));
    scan.points[size_t(i)] = {float(angle), float(rangeM), float(std::round(4000.0 / (1.0 + rangeM)))};
  }
  scan.config.minAngle = 0.f;
  scan.config.maxAngle = float(2 * kPi * (points - 1) / points);
  scan.config.angleIncrement = float(2 * kPi / points);
  scan.config.scanTime = 0.1f;
  scan.config.timeIncrement = 0.1f / float(std::max(points - 1, 1));
  scan.config.minRange = 0.05f;
  scan.config.maxRange = 30.f;
  scan.scanFrequency = 10.0;
  scan.sampleRate = points * 10;
  scan.intensityBits = 10;
  return scan;
}

}  // namespace bench_scenes
