// Line extraction on synthetic walls seen from a lidar at the origin: one wall (level, tilted
// with noise, upright), corners, walls at both ends of the scan, short clutter, the overlap rules
// on hand-made candidates, and the drawing of the results into a view.
#include "line_extraction_view.h"
#include "line_extractor.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_series.h"
#include "view_test_main.h"

#include <QPointF>
#include <QTest>

#include <cmath>
#include <memory>

Q_DECLARE_METATYPE(std::vector<QPointF>)

namespace {

using Points = std::vector<QPointF>;  // metres in the lidar's plane, in scan order

// count points from a to b, evenly spaced, each pushed off the line by ±offset in turn.
Points wall(QPointF a, QPointF b, int count, double offset = 0.0) {
  Points points;
  const QPointF along = b - a;
  const double length = std::hypot(along.x(), along.y());
  const QPointF normal(-along.y() / length, along.x() / length);
  for (int i = 0; i < count; ++i) {
    const double sign = (i % 2 == 0) ? 1.0 : -1.0;
    points.push_back(a + along * (double(i) / (count - 1)) + normal * (sign * offset));
  }
  return points;
}

// Scattered returns no seed grows from: every neighbour more than the gap away.
Points clutter(QPointF start, int count) {
  Points points;
  for (int i = 0; i < count; ++i)
    points.push_back(start + QPointF(0.15 * i, (i % 3) * 0.2 - ((i * 7) % 5) * 0.05));
  return points;
}

Points operator+(Points a, const Points &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

void load(LineExtractor &extractor, const Points &points) {
  std::vector<double> angles, ranges, x, y;
  std::vector<int32_t> indices;
  for (const QPointF &p : points) {
    double angle = std::atan2(p.y(), p.x());
    if (angle < 0) angle += 2 * M_PI;
    angles.push_back(angle);
    indices.push_back(int32_t(indices.size()));
    ranges.push_back(std::hypot(p.x(), p.y()));
    x.push_back(p.x());
    y.push_back(p.y());
  }
  extractor.setScanPoints(angles, indices, ranges, x, y);
}

std::vector<ExtractedLine> extract(const Points &points) {
  LineExtractor extractor;
  load(extractor, points);
  std::vector<ExtractedLine> lines;
  extractor.extract(lines);
  return lines;
}

// A candidate over first..last whose line is the fit of fitFirst..fitLast.
struct HandMade {
  int first, last, fitFirst, fitLast;
};

bool near(double x, double y, const QPointF &p, double tolerance) {
  return std::hypot(x - p.x(), y - p.y()) <= tolerance;
}

}  // namespace

Q_DECLARE_METATYPE(HandMade)

class TestLineExtractor : public QObject {
  Q_OBJECT

  // Candidate (first, last) pairs after the overlap rules ran on the given ones, each with the
  // line fitted to its own point range.
  static QVector<QPoint> resolve(const Points &points, const QVector<HandMade> &made) {
    LineExtractor extractor;
    load(extractor, points);
    extractor.working = extractor.indices;
    for (const HandMade &m : made) {
      LineSegment segment;
      LineExtractor::setLine(segment, extractor.fitLine(m.fitFirst, m.fitLast, LineExtractor::FitMode::Fresh));
      segment.first = m.first;
      segment.last = m.last;
      extractor.candidates.push_back(segment);
    }
    extractor.resolveOverlaps();
    QVector<QPoint> result;
    for (const LineSegment &s : extractor.candidates) result << QPoint(s.first, s.last);
    return result;
  }

 private slots:
  // Seven points or fewer are no segment; fewer than seven leave the caller's list alone.
  void tooFewPoints_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("left");  // entries of out afterwards
    QTest::newRow("6 points") << 6 << 1;
    QTest::newRow("7 points") << 7 << 0;
    QTest::newRow("8 points") << 8 << 0;
  }
  void tooFewPoints() {
    QFETCH(int, count);
    QFETCH(int, left);
    LineExtractor extractor;
    load(extractor, wall({-0.5, 1.0}, {0.5, 1.0}, count));
    std::vector<ExtractedLine> out(1);
    extractor.extract(out);
    QCOMPARE(int(out.size()), left);
  }

