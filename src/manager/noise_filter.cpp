#include "noise_filter.h"

#include "filter_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

NoiseFilter::NoiseFilter() { m_name = tr("NoiseFilter"); }

QString NoiseFilter::version() const { return QStringLiteral("1.0.0"); }

double NoiseFilter::incidenceAngle(double r, double rPrev, double deltaAngleRad) {
  return incidenceAngle(r, rPrev, std::sin(deltaAngleRad), std::cos(deltaAngleRad));
}

double NoiseFilter::incidenceAngle(double r, double rPrev, double sinDelta, double cosDelta) {
  return std::atan2(rPrev * sinDelta, r - rPrev * cosDelta);
}

double NoiseFilter::segmentDirection(const ScanPoint &a, const ScanPoint &b) {
  const double ra = a.range, ta = a.angle, rb = b.range, tb = b.angle;
  return std::atan2(rb * std::sin(tb) - ra * std::sin(ta), rb * std::cos(tb) - ra * std::cos(ta));
}

double NoiseFilter::lineDistance(const BeamTable::Position &a, const BeamTable::Position &b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // Two coincident points have direction atan2(0, 0) = 0, which leaves r_b * sin(angle_b).
  if (length == 0.0) return b.y;
  return (b.x * a.y - a.x * b.y) / length;
}

double NoiseFilter::lineDistance(const ScanPoint &a, const ScanPoint &b) {
  const auto position = [](const ScanPoint &p) {
    return BeamTable::position(p, {std::cos(double(p.angle)), std::sin(double(p.angle))});
  };
  return lineDistance(position(a), position(b));
}

void NoiseFilter::filter(const LaserScan &in, int, int, LaserScan &out) {
  out = in;
  if (in.points.empty()) return;
  m_marked.assign(in.points.size(), 0);
  if (m_mode != 0)
    markTails(in, m_marked);
  else
    markNoise(in, m_marked);
  clearMarkedRanges(m_marked, out);
}

// A jump is a range step of more than 20 % whose segment passes within 0.2 m of the sensor, i.e.
// runs almost along the beam. Points that continue it (close to the same line) form a run; when a
// run of two or more ends, the points within the window around it whose signed distance to the
// last point's line stays below the run's gate are removed too.
void NoiseFilter::markNoise(const LaserScan &scan, std::vector<char> &marked) {
  const std::vector<ScanPoint> &p = scan.points;
  const int n = int(p.size());
  const BeamTable::Direction *beams = beamTable().directions(p);
  std::vector<BeamTable::Position> &xy = m_positions;
  xy.resize(p.size());
  for (size_t i = 0; i < p.size(); ++i) xy[i] = BeamTable::position(p[i], beams[i]);
  int anchor = 0;  // the last in-range point; point 0 at the start, whatever its range
  bool inRun = false;
  int runLength = 0;
  int runStart = 0;
  float gate = 0.05f;  // m; kept in single precision as the run's tolerance
  double maxRange = 0.0;

  for (int j = 0; j < n; ++j) {
    const double rj = p[j].range;
    if (!isWithinRangeLimits(scan.config, rj)) continue;
    const double ra = p[anchor].range;
    const bool step = std::fabs(rj - ra) > 0.2 * ra && isWithinRangeLimits(scan.config, ra);
    // Along a surface there is neither a step nor a run, and the distance is not needed.
    const double d = step || inRun ? lineDistance(xy[anchor], xy[j]) : 0.0;
    const bool jump = step && std::fabs(d) < 0.2;
    if (jump) {
      marked[j] = 1;
      gate = float(std::fabs(d) + 0.05);
      maxRange = rj;
    }
    if (jump || (inRun && std::fabs(d) <= gate)) {
      maxRange = std::max(maxRange, rj);
      inRun = true;
      if (runLength == 0) runStart = j;
      ++runLength;
    } else {
      if (runLength > 1) {
        const int first = std::max(0, runStart - m_noiseWindow);
        const int last = std::min(n - 1, j + m_noiseWindow);
        for (int k = first; k <= last; ++k) {
          const double dk = lineDistance(xy[k], xy[anchor]);
          maxRange = std::max(maxRange, double(p[k].range));
          if (dk < gate && gate < maxRange && maxRange > 0.2) marked[k] = 1;
        }
      }
      inRun = false;
      runLength = 0;
      runStart = 0;
      maxRange = 0.0;
    }
    anchor = j;
  }
  // A run still open at the end of the scan keeps only its marked jumps.
}

