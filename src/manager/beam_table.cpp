#include "beam_table.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t bitsOf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

uint64_t bitsOf(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

BeamTable::Direction directionOf(double angleRad) { return {std::cos(angleRad), std::sin(angleRad)}; }

// Grows a table to n entries; 'known' is how many of them hold a computed value.
template <typename Key>
size_t fit(std::vector<Key> &keys, std::vector<BeamTable::Direction> &directions, size_t n) {
  const size_t known = keys.size();
  if (n > known) {
    keys.resize(n);
    directions.resize(n);
  }
  return known;
}

}  // namespace

const BeamTable::Direction *BeamTable::directions(const std::vector<ScanPoint> &points) {
  const size_t n = points.size();
  const size_t known = fit(m_angleBits, m_directions, n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t bits = bitsOf(points[i].angle);
    if (i < known && m_angleBits[i] == bits) continue;
    m_angleBits[i] = bits;
    m_directions[i] = directionOf(points[i].angle);
  }
  return m_directions.data();
}

const BeamTable::Direction *BeamTable::steps(const std::vector<ScanPoint> &points) {
  const size_t n = points.size();
  const size_t known = fit(m_stepBits, m_steps, n);
  for (size_t i = 0; i < n; ++i) {
    const double step = double(points[i].angle) - double(points[i == 0 ? 0 : i - 1].angle);
    const uint64_t bits = bitsOf(step);
    if (i < known && m_stepBits[i] == bits) continue;
    m_stepBits[i] = bits;
    // Neighbouring beams are mostly one grid step apart: the entry before often has this very
    // step.
    m_steps[i] = i > 0 && m_stepBits[i - 1] == bits ? m_steps[i - 1] : directionOf(step);
  }
  return m_steps.data();
}
