#include "laser_fuse.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// The squared chord (m^2) below which two neighbouring map points are no gap for either limit.
constexpr double kSurelyNoGapSq = 0.04 * 0.04;

// The slot of the uniform grid that an angle falls into, or -1 outside the grid. The value is
// truncated toward zero, so an angle up to one slot below the first slot still lands in slot 0.
int gridSlot(double slotValue, int slotCount) {
  if (!(slotValue > -1.0 && slotValue < double(slotCount))) return -1;  // also NaN
  return int(slotValue);
}

// offsetRad / inc + 0.5, as far as gridSlot can tell. The product with the reciprocal is off the
// quotient by a few units in its last place; that moves the slot only where the value lies within
// as much of a whole number (a slot's edge, or the grid's), and there the quotient is taken.
double slotValue(double offsetRad, double inc, double perInc) {
  const double value = offsetRad * perInc + 0.5;
  if (std::fabs(value) < double(1 << 24)) {  // also false for NaN
    const double fraction = value - double(int32_t(value));
    if (std::fabs(fraction) > 1e-6 && std::fabs(fraction) < 1.0 - 1e-6) return value;
  }
  return offsetRad / inc + 0.5;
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

FusePoint FuseLine::beamIntersection(double beamAngleRad) const {
  return beamIntersection(beamAngleRad, std::cos(beamAngleRad), std::sin(beamAngleRad));
}

bool FuseLine::isNearVertical(double beamAngleRad) { return std::fabs(std::fabs(beamAngleRad) - kPi / 2) < 0.01; }

FusePoint FuseLine::beamIntersection(double beamAngleRad, double cosBeam, double sinBeam) const {
  FusePoint p;
  if (isNearVertical(beamAngleRad)) {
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

namespace {
// The increment of the uniform grid (one slot a point), or 0 when the scan gets none. Played
// files may carry no angle span; a grid of zero (or undefined) width would put every point
// outside it and blank the whole scan, so such a scan stays as it came.
float gridIncrement(const LaserScan &scan) {
  const int n = int(scan.points.size());
  if (n < 2) return 0.f;
  const float inc = (scan.config.maxAngle - scan.config.minAngle) / float(n - 1);
  return std::isfinite(inc) ? inc : 0.f;
}
}  // namespace

void LaserFuse::filter(const LaserScan &in, int lidarType, int, LaserScan &out) {
  m_lidarType = lidarType;
  const float inc = gridIncrement(in);
  if (inc == 0.f) {
    if (&in != &out) out = in;
    return;
  }
  if (&in == &out) {
    // In place: the points move aside and every other field stays in out as it was.
    const LaserScan source(std::move(out));
    fuse(source, inc, out);
  } else {
    out = in;
    fuse(in, inc, out);
  }
}

void LaserFuse::fuse(const LaserScan &in, float inc, LaserScan &out) {
  const int n = int(in.points.size());
  const ScanGeometry &geometry = in.config;
  Workspace &w = m_work;
  toCartesian(in, beamTable().directions(in.points), w.cartesian);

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

  buildPointMap(w.cartesian, w.angles, w.map);
  findBreakpoints(w.map, w.breakpoints);
  splitSegments(w.map, w.breakpoints, w.segments);
  fitSegments(w.map, w.segments, w.fitPoints, w.kept);
  w.erased.assign(w.map.size(), 0);
  eraseUsedRanges(w.segments, w.erased);
  writeBack(w.map, w.erased, w.kept, out);
}

void LaserFuse::toCartesian(const LaserScan &scan, const BeamTable::Direction *beams, std::vector<FusePoint> &points) {
  // Written in place and cut to length after: see buildPointMap.
  points.resize(scan.points.size());
  size_t count = 0;
  for (size_t i = 0; i < scan.points.size(); ++i) {
    const ScanPoint &p = scan.points[i];
    if (!(p.range >= scan.config.minRange)) continue;  // no maximum test; NaN never passes
    const BeamTable::Position xy = BeamTable::position(p, beams[i]);
    // An infinite range or angle from a damaged file would give the map an unordered key.
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) continue;
    points[count].x = xy.x;
    points[count].y = xy.y;
    ++count;
  }
  points.resize(count);
}

void LaserFuse::buildPointMap(const std::vector<FusePoint> &points, std::vector<double> &angles,
                              std::vector<MapEntry> &map) {
  map.clear();
  const size_t n = points.size();
  angles.resize(n);
  for (size_t i = 0; i < n; ++i) angles[i] = std::atan2(points[i].y, points[i].x);
  // Field by field into the map's storage: an entry put together on the stack first is read back
  // in wider pieces than it was written in, which the processor cannot forward from its stores.
  const auto append = [&](size_t i) {
    const FusePoint &p = points[i];
    MapEntry &entry = map.emplace_back();
    entry.angleRad = angles[i];
    entry.rangeM = std::sqrt(p.x * p.x + p.y * p.y);
    entry.point = p;
    entry.inputOrder = int(i);
  };
  // Of equal angles the first in the map's order stays.
  const auto add = [&](size_t i) {
    if (map.empty() || angles[i] != map.back().angleRad) append(i);
  };
  // The points mostly come in order already: a scan laid out from -pi to pi as one ascending run,
  // one laid out from 0 to 2*pi as two (atan2 turns its second half negative), and taking the
  // second run first is then the whole sort.
  const auto descentFrom = [&](size_t from) {
    while (from < n && !(angles[from] < angles[from - 1])) ++from;
    return from;
  };
  const size_t descent = descentFrom(1);
  if (descent >= n) {
    for (size_t i = 0; i < n; ++i) add(i);
    return;
  }
  if (descentFrom(descent + 1) >= n && angles[n - 1] < angles[0]) {
    for (size_t i = descent; i < n; ++i) add(i);
    for (size_t i = 0; i < descent; ++i) add(i);
    return;
  }
  for (size_t i = 0; i < n; ++i) append(i);
  std::sort(map.begin(), map.end(), [](const MapEntry &a, const MapEntry &b) {
    return a.angleRad < b.angleRad || (a.angleRad == b.angleRad && a.inputOrder < b.inputOrder);
  });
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
    // Neither limit below is ever under 0.05 m, and the gap is the chord between the two points,
    // up to rounding that grows with the squared ranges. Two points of one surface lie far
    // closer than that, and are no gap without the division and the roots.
    const double dx = b.point.x - a.point.x, dy = b.point.y - a.point.y;
    if (dx * dx + dy * dy + 1e-12 * (a.rangeM * a.rangeM + b.rangeM * b.rangeM) < kSurelyNoGapSq) continue;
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
  const double perInc = 1.0 / inc;
  auto place = [&](double angleRad, double rangeM) {
    const double shown = wrap ? wrapTwoPi(angleRad) : angleRad;
    const int slot = gridSlot(slotValue(shown - minAngle, inc, perInc), n);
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
  std::vector<double> &ranges = m_work.lineRanges;
  for (const KeptLine &line : kept) {
    const int first = line.first + 3, last = line.last - 4;
    if (first > last) continue;
    rangesOnLine(map, first, last, line.line, ranges);
    for (int k = first; k <= last; ++k) place(map[size_t(k)].angleRad, ranges[size_t(k - first)]);
  }
}

namespace {
// The range at which the beam of a map entry meets the line. The entry's own position gives the
// beam's direction without another cosine and sine.
double rangeOnLine(const FuseLine &line, double angleRad, double rangeM, const FusePoint &point) {
  const FusePoint hit = rangeM > 0.0 ? line.beamIntersection(angleRad, point.x / rangeM, point.y / rangeM)
                                     : line.beamIntersection(angleRad);
  return std::sqrt(hit.x * hit.x + hit.y * hit.y);
}
}  // namespace

// Four divisions and a root a point keep the divider busy; two points at a time, in the vector
// unit's lanes, take half as long. Each lane rounds as the scalar operation does, so the ranges
// come out the same to the bit. Beams near the vertical and points at the sensor take the
// scalar way.
void LaserFuse::rangesOnLine(const std::vector<MapEntry> &map, int first, int last, const FuseLine &line,
                             std::vector<double> &ranges) {
  ranges.resize(size_t(last - first + 1));
  int k = first;
#if defined(__SSE2__)
  const __m128d cosAlpha = _mm_set1_pd(line.cosAlpha), sinAlpha = _mm_set1_pd(line.sinAlpha);
  const __m128d rho = _mm_set1_pd(line.rho);
  for (; k + 1 <= last; k += 2) {
    const MapEntry &a = map[size_t(k)], &b = map[size_t(k + 1)];
    const __m128d r = _mm_set_pd(b.rangeM, a.rangeM);
    const __m128d cosBeam = _mm_div_pd(_mm_set_pd(b.point.x, a.point.x), r);
    const __m128d sinBeam = _mm_div_pd(_mm_set_pd(b.point.y, a.point.y), r);
    const __m128d x = _mm_div_pd(_mm_mul_pd(rho, cosBeam),
                                 _mm_add_pd(_mm_mul_pd(cosBeam, cosAlpha), _mm_mul_pd(sinBeam, sinAlpha)));
    const __m128d y = _mm_div_pd(_mm_mul_pd(x, sinBeam), cosBeam);
    double hit[2];
    _mm_storeu_pd(hit, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(x, x), _mm_mul_pd(y, y))));
    for (int lane = 0; lane < 2; ++lane) {
      const MapEntry &entry = lane == 0 ? a : b;
      ranges[size_t(k + lane - first)] = entry.rangeM > 0.0 && !FuseLine::isNearVertical(entry.angleRad)
                                             ? hit[lane]
                                             : rangeOnLine(line, entry.angleRad, entry.rangeM, entry.point);
    }
  }
#endif
  for (; k <= last; ++k) {
    const MapEntry &entry = map[size_t(k)];
    ranges[size_t(k - first)] = rangeOnLine(line, entry.angleRad, entry.rangeM, entry.point);
  }
}
