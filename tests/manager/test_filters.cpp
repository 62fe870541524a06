// The five scan filters on small geometric scenes, and their invariants on seeded random scans.
#include "laser_fuse.h"
#include "noise_filter.h"
#include "ping_pang_filter.h"
#include "scan_fixtures.h"
#include "sun_glass_filter.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>

using namespace fixtures;
using Indices = std::vector<int>;
// Both types are used as test columns, which QTest stores in a QVariant, so they have to be
// registered as metatypes before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(Indices)

namespace {

std::vector<double> repeat(double rangeM, int count) { return std::vector<double>(size_t(count), rangeM); }

// Joins the pieces in order, so the expected indices in a row follow from the lengths: after
// repeat(2.0, 20) the next piece starts at index 20.
std::vector<double> join(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> all;
  for (const auto &part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A flat wall 2 m in front of the sensor, seen from -0.2 rad in steps of 0.01 rad.
std::vector<double> flatWall(int count, double minAngleRad = -0.2, double incRad = 0.01) {
  std::vector<double> ranges;
  for (int i = 0; i < count; ++i) ranges.push_back(wallRange(minAngleRad + i * incRad, 0.0, 2.0));
  return ranges;
}

// Filters into a separate output scan, so the caller still has the untouched input to compare
// with. The defaults of 0 for lidar type and version apply wherever a test does not vary them.
LaserScan run(FilterInterface &filter, const LaserScan &in, int lidarType = 0, int version = 0) {
  LaserScan out;
  filter.filter(in, lidarType, version, out);
  return out;
}

}  // namespace

// The tail pass with every incidence computed, as plainly as it can be written: the filter skips
// the angles that no test can use, and must come to the same marks.
Indices plainTailMarks(const LaserScan &scan) {
  // Both limits are inclusive, and a NaN range fails both comparisons, so it counts as out of
  // range.
  const auto inRange = [&](double r) { return r >= scan.config.minRange && r <= scan.config.maxRange; };
  const auto &p = scan.points;
  const int n = int(p.size());
  std::vector<char> marked(size_t(n), 0);
  // Reads the first point, so the scan must not be empty. The starting range of 0 means that point
  // 0 has no usable predecessor as long as the minimum range is above 0.
  double prevAngle = p[0].angle, prevRange = 0.0, prevIncidence = 0.0;
  bool havePrev = false;
  for (int i = 0; i < n; ++i) {
    if (inRange(p[size_t(i)].range)) {
      if (inRange(prevRange)) {
        const double w = NoiseFilter::incidenceAngle(p[size_t(i)].range, prevRange, double(p[size_t(i)].angle) - prevAngle);
        // The first incidence is compared with itself, so the flip test below cannot fire before
        // there are two of them.
        if (!havePrev) prevIncidence = w;
        // Segment k runs from point k-1 to k, hence the lower bound of 1. The line distance is
        // signed: on a wall scanned counter-clockwise it is negative, so the whole window passes
        // the 0.2 test. Clockwise, w is negative and nearly every point gets in here, and only the
        // distance test keeps a plain wall at +2 m unmarked. In the spike row points 10 and 11
        // offend; their windows 8..11 and 9..12 join to 8..12.
        if (w < 0.11 || w > 3.0)
          for (int k = std::max(1, i - 2); k <= std::min(n - 1, i + 1); ++k)
            if (NoiseFilter::lineDistance(p[size_t(k - 1)], p[size_t(k)]) < 0.2) marked[size_t(k)] = 1;
        // A flip marks the point alone, without a window. In the row with 12 m followed by 2.5 m
        // the incidence goes from -0.07 to -3.02, a change of 2.95, which exceeds 2.89.
        if (std::fabs(prevIncidence - w) > 3.0 - 0.11) marked[size_t(i)] = 1;
        prevIncidence = w;
        havePrev = true;
      }
      // The last usable range is carried over out-of-range points, while the angle below moves on
      // with each point. The two updates must stay at these different levels to reproduce the
      // marks of the filter.
      prevRange = p[size_t(i)].range;
    }
    prevAngle = p[size_t(i)].angle;
  }
  Indices indices;
  // A mark on a point whose range is already 0 changes nothing in the filtered scan, so it has to
  // be left out before the two index lists are compared.
  for (int i = 0; i < n; ++i)
    if (marked[size_t(i)] && p[size_t(i)].range != 0.f) indices.push_back(i);
  return indices;
}

// The jitter filter as plainly as it can be written: every point's map angle from atan2 of its
// position, an ordered map that keeps the first of equal angles, plain divisions for the slots.
// The filter takes the points' own angles wherever they settle the outcome, divides two beams at
// a time and skips the gaps that cannot be any, and must come to the same scan, bit for bit.
LaserScan plainJitter(const LaserScan &in, int lidarType) {
  // Starts as a copy, so the early returns below hand back the input unchanged, including its
  // angle increment.
  LaserScan out = in;
  const int n = int(in.points.size());
  if (n < 2) return out;
  const ScanGeometry &g = in.config;
  const float inc = (g.maxAngle - g.minAngle) / float(n - 1);
  // A zero, NaN or infinite span gives no usable slot width; the divisions by inc further down
  // rely on this check.
  if (!std::isfinite(inc) || inc == 0.f) return out;
  struct Entry {
    double rangeM;
    FusePoint point;
  };
  std::map<double, Entry> byAngle;
  for (const ScanPoint &p : in.points) {
    // Written as a negation so that a NaN range is dropped as well. There is no upper limit here.
    if (!(p.range >= g.minRange)) continue;
    const double r = p.range, theta = p.angle;
    const FusePoint q{r * std::cos(theta), r * std::sin(theta)};
    // The key from atan2 lies between -pi and pi, so an angle of 4 pi + 0.3 lands next to 0.3.
    // emplace does not replace an existing key, which keeps the first of equal angles. Non-finite
    // positions must stay out, because a NaN key would break the ordering of the map.
    if (std::isfinite(q.x) && std::isfinite(q.y)) byAngle.emplace(std::atan2(q.y, q.x), Entry{std::sqrt(q.x * q.x + q.y * q.y), q});
  }
  // The limits are checked before the cast, since converting a double outside the range of int is
  // undefined; NaN fails both tests and gives -1. Callers add 0.5 to round to the nearest slot:
  // with a start of 0 and a step of 0.1, the angle 0.2 gives 2.5 and so slot 2. Values between -1
  // and 0 truncate to slot 0.
  const auto slotOf = [n](double value) { return value > -1.0 && value < double(n) ? int(value) : -1; };
  out.config.angleIncrement = inc;
  out.points.assign(size_t(n), ScanPoint{});
  // First pass: each input point goes to the slot of its own angle. A point at or above the
  // minimum range claims the slot against later ones, while a point below it is copied but can
  // still be overwritten. This pass alone sets the intensities.
  std::vector<char> claimed(size_t(n), 0);
  for (const ScanPoint &p : in.points) {
    const int slot = slotOf(double((p.angle - g.minAngle) / inc) + 0.5);
    if (slot < 0 || claimed[size_t(slot)]) continue;
    out.points[size_t(slot)] = p;
    claimed[size_t(slot)] = p.range >= g.minRange;
  }
  // Without a single usable point the grid from the first pass is the result; the code below needs
  // at least one map entry.
  if (byAngle.empty()) return out;
  std::vector<double> angle;
  std::vector<Entry> map;
  for (const auto &[a, entry] : byAngle) {
    angle.push_back(a);
    map.push_back(entry);
  }
  const int count = int(map.size());
  // Indices into the map at which pieces begin or end. With a single entry 0 and count - 1
  // coincide, and the loop over pairs of breaks does not run.
  std::set<int> breaks{0, count - 1};
  for (int i = 0; i + 1 < count; ++i) {
    const Entry &a = map[size_t(i)], &b = map[size_t(i + 1)];
    const double delta = angle[size_t(i + 1)] - angle[size_t(i)];
    const double product = a.rangeM * b.rangeM;
    // The cosine between the two beams comes from their positions; if one point sits at the sensor
    // the product is 0 and the angle difference has to serve instead.
    const double c = product > 0.0 ? (a.point.x * b.point.x + a.point.y * b.point.y) / product : std::cos(delta);
    const double gap = std::sqrt(a.rangeM * a.rangeM + b.rangeM * b.rangeM - 2 * a.rangeM * b.rangeM * c);
    // Beams less than one degree apart may lie about 0.7 m apart. Wider steps get a limit that
    // grows with range: at 0.1 rad and 2 m it is 0.05 + 0.0524 * 2 = 0.155 m, so even equal
    // ranges, 0.2 m apart, are separated.
    const double limit = delta < kPi / 180 ? 0.5 * c + 0.2 : 0.05 + std::sqrt(0.5 * (1.0005 - c)) * std::min(a.rangeM, b.rangeM);
    // Both sides of the gap become breaks, which leaves a two-point piece across it that is too
    // short to be accepted. Should rounding make the radicand of the gap negative, the NaN
    // compares false and no break is set.
    if (gap > limit) breaks.insert({i, i + 1});
  }
  // Allowed distance from the chord in metres, chosen by the range of the first point of the
  // piece. The steps are strict, so exactly 1 m already gets 0.015. Lidar type 1 gets a third of
  // each value: 0.005 instead of 0.015 at 1.5 m.
  const auto tolerance = [lidarType](double r) {
    const double t = r < 1 ? 0.01 : r < 2 ? 0.015 : r < 3 ? 0.02 : r < 4 ? 0.025 : r < 6 ? 0.06 : r < 9 ? 0.1 : r < 13 ? 0.15 : 0.2;
    return lidarType == 1 ? t / 3 : t;
  };
  std::vector<std::pair<int, int>> segments;
  // Walks over neighbouring breaks. Inserting into a std::set leaves the cursor valid, so after a
  // split the next round looks at the shorter piece from the same start.
  for (auto cursor = breaks.begin(); cursor != breaks.end() && std::next(cursor) != breaks.end();) {
    const int a = *cursor, b = *std::next(cursor);
    const double chord = map[size_t(a)].point.distance(map[size_t(b)].point);
    // Ends closer than 10 cm are passed over before a line is drawn through them; this includes
    // ends that coincide, which define no line.
    if (chord < 0.1) {
      ++cursor;
      continue;
    }
    const FuseLine line = FuseLine::fromPoints(map[size_t(a)].point, map[size_t(b)].point);
    double sum = 0.0, farthest = 1e-10;
    int far = a;
    for (int k = a; k <= b; ++k) {
      const double d = line.distance(map[size_t(k)].point);
      sum += d;
      if (d > farthest) farthest = d, far = k;
    }
    // Refuses pieces that bulge far from their chord as a whole: with a chord of 1 m, a mean
    // distance above 0.4 m is too much.
    if (2.5 * (sum / (b - a + 1)) > chord) {
      ++cursor;
    } else if (farthest > tolerance(map[size_t(a)].rangeM) && b - a + 1 > 40) {
      // Splits at the farthest point, which ends the first half, while its successor starts the
      // second, so the halves share no point. Splitting takes at least 41 points; a shorter piece
      // beyond the tolerance is left as it was measured.
      breaks.insert(far);
      if (far + 1 < count) breaks.insert(far + 1);
    } else if (farthest < tolerance(map[size_t(a)].rangeM) && b - a + 1 > 20) {
      // Accepting takes at least 21 points, all closer to the chord than the tolerance.
      segments.push_back({a, b});
      // Steps over the end of this segment to the next break, so accepted segments never overlap.
      // The loop condition guarantees two breaks from here, so this reaches the end of the set at
      // most.
      std::advance(cursor, 2);
    } else {
      ++cursor;
    }
  }
  // Map angles run from -pi to pi, but a scan that starts at about 0 or later counts from 0 to 2
  // pi, so negative angles must be turned: -0.5 becomes 5.783. The inner fmod can still be
  // negative, hence the added turn and the second fmod.
  const bool wrap = g.minAngle > -0.001f;
  const auto place = [&](double a, double rangeM) {
    const double shown = wrap ? std::fmod(std::fmod(a, 2 * kPi) + 2 * kPi, 2 * kPi) : a;
    const int slot = slotOf((shown - g.minAngle) / double(inc) + 0.5);
    if (slot < 0) return;
    // Only angle and range are written; the intensity stays as the first pass left it. A later
    // call for the same slot overwrites an earlier one.
    ScanPoint &p = out.points[size_t(slot)];
    p.angle = float(shown);
    p.range = float(rangeM) < g.minRange ? 0.f : float(rangeM);
  };
  std::vector<char> used(size_t(count), 0);
  // Points outside the accepted segments are placed first and fitted ones afterwards, so a fitted
  // point wins a shared slot. The ends of a segment, and segments refused below, are not placed at
  // all and keep what the first pass put in their slots.
  for (const auto &[first, last] : segments) std::fill(used.begin() + first, used.begin() + last + 1, 1);
  for (int k = 0; k < count; ++k)
    if (!used[size_t(k)]) place(angle[size_t(k)], map[size_t(k)].rangeM);
  for (const auto &[first, last] : segments) {
    std::vector<FusePoint> points;
    for (int k = first; k <= last; ++k) points.push_back(map[size_t(k)].point);
    const FuseLine line = LaserFuse::fitLine(points);
    if (!(std::fabs(line.rho) > 0.9)) continue;
    // Leaves out three points at the start and four at the end: a segment 0..20 moves only 3..16.
    for (int k = first + 3; k <= last - 4; ++k) {
      const Entry &e = map[size_t(k)];
      // Each point slides along its own beam onto the line, so its angle stays and only the range
      // changes. The beam's direction is taken from the position divided by the range, which a
      // point at the sensor does not have.
      const FusePoint hit = e.rangeM > 0.0 ? line.beamIntersection(angle[size_t(k)], e.point.x / e.rangeM, e.point.y / e.rangeM)
                                           : line.beamIntersection(angle[size_t(k)]);
      place(angle[size_t(k)], std::sqrt(hit.x * hit.x + hit.y * hit.y));
    }
  }
  return out;
}

// QTest calls a slot ending in _data first and then runs the slot of the same name once per row.
// The row tests build a new filter each time; the tests on random scans pass many scans through
// one object, so anything left over from an earlier scan would show up as a difference.
class TestFilters : public QObject {
  Q_OBJECT

 private slots:
  void geometry() {
    // The points lie at (1, 0) and (0, 1). The line through them passes the origin at sqrt(0.5),
    // and the step from one to the other is (-1, 1), which points to 3 pi / 4.
    const ScanPoint east{0.f, 1.f, 0.f}, north{float(kPi / 2), 1.f, 0.f};
    // Going counter-clockwise the sensor lies on the left of the segment: negative.
    QVERIFY(std::fabs(NoiseFilter::lineDistance(east, north) + std::sqrt(0.5)) < 1e-6);
    QVERIFY(std::fabs(NoiseFilter::lineDistance(north, east) - std::sqrt(0.5)) < 1e-6);
    QVERIFY(std::fabs(NoiseFilter::segmentDirection(east, north) - 3 * kPi / 4) < 1e-6);
    // Along the beam the incidence is 0 (moving away) or pi (coming closer); across it, pi/2.
    QCOMPARE(NoiseFilter::incidenceAngle(3.0, 2.0, 0.0), 0.0);
    QVERIFY(std::fabs(NoiseFilter::incidenceAngle(1.0, 2.0, 0.0) - kPi) < 1e-12);
    // Two points on a wall 2 m straight ahead, at 0 and 0.01 rad: the beam meets the wall square
    // at the first and 0.01 rad off square at the second.
    QVERIFY(std::fabs(NoiseFilter::incidenceAngle(2.0 / std::cos(0.01), 2.0, 0.01) - (kPi / 2 - 0.01)) < 1e-6);
  }

  void noisePass_data() {
    QTest::addColumn<std::vector<double>>("ranges");
    QTest::addColumn<Indices>("cleared");
    const std::vector<double> veil = {2.6, 3.3, 4.2};  // mixed echoes between a surface at 2 m and one at 4.2 m
    QTest::newRow("flat wall") << flatWall(30) << Indices{};
    QTest::newRow("isolated jump: only the jump") << join({repeat(2.0, 20), repeat(4.2, 10)}) << Indices{20};
    // The veil fills 20..22 and the window adds the four points before it, 16..19.
    QTest::newRow("veil: the run and the window before it")
        << join({repeat(2.0, 20), veil, repeat(4.2, 8)}) << Indices{16, 17, 18, 19, 20, 21, 22};
    QTest::newRow("veil near the start: window cut at point 0")
        << join({repeat(2.0, 2), veil, repeat(4.2, 10)}) << Indices{0, 1, 2, 3, 4};
    QTest::newRow("veil open at the end: no window") << join({repeat(2.0, 20), veil}) << Indices{20, 21, 22};
    QTest::newRow("out-of-range anchor starts no jump") << join({{0.0}, repeat(4.2, 10)}) << Indices{};
  }
  void noisePass() {
    QFETCH(std::vector<double>, ranges);
    QFETCH(Indices, cleared);
    NoiseFilter filter;
    const LaserScan in = scanOf(ranges);
    QCOMPARE(clearedIndices(in, run(filter, in)), cleared);
  }

  void tailPass_data() {
    QTest::addColumn<std::vector<double>>("ranges");
    QTest::addColumn<double>("incRad");
    QTest::addColumn<double>("minRangeM");
    QTest::addColumn<Indices>("cleared");
    // The descending wall has to start at +0.2 with a negative step, matching the start angle that
    // tailPass picks from the sign of incRad.
    std::vector<double> spike = flatWall(30), spikeDown = flatWall(30, 0.2, -0.01), lastTail = flatWall(30);
    spike[10] = spike[9] + 0.3;
    spikeDown[10] = spikeDown[9] + 0.3;
    lastTail[29] = lastTail[28] + 0.3;
    QTest::newRow("flat wall straight on") << flatWall(30) << 0.01 << 0.05 << Indices{};
    QTest::newRow("spike along the beam: window i-2..i+1 of both offenders")
        << spike << 0.01 << 0.05 << Indices{8, 9, 10, 11, 12};
    QTest::newRow("angles decreasing: only segments that pass the sensor")
        << spikeDown << -0.01 << 0.05 << Indices{10, 11};
    // Decreasing angles 0.1 rad apart: 5 -> 12 m runs away along the beam (incidence -0.07), 12 ->
    // 2.5 m comes back (-3.02); neither segment passes the sensor, so only the flip marks.
    QTest::newRow("incidence flips by more than 2.89 rad")
        << std::vector<double>{5, 5, 5, 12, 2.5, 2.5, 2.5} << -0.1 << 0.05 << Indices{4};
    // Only point 29 offends; its window 27..30 is cut at the last point.
    QTest::newRow("tail on the last point: window cut at n-1") << lastTail << 0.01 << 0.05 << Indices{27, 28, 29};
    // With no lower limit the range 0 before the scan counts, so point 0 offends; its window is point 1.
    QTest::newRow("minimum range 0: point 0 examines point 1 only") << flatWall(30) << 0.01 << 0.0 << Indices{1};
  }
  void tailPass() {
    QFETCH(std::vector<double>, ranges);
    QFETCH(double, incRad);
    QFETCH(double, minRangeM);
    QFETCH(Indices, cleared);
    NoiseFilter filter;
    filter.setMode(1);
    LaserScan in = scanOf(ranges, incRad > 0 ? -0.2 : 0.2, incRad);
    // Replaces the limit set by the fixture, since the minimum range decides whether the 0 before
    // the first point counts as a range.
    in.config.minRange = float(minRangeM);
    QCOMPARE(clearedIndices(in, run(filter, in)), cleared);
  }

  void tailPassMatchesEveryIncidenceComputed() {
    std::mt19937 rng(31);
    NoiseFilter tail;
    tail.setMode(1);
    // One filter object takes the sizes in turn, growing each time, and its marks are compared
    // with those of the plain version.
    for (int n : {2, 160, 1440, 7200}) {
      const LaserScan in = randomScan(rng, n);
      QCOMPARE(clearedIndices(in, run(tail, in)), plainTailMarks(in));
    }
    // Walls with steps of 5 to 50 cm in both directions and a few dropped points, scanned both
    // ways: incidences around the band's edges, with marks sparse enough to tell them apart.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int scan = 0; scan < 40; ++scan) {
      const double incRad = scan % 2 ? 0.01 : -0.01;
      std::vector<double> ranges = flatWall(500, scan % 2 ? -2.5 : 2.5, incRad);
      for (double &r : ranges) {
        // About 5 % of the points are dropped to 0, 15 % shifted by 5 to 50 cm towards or away
        // from the sensor, and the rest stay on the wall.
        const double roll = unit(rng);
        if (roll < 0.05)
          r = 0.0;
        else if (roll < 0.2)
          r += (unit(rng) < 0.5 ? -1 : 1) * (0.05 + 0.45 * unit(rng));
      }
      const LaserScan in = scanOf(ranges, scan % 2 ? -2.5 : 2.5, incRad);
      QCOMPARE(clearedIndices(in, run(tail, in)), plainTailMarks(in));
    }
    // Points strewn at random, steps of either sign.
    std::uniform_real_distribution<double> rangeM(0.5, 3.0), angleRad(-0.05, 0.05);
    for (int scan = 0; scan < 20; ++scan) {
      LaserScan in = randomScan(rng, 500);
      for (ScanPoint &point : in.points) {
        point.range = float(rangeM(rng));
        point.angle += float(angleRad(rng));
      }
      QCOMPARE(clearedIndices(in, run(tail, in)), plainTailMarks(in));
    }
  }

  void glare_data() {
    QTest::addColumn<double>("intensity");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("removed");
    // In version 0 the rows expect removal of the two highest codes of the given bit count and
    // nothing below them: 254 and 255 for 8 bits, 62 and 63 for 6 bits. The 10-bit row with 254
    // shows that the codes move with the bit count.
    QTest::newRow("8 bits: 254") << 254.0 << 8 << 0 << true;
    QTest::newRow("8 bits: 255") << 255.0 << 8 << 0 << true;
    QTest::newRow("8 bits: 253") << 253.0 << 8 << 0 << false;
    QTest::newRow("8 bits: 253.8 counts as 254") << 253.8 << 8 << 0 << true;
    QTest::newRow("8 bits: 253.7 is truncated, not rounded") << 253.7 << 8 << 0 << false;
    // 65790 is 65536 + 254, so its low 16 bits read 254.
    QTest::newRow("8 bits: low 16 bits compared") << 65790.0 << 8 << 0 << true;
    QTest::newRow("6 bits: 62") << 62.0 << 6 << 0 << true;
    QTest::newRow("6 bits: 61") << 61.0 << 6 << 0 << false;
    QTest::newRow("10 bits: 1022") << 1022.0 << 10 << 0 << true;
    QTest::newRow("10 bits: 254") << 254.0 << 10 << 0 << false;
    QTest::newRow("12 bits: 4094") << 4094.0 << 12 << 0 << true;
    QTest::newRow("16 bits: 65535") << 65535.0 << 16 << 0 << true;
    QTest::newRow("16 bits: 1023") << 1023.0 << 16 << 0 << false;
    QTest::newRow("20 bits: bounded to 16") << 65534.0 << 20 << 0 << true;
    // A bit count of 0 is expected to behave like two bits, with the codes 2 and 3, in version 1
    // too.
    QTest::newRow("no bit count: 2") << 2.0 << 0 << 0 << true;
    QTest::newRow("no bit count: 3, version 1") << 3.0 << 0 << 1 << true;
    QTest::newRow("no bit count: 512, version 1") << 512.0 << 0 << 1 << false;
    QTest::newRow("bit count -1: 3") << 3.0 << -1 << 0 << true;
    // 512 is bit 9 alone, 768 is bits 8 and 9 together and 256 is bit 8 alone; with a bit count
    // given, version 1 looks for bit 9 and not for the highest codes.
    QTest::newRow("version 1: bit 9") << 512.0 << 8 << 1 << true;
    QTest::newRow("version 1: bits 8 and 9") << 768.0 << 8 << 1 << true;
    QTest::newRow("version 1: bit 8 only") << 256.0 << 8 << 1 << false;
    QTest::newRow("version 1: 255 is no code") << 255.0 << 8 << 1 << false;
    // Neither NaN nor 1e30 fits an integer, so these two rows pin down that such a point is kept.
    QTest::newRow("NaN intensity") << std::numeric_limits<double>::quiet_NaN() << 8 << 0 << false;
    QTest::newRow("huge intensity") << 1e30 << 8 << 0 << false;
  }
  void glare() {
    QFETCH(double, intensity);
    QFETCH(int, bits);
    QFETCH(int, version);
    QFETCH(bool, removed);
    LaserScan in = scanOf({3.0, 3.0, 3.0});
    // The field is unsigned, so the row with -1 is stored as 255.
    in.intensityBits = uint8_t(int8_t(bits));
    // Only the middle one of three points is altered; its neighbours must survive, so the expected
    // list is exactly index 1 or empty.
    in.points[1].intensity = float(intensity);
    SunGlassFilter filter;
    const LaserScan out = run(filter, in, 0, version);
    QCOMPARE(clearedIndices(in, out), removed ? Indices{1} : Indices{});
  }

  void statusCodes_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("rangeM");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("frequencyHz");
    QTest::addColumn<Indices>("cleared");
    // A spread code clears the three points before it and one after it: around index 4 that is
    // 1..5. At index 1 the same window is cut to 0..2, and at the last index, 7, to 4..7.
    const Indices spreadAt4{1, 2, 3, 4, 5};
    QTest::newRow("16.0 m: the point only") << 2 << 16.0 << 8 << 10.0 << Indices{2};
    QTest::newRow("16.21 m in single precision") << 4 << 16.21 << 8 << 10.0 << Indices{4};
    QTest::newRow("16.34 m: last single code") << 4 << 16.34 << 8 << 10.0 << Indices{4};
    QTest::newRow("16.35 m: no code") << 4 << 16.35 << 8 << 10.0 << Indices{};
    QTest::newRow("15.5 m at index 1: 0..2") << 1 << 15.5 << 8 << 10.0 << Indices{0, 1, 2};
    QTest::newRow("15.5 m: three before, one after") << 4 << 15.5 << 8 << 10.0 << spreadAt4;
    QTest::newRow("15.0 m: band start") << 4 << 15.0 << 8 << 10.0 << spreadAt4;
    QTest::newRow("15.999 m: band end") << 4 << 15.999 << 8 << 10.0 << spreadAt4;
    QTest::newRow("14.999 m: below the band") << 4 << 14.999 << 8 << 10.0 << Indices{};
    QTest::newRow("16.13 m: spread code") << 4 << 16.13 << 8 << 10.0 << spreadAt4;
    QTest::newRow("16.2 m: spread code") << 4 << 16.2 << 8 << 10.0 << spreadAt4;
    QTest::newRow("on the last point: nothing after") << 7 << 16.1 << 8 << 10.0 << Indices{4, 5, 6, 7};
    QTest::newRow("81 m is a real range") << 4 << 81.0 << 8 << 10.0 << Indices{};
    QTest::newRow("81.5 m is a real range") << 4 << 81.5 << 8 << 10.0 << Indices{};
    QTest::newRow("no intensity bits") << 2 << 16.0 << 0 << 10.0 << Indices{};
    QTest::newRow("bit count -1") << 2 << 16.0 << -1 << 10.0 << Indices{};
    // The frequency limit lies above 5 Hz: at exactly 5 the code is left alone, at 5.5 it is
    // cleared.
    QTest::newRow("5 Hz") << 2 << 16.0 << 8 << 5.0 << Indices{};
    QTest::newRow("5.5 Hz") << 2 << 16.0 << 8 << 5.5 << Indices{2};
  }
  void statusCodes() {
    QFETCH(int, index);
    QFETCH(double, rangeM);
    QFETCH(int, bits);
    QFETCH(double, frequencyHz);
    QFETCH(Indices, cleared);
    // The other points sit at 3 m, well away from the codes, so whatever else is cleared comes
    // from the spreading.
    LaserScan in = scanOf(repeat(3.0, 8));
    in.points[size_t(index)].range = float(rangeM);
    in.intensityBits = uint8_t(int8_t(bits));
    in.scanFrequency = frequencyHz;
    PingPangFilter filter;
    QCOMPARE(clearedIndices(in, run(filter, in)), cleared);
  }