// r_prev follows the last in-range point, angle_prev the immediately preceding point.
//
// Most incidences lie well inside the band [0.11, 3.0]; such an incidence neither offends nor,
// next to another one inside the band, makes a change above 2.89 rad. Whether the direction
// (x, y) of atan2 lies inside the narrower cone (0.12, 2.99) is decided by two cross products,
// whose rounding is far below the 0.01 rad margin, so the angle itself is only computed where a
// test can fire. The result is the same as computing every incidence.
void NoiseFilter::markTails(const LaserScan &scan, std::vector<char> &marked) {
  static const double kConeLo = 0.12, kConeHi = 2.99;
  static const double kCosLo = std::cos(kConeLo), kSinLo = std::sin(kConeLo);
  static const double kCosHi = std::cos(kConeHi), kSinHi = std::sin(kConeHi);
  const std::vector<ScanPoint> &p = scan.points;
  const int n = int(p.size());
  BeamTable &table = beamTable();
  const BeamTable::Direction *steps = table.steps(p);
  const BeamTable::Direction *beams = nullptr;  // only where a window is examined
  double prevAngle = p[0].angle;
  double prevRange = 0.0;
  double prevIncidence = 0.0;
  bool havePrevIncidence = false;
  bool prevInCone = false;       // the previous incidence lies inside the cone
  bool prevComputed = false;     // prevIncidence holds it; otherwise prevX, prevY do
  double prevX = 0.0, prevY = 0.0;
  // The step's sine and cosine are held while the step stays equal in value, so a step of -0
  // that follows one of 0 keeps the sine of 0.
  double delta = std::numeric_limits<double>::quiet_NaN(), sinDelta = 0.0, cosDelta = 1.0;

  for (int i = 0; i < n; ++i) {
    const double ri = p[i].range;
    if (isWithinRangeLimits(scan.config, ri)) {
      if (m_tailMarking && isWithinRangeLimits(scan.config, prevRange)) {
        const double step = double(p[i].angle) - prevAngle;
        if (!(step == delta)) {
          delta = step;
          sinDelta = steps[i].sin;
          cosDelta = steps[i].cos;
        }
        // incidenceAngle(ri, prevRange, step) = atan2(y, x)
        const double y = prevRange * sinDelta, x = ri - prevRange * cosDelta;
        const bool inCone = y > 0.0 && y * kCosLo - x * kSinLo > 0.0 && y * kCosHi - x * kSinHi < 0.0;
        if (inCone && (!havePrevIncidence || prevInCone)) {
          prevX = x;
          prevY = y;
          prevComputed = false;
        } else {
          const double w = incidenceAngle(ri, prevRange, sinDelta, cosDelta);
          if (!havePrevIncidence)
            prevIncidence = w;
          else if (!prevComputed)
            prevIncidence = std::atan2(prevY, prevX);
          if (w < m_minIncidence || w > m_maxIncidence) {
            const int first = std::max(1, i - m_tailWindow);
            const int last = std::min(n - 1, i + m_tailWindow - 1);
            if (!beams) beams = table.directions(p);
            for (int k = first; k <= last; ++k)
              if (lineDistance(BeamTable::position(p[k - 1], beams[k - 1]), BeamTable::position(p[k], beams[k])) < 0.2)
                marked[k] = 1;
          }
          if (std::fabs(prevIncidence - w) > m_maxIncidence - m_minIncidence) marked[i] = 1;
          prevIncidence = w;
          prevComputed = true;
        }
        prevInCone = inCone;
        havePrevIncidence = true;
      }
      prevRange = ri;
    }
    prevAngle = p[i].angle;
  }
}
