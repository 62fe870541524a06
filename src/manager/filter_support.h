#pragma once
// Small pieces shared by the filters' implementations.

#include "scan_records.h"

#include <cstddef>
#include <vector>

// The scan's own range limits, both inclusive (m).
inline bool isWithinRangeLimits(const ScanGeometry &geometry, double rangeM) {
  return rangeM >= geometry.minRange && rangeM <= geometry.maxRange;
}

// The removing filters' last step: every marked point loses its range, nothing else changes.
inline void clearMarkedRanges(const std::vector<char> &marked, LaserScan &scan) {
  for (size_t i = 0; i < marked.size(); ++i)
    if (marked[i]) scan.points[i].range = 0.f;
}