  // Straight walls with range jitter: the inner points of an accepted segment move onto the fitted
  // line, its first three and last four points and every point of a refused segment stay.
  void jitterOnWalls_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("minAngleRad");
    QTest::addColumn<double>("incRad");
    QTest::addColumn<double>("normalRad");
    QTest::addColumn<double>("rhoM");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("jitterM");
    QTest::addColumn<double>("bumpM");  // added to the middle point of the wall
    QTest::addColumn<int>("lidarType");
    QTest::addColumn<bool>("smoothed");
    QTest::newRow("wall at 3 m, 101 points") << 101 << -0.5 << 0.01 << 0.0 << 3.0 << 0 << 100 << 0.004 << 0.0 << 0 << true;
    // A step of pi/360 is half a degree, so 560..640 covers 280 to 320 degrees, centred on the
    // normal at -60, that is 300 degrees. These map angles are negative and must be turned back to
    // reach their slots.
    QTest::newRow("scan 0..2pi, wall at 280..320 deg")
        << 720 << 0.0 << kPi / 360 << -kPi / 3 << 3.0 << 560 << 640 << 0.004 << 0.0 << 0 << true;
    // Indices 680..760 wrap at 720 into 680..719 and 0..40, a wall from 340 to 20 degrees. It is
    // one unbroken segment in the map although it lies at both ends of the scan.
    QTest::newRow("scan 0..2pi, wall across 0 deg")
        << 720 << 0.0 << kPi / 360 << 0.0 << 3.0 << 680 << 760 << 0.004 << 0.0 << 0 << true;
    QTest::newRow("21 points are accepted") << 21 << -0.1 << 0.01 << 0.0 << 3.0 << 0 << 20 << 0.004 << 0.0 << 0 << true;
    QTest::newRow("20 points are not") << 20 << -0.1 << 0.01 << 0.0 << 3.0 << 0 << 19 << 0.004 << 0.0 << 0 << false;
    QTest::newRow("wall at 0.8 m is not moved") << 101 << -0.5 << 0.01 << 0.0 << 0.8 << 0 << 100 << 0.002 << 0.0 << 0 << false;
    // The bump sits at index 15, straight ahead. The first point of the wall is at 1.48 /
    // cos(0.15) = 1.497 m, which selects the 15 mm tolerance, or 5 mm for lidar type 1.
    QTest::newRow("12 mm bump at 1.5 m: within 15 mm")
        << 31 << -0.15 << 0.01 << 0.0 << 1.48 << 0 << 30 << 0.0 << 0.012 << 0 << true;
    QTest::newRow("12 mm bump at 1.5 m, triangulation: beyond 5 mm")
        << 31 << -0.15 << 0.01 << 0.0 << 1.48 << 0 << 30 << 0.0 << 0.012 << 1 << false;
    QTest::newRow("20 mm bump at 1.5 m: beyond 15 mm, too short to split")
        << 31 << -0.15 << 0.01 << 0.0 << 1.48 << 0 << 30 << 0.0 << 0.020 << 0 << false;
  }
  void jitterOnWalls() {
    QFETCH(int, n);
    QFETCH(double, minAngleRad);
    QFETCH(double, incRad);
    QFETCH(double, normalRad);
    QFETCH(double, rhoM);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, jitterM);
    QFETCH(double, bumpM);
    QFETCH(int, lidarType);
    QFETCH(bool, smoothed);
    // The wall covers scan indices first..last, taken modulo n, so that a wall can run across
    // the scan's start.
    std::vector<double> ranges(size_t(n), 0.0), ideal(size_t(n), 0.0);
    std::vector<int> along(size_t(n), -1);  // position of each scan index along the wall
    for (int k = first; k <= last; ++k) {
      const size_t i = size_t(k % n);
      along[i] = k - first;
      ideal[i] = wallRange(minAngleRad + double(i) * incRad, normalRad, rhoM);
      // The jitter alternates in sign, so it nearly cancels in the fit and the fitted line stays
      // close to the ideal wall.
      ranges[i] = ideal[i] + (k % 2 ? jitterM : -jitterM) + (k == (first + last) / 2 ? bumpM : 0.0);
    }
    const LaserScan in = scanOf(ranges, minAngleRad, incRad);
    LaserFuse filter;
    const LaserScan out = run(filter, in, lidarType);
    QCOMPARE(out.points.size(), in.points.size());
    for (int i = 0; i < n; ++i) {
      const ScanPoint &p = in.points[size_t(i)], &q = out.points[size_t(i)];
      QVERIFY2(std::fabs(q.angle - p.angle) < 1e-5, qPrintable(QString::number(i)));
      QCOMPARE(q.intensity, p.intensity);
      const int pos = along[size_t(i)];
      // Positions count along the wall and not along the scan, so this also holds for the wall
      // across 0 degrees. Inner points must come within 2 mm of the ideal range; with a jitter of
      // 4 mm an unmoved point would fail.
      const bool inner = smoothed && pos >= 3 && pos <= last - first - 4;
      if (inner)
        QVERIFY2(std::fabs(q.range - ideal[size_t(i)]) < 0.002, qPrintable(QString::number(i)));
      else
        QVERIFY2(std::fabs(q.range - p.range) < 1e-5, qPrintable(QString::number(i)));
    }
  }

  // Two walls meeting in a corner, 81 points: the scan is split at the corner and both halves
  // are fitted, each keeping its own three first and four last points.
  void jitterSplitsAtCorner() {
    const int n = 81;
    // With this distance both walls are exactly 3 m away at angle 0, which is index 40, so they
    // meet there without a step.
    const double rho = 3 * std::cos(0.3);
    std::vector<double> ranges, ideal;
    for (int i = 0; i < n; ++i) {
      const double angle = -0.4 + i * 0.01;
      ideal.push_back(wallRange(angle, i <= 40 ? -0.3 : 0.3, rho));
      ranges.push_back(ideal.back() + (i % 2 ? 0.004 : -0.004));
    }
    const LaserScan in = scanOf(ranges, -0.4, 0.01);
    LaserFuse filter;
    const LaserScan out = run(filter, in);
    for (int i = 0; i < n; ++i) {
      // The halves are 0..40 and 41..80. Without three points at the start and four at the end,
      // 3..36 and 44..76 remain to be moved.
      const bool inner = (i >= 3 && i <= 36) || (i >= 44 && i <= 76);
      const double expected = inner ? ideal[size_t(i)] : in.points[size_t(i)].range;
      QVERIFY2(std::fabs(out.points[size_t(i)].range - expected) < (inner ? 0.002 : 1e-5), qPrintable(QString::number(i)));
    }
  }

  void jitterGrid() {
    // Ten slots from 0 to 0.9 rad. Point 3 lies in slot 2, where the valid point 2 keeps its
    // place, so slot 3 stays empty; in slot 6 an invalid point comes first and gives way.
    LaserScan in = scanOf(repeat(2.0, 10), 0.0, 0.1);
    // The intensity serves as a label: it tells which input point ended up in a slot.
    for (int i = 0; i < 10; ++i) in.points[size_t(i)].intensity = float(10 + i);
    in.points[3] = {0.2f, 0.f, 13.f};
    in.points[5] = {0.6f, 0.f, 15.f};
    LaserFuse filter;
    LaserScan out = run(filter, in);
    QCOMPARE(out.config.angleIncrement, 0.1f);
    QCOMPARE(out.points[2].intensity, 12.f);
    QCOMPARE(out.points[3].angle, 0.f);
    QCOMPARE(out.points[3].range, 0.f);
    QCOMPARE(out.points[3].intensity, 0.f);
    QCOMPARE(out.points[6].intensity, 16.f);
    QVERIFY(std::fabs(out.points[6].range - 2.f) < 1e-5);
    QCOMPARE(out.points[5].range, 0.f);

    // With no lower range limit every slot is still filled from its point, intensity and all.
    in = scanOf(repeat(2.0, 10), 0.0, 0.1);
    in.config.minRange = 0.f;
    for (int i = 0; i < 10; ++i) in.points[size_t(i)].intensity = float(10 + i);
    out = run(filter, in);
    for (int i = 0; i < 10; ++i) QCOMPARE(out.points[size_t(i)].intensity, float(10 + i));
  }

  void jitterWithoutAngleSpanPassesThrough_data() {
    QTest::addColumn<float>("maxAngle");
    QTest::newRow("zero span") << -0.2f;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN();
    QTest::newRow("infinite") << std::numeric_limits<float>::infinity();
  }
  void jitterWithoutAngleSpanPassesThrough() {
    QFETCH(float, maxAngle);
    LaserScan in = scanOf(flatWall(50));
    // The wall starts at -0.2, so a maximum of -0.2 leaves no span at all.
    in.config.maxAngle = maxAngle;
    LaserFuse filter;
    QVERIFY(identical(run(filter, in), in));
  }

  // Seeded random scans of every size the handler passes: the removing filters change nothing but
  // ranges, and only to 0.
  void removingFiltersOnlyClearRanges() {
    std::mt19937 rng(20261215);
    NoiseFilter noise, tail;
    tail.setMode(1);
    SunGlassFilter glare;
    PingPangFilter status;
    FilterInterface *filters[] = {&noise, &tail, &glare, &status};
    int cleared = 0;
    for (int n : {2, 3, 160, 1440, 7200, 517, 64, 2999}) {
      const LaserScan in = randomScan(rng, n);
      for (FilterInterface *filter : filters) {
        // Both versions are run because the glare filter chooses its codes by version.
        for (int version : {0, 1}) {
          const LaserScan out = run(*filter, in, 0, version);
          QVERIFY(sameFramingFields(out, in));
          QCOMPARE(out.config.angleIncrement, in.config.angleIncrement);
          QCOMPARE(out.points.size(), in.points.size());
          for (size_t i = 0; i < in.points.size(); ++i) {
            const ScanPoint &p = in.points[i], &q = out.points[i];
            QCOMPARE(q.angle, p.angle);
            QCOMPARE(q.intensity, p.intensity);
            QVERIFY(q.range == p.range || q.range == 0.f);
            cleared += q.range != p.range;
          }
        }
      }
    }
    // Without this check the loop would also pass if no filter ever cleared a point.
    QVERIFY(cleared > 0);  // the scenes do hold points to remove
  }

  // The jitter filter keeps the point count and every other field, and each point it keeps sits
  // in its own slot of the new grid.
  void jitterKeepsPointsOnTheirGrid() {
    std::mt19937 rng(7200);
    LaserFuse filter;
    for (int n : {2, 3, 160, 1440, 7200, 517}) {
      const LaserScan in = randomScan(rng, n);
      const LaserScan out = run(filter, in);
      QVERIFY(sameFramingFields(out, in));
      QCOMPARE(out.points.size(), size_t(n));
      const double inc = out.config.angleIncrement;
      QCOMPARE(float(inc), (in.config.maxAngle - in.config.minAngle) / float(n - 1));
      for (int slot = 0; slot < n; ++slot) {
        const ScanPoint &q = out.points[size_t(slot)];
        // A range of 0 marks an empty slot or a dropped point, whose angle need not match the
        // slot.
        if (q.range == 0.f) continue;
        QVERIFY(q.range >= in.config.minRange);
        QVERIFY2(std::fabs(q.angle - (in.config.minAngle + slot * inc)) <= inc * 1.001,
                 qPrintable(QStringLiteral("n %1 slot %2").arg(n).arg(slot)));
      }
    }
  }

  // One filter object over scenes that reach every case of its map: rooms laid out from 0 to 2pi
  // and from -pi to pi (both seams), angles repeated, points at the sensor and behind it under a
  // minimum range of 0 or below, angles beyond a turn, seeded random scans, both lidar types.
  void jitterMatchesThePlainFilter() {
    std::mt19937 rng(60);
    std::normal_distribution<double> jitterM(0.0, 0.003);
    const auto room = [&](int n, double minAngleRad) {
      std::vector<double> ranges;
      for (int i = 0; i < n; ++i) {
        const double a = minAngleRad + 2 * kPi * i / n;
        double r = 1e9;
        // Four walls at 2, 1.5, 4 and 2.5 m form a closed room; the nearest one the beam faces
        // gives the range. The cosine test skips walls that are parallel to the beam or behind it.
        for (const auto &[normal, rho] : {std::pair{0.0, 2.0}, {kPi / 2, 1.5}, {kPi, 4.0}, {-kPi / 2, 2.5}})
          if (std::cos(a - normal) > 1e-6) r = std::min(r, wallRange(a, normal, rho));
        ranges.push_back(r + jitterM(rng));
      }
      return scanOf(ranges, minAngleRad, 2 * kPi / n);
    };
    std::vector<LaserScan> scenes;
    for (int n : {720, 1440, 7200})
      for (double minAngleRad : {0.0, -kPi}) {
        LaserScan plain = room(n, minAngleRad), repeated = plain, atSensor = plain, behind = plain, turned = plain;
        for (size_t i = 7; i < plain.points.size(); i += 7) repeated.points[i].angle = repeated.points[i - 1].angle;
        atSensor.config.minRange = 0.f;
        behind.config.minRange = -1.f;
        for (size_t i = 0; i < plain.points.size(); i += 11) {
          atSensor.points[i].range = 0.f;
          behind.points[i].range = -behind.points[i].range;
        }
        // Two full turns put these points outside the grid of the first pass, while atan2 folds
        // them back to their place in the map, so only the second pass can fill their slots.
        for (size_t i = 0; i < plain.points.size(); i += 50) turned.points[i].angle += float(4 * kPi);
        scenes.insert(scenes.end(), {plain, repeated, atSensor, behind, turned});
      }
    for (int n : {2, 3, 160, 1440, 7200, 517}) scenes.push_back(randomScan(rng, n));
    LaserFuse filter;
    int moved = 0;
    for (int lidarType : {0, 1})
      for (size_t i = 0; i < scenes.size(); ++i) {
        const LaserScan out = run(filter, scenes[i], lidarType);
        QVERIFY2(identical(out, plainJitter(scenes[i], lidarType)),
                 qPrintable(QStringLiteral("scene %1, lidar type %2").arg(i).arg(lidarType)));
        for (size_t k = 0; k < out.points.size(); ++k) moved += out.points[k].range != scenes[i].points[k].range;
      }
    QVERIFY(moved > 10000);  // the walls are straightened
  }

  // The chain filters each scan in place.
  void inPlaceMatchesACopy() {
    std::mt19937 rng(61);
    NoiseFilter noise, tail;
    tail.setMode(1);
    SunGlassFilter glare;
    PingPangFilter status;
    LaserFuse jitter;
    for (FilterInterface *filter : std::initializer_list<FilterInterface *>{&noise, &tail, &glare, &status, &jitter})
      for (int n : {2, 160, 1440, 7200}) {
        const LaserScan in = randomScan(rng, n);
        LaserScan inPlace = in;
        // Input and output are the same object, so a filter that clears a range and later reads it
        // again as a neighbour would give a different result from the run with a separate output.
        filter->filter(inPlace, 0, 0, inPlace);
        QVERIFY2(identical(inPlace, run(*filter, in)), qPrintable(filter->name()));
      }
  }

  void emptyScansStayEmpty() {
    NoiseFilter noise, tail;
    tail.setMode(1);
    SunGlassFilter glare;
    PingPangFilter status;
    LaserFuse jitter;
    LaserScan in;
    // The stamp lets the comparison show that the scan's own fields are carried over even when
    // there are no points.
    in.stamp = 42;
    for (FilterInterface *filter : std::initializer_list<FilterInterface *>{&noise, &tail, &glare, &status, &jitter})
      QVERIFY(identical(run(*filter, in), in));
  }
};

// Provides a main with a QCoreApplication and no GUI. The moc file has to be included after it, as
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFilters)
#include "test_filters.moc"
