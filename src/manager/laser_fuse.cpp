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

// fmod(fmod(a, 2*pi) + 2*pi, 2*pi). For |a| < 2*pi (every map angle) the inner fmod is a itself
// and the outer one a single exact subtraction, which saves the two library calls per point.
double wrapTwoPi(double angleRad) {
  if (!(std::fabs(angleRad) < kTwoPi)) return std::fmod(std::fmod(angleRad, kTwoPi) + kTwoPi, kTwoPi);
  const double shifted = angleRad + kTwoPi;
  return shifted >= kTwoPi ? shifted - kTwoPi : shifted;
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
  return beamIntersection(beamAngleRad, std::cos(beamAngleRad), std::sin(beamAngleRad));
}

FusePoint FuseLine::beamIntersection(double beamAngleRad, double cosBeam, double sinBeam) const {
  FusePoint p;
  if (std::fabs(std::fabs(beamAngleRad) - kPi / 2) < 0.01) {
    // Near-vertical beams: the general form divides by cos(beam).
    p.x = 0.0;
    p.y = std::fabs(sinAlpha) <= 0.01 ? rho : rho / sinAlpha;
  } else {
    // cos(beam - alpha) by the difference formula.
    p.x = rho * cosBeam / (cosBeam * cosAlpha + sinBeam * sinAlpha);
    p.y = p.x * sinBeam / cosBeam;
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
  // {segment start below this range (m), tolerance (m)}; 0.2 m from 13 m on.
  static constexpr struct {
    double belowM;
    double toleranceM;
  } kBands[] = {{1, 0.01}, {2, 0.015}, {3, 0.02}, {4, 0.025}, {6, 0.06}, {9, 0.1}, {13, 0.15}};
  double toleranceM = 0.2;
  for (const auto &band : kBands) {
    if (rangeM < band.belowM) {
      toleranceM = band.toleranceM;
      break;
    }
  }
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

  Workspace &w = m_work;
  toCartesian(in, w.cartesian);

  // Grid: the first point that brings a range not below the minimum keeps its slot; slots that no
  // point reaches stay (0, 0, 0).
  out.config.angleIncrement = inc;
  out.points.assign(size_t(n), ScanPoint{});
  w.claimed.assign(size_t(n), 0);
  for (const ScanPoint &p : in.points) {
    const float slotValue = (p.angle - geometry.minAngle) / inc;
    const int slot = gridSlot(double(slotValue) + 0.5, n);
    if (slot < 0 || w.claimed[size_t(slot)]) continue;
    out.points[size_t(slot)] = p;
    w.claimed[size_t(slot)] = p.range >= geometry.minRange;
  }
  if (w.cartesian.empty()) return;

  buildPointMap(w.cartesian, w.map);
  findBreakpoints(w.map, w.breakpoints);
  splitSegments(w.map, w.breakpoints, w.segments);
  fitSegments(w.map, w.segments, w.fitPoints, w.kept);
  w.erased.assign(w.map.size(), 0);
  eraseUsedRanges(w.segments, w.erased);
  writeBack(w.map, w.erased, w.kept, out);
}

void LaserFuse::toCartesian(const LaserScan &scan, std::vector<FusePoint> &points) {
  points.clear();
  for (const ScanPoint &p : scan.points) {
    if (!(p.range >= scan.config.minRange)) continue;  // no maximum test; NaN never passes
    const double r = p.range, theta = p.angle;
    const FusePoint point{r * std::cos(theta), r * std::sin(theta)};
    // An infinite range or angle from a damaged file would give the map an unordered key.
    if (std::isfinite(point.x) && std::isfinite(point.y)) points.push_back(point);
  }
}

void LaserFuse::buildPointMap(const std::vector<FusePoint> &points, std::vector<MapEntry> &map) {
  map.clear();
  for (const FusePoint &p : points)
    map.push_back({std::atan2(p.y, p.x), std::sqrt(p.x * p.x + p.y * p.y), p, int(map.size())});
  const auto before = [](const MapEntry &a, const MapEntry &b) {
    return a.angleRad < b.angleRad || (a.angleRad == b.angleRad && a.inputOrder < b.inputOrder);
  };
  // A scan laid out from 0 to 2*pi comes as two ascending runs (atan2 turns its second half
  // negative); putting the second run first is then the whole sort.
  const auto descent = std::is_sorted_until(map.begin(), map.end(), before);
  if (descent != map.end()) {
    if (std::is_sorted(descent, map.end(), before) && map.back().angleRad < map.front().angleRad)
      std::rotate(map.begin(), descent, map.end());
    else
      std::sort(map.begin(), map.end(), before);
  }
  map.erase(std::unique(map.begin(), map.end(),
                        [](const MapEntry &a, const MapEntry &b) { return a.angleRad == b.angleRad; }),
            map.end());
}

// A breakpoint pair marks a range gap wider than two neighbouring beams can bridge on one surface.
void LaserFuse::findBreakpoints(const std::vector<MapEntry> &map, std::set<int> &breakpoints) {
  breakpoints.clear();
  const int count = int(map.size());
  breakpoints.insert(0);
  for (int i = 0; i + 1 < count; ++i) {
    const MapEntry &a = map[i], &b = map[i + 1];
    const double delta = b.angleRad - a.angleRad;
    // cos(delta) from the two positions: their dot product over the product of the ranges (a
    // point at the sensor itself has no direction of its own).
    const double rangeProduct = a.rangeM * b.rangeM;
    const double cosDelta = rangeProduct > 0.0 ? (a.point.x * b.point.x + a.point.y * b.point.y) / rangeProduct
                                               : std::cos(delta);
    const double gap = std::sqrt(a.rangeM * a.rangeM + b.rangeM * b.rangeM - 2 * a.rangeM * b.rangeM * cosDelta);
    const double limit = delta < kPi / 180 ? 0.5 * cosDelta + 0.2
                                           : 0.05 + std::sqrt(0.5 * (1.0005 - cosDelta)) * std::min(a.rangeM, b.rangeM);
    if (gap > limit) {
      breakpoints.insert(i);
      breakpoints.insert(i + 1);
    }
  }
  breakpoints.insert(count - 1);
}

// Splits each pair of neighbouring breakpoints at its farthest point from the chord until the
// pair is straight within tolerance. Every split inserts a breakpoint strictly inside the pair,
// so the walk ends.
void LaserFuse::splitSegments(const std::vector<MapEntry> &map, std::set<int> &breakpoints,
                              std::vector<Segment> &segments) const {
  segments.clear();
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
}

void LaserFuse::fitSegments(const std::vector<MapEntry> &map, const std::vector<Segment> &segments,
                            std::vector<FusePoint> &fitPoints, std::vector<KeptLine> &kept) {
  kept.clear();
  for (const Segment &segment : segments) {
    fitPoints.clear();
    for (int k = segment.first; k <= segment.last; ++k) fitPoints.push_back(map[size_t(k)].point);
    const FuseLine line = fitLine(fitPoints);
    if (std::fabs(line.rho) > 0.9) kept.push_back({segment.first, segment.last, line});
  }
}

void LaserFuse::eraseUsedRanges(const std::vector<Segment> &segments, std::vector<char> &erased) {
  for (const Segment &segment : segments)
    std::fill(erased.begin() + segment.first, erased.begin() + segment.last + 1, 1);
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
    const double shown = wrap ? wrapTwoPi(angleRad) : angleRad;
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
      const MapEntry &entry = map[size_t(k)];
      // The entry's own position gives the beam's direction without another cosine and sine.
      const FusePoint hit =
          entry.rangeM > 0.0
              ? line.line.beamIntersection(entry.angleRad, entry.point.x / entry.rangeM, entry.point.y / entry.rangeM)
              : line.line.beamIntersection(entry.angleRad);
      const double angle = entry.angleRad;
      place(angle, std::sqrt(hit.x * hit.x + hit.y * hit.y));
    }
  }
}
