/*
 * Reduces the ranges of a source's first scans to one scale end. A start resets the counters and,
 * unless the end is fixed, opens the collection; collect() gathers usable ranges scan by scan, and
 * decide() passes them to fittedEndMm() and resets again, so no ranges are held between choices.
 */
#include "radial_scale.h"

#include <algorithm>
#include <cmath>

namespace radial_scale {

double fittedEndMm(std::vector<float> rangesMm) {
  rangesMm.erase(std::remove_if(rangesMm.begin(), rangesMm.end(),
                                [](float r) { return !std::isfinite(r) || !(r > 0.0f); }),
                 rangesMm.end());
  if (rangesMm.empty()) return kFixedEndMm;
  // The smallest range that at least 99 % of the points do not exceed.
  const size_t held = size_t(std::ceil(kHeldShare * double(rangesMm.size())));
  // The count of held points becomes a zero-based index. For 150 points 148.5 rounds up to 149,
  // index 148, and one farther echo is ignored; for 50 points the share rounds up to all 50 and
  // the farthest counts.
  const auto nth = rangesMm.begin() + std::ptrdiff_t(std::max<size_t>(held, 1) - 1);
  std::nth_element(rangesMm.begin(), nth, rangesMm.end());
  const double farthestHeldMm = *nth;
  // A held range of 3000 mm doubles 400 to 800, 1600 and then 3200.
  double endMm = kFixedEndMm;
  while (endMm < farthestHeldMm && endMm < kMaxEndMm) endMm *= 2.0;
  return endMm;
}

double stepForEndMm(double endMm) { return kFixedStepMm * endMm / kFixedEndMm; }

}  // namespace radial_scale

std::optional<double> RadialScaleChooser::startLive(int lidarType) {
  restart();
  if (lidarType == radial_scale::kRv7LidarType) return radial_scale::kFixedEndMm;
  m_collecting = true;
  return std::nullopt;
}

std::optional<double> RadialScaleChooser::feed(const LaserScan &scan) {
  if (!m_collecting) return std::nullopt;
  if (!collect(scan)) return std::nullopt;
  return decide();
}

bool RadialScaleChooser::startFile(const device_info *recordingDevice) {
  restart();
  if (recordingDevice && recordingDevice->model == radial_scale::kRv7ModelCode) return false;
  m_collecting = true;
  return true;
}

void RadialScaleChooser::restart() {
  m_collecting = false;
  m_scansSeen = 0;
  m_scansWithPoints = 0;
  m_rangesMm.clear();
}

bool RadialScaleChooser::collect(const LaserScan &scan) {
  ++m_scansSeen;
  const size_t before = m_rangesMm.size();
  for (const ScanPoint &point : scan.points) {
    // Metres in the scan, millimetres on the scale, converted as the scan handler converts them.
    const float rangeMm = point.range * 1000.0f;
    if (std::isfinite(rangeMm) && rangeMm > 0.0f) m_rangesMm.push_back(rangeMm);
  }
  if (m_rangesMm.size() > before) ++m_scansWithPoints;
  return m_scansWithPoints >= kScansToSee || m_scansSeen >= kMaxScansWaited;
}

std::optional<double> RadialScaleChooser::decide() {
  // Read before the move, which leaves the vector's content unspecified; restart() then clears it
  // for reuse.
  const bool anyPoint = !m_rangesMm.empty();
  const double endMm = radial_scale::fittedEndMm(std::move(m_rangesMm));
  restart();
  if (!anyPoint) return std::nullopt;
  return endMm;
}
