// Three module views in a real window under Xvfb, as the main window lays them out (two above,
// one below), fed with room scans; the screenshot is checked where the scan points must be.

#include "intensity_symbol.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_scene.h"
#include "screenshot.h"
#include "view_test_main.h"

#include <QGridLayout>
#include <QtTest>

class TestScanViewScreen : public QObject {
  Q_OBJECT
 private slots:
  void threeViewsShowTheirScans();
  void zoomedViewShowsTheTargetUpClose();
};

namespace {

// Screen pixel of a plot coordinate, in the grabbed image of 'window'.
QPoint imagePos(QWidget *window, Plot *plot, double azimuthDeg, double radiusMm) {
  const QPointF canvasPos = plot->canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
  const QPoint inWindow = plot->canvas()->mapTo(window, canvasPos.toPoint());
  const QPoint frameOffset = window->geometry().topLeft() - window->frameGeometry().topLeft();
  return inWindow + frameOffset;
}

}  // namespace

void TestScanViewScreen::threeViewsShowTheirScans() {
  QWidget window;
  window.setWindowTitle(QStringLiteral("scanvale views"));
  auto *grid = new QGridLayout(&window);
  PlotWindow *views[3];
  for (int i = 0; i < 3; ++i) views[i] = new PlotWindow(&window);
  grid->addWidget(views[0], 0, 0);
  grid->addWidget(views[1], 0, 1);
  grid->addWidget(views[2], 1, 0, 1, 2);
  window.resize(1400, 1000);
  // Shown first: every resize lays the labels out again and resets their texts.
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));

  RoomSpec specs[3];
  specs[1].targetAzimuthDeg = 270.0;
  specs[1].targetRangeMm = 120.0;
  specs[2].halfWidthMm = 340.0;
  specs[2].halfDepthMm = 180.0;
  ScanScene scenes[3];
  for (int i = 0; i < 3; ++i) {
    scenes[i] = roomScene(specs[i]);
    Plot *plot = views[i]->plot;
    const bool coloured = i < 2;  // the third module reports no intensities
    plot->updateRV7Info(QStringLiteral("模块%1 地址%2").arg(i + 1).arg(1 << i));
    plot->clear();
    plot->setIntensityRange(scenes[i].minIntensity, scenes[i].maxIntensity);
    // Track a point beside the checked ones: the ray's end symbol covers the point it tracks.
    const int trackedIndex = scenes[i].points.size() / 4 + 6;
    const QPointF tracked = scenes[i].points[trackedIndex];
    plot->updateMouseTracking(tracked.x(), tracked.y(), scenes[i].intensities[trackedIndex].y(), trackedIndex);
    plot->updateLaserScan(scenes[i].points, scenes[i].intensities, coloured);
    plot->updateScanFrequency(QStringLiteral("10.0(10.0)Hz"));
    plot->updateSampleRate(QStringLiteral("1.6(1.6)K"));
    plot->replot();
  }
  views[0]->setMeanAndStdvVisible(true);
  views[0]->plot->layoutOverlays(true);
  views[0]->plot->updateMeanAndDev(220.0, 219.75, 0.42, 218.0, 221.0);

  const QImage shot = screenshot::grabScreen(&window);
  QVERIFY(!shot.isNull());
  QVERIFY(!screenshot::save(shot, QStringLiteral("scan_view_three_modules")).isEmpty());

  // Each view's background where no scan reaches: just inside the canvas' top-left corner.
  for (PlotWindow *view : views) {
    const QPoint corner = view->plot->canvas()->mapTo(&window, QPoint(3, view->plot->height() / 2)) +
                          (window.geometry().topLeft() - window.frameGeometry().topLeft());
    QCOMPARE(QColor(shot.pixel(corner)), QColor(13, 34, 97));
  }

  struct Check {
    int view;
    int index;  // scan point
    QColor colour;
  };
  const int n = scenes[0].points.size();
  const Check checks[] = {
      {0, n / 4, QColor(255, 0, 255)},      // view 1: the target at 90 degrees, brightest
      {1, 3 * n / 4, QColor(255, 0, 255)},  // view 2: its target at 270 degrees
      {0, 0, intensityColor(scenes[0].intensities[0].y(), 0.0f, 127.0f)},  // wall straight ahead
      {1, n / 2, intensityColor(scenes[1].intensities[n / 2].y(), 0.0f, 127.0f)},  // wall behind
      {2, n / 8, QColor(Qt::white)},  // no intensities: the symbol's own white
      {2, 5 * n / 8, QColor(Qt::white)},
  };
  for (const Check &check : checks) {
    const QPointF p = scenes[check.view].points[check.index];
    const QPoint pos = imagePos(&window, views[check.view]->plot, p.x() * 180.0 / M_PI, p.y());
    QVERIFY2(QColor(shot.pixel(pos)) == check.colour,
             qPrintable(QStringLiteral("view %1 point %2 at (%3,%4): %5, expected %6")
                            .arg(check.view)
                            .arg(check.index)
                            .arg(pos.x())
                            .arg(pos.y())
                            .arg(QColor(shot.pixel(pos)).name(), check.colour.name())));
  }
}

void TestScanViewScreen::zoomedViewShowsTheTargetUpClose() {
  PlotWindow window;
  window.resize(800, 800);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  Plot *plot = window.plot;
  const ScanScene scene = roomScene();
  plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
  plot->updateLaserScan(scene.points, scene.intensities, true);
  // Zoomed onto the target at 90 degrees, 150 mm: the grid fills in with finer circles.
  plot->zoom(QwtPointPolar(90.0, 150.0), 0.2);
  plot->replot();
  const QImage shot = screenshot::grabScreen(&window);
  QVERIFY(!screenshot::save(shot, QStringLiteral("scan_view_zoomed")).isEmpty());
  const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
  const QPointF target = plot->canvas()->transform(QwtPointPolar(90.0, 150.0));
  QVERIFY(std::abs(target.x() - plot->canvas()->width() / 2.0) < 1.0);
  for (double azimuth : {86.0, 90.0, 94.0}) {
    const QPointF p = plot->canvas()->transform(QwtPointPolar(azimuth, 150.0));
    const QPoint pos = plot->canvas()->mapTo(&window, p.toPoint()) + frameOffset;
    QCOMPARE(QColor(shot.pixel(pos)), QColor(255, 0, 255));
  }
}

SCANVALE_VIEW_TEST_MAIN(TestScanViewScreen)
#include "test_scan_view_screen.moc"
