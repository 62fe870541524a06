#include "laser_fuse.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// The slot of the uniform grid that an angle falls into, or -1 outside the grid. The value is
// truncated toward zero, so an angle up to one slot below the first slot still lands in slot 0.
int gridSlot(double slotValue, int slotCount) {
  if (!(slotValue > -1.0 && slotValue < double(slotCount))) return -1;  // also NaN
  return int(slotValue);
}

}  // namespace

double FusePoint::distance(const FusePoint &other) const {
  const double dx = x - other.x, dy = y - other.y;
  return std::sqrt(dx * dx + dy * dy);
}

FuseLine FuseLine::fromPoints(const FusePoint &p1, const FusePoint &p2) {
  FuseLine line = fromAngleRho(std::atan2(p2.x - p1.x, p1.y - p2.y), 0.0);
  line.rho = line.cosAlpha * p2.x + line.sinAlpha * p2.y;
  return line;
}

FuseLine FuseLine::fromAngleRho(double alphaRad, double rhoM) {
  FuseLine line;
  line.alpha = alphaRad;
  line.cosAlpha = std::cos(alphaRad);
  line.sinAlpha = std::sin(alphaRad);
  line.rho = rhoM;
  return line;
}

double FuseLine::distance(const FusePoint &p) const { return std::fabs(cosAlpha * p.x + sinAlpha * p.y - rho); }

FusePoint FuseLine::beamIntersection(double beamAngleRad) const {
  FusePoint p;
  if (std::fabs(std::fabs(beamAngleRad) - kPi / 2) < 0.01) {
    // Near-vertical beams: the general form divides by cos(beam).
    p.x = 0.0;
    p.y = std::fabs(sinAlpha) <= 0.01 ? rho : rho / sinAlpha;
  } else {
    p.x = rho * std::cos(beamAngleRad) / std::cos(beamAngleRad - alpha);
    p.y = p.x * std::sin(beamAngleRad) / std::cos(beamAngleRad);
  }
  return p;
}

LaserFuse::LaserFuse() { m_name = tr("JitterFilter"); }

QString LaserFuse::version() const { return QStringLiteral("1.0.0"); }

FuseLine LaserFuse::fitLine(const std::vector<FusePoint> &points) {
  double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (const FusePoint &p : points) {
    sx += p.x;
    sy += p.y;
    sxx += p.x * p.x;
    syy += p.y * p.y;
    sxy += p.x * p.y;
  }
  const double c = sy * sxx - sx * sxy;
  const double d = sx * syy - sy * sxy;
  const double e = sxy * sxy - sxx * syy;
  const double alpha = std::atan2(c, d);
  const double rho = std::fabs(d) >= 0.001 ? -e * std::cos(alpha) / d : -e * std::sin(alpha) / c;
  return FuseLine::fromAngleRho(alpha, rho);
}

double LaserFuse::tolerance(double rangeM) const {
  double toleranceM = 0.2;
  if (rangeM < 1.0)
    toleranceM = 0.01;
  else if (rangeM < 2.0)
    toleranceM = 0.015;
  else if (rangeM < 3.0)
    toleranceM = 0.02;
  else if (rangeM < 4.0)
    toleranceM = 0.025;
  else if (rangeM < 6.0)
    toleranceM = 0.06;
  else if (rangeM < 9.0)
    toleranceM = 0.1;
  else if (rangeM < 13.0)
    toleranceM = 0.15;
  if (m_lidarType == 1) toleranceM /= 3;  // triangulation lidars
  return toleranceM;
}

