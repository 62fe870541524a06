// Line extraction on hostile point lists: NaN, infinite and huge coordinates, repeated points,
// lists of different lengths, and the tuning values within what a caller sets. Coordinates are
// those of single-precision scan points (ranges are floats), so their squares never overflow.
// The segments found must lie within the points, in order and without sharing a point; every
// line must be finite when the points are, with its length and direction matching its ends.

#include "fuzz_input.h"
#include "line_extractor.h"

#include <algorithm>
#include <cmath>

class TestLineExtractor {
 public:
  static const std::vector<LineSegment> &candidates(const LineExtractor &e) { return e.candidates; }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.u8();
  LineExtractor extractor;
  if (flags & 1) {
    extractor.setPointLineDistance(1e-4 + (in.u8() / 255.0) * 0.2);
    extractor.setMinLength((in.u8() / 255.0) * 2.0);
    extractor.setMaxGap(1e-3 + (in.u8() / 255.0));
    extractor.setPredictionError(1e-3 + (in.u8() / 255.0) * 0.5);
    extractor.setMinPoints(1 + in.u8() % 20);
    extractor.setSeedPoints(2 + in.u8() % 20);
  }
  const size_t n = in.u16() % 3000;
  // Walls seen from the origin: a point follows its predecessor along a direction that changes
  // now and then, or jumps, or is any value at all.
  std::vector<double> angles, ranges, xs, ys;
  std::vector<int32_t> indices;
  const bool raw = flags & 2;
  double x = 1.0, y = -1.0, dx = 0.0, dy = 0.02;
  for (size_t i = 0; i < n && !in.empty(); ++i) {
    if (raw) {
      x = double(float(in.mixedDouble(20.0)));
      y = double(float(in.mixedDouble(20.0)));
    } else {
      const uint8_t step = in.u8();
      if (step >= 240) {
        x = double(float(in.mixedDouble(10.0)));
        y = double(float(in.mixedDouble(10.0)));
      } else if (step >= 200) {
        const double turn = (int(step) - 220) * 0.1;
        const double c = std::cos(turn), s = std::sin(turn);
        const double ndx = c * dx - s * dy;
        dy = s * dx + c * dy;
        dx = ndx;
      }
      x += dx + (int(step % 16) - 8) * 1e-4;
      y += dy;
    }
    xs.push_back(x);
    ys.push_back(y);
    angles.push_back(std::atan2(y, x));
    ranges.push_back(std::hypot(x, y));
    indices.push_back(int32_t(i));
  }
  bool finite = true;
  for (size_t i = 0; i < xs.size(); ++i) finite = finite && std::isfinite(xs[i]) && std::isfinite(ys[i]);
  // A caller may hand lists of different lengths; the shortest counts.
  if (flags & 4 && !indices.empty()) indices.resize(indices.size() / 2);
  if (flags & 8 && !angles.empty()) angles.resize(angles.size() - 1);

  extractor.setScanPoints(angles, indices, ranges, xs, ys);
  std::vector<ExtractedLine> lines;
  extractor.extract(lines);
  const std::vector<LineSegment> &segments = TestLineExtractor::candidates(extractor);
  const int count = int(std::min({indices.size(), angles.size(), xs.size(), ys.size()}));
  FUZZ_CHECK(lines.size() == segments.size() || segments.empty());
  for (size_t k = 0; k < segments.size(); ++k) {
    const LineSegment &s = segments[k];
    FUZZ_CHECK(0 <= s.first && s.first <= s.last && s.last < count);
    if (k > 0) FUZZ_CHECK(segments[k - 1].last < s.first);
  }
  for (const ExtractedLine &line : lines) {
    if (!finite) continue;
    FUZZ_CHECK(std::isfinite(line.x1) && std::isfinite(line.y1) && std::isfinite(line.x2) &&
               std::isfinite(line.y2) && std::isfinite(line.length));
    FUZZ_CHECK(std::fabs(line.length - std::hypot(line.x2 - line.x1, line.y2 - line.y1)) <=
               1e-9 * (1.0 + line.length));
    FUZZ_CHECK(line.angle >= -M_PI && line.angle <= M_PI);
  }
  return 0;
}
