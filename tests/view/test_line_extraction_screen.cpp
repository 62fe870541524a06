// Extracted walls on a real window under Xvfb: a view shows a room's scan and the green
// segments the extraction found along its walls; saved as build/screenshots/line_extraction.png.
#include "line_extraction_view.h"
#include "line_extractor.h"
#include "plot.h"
#include "plot_window.h"
#include "screenshot.h"
#include "view_test_main.h"

#include <QTest>

#include <cmath>

class TestLineExtractionScreen : public QObject {
  Q_OBJECT

 private slots:
  void segmentsAlongTheWalls() {
    // A square room turned 45 degrees round the lidar, its corners 0.38 m away (the view's scale
    // ends at 400 mm), so each wall is about 0.54 m long.
    LaserScan scan;
    QVector<QPointF> shown;
    const int n = 1440;
    for (int i = 0; i < n; ++i) {
      const double angle = 2.0 * M_PI * i / n;
      const double range = 0.38 / (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle)));
      scan.points.push_back({float(angle), float(range), 50.0f});
      shown << QPointF(angle, range * 1000.0);
    }
    const LinePointLists lists = linePointsOf(scan, shown);
    LineExtractor extractor;
    extractor.setScanPoints(lists.angles, lists.indices, lists.ranges, lists.x, lists.y);
    std::vector<ExtractedLine> lines;
    extractor.extract(lines);

    PlotWindow window;
    window.resize(900, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Plot *plot = window.plot;
    plot->updateLaserScan(shown, {}, false);
    QCOMPARE(drawExtractedLines(*plot, lines), 4);
    plot->replot();
    const QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("line_extraction")).isEmpty());

    // Halfway along each wall the segment's green lies over the scan's white points.
    const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
    auto isGreen = [](const QColor &c) { return c.green() > 200 && c.red() < 100 && c.blue() < 100; };
    for (int wall = 0; wall < 4; ++wall) {
      const double azimuthDeg = 45.0 + 90.0 * wall;
      const double radiusMm = 380.0 / std::sqrt(2.0);
      const QPointF canvasPos = plot->canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
      const QPoint centre = plot->canvas()->mapTo(&window, canvasPos.toPoint()) + frameOffset;
      int green = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) green += isGreen(QColor(shot.pixel(centre + QPoint(dx, dy))));
      QVERIFY2(green >= 3, qPrintable(QStringLiteral("wall %1 near (%2,%3)").arg(wall).arg(centre.x()).arg(centre.y())));
    }
  }
};

SCANVALE_VIEW_TEST_MAIN(TestLineExtractionScreen)
#include "test_line_extraction_screen.moc"
