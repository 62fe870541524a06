#pragma once
// An angle brought into one turn, [0, 2*pi): fmod(fmod(a, 2*pi) + 2*pi, 2*pi) in double
// precision, which the scan handler and the filters are defined by, to the bit.

#include <cmath>

// Within two turns either way, which holds every angle of a scan even after a zero offset, each
// fmod takes off at most one turn, and such a subtraction is exact (the difference of two values
// within a factor two of each other), so plain subtractions give the same bits without the two
// library calls. Anything else, NaN too, takes the calls.
inline double wrapTwoPi(double angleRad) {
  constexpr double kTwoPi = 2.0 * M_PI;
  const auto viaFmod = [](double a) { return std::fmod(std::fmod(a, kTwoPi) + kTwoPi, kTwoPi); };
  const double magnitude = std::fabs(angleRad);
  if (!(magnitude < 2.0 * kTwoPi)) return viaFmod(angleRad);
  double inner = angleRad;
  if (magnitude >= kTwoPi) inner = angleRad > 0.0 ? angleRad - kTwoPi : angleRad + kTwoPi;
  const double shifted = inner + kTwoPi;
  if (shifted < kTwoPi) return shifted;
  // The sum of the largest value below a turn and a turn rounds up to two turns exactly.
  return shifted < 2.0 * kTwoPi ? shifted - kTwoPi : 0.0;
}
