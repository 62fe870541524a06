#pragma once
// Where a ray from the sensor meets the walls of a rectangular room around it (metres; the
// sensor at the origin, left < 0 < right and bottom < 0 < top).

#include <algorithm>
#include <cmath>

inline double rangeToRoomWall(double angle, double left, double right, double bottom, double top) {
  const double c = std::cos(angle), s = std::sin(angle);
  double range = 1e9;
  if (c > 1e-9) range = std::min(range, right / c);
  if (c < -1e-9) range = std::min(range, left / c);
  if (s > 1e-9) range = std::min(range, top / s);
  if (s < -1e-9) range = std::min(range, bottom / s);
  return range;
}
