#include "line_extractor.h"

#include <algorithm>
#include <cmath>

namespace {
// Two segments whose directions differ by less than this (or by nearly a half turn) are one wall.
constexpr double kParallelRad = 0.1;

double hypotenuse(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Direction of a line in (-π/2, π/2]: the vertical form points straight up.
double directionOf(double a, double b) { return b == 0.0 ? M_PI / 2.0 : std::atan(a); }
}  // namespace

void LineExtractor::setScanPoints(const std::vector<double> &angleList, const std::vector<int32_t> &indexList,
                                  const std::vector<double> &rangeList, const std::vector<double> &x,
                                  const std::vector<double> &y) {
  angles = angleList;
  indices = indexList;
  ranges = rangeList;
  xs = x;
  ys = y;
}

int LineExtractor::pointCount() const {
  // The index list counts the points; lists the caller left shorter are never read past.
  return int(std::min({working.size(), angles.size(), xs.size(), ys.size()}));
}

void LineExtractor::setLine(LineSegment &segment, const Line &line) {
  segment.a = line.a;
  segment.b = line.b;
  segment.c = line.c;
}

LineExtractor::Line LineExtractor::fitLine(int first, int last, FitMode mode) {
  auto add = [this](int k) {
    sumX += xs[k];
    sumY += ys[k];
    sumXX += xs[k] * xs[k];
    sumYY += ys[k] * ys[k];
    sumXY += xs[k] * ys[k];
  };
  if (mode == FitMode::Fresh) {
    sumX = sumY = sumXX = sumYY = sumXY = 0.0;
    for (int k = first; k <= last; ++k) add(k);
  } else {
    add(mode == FitMode::Append ? last : first);
  }
  const double n = last - first + 1;
  const double m = n * sumXY - sumX * sumY;
  const double o = (n * sumXX - sumX * sumX) - (n * sumYY - sumY * sumY);
  if (m == 0.0) {
    // Uncorrelated points: a horizontal line when they spread more along x, else a vertical one
    // (also for a single point or a perfectly round cloud).
    if (o > 0.0) return {0.0, -1.0, sumY / n};
    return {-1.0, 0.0, sumX / n};
  }
  // The slope that minimises the squared perpendicular distances, (√(o² + 4m²) − o) / 2m; for
  // o > 0 the same value in a form that does not cancel for nearly horizontal walls.
  const double root = std::sqrt(o * o + 4.0 * m * m);
  const double a = o > 0.0 ? 2.0 * m / (root + o) : (root - o) / (2.0 * m);
  return {a, -1.0, (sumY - a * sumX) / n};
}

double LineExtractor::distance(int point, const Line &line) const {
  return std::fabs(line.a * xs[point] + line.b * ys[point] + line.c) / hypotenuse(line.a, line.b);
}

bool LineExtractor::isSeedValid(int first, int count) const {
  for (int i = first; i < first + count; ++i) {
    if (distance(i, current) > pointLineDistance) return false;
    // Where the point's ray from the lidar meets the line: a point can lie near the line and
    // still belong to another surface seen at a grazing angle.
    const double cosine = std::cos(angles[i]);
    const double sine = std::sin(angles[i]);
    const double across = current.a * cosine + current.b * sine;
    if (across == 0.0) return false;  // the ray runs along the line
    const double t = -current.c / across;
    const double predictionMiss = hypotenuse(xs[i] - t * cosine, ys[i] - t * sine);
    const double gap = i == first ? 0.0 : hypotenuse(xs[i] - xs[i - 1], ys[i] - ys[i - 1]);
    if (!(predictionMiss <= predictionError) || gap > maxGap) return false;
  }
  return true;
}

int LineExtractor::growSeed(int i) {
  const int n = pointCount();
  int j = i + seedPoints;
  while (j < n && distance(j, current) < pointLineDistance) {
    current = fitLine(i, j, FitMode::Append);
    ++j;
  }
  const int last = j - 1;
  int k = i - 1;
  while (k >= 0 && distance(k, current) < pointLineDistance) {
    current = fitLine(k, last, FitMode::Prepend);
    --k;
  }
  const int first = k + 1;
  current = fitLine(first, last, FitMode::Fresh);
  if (last - first <= minPoints) return i;
  if (isLongEnough(first, last)) {
    LineSegment segment;
    setLine(segment, current);
    segment.first = first;
    segment.last = last;
    candidates.push_back(segment);
  }
  return last;
}

bool LineExtractor::isLongEnough(int first, int last) const {
  return hypotenuse(xs[last] - xs[first], ys[last] - ys[first]) >= minLength;
}

void LineExtractor::extract(std::vector<ExtractedLine> &out) {
  candidates.clear();
  working = indices;
  const int n = pointCount();
  if (n < minPoints) return;
  for (int i = 0; i < n - minPoints && i + seedPoints <= n; ++i) {
    current = fitLine(i, i + seedPoints - 1, FitMode::Fresh);
    if (isSeedValid(i, seedPoints)) i = growSeed(i);
  }
  if (candidates.size() > 1) resolveOverlaps();
  candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                  [this](const LineSegment &s) { return !isLongEnough(s.first, s.last); }),
                   candidates.end());
  computeEndpoints(out);
}

