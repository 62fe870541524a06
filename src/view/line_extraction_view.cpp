/*
 * Turns a drawn scan into point lists for line extraction and sends extracted segments to the view
 * as polar end points. Lengths and coordinates are in metres here, while the view takes radians
 * and millimetres. Segments that pass the length limit fill the view's series from 0 without gaps.
 */
#include "line_extraction_view.h"

#include "plot.h"

#include <QDebug>
#include <QString>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinRangeM = 0.01;      // nearer returns are no surface
constexpr double kMinDrawnLengthM = 0.5;  // shorter segments are clutter in the view

QPointF polarMm(double x, double y) { return QPointF(std::atan2(y, x), std::hypot(x, y) * 1000.0); }

// The segment's direction as the heading log reads it: 0 straight ahead, in (-180, 180] degrees.
double headingDeg(double angleRad) {
  // An angle of 90 degrees gives -180 here, which the first loop turns into 180.
  double heading = -90.0 - angleRad * 180.0 / M_PI;
  while (heading <= -180.0) heading += 360.0;
  while (heading > 180.0) heading -= 360.0;
  return heading;
}
}  // namespace

LinePointLists linePointsOf(const LaserScan &scan, const QVector<QPointF> &shown) {
  LinePointLists lists;
  const int n = std::min(int(scan.points.size()), shown.size());
  for (int i = 0; i < n; ++i) {
    const double range = scan.points[size_t(i)].range;
    // Written as a negation so that a NaN range is skipped too.
    if (!(range > kMinRangeM)) continue;
    const double angle = shown[i].x();
    lists.indices.push_back(int32_t(lists.angles.size()));
    lists.angles.push_back(angle);
    lists.ranges.push_back(range);
    lists.x.push_back(range * std::cos(angle));
    lists.y.push_back(range * std::sin(angle));
  }
  return lists;
}

int drawExtractedLines(Plot &view, const std::vector<ExtractedLine> &lines) {
  int drawn = 0;
  for (const ExtractedLine &line : lines) {
    if (!(line.length > kMinDrawnLengthM)) continue;
    view.updatedata({polarMm(line.x1, line.y1), polarMm(line.x2, line.y2)}, drawn);
    ++drawn;
    qDebug().noquote() << QStringLiteral("angle: %1 range: %2").arg(headingDeg(line.angle)).arg(line.length);
  }
  return drawn;
}