  // The segment ends at the feet of the perpendiculars from its first and last point, which for
  // points pushed off a wall are the wall's own end points.
  void oneWall_data() {
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("offset");
    QTest::newRow("level, 1 cm apart") << QPointF(-0.3, 1.0) << QPointF(0.3, 1.0) << 61 << 0.0;
    QTest::newRow("upright") << QPointF(0.8, -0.4) << QPointF(0.8, 0.4) << 81 << 0.0;
    QTest::newRow("tilted, 4 mm noise") << QPointF(1.2, -0.6) << QPointF(0.2, 1.1) << 120 << 0.004;
    QTest::newRow("nine points") << QPointF(0.5, 0.5) << QPointF(0.42, 0.58) << 9 << 0.0;
  }
  void oneWall() {
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, count);
    QFETCH(double, offset);
    const std::vector<ExtractedLine> lines = extract(wall(from, to, count, offset));
    QCOMPARE(int(lines.size()), 1);
    const ExtractedLine &line = lines.front();
    const double tolerance = offset > 0 ? 0.002 : 1e-9;
    QVERIFY2(near(line.x1, line.y1, from, tolerance), qPrintable(QStringLiteral("%1 %2").arg(line.x1).arg(line.y1)));
    QVERIFY2(near(line.x2, line.y2, to, tolerance), qPrintable(QStringLiteral("%1 %2").arg(line.x2).arg(line.y2)));
    QVERIFY(qAbs(line.length - std::hypot(to.x() - from.x(), to.y() - from.y())) < 2 * tolerance + 1e-12);
    QVERIFY(qAbs(line.angle - std::atan2(to.y() - from.y(), to.x() - from.x())) < 0.01);
  }

  // Two walls meeting: two segments, each ending near the corner, also where the walls meet at
  // a shallow angle (30 degrees off straight).
  void corners_data() {
    QTest::addColumn<QPointF>("start");
    QTest::addColumn<QPointF>("corner");
    QTest::addColumn<QPointF>("end");
    QTest::newRow("right angle") << QPointF(0.5, 0.0) << QPointF(0.5, 1.0) << QPointF(-0.5, 1.0);
    QTest::newRow("shallow") << QPointF(1.0, -0.6) << QPointF(1.0, 0.4)
                             << QPointF(1.0 - std::sin(M_PI / 6), 0.4 + std::cos(M_PI / 6));
  }
  void corners() {
    QFETCH(QPointF, start);
    QFETCH(QPointF, corner);
    QFETCH(QPointF, end);
    // 1 cm apart; the corner point belongs to the first wall only.
    Points second = wall(corner, end, 101);
    second.erase(second.begin());
    const std::vector<ExtractedLine> lines = extract(wall(start, corner, 101) + second);
    QCOMPARE(int(lines.size()), 2);
    QVERIFY(near(lines[0].x1, lines[0].y1, start, 1e-6));
    QVERIFY(near(lines[0].x2, lines[0].y2, corner, 0.015));
    QVERIFY(near(lines[1].x1, lines[1].y1, corner, 0.015));
    QVERIFY(near(lines[1].x2, lines[1].y2, end, 1e-6));
  }

  // A wall from point 0 keeps point 0, one that runs to the last point keeps the last point, and
  // the clutter between them gives nothing.
  void wallsAtBothEndsOfTheScan() {
    const Points first = wall({1.0, 0.2}, {1.0, 0.6}, 41);
    const Points last = wall({-0.9, 0.8}, {-1.2, -0.2}, 60, 0.003);
    const std::vector<ExtractedLine> lines = extract(first + clutter({0.2, 1.5}, 15) + last);
    QCOMPARE(int(lines.size()), 2);
    QVERIFY(near(lines[0].x1, lines[0].y1, first.front(), 1e-6));
    QVERIFY(near(lines[1].x2, lines[1].y2, wall({-0.9, 0.8}, {-1.2, -0.2}, 60).back(), 0.002));
  }

  // Runs of points too close together to make a segment (eight points are too few; twelve
  // points 0.5 mm apart are shorter than 1 cm) and clutter yield nothing beside a real wall.
  void shortRunsAreNoSegments() {
    const Points eight = wall({0.3, 1.0}, {0.37, 1.0}, 8);
    const Points tight = wall({-0.5, 0.9}, {-0.5055, 0.9}, 12);
    const Points real = wall({-1.0, -0.2}, {-1.0, -0.8}, 61);
    const std::vector<ExtractedLine> lines = extract(clutter({0.9, 0.0}, 6) + eight + clutter({0.6, 1.4}, 4) +
                                                     tight + clutter({-0.2, 1.8}, 5) + real);
    QCOMPARE(int(lines.size()), 1);
    QVERIFY(near(lines[0].x1, lines[0].y1, real.front(), 1e-6));
  }

  void overlapsMergeOrSplit_data() {
    // Points 0..19 on a level wall, 20..39 on an upright one 5 cm below its end.
    const Points corner = wall({-0.6, 1.0}, {0.5, 1.0}, 20) + wall({0.6, 0.95}, {0.6, -0.1}, 20);
    const Points straight = wall({-0.6, 1.0}, {0.6, 1.0}, 40);
    QTest::addColumn<Points>("points");
    QTest::addColumn<QVector<HandMade>>("made");
    QTest::addColumn<QVector<QPoint>>("left");
    QTest::newRow("parallel overlap merges")
        << straight << QVector<HandMade>{{0, 25, 0, 25}, {20, 39, 20, 39}} << QVector<QPoint>{{0, 39}};
    QTest::newRow("merge keeps the farther end")
        << straight << QVector<HandMade>{{0, 30, 0, 30}, {10, 20, 10, 20}} << QVector<QPoint>{{0, 30}};
    QTest::newRow("crossing overlap is split")
        << corner << QVector<HandMade>{{0, 24, 0, 19}, {17, 39, 20, 39}} << QVector<QPoint>{{0, 19}, {20, 39}};
    QTest::newRow("split emptying the second drops it")
        << corner << QVector<HandMade>{{0, 30, 0, 19}, {5, 8, 20, 39}} << QVector<QPoint>{{0, 19}};
    QTest::newRow("split emptying the first drops it")
        << corner << QVector<HandMade>{{22, 30, 0, 19}, {20, 39, 20, 39}} << QVector<QPoint>{{20, 39}};
    // The third candidate grew backwards over the second and into the first; once the second is
    // emptied, the first and the third still share points 15..19.
    const Points threeWalls = corner + wall({2.0, -2.0}, {3.0, -1.0}, 20);
    QTest::newRow("split emptying the first rechecks the one before it")
        << threeWalls << QVector<HandMade>{{0, 19, 0, 19}, {22, 26, 40, 59}, {15, 39, 20, 39}}
        << QVector<QPoint>{{0, 19}, {20, 39}};
  }
  void overlapsMergeOrSplit() {
    QFETCH(Points, points);
    QFETCH(QVector<HandMade>, made);
    QFETCH(QVector<QPoint>, left);
    QCOMPARE(resolve(points, made), left);
  }

  // The window's lists: points beyond 10 mm, counted from 0 in the order taken, with the angle
  // the view shows and the point in the plane.
  void pointListsOfADrawnScan() {
    LaserScan scan;
    scan.points = {{0.1f, 0.0f, 0}, {0.2f, 0.009f, 0}, {0.3f, 1.5f, 0}, {0.4f, 2.0f, 0}};
    const QVector<QPointF> shown = {{0.6, 0}, {0.7, 9}, {0.8, 1500}, {0.9, 2000}};
    const LinePointLists lists = linePointsOf(scan, shown);
    QCOMPARE(lists.indices, (std::vector<int32_t>{0, 1}));
    QCOMPARE(lists.angles, (std::vector<double>{0.8, 0.9}));
    QCOMPARE(lists.ranges, (std::vector<double>{1.5, 2.0}));
    QVERIFY(qAbs(lists.x[0] - 1.5 * std::cos(0.8)) < 1e-12 && qAbs(lists.y[1] - 2.0 * std::sin(0.9)) < 1e-12);
  }

  // Only segments longer than 0.5 m are drawn, numbered as drawn; the view keeps 30.
  void drawingIntoTheView() {
    PlotWindow window;
    Plot &view = *window.plot;
    std::vector<ExtractedLine> lines;
    // Every other line is 1 m long; the others are 0.5 m or 0.3 m and are not drawn.
    for (int i = 0; i < 80; ++i) {
      const double length = (i % 4 == 1) ? 0.5 : (i % 4 == 3 ? 0.3 : 1.0);
      const double y = 0.5 + 0.05 * i;
      lines.push_back({1.0, y, 1.0 - length, y, length, M_PI});
    }
    QTest::ignoreMessage(QtDebugMsg, "angle: 90 range: 1");
    QCOMPARE(drawExtractedLines(view, lines), 40);
    for (int k = 0; k < Plot::kLineScanCount; ++k) {
      const QVector<QPointF> &samples = view.lineScanData(k)->samples();
      const double y = 0.5 + 0.05 * (2 * k);  // the k-th line of 1 m
      QCOMPARE(samples.size(), 2);
      QVERIFY(qAbs(samples[0].x() - std::atan2(y, 1.0)) < 1e-12);
      QVERIFY(qAbs(samples[0].y() - std::hypot(1.0, y) * 1000.0) < 1e-9);
      QVERIFY(qAbs(samples[1].x() - M_PI / 2) < 1e-12);
      QVERIFY(qAbs(samples[1].y() - y * 1000.0) < 1e-9);
    }
  }
};


SCANVALE_VIEW_TEST_MAIN(TestLineExtractor)
#include "test_line_extraction.moc"