void LineExtractor::resolveOverlaps() {
  // Merge: a later candidate that starts inside this one and runs nearly parallel is the same
  // wall. The merged one ends at the farther of the two ends, so a candidate found inside
  // another does not cut it short.
  for (size_t i = 0; i + 1 < candidates.size(); ++i) {
    for (size_t j = i + 1; j < candidates.size();) {
      LineSegment &s = candidates[i];
      const LineSegment &t = candidates[j];
      const double d = std::fabs(directionOf(s.a, s.b) - directionOf(t.a, t.b));
      if (t.first <= s.last && (d < kParallelRad || d > M_PI - kParallelRad)) {
        s.first = std::min(s.first, t.first);
        s.last = std::max(s.last, t.last);
        setLine(s, fitLine(s.first, s.last, FitMode::Fresh));
        candidates.erase(candidates.begin() + long(j));
      } else {
        ++j;
      }
    }
  }
  // Split: the points both neighbours claim go to the second from the first point nearer to it.
  // A candidate left without points is dropped. When the first one goes, the second (which grew
  // backwards past it) may still reach into the one before, so that pair is taken next.
  for (size_t i = 0; i + 1 < candidates.size();) {
    LineSegment &s = candidates[i];
    LineSegment &t = candidates[i + 1];
    if (s.last < t.first) {
      ++i;
      continue;
    }
    int k = t.first;
    while (k <= s.last && !(distance(k, lineOf(s)) > distance(k, lineOf(t)))) ++k;
    s.last = k - 1;
    t.first = k;
    const bool sEmpty = s.last < s.first;
    const bool tEmpty = t.first > t.last;
    if (!sEmpty) setLine(s, fitLine(s.first, s.last, FitMode::Fresh));
    if (!tEmpty) setLine(t, fitLine(t.first, t.last, FitMode::Fresh));
    if (tEmpty) candidates.erase(candidates.begin() + long(i) + 1);
    if (sEmpty) {
      candidates.erase(candidates.begin() + long(i));
      if (i > 0) --i;
    }
    if (!sEmpty && !tEmpty) ++i;
  }
}

void LineExtractor::computeEndpoints(std::vector<ExtractedLine> &out) {
  std::vector<ExtractedLine> results;
  results.reserve(candidates.size());
  for (LineSegment &s : candidates) {
    // The foot of the perpendicular from (x0, y0); for the slope form this is
    // x = (x0 / a + y0 − c) / (1 / a + a), y = a·x + c, without dividing by a.
    auto foot = [&s](double x0, double y0, double &x, double &y) {
      const double along = (s.a * x0 + s.b * y0 + s.c) / (s.a * s.a + s.b * s.b);
      x = x0 - s.a * along;
      y = y0 - s.b * along;
    };
    foot(xs[s.first], ys[s.first], s.x1, s.y1);
    foot(xs[s.last], ys[s.last], s.x2, s.y2);
    ExtractedLine line;
    line.x1 = s.x1;
    line.y1 = s.y1;
    line.x2 = s.x2;
    line.y2 = s.y2;
    line.length = hypotenuse(s.x2 - s.x1, s.y2 - s.y1);
    line.angle = std::atan2(s.y2 - s.y1, s.x2 - s.x1);
    results.push_back(line);
  }
  out = std::move(results);
}
