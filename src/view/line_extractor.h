#pragma once
// Straight wall segments in one scan by seeded region growing: a seed of a few neighbouring
// points that lie on their fitted line (and where their rays meet it) grows forward and
// backward while the next point stays within the point-line distance; every line is the
// orthogonal least-squares fit of its points. Overlapping segments that run nearly parallel
// merge, other overlaps are split at the first point nearer the second line, and segments whose
// end points lie closer than the minimum length are dropped.
//
// Units: metres and radians in the lidar's plane. A line is a·x + b·y + c = 0, either in slope
// form (b = -1, y = a·x + c) or in vertical form (a = -1, b = 0, x = c). A growth step updates
// running sums, so it costs the same whatever the segment's length; only fresh fits (one per
// seed, per finished segment and per merge or split) pass over a range of points.

#include <cstdint>
#include <vector>

struct LineSegment {
  double a = 0.0;
  double b = -1.0;
  double c = 0.0;
  int first = 0;  // index of its first and last point
  int last = 0;
  double x1 = 0.0;  // end points: the feet of the perpendiculars from the first and last point
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

struct ExtractedLine {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
  double length = 0.0;  // m
  double angle = 0.0;   // rad, from the first end point to the second, -π..π
};

class LineExtractor {
  friend class TestLineExtractor;

 public:
  LineExtractor() = default;

  // Element k of each list describes point k, in scan order. Only the angles and x, y are read;
  // the indices and ranges travel along.
  void setScanPoints(const std::vector<double> &angles, const std::vector<int32_t> &indices,
                     const std::vector<double> &ranges, const std::vector<double> &x, const std::vector<double> &y);

  // Replaces out with the segments in the order their seeds were found; leaves out as it was
  // when there are fewer points than the minimum points.
  void extract(std::vector<ExtractedLine> &out);

  void setPointLineDistance(double distance) { pointLineDistance = distance; }
  void setMinLength(double length) { minLength = length; }
  void setMaxGap(double gap) { maxGap = gap; }
  void setPredictionError(double error) { predictionError = error; }
  void setMinPoints(int points) { minPoints = points; }
  void setSeedPoints(int points) { seedPoints = points; }

 private:
  struct Line {
    double a = 0.0;
    double b = -1.0;
    double c = 0.0;
  };
  enum class FitMode { Fresh, Append, Prepend };

  // Fresh: sums over first..last. Append: adds point last. Prepend: adds point first. The caller
  // keeps the range consistent with the points summed.
  Line fitLine(int first, int last, FitMode mode);
  bool isSeedValid(int first, int count) const;
  // Returns the last point of the grown segment, or i when it stayed too short.
  int growSeed(int i);
  bool isLongEnough(int first, int last) const;
  void resolveOverlaps();
  void computeEndpoints(std::vector<ExtractedLine> &out);

  double distance(int point, const Line &line) const;
  static Line lineOf(const LineSegment &segment) { return {segment.a, segment.b, segment.c}; }
  static void setLine(LineSegment &segment, const Line &line);
  int pointCount() const;

  std::vector<double> angles;
  std::vector<int32_t> indices;
  std::vector<double> ranges;
  std::vector<double> xs;
  std::vector<double> ys;

  double pointLineDistance = 0.013;
  double minLength = 0.01;
  double maxGap = 0.1;
  double predictionError = 0.05;
  int minPoints = 7;
  int seedPoints = 5;

  std::vector<int32_t> working;
  std::vector<LineSegment> candidates;
  Line current;
  double sumX = 0.0;
  double sumY = 0.0;
  double sumXX = 0.0;
  double sumYY = 0.0;
  double sumXY = 0.0;
};
