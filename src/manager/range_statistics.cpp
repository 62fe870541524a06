/*
 * Accepted ranges enter a deque whose mean and spread are recomputed from scratch once it is long
 * enough, so no rounding error builds up between calls.
 */
#include "range_statistics.h"

#include <algorithm>
#include <cmath>

namespace {
// Statistics computed between two displays.
constexpr int kDisplayEvery = 6;
}  // namespace

std::optional<RangeStatistics::Figures> RangeStatistics::add(double rangeMm, bool gateOpen) {
  // The negated comparison also rejects NaN, which would otherwise spoil the mean until it left
  // the window.
  if (!(rangeMm >= kMinRangeMm)) return std::nullopt;
  if (!gateOpen) {
    m_displayCounter = 0;
    return std::nullopt;
  }
  if (int(m_values.size()) > kWindowSize) m_values.pop_front();
  m_values.push_back(rangeMm);
  if (int(m_values.size()) < kWindowSize) return std::nullopt;

  const double count = double(m_values.size());
  double sum = 0.0;
  for (double v : m_values) sum += v;
  Figures figures;
  figures.mean = sum / count;
  double squares = 0.0;
  for (double v : m_values) squares += (v - figures.mean) * (v - figures.mean);
  figures.stddev = std::sqrt(squares / (count - 1.0));
  const auto range = std::minmax_element(m_values.begin(), m_values.end());
  figures.minimum = *range.first;
  figures.maximum = *range.second;
  figures.latest = rangeMm;

  // From an empty window with the gate kept open, the 50th value completes the first statistic and
  // the 55th returns the first figures.
  if (++m_displayCounter < kDisplayEvery) return std::nullopt;
  m_displayCounter = 0;
  return figures;
}

void RangeStatistics::clear() { m_values.clear(); }
