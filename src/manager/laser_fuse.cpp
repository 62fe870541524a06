#include "laser_fuse.h"

#include "angle_wrap.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// The squared chord (m^2) below which two neighbouring map points are no gap for either limit.
constexpr double kSurelyNoGapSq = 0.04 * 0.04;

// How far (rad) a point's own angle, brought into (-pi, pi], may lie from atan2 of its position:
// the cosine, the sine and the products with the range turn the direction by less than 4e-16,
// atan2 rounds by less than 5e-16 and the subtraction of a turn errs by less than 7e-16, 1.6e-15
// together; the bound is sixty times that.
constexpr double kAngleBound = 1e-13;

// atan2(r * sin(angle), r * cos(angle)) for a range r above 0, to within kAngleBound, or false
// where that does not hold: angles more than a turn beyond (-pi, pi] (or NaN), and angles at the
// seam, where the point might lie on the other side of atan2's cut (no float angle comes within
// 1e-9 of it, but the bound asks for a side).
bool nearAtan2(double angleRad, double &mapAngleRad) {
  mapAngleRad = angleRad > kPi ? angleRad - kTwoPi : angleRad <= -kPi ? angleRad + kTwoPi : angleRad;
  return std::fabs(mapAngleRad) < kPi - 1e-9;
}

// The slot of the uniform grid that an angle falls into, or -1 outside the grid. The value is
// truncated toward zero, so an angle up to one slot below the first slot still lands in slot 0.
int gridSlot(double slotValue, int slotCount) {
  if (!(slotValue > -1.0 && slotValue < double(slotCount))) return -1;  // also NaN
  return int(slotValue);
}

// Whether gridSlot gives a value the slot that it gives every value within 1e-6 of it (at most
// 2^24 slots from the first): the value lies that far from every whole number, that is from the
// slots' edges and the grid's.
bool settlesSlot(double slotValue) {
  if (!(std::fabs(slotValue) < double(1 << 24))) return false;  // also NaN
  const double fraction = std::fabs(slotValue - double(int32_t(slotValue)));
  return fraction > 1e-6 && fraction < 1.0 - 1e-6;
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
  return beamIntersection(isNearVertical(beamAngleRad), cosBeam, sinBeam);
}

FusePoint FuseLine::beamIntersection(bool nearVertical, double cosBeam, double sinBeam) const {
  FusePoint p;
  if (nearVertical) {
    p.x = 0.0;
    p.y = std::fabs(sinAlpha) <= 0.01 ? rho : rho / sinAlpha;
  } else {
    // cos(beam - alpha) by the difference formula.
    p.x = rho * cosBeam / (cosBeam * cosAlpha + sinBeam * sinAlpha);
    p.y = p.x * sinBeam / cosBeam;
  }
  return p;
}

double LaserFuse::exactAngle(const MapEntry &entry) {
  return entry.angleExact ? entry.angleRad : std::atan2(entry.point.y, entry.point.x);
}

bool LaserFuse::isNearVertical(const MapEntry &entry) {
  const double offVertical = std::fabs(std::fabs(entry.angleRad) - kPi / 2);
  if (entry.angleExact || std::fabs(offVertical - 0.01) > 2 * kAngleBound) return offVertical < 0.01;
  return FuseLine::isNearVertical(exactAngle(entry));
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
  toCartesian(in, beamTable().directions(in.points), w.cartesian, w.sourceAngles);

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

  buildPointMap(w.cartesian, w.sourceAngles, w);
  findBreakpoints(w.map, w.breakpoints);
  splitSegments(w.map, w.breakpoints, w.segments);
  fitSegments(w.map, w.segments, w.fitPoints, w.kept);
  w.erased.assign(w.map.size(), 0);
  eraseUsedRanges(w.segments, w.erased);
  writeBack(w.map, w.erased, w.kept, out);
}

void LaserFuse::toCartesian(const LaserScan &scan, const BeamTable::Direction *beams, std::vector<FusePoint> &points,
                            std::vector<double> &sourceAngles) {
  // Written in place and cut to length after: see buildPointMap.
  points.resize(scan.points.size());
  sourceAngles.resize(scan.points.size());
  size_t count = 0;
  for (size_t i = 0; i < scan.points.size(); ++i) {
    const ScanPoint &p = scan.points[i];
    if (!(p.range >= scan.config.minRange)) continue;  // no maximum test; NaN never passes
    const BeamTable::Position xy = BeamTable::position(p, beams[i]);
    // An infinite range or angle from a damaged file would give the map an unordered key.
    if (!std::isfinite(xy.x) || !std::isfinite(xy.y)) continue;
    points[count].x = xy.x;
    points[count].y = xy.y;
    // A range of 0 puts the point at the sensor, where atan2 of two zeros answers 0 or pi, and a
    // negative one on the far side: their angles are no guide.
    sourceAngles[count] = p.range > 0.f ? double(p.angle) : std::numeric_limits<double>::quiet_NaN();
    ++count;
  }
  points.resize(count);
  sourceAngles.resize(count);
}

