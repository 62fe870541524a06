// The main window's line extraction offscreen: a scan of a room handed to the scan handler, then
// the entry draws the room's walls into the first view, and the next scan drawn clears them.
#include "orvix_main_window.h"

#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_series.h"
#include "test_environment.h"

#include <QTest>

#include <cmath>

namespace {

// A square room turned 45 degrees round the lidar: corners 2 m away straight ahead, left,
// behind and right, so that each wall runs from one corner of the scan's quarter to the next.
// One point per 0.25 degree; every 10th point is a lost return (range 0).
LaserScan roomScan() {
  LaserScan scan;
  const int n = 1440;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * i / n;
    const double range = (i % 10 == 5) ? 0.0 : 2.0 / (std::fabs(std::cos(angle)) + std::fabs(std::sin(angle)));
    scan.points.push_back({float(angle), float(range), 100.0f});
  }
  scan.pointCount = n;
  scan.config.angleIncrement = float(2.0 * M_PI / n);
  scan.config.scanTime = 0.1f;
  return scan;
}

QPointF planar(const QPointF &polarMm) {
  return QPointF(std::cos(polarMm.x()), std::sin(polarMm.x())) * (polarMm.y() / 1000.0);
}

bool near(const QPointF &a, const QPointF &b) { return std::hypot(a.x() - b.x(), a.y() - b.y()) < 0.03; }

}  // namespace

class TestMainWindowLines : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void wallsOfTheLastDrawnScanAreDrawn() {
    OrvixSettings::instance()->clear();
    OrvixMainWindow window;
    Plot *view = window.plotWindow(0)->plot;
    window.handleLaserScanData(roomScan(), true);
    window.extractOdometryLines();

    const QPointF corners[] = {{2, 0}, {0, 2}, {-2, 0}, {0, -2}, {2, 0}};
    for (int k = 0; k < 4; ++k) {
      const QVector<QPointF> &ends = view->lineScanData(k)->samples();
      QCOMPARE(ends.size(), 2);
      QVERIFY2(near(planar(ends[0]), corners[k]) && near(planar(ends[1]), corners[k + 1]), qPrintable(QString::number(k)));
    }
    QVERIFY(view->lineScanData(4)->samples().isEmpty());

    window.handleLaserScanData(roomScan(), true);
    QVERIFY(view->lineScanData(0)->samples().isEmpty());
  }
};

QTEST_MAIN(TestMainWindowLines)
#include "test_main_window_lines.moc"
