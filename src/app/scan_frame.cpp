#include "scan_frame.h"

#include "accuracy_test.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace scan_frame {
namespace {
constexpr double kTwoPi = 2.0 * M_PI;
// The tracked point must lie this close to the tracked angle.
constexpr double kTrackWindowRad = 0.1;
// Ranges of 1 mm or less are no return, never a tracked point.
constexpr double kMinTrackedRangeMm = 1.0;

// The view's frequency and sample-rate texts belong to the main window's catalogue context;
// marked here so that lupdate files them there too.
const char *const kMeasuredAndDeviceHz = QT_TRANSLATE_NOOP("OrvixMainWindow", "%1(%2)Hz");
const char *const kMeasuredHz = QT_TRANSLATE_NOOP("OrvixMainWindow", "%1Hz");
const char *const kConfiguredAndMeasuredK = QT_TRANSLATE_NOOP("OrvixMainWindow", "%1(%2)K");
const char *const kConfiguredK = QT_TRANSLATE_NOOP("OrvixMainWindow", "%1K");
const char *const kModuleInfo = QT_TRANSLATE_NOOP("OrvixMainWindow", "%1号模组 地址：0x%2");

QString translate(const char *text) { return QCoreApplication::translate("OrvixMainWindow", text); }

// The integer part of a figure read from a scan; a scan from a file can hold any value, and a
// conversion of infinity or NaN to an integer is undefined, so those count as 0.
qint64 integerPart(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return 0;
  return qint64(value);
}

// 1 / scan time in Hz; 0 when the scan carries no scan time.
double frequencyFromScanTime(float scanTime) { return scanTime != 0.0f ? 1.0 / double(scanTime) : 0.0; }
}  // namespace

bool hasShowableSize(const LaserScan &scan) {
  const auto n = scan.points.size();
  return n >= size_t(kMinPoints) && n <= size_t(kMaxPoints);
}

int moduleOf(const LaserScan &scan) { return scan.moduleIndex <= 2 ? int(scan.moduleIndex) : 0; }

QString moduleInfoText(int module) {
  // Modules 0, 1, 2 sit at bus addresses 1, 2, 4.
  const int address = module == 0 ? 1 : 2 * module;
  return translate(kModuleInfo).arg(module + 1).arg(address, 2, 16, QLatin1Char('0'));
}

TrackArc trackArc(double trackAngleRad, float incrementRad, int halfWindow) {
  TrackArc arc;
  const double halfSpanRad = (double(halfWindow) + 2.0) * std::fabs(double(incrementRad));
  arc.lo = float(wrapAngle(trackAngleRad - halfSpanRad));
  arc.hi = float(wrapAngle(trackAngleRad + halfSpanRad));
  // Just short of half a turn each side, the two ends round to one float: what the arc leaves
  // out is then less than a float's step, and the open arc between equal ends would hold nothing.
  arc.wholeTurn = halfSpanRad >= M_PI || (arc.lo == arc.hi && halfSpanRad > M_PI / 2);
  return arc;
}

namespace {
// Keeps the middle 'limit' values: the excess goes alternately from the start and from the end,
// the start first.
void cutToMiddle(QVector<double> &values, int limit) {
  const int excess = values.size() - limit;
  if (excess <= 0) return;
  values.erase(values.begin(), values.begin() + (excess + 1) / 2);
  values.resize(limit);
}

// The intensities of 'count' points in point order around point 'centre', which lands at
// count / 2; the list is a ring, as a full turn's ends meet and an RV7 packet's first and last
// samples look along the sensor's axis, one on each side of it.
void gatherAround(const QVector<QPointF> &intensities, int centre, int count, QVector<double> &track) {
  const int n = intensities.size();
  track.resize(count);
  if (count <= 0 || n <= 0) return;
  int i = ((centre - count / 2) % n + n) % n;
  for (int k = 0; k < count; ++k) {
    track[k] = intensities[i].y();
    if (++i == n) i = 0;
  }
}

int nearestTo(const QVector<QPointF> &shown, double angleRad) {
  int nearest = 0;
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < shown.size(); ++i) {
    const double d = angularDistance(shown[i].x(), angleRad);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  return nearest;
}
}  // namespace

bool spacedByIncrement(const QVector<QPointF> &shown, float incrementRad) {
  const double increment = std::fabs(double(incrementRad));
  if (!(increment > 0.0)) return false;
  const double perIncrement = 1.0 / increment;
  double direction = 0.0;
  for (int i = 1; i < shown.size(); ++i) {
    // Both angles lie in [0, 2π): the step is the short way round.
    double step = shown[i].x() - shown[i - 1].x();
    if (step > M_PI)
      step -= kTwoPi;
    else if (step < -M_PI)
      step += kTwoPi;
    const double steps = std::fabs(step) * perIncrement;
    // The nearest whole number, but for ties, which lie half a step away and fail either way;
    // beyond 2^52 every value is whole. Without a call: this runs at every point.
    const double whole = steps < 4503599627370496.0 ? double(int64_t(steps + 0.5)) : steps;
    // Written so that a NaN angle fails.
    if (!(whole >= 1.0 && std::fabs(steps - whole) <= 1.0 / 3.0)) return false;
    if (direction == 0.0)
      direction = step;
    else if ((step > 0.0) != (direction > 0.0))
      return false;
  }
  return true;
}