void LaserFuse::filter(const LaserScan &in, int lidarType, int, LaserScan &out) {
  if (&in == &out) {
    const LaserScan copy = in;
    filter(copy, lidarType, 0, out);
    return;
  }
  out = in;
  m_lidarType = lidarType;
  const int n = int(in.points.size());
  if (n < 2) return;
  const ScanGeometry &geometry = in.config;
  const float inc = (geometry.maxAngle - geometry.minAngle) / float(n - 1);
  // Played files may carry no angle span; a grid of zero (or undefined) width would put every
  // point outside it and blank the whole scan, so such a scan stays as it came.
  if (!std::isfinite(inc) || inc == 0.f) return;

  const std::vector<FusePoint> cartesian = toCartesian(in);

  // Grid: the first point that brings a range not below the minimum keeps its slot; slots that no
  // point reaches stay (0, 0, 0).
  out.config.angleIncrement = inc;
  out.points.assign(size_t(n), ScanPoint{});
  std::vector<char> claimed(size_t(n), 0);
  for (const ScanPoint &p : in.points) {
    const float slotValue = (p.angle - geometry.minAngle) / inc;
    const int slot = gridSlot(double(slotValue) + 0.5, n);
    if (slot < 0 || claimed[slot]) continue;
    out.points[slot] = p;
    claimed[slot] = p.range >= geometry.minRange;
  }
  if (cartesian.empty()) return;

  const std::vector<MapEntry> map = buildPointMap(cartesian);
  std::set<int> breakpoints = findBreakpoints(map);
  const std::vector<Segment> segments = splitSegments(map, breakpoints);
  const std::vector<KeptLine> kept = fitSegments(map, segments);
  const std::vector<char> erased = eraseUsedRanges(map, segments);
  writeBack(map, erased, kept, out);
}

std::vector<FusePoint> LaserFuse::toCartesian(const LaserScan &scan) {
  std::vector<FusePoint> points;
  points.reserve(scan.points.size());
  for (const ScanPoint &p : scan.points) {
    if (!(p.range >= scan.config.minRange)) continue;  // no maximum test; NaN never passes
    const double r = p.range, theta = p.angle;
    const FusePoint point{r * std::cos(theta), r * std::sin(theta)};
    // An infinite range or angle from a damaged file would give the map an unordered key.
    if (std::isfinite(point.x) && std::isfinite(point.y)) points.push_back(point);
  }
  return points;
}

std::vector<LaserFuse::MapEntry> LaserFuse::buildPointMap(const std::vector<FusePoint> &points) {
  std::vector<MapEntry> map;
  map.reserve(points.size());
  for (const FusePoint &p : points) map.push_back({std::atan2(p.y, p.x), std::sqrt(p.x * p.x + p.y * p.y), p});
  // Stable, so that of several points at one angle the first one stays.
  std::stable_sort(map.begin(), map.end(),
                   [](const MapEntry &a, const MapEntry &b) { return a.angleRad < b.angleRad; });
  map.erase(std::unique(map.begin(), map.end(),
                        [](const MapEntry &a, const MapEntry &b) { return a.angleRad == b.angleRad; }),
            map.end());
  return map;
}

// A breakpoint pair marks a range gap wider than two neighbouring beams can bridge on one surface.
std::set<int> LaserFuse::findBreakpoints(const std::vector<MapEntry> &map) {
  std::set<int> breakpoints;
  const int count = int(map.size());
  breakpoints.insert(0);
  for (int i = 0; i + 1 < count; ++i) {
    const MapEntry &a = map[i], &b = map[i + 1];
    const double delta = b.angleRad - a.angleRad;
    const double cosDelta = std::cos(delta);
    const double gap = std::sqrt(a.rangeM * a.rangeM + b.rangeM * b.rangeM - 2 * a.rangeM * b.rangeM * cosDelta);
    const double limit = delta < kPi / 180 ? 0.5 * cosDelta + 0.2
                                           : 0.05 + std::sqrt(0.5 * (1.0005 - cosDelta)) * std::min(a.rangeM, b.rangeM);
    if (gap > limit) {
      breakpoints.insert(i);
      breakpoints.insert(i + 1);
    }
  }
  breakpoints.insert(count - 1);
  return breakpoints;
}