void LaserFuse::buildPointMap(const std::vector<FusePoint> &points, const std::vector<double> &sourceAngles,
                              Workspace &w) {
  std::vector<MapEntry> &map = w.map;
  std::vector<double> &angles = w.angles;
  const size_t n = points.size();
  angles.resize(n);
  w.exact.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const FusePoint &p = points[i];
    w.exact[i] = !nearAtan2(sourceAngles[i], angles[i]);
    if (w.exact[i]) angles[i] = std::atan2(p.y, p.x);
  }
  // Field by field into the map's storage, which keeps its length from the call before: an entry
  // put together on the stack first is read back in wider pieces than it was written in, which
  // the processor cannot forward from its stores.
  map.resize(n);
  size_t count = 0;
  const auto append = [&](size_t i) {
    const FusePoint &p = points[i];
    MapEntry &entry = map[count++];
    entry.angleRad = angles[i];
    entry.rangeM = std::sqrt(p.x * p.x + p.y * p.y);
    entry.point = p;
    entry.inputOrder = int(i);
    entry.angleExact = w.exact[i];
  };
  const auto before = [](const MapEntry &a, const MapEntry &b) {
    return a.angleRad < b.angleRad || (a.angleRad == b.angleRad && a.inputOrder < b.inputOrder);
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
    for (size_t i = 0; i < n; ++i) append(i);
  } else if (descentFrom(descent + 1) >= n && angles[n - 1] < angles[0]) {
    for (size_t i = descent; i < n; ++i) append(i);
    for (size_t i = 0; i < descent; ++i) append(i);
  } else {
    for (size_t i = 0; i < n; ++i) append(i);
    std::sort(map.begin(), map.end(), before);
  }
  // Entries more than twice the bound apart keep their order whatever atan2 says; a run of
  // closer ones is ordered by atan2's angles. Equal angles can only meet within such a run, and
  // of those the first stays.
  size_t kept = 0;
  for (size_t first = 0; first < n;) {
    size_t end = first + 1;
    while (end < n && !(map[end].angleRad - map[end - 1].angleRad > 2 * kAngleBound)) ++end;
    if (end - first > 1) {
      for (size_t k = first; k < end; ++k) {
        map[k].angleRad = exactAngle(map[k]);
        map[k].angleExact = true;
      }
      std::sort(map.begin() + first, map.begin() + end, before);
    }
    for (size_t k = first; k < end; ++k) {
      if (k > first && map[k].angleRad == map[kept - 1].angleRad) continue;
      if (kept != k) map[kept] = map[k];
      ++kept;
    }
    first = end;
  }
  map.resize(kept);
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
    // cos(delta) from the two positions: their dot product over the product of the ranges (a
    // point at the sensor itself has no direction of its own).
    const double rangeProduct = a.rangeM * b.rangeM;
    double delta = b.angleRad - a.angleRad;
    if ((!a.angleExact || !b.angleExact) &&
        (!(rangeProduct > 0.0) || !(std::fabs(delta - kPi / 180) > 4 * kAngleBound)))
      delta = exactAngle(b) - exactAngle(a);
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
  // The slot of a map angle and the angle it shows there; false where an angle within the bound
  // of an inexact one might land elsewhere or show another float: at the seam of the wrap, near
  // a rounding edge of the float or of the slot, or on a grid so fine that the bound spans a
  // good part of a slot. The product with the reciprocal is off the quotient by a few units in
  // its last place, which the slot's margin covers too.
  const auto locate = [&](double angleRad, bool exact, int &slot, float &shownRad) {
    const double shown = wrap ? wrapTwoPi(angleRad) : angleRad;
    double slotValue = (shown - minAngle) * perInc + 0.5;
    const bool settled = settlesSlot(slotValue);
    if (!exact) {
      const bool offSeam = !wrap || std::fabs(angleRad) > 2 * kAngleBound;
      const bool oneFloat = float(shown - 2 * kAngleBound) == float(shown + 2 * kAngleBound);
      if (!(settled && offSeam && oneFloat && 2 * kAngleBound * std::fabs(perInc) < 1e-7)) return false;
    }
    if (!settled) slotValue = (shown - minAngle) / inc + 0.5;
    slot = gridSlot(slotValue, n);
    shownRad = float(shown);
    return true;
  };
  auto place = [&](const MapEntry &entry, double rangeM) {
    int slot = -1;
    float shownRad = 0.f;
    if (!locate(entry.angleRad, entry.angleExact, slot, shownRad)) locate(exactAngle(entry), true, slot, shownRad);
    if (slot < 0) return;
    ScanPoint &p = out.points[slot];
    p.angle = shownRad;
    p.range = float(rangeM);
    if (p.range < minRange) p.range = 0.f;
  };

  for (size_t k = 0; k < map.size(); ++k)
    if (!erased[k]) place(map[k], map[k].rangeM);

  // Only the inner points of a segment move onto its line; its first three and last four points
  // stay as the grid left them.
  std::vector<double> &ranges = m_work.lineRanges;
  for (const KeptLine &line : kept) {
    const int first = line.first + 3, last = line.last - 4;
    if (first > last) continue;
    rangesOnLine(map, first, last, line.line, ranges);
    for (int k = first; k <= last; ++k) place(map[size_t(k)], ranges[size_t(k - first)]);
  }
}

// The range at which the beam of a map entry meets the line. The entry's own position gives the
// beam's direction without another cosine and sine.
double LaserFuse::rangeOnLine(const FuseLine &line, const MapEntry &entry) {
  const FusePoint hit =
      entry.rangeM > 0.0
          ? line.beamIntersection(isNearVertical(entry), entry.point.x / entry.rangeM, entry.point.y / entry.rangeM)
          : line.beamIntersection(exactAngle(entry));
  return std::sqrt(hit.x * hit.x + hit.y * hit.y);
}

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
      ranges[size_t(k + lane - first)] =
          entry.rangeM > 0.0 && !isNearVertical(entry) ? hit[lane] : rangeOnLine(line, entry);
    }
  }
#endif
  for (; k <= last; ++k) {
    const MapEntry &entry = map[size_t(k)];
    ranges[size_t(k - first)] = rangeOnLine(line, entry);
  }
}
