#pragma once
// The directions of a scan's beams: the cosine and sine of every point's angle, and of the step
// from each point's angle to the next. The filters that work with the points' positions read
// them here instead of computing them on every pass. A lidar's beams keep their angles from one
// revolution to the next, so the table is kept from scan to scan: an entry is computed again
// only when its angle (or its step) differs from the one it was computed for, and an entry read
// here is bit for bit what std::cos and std::sin give for that angle.
//
// The filter chain shares one table between its filters, since the removing filters leave every
// angle as it was. GUI thread only, like the filters.

#include "scan_records.h"

#include <cstdint>
#include <vector>

class BeamTable {
 public:
  struct Direction {
    double cos;
    double sin;
  };

  // The direction of each point's angle, in point order; valid until directions() is called
  // again.
  const Direction *directions(const std::vector<ScanPoint> &points);

  // For each point i, the direction of angle_i - angle_(i-1) in double precision (for point 0,
  // of a step of 0: the point before the first is the first itself); valid until steps() is
  // called again.
  const Direction *steps(const std::vector<ScanPoint> &points);

  // A point's position in the sensor's plane (m), from its direction.
  struct Position {
    double x;
    double y;
  };
  static Position position(const ScanPoint &p, const Direction &d) {
    const double r = p.range;
    return {r * d.cos, r * d.sin};
  }

 private:
  // What each entry was computed for, compared bit for bit: NaN angles compare equal to
  // themselves, and 0 and -0 stay apart (their sines differ in sign).
  std::vector<uint32_t> m_angleBits;
  std::vector<Direction> m_directions;
  std::vector<uint64_t> m_stepBits;
  std::vector<Direction> m_steps;
};