// Splits each pair of neighbouring breakpoints at its farthest point from the chord until the
// pair is straight within tolerance. Every split inserts a breakpoint strictly inside the pair,
// so the walk ends.
std::vector<LaserFuse::Segment> LaserFuse::splitSegments(const std::vector<MapEntry> &map,
                                                        std::set<int> &breakpoints) const {
  std::vector<Segment> segments;
  auto cursor = breakpoints.begin();
  while (cursor != breakpoints.end()) {
    const auto next = std::next(cursor);
    if (next == breakpoints.end()) break;
    const int a = *cursor, b = *next;
    const double toleranceM = tolerance(map[a].rangeM);
    const FusePoint &pa = map[a].point, &pb = map[b].point;
    const double chord = pa.distance(pb);
    if (chord < 0.1) {
      cursor = next;
      continue;
    }
    const FuseLine line = FuseLine::fromPoints(pa, pb);
    const int count = b - a + 1;
    double sum = 0.0;
    double farthest = 1e-10;
    int farthestIndex = a;
    for (int k = a; k <= b; ++k) {
      const double d = line.distance(map[k].point);
      sum += d;
      if (d > farthest) {
        farthest = d;
        farthestIndex = k;
      }
    }
    if (2.5 * (sum / count) > chord) {
      cursor = next;
    } else if (farthest > toleranceM && count > 40) {
      breakpoints.insert(farthestIndex);
      if (farthestIndex + 1 < int(map.size())) breakpoints.insert(farthestIndex + 1);
    } else if (farthest < toleranceM && count > 20) {
      segments.push_back({a, b});
      cursor = std::next(next);
    } else {
      cursor = next;
    }
  }
  return segments;
}

std::vector<LaserFuse::KeptLine> LaserFuse::fitSegments(const std::vector<MapEntry> &map,
                                                       const std::vector<Segment> &segments) {
  std::vector<KeptLine> kept;
  std::vector<FusePoint> points;
  for (const Segment &segment : segments) {
    points.clear();
    for (int k = segment.first; k <= segment.last; ++k) points.push_back(map[k].point);
    const FuseLine line = fitLine(points);
    if (std::fabs(line.rho) > 0.9) kept.push_back({segment.first, segment.last, line});
  }
  return kept;
}

std::vector<char> LaserFuse::eraseUsedRanges(const std::vector<MapEntry> &map, const std::vector<Segment> &segments) {
  std::vector<char> erased(map.size(), 0);
  for (const Segment &segment : segments)
    std::fill(erased.begin() + segment.first, erased.begin() + segment.last + 1, 1);
  return erased;
}

void LaserFuse::writeBack(const std::vector<MapEntry> &map, const std::vector<char> &erased,
                          const std::vector<KeptLine> &kept, LaserScan &out) {
  const int n = int(out.points.size());
  const double minAngle = out.config.minAngle;
  const double inc = out.config.angleIncrement;
  const float minRange = out.config.minRange;
  // Map angles run from -pi to pi; a scan laid out from 0 to 2*pi gets them back in its own range.
  const bool wrap = out.config.minAngle > -0.001f;
  auto place = [&](double angleRad, double rangeM) {
    const double shown = wrap ? std::fmod(std::fmod(angleRad, kTwoPi) + kTwoPi, kTwoPi) : angleRad;
    const int slot = gridSlot((shown - minAngle) / inc + 0.5, n);
    if (slot < 0) return;
    ScanPoint &p = out.points[slot];
    p.angle = float(shown);
    p.range = float(rangeM);
    if (p.range < minRange) p.range = 0.f;
  };

  for (size_t k = 0; k < map.size(); ++k)
    if (!erased[k]) place(map[k].angleRad, map[k].rangeM);

  // Only the inner points of a segment move onto its line; its first three and last four points
  // stay as the grid left them.
  for (const KeptLine &line : kept) {
    for (int k = line.first + 3; k <= line.last - 4; ++k) {
      const double angle = map[k].angleRad;
      const FusePoint hit = line.line.beamIntersection(angle);
      place(angle, std::sqrt(hit.x * hit.x + hit.y * hit.y));
    }
  }
}