namespace {
// Unshared: writing it detaches nothing. An empty vector without storage counts as unshared.
template <typename T>
bool ownsStorage(const QVector<T> &v) {
  return v.capacity() == 0 || v.isDetached();
}

// n entries in storage of v's own: a vector someone else still holds is left to them, not
// copied first as a write to it would.
template <typename T>
T *ownEntries(QVector<T> &v, int n) {
  if (!ownsStorage(v)) v = QVector<T>();
  v.resize(n);
  return v.data();
}
}  // namespace

ScanFrame &ScanFramePool::take() {
  auto free = std::find_if(m_frames.begin(), m_frames.end(), [](const std::unique_ptr<ScanFrame> &f) {
    return ownsStorage(f->ranges) && ownsStorage(f->intensities);
  });
  if (free == m_frames.end()) {
    if (int(m_frames.size()) < kMaxFrames) {
      m_frames.push_back(std::make_unique<ScanFrame>());
      free = m_frames.end() - 1;
    } else {
      free = m_frames.begin();
    }
  }
  std::rotate(free, free + 1, m_frames.end());
  return *m_frames.back();
}

ScanFrame buildScanFrame(const LaserScan &scan, double trackAngleRad, double zeroOffsetDeg, int version,
                         float accuracyIncrementRad, int intensityHalfWindow) {
  ScanFrame frame;
  buildScanFrame(scan, trackAngleRad, zeroOffsetDeg, version, accuracyIncrementRad, intensityHalfWindow, frame);
  return frame;
}

void buildScanFrame(const LaserScan &scan, double trackAngleRad, double zeroOffsetDeg, int version,
                    float accuracyIncrementRad, int intensityHalfWindow, ScanFrame &frame) {
  const int n = int(scan.points.size());
  QPointF *ranges = ownEntries(frame.ranges, n);
  QPointF *intensities = ownEntries(frame.intensities, n);
  ownEntries(frame.intensityTrack, 0);
  frame.accuracySamplesMm.clear();
  frame.minIntensity = kIntensityRangeStartMin;
  frame.maxIntensity = kIntensityRangeStartMax;
  frame.tracked = TrackedPoint();
  const double offsetRad = zeroOffsetDeg * M_PI / 180.0;
  double bestDistance = kTrackWindowRad;
  const bool gatherTrack = intensityHalfWindow >= 0;
  const TrackArc arc =
      gatherTrack ? trackArc(trackAngleRad, scan.config.angleIncrement, intensityHalfWindow) : TrackArc();
  // The track keeps at most 2N values; its arc holds about 2N + 3 points of a scan without
  // repeated angles.
  const int trackLimit = int(std::min<int64_t>(n, 2 * int64_t(std::max(intensityHalfWindow, 0))));
  if (gatherTrack) frame.intensityTrack.reserve(std::min(n, trackLimit + 5));
  for (int i = 0; i < n; ++i) {
    const ScanPoint &p = scan.points[size_t(i)];
    const float rangeMm = p.range * 1000.0f;
    const double v = shownIntensity(p.intensity, version);
    // Single precision before and after the wrap, as the view keeps its angles.
    const float theta = float(wrapAngle(double(float(double(p.angle) + offsetRad))));
    frame.minIntensity = std::min(frame.minIntensity, float(v));
    frame.maxIntensity = std::max(frame.maxIntensity, float(v));
    ranges[i] = QPointF(theta, rangeMm);
    intensities[i] = QPointF(theta, v);
    const double d = angularDistance(theta, trackAngleRad);
    // Strictly smaller: of two equally near points the earlier one stays tracked.
    if (d < bestDistance && rangeMm > kMinTrackedRangeMm) {
      frame.tracked = {i, theta, rangeMm, v};
      bestDistance = d;
    }
    if (AccuracyTest::isSample(theta, rangeMm, accuracyIncrementRad)) frame.accuracySamplesMm.push_back(rangeMm);
    if (gatherTrack && arc.contains(theta)) frame.intensityTrack.append(v);
  }
  if (gatherTrack) {
    if (spacedByIncrement(frame.ranges, scan.config.angleIncrement)) {
      cutToMiddle(frame.intensityTrack, trackLimit);
    } else {
      const bool tracked = bestDistance < kTrackWindowRad;
      gatherAround(frame.intensities, tracked ? frame.tracked.index : nearestTo(frame.ranges, trackAngleRad),
                   trackLimit, frame.intensityTrack);
    }
  }
}

QString frequencyText(const LaserScan &scan) {
  const double fromScanTime = frequencyFromScanTime(scan.config.scanTime);
  if (scan.scanFrequency != 0.0)
    return translate(kMeasuredAndDeviceHz).arg(fromScanTime, 0, 'f', 2).arg(scan.scanFrequency, 0, 'f', 2);
  return translate(kMeasuredHz).arg(fromScanTime, 0, 'f', 2);
}

QString sampleRateText(const LaserScan &scan, int configuredRateK, bool playing) {
  if (scan.sampleRate != 0) return translate(kConfiguredAndMeasuredK).arg(configuredRateK).arg(scan.sampleRate);
  if (playing) {
    const float n = float(scan.points.size());
    const double estimate = scan.scanFrequency > 0.0
                                ? double(n) * scan.scanFrequency
                                : (scan.config.scanTime != 0.0f ? double(n / scan.config.scanTime) : 0.0);
    return translate(kConfiguredAndMeasuredK).arg(configuredRateK).arg(integerPart(estimate));
  }
  return translate(kConfiguredK).arg(configuredRateK);
}

}  // namespace scan_frame
