// The main window under Xvfb, streaming from the emulated lidars: the generic serial lidar's room
// (its target panel at 1000 mm, its far corner at 2.9 m) and a network lidar's room (6.1 m in its
// far corner) lie wholly on the view's canvas and are drawn there; an RV7 connected after them
// is drawn exactly as in a view that never showed another source, and its scene is where the
// RV7's fixed scale puts it.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "emulated_sources.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "radial_scale.h"
#include "rv7_scene_probes.h"
#include "scan_series.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QPainter>
#include <QTest>

Q_DECLARE_METATYPE(EmulatedSource)

namespace {

constexpr int kDeviceWaitMs = 15000;

// Window pixel of a plot coordinate of a view, in a screenshot of 'window' (frame included).
QPoint shotPixel(OrvixMainWindow &window, Plot *view, double azimuthDeg, double radiusMm) {
  const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
  const QPointF canvasPos = view->canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
  return view->canvas()->mapTo(&window, canvasPos.toPoint()) + frameOffset;
}

bool hasPointColourNear(const QImage &image, QPoint centre, const QSet<QRgb> &colours) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const QPoint p = centre + QPoint(dx, dy);
      if (image.rect().contains(p) && colours.contains(image.pixel(p) | 0xFF000000u)) return true;
    }
  return false;
}

// The view's canvas as its own drawing gives it, at its current size.
QImage canvasImage(const Plot &plot, const QSize &size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  plot.drawCanvas(&painter, QRectF(image.rect()));
  return image;
}

}  // namespace

class TestMainWindowRadialScaleScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  EmulatedLidar m_lidar;

 private slots:
  void init() { OrvixSettings::instance()->clear(); }
  void cleanup() { m_lidar.stop(); }

  void roomLiesOnTheCanvas_data() {
    QTest::addColumn<EmulatedSource>("source");
    QTest::addColumn<double>("endMm");
    QTest::addColumn<QString>("shot");
    QTest::newRow("generic serial lidar") << EmulatedSource::GenericSerial << 3200.0
                                          << QStringLiteral("main_window_generic_serial_room");
    QTest::newRow("PLX") << EmulatedSource::Plx << 6400.0 << QStringLiteral("main_window_plx_room");
  }
  void roomLiesOnTheCanvas() {
    QFETCH(EmulatedSource, source);
    QFETCH(double, endMm);
    QFETCH(QString, shot);
    OrvixMainWindow window;
    QVERIFY(m_lidar.start(source, window.lidarRef(), m_env.workDir()));
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.on_actionConnect_triggered(true);
    Plot *view = window.plotWindow(0)->plot;
    auto pointsShown = [&] {
      int shown = 0;
      for (const QPointF &p : view->scanData()->samples()) shown += p.y() > 0.0;
      return shown;
    };
    QVERIFY2(QTest::qWaitFor([&] { return view->radialScaleEnd() == endMm && pointsShown() > 100; }, kDeviceWaitMs),
             qPrintable(QStringLiteral("scale end %1 mm, %2 points").arg(view->radialScaleEnd()).arg(pointsShown())));
    // Stopped before the grab, so the image and the view's data are of one scan.
    window.on_actionDisconnect_triggered();
    QCoreApplication::processEvents();

    const QImage image = screenshot::grabScreen(&window);
    QVERIFY(!image.isNull());
    QVERIFY(!screenshot::save(image, shot).isEmpty());

    const QRect canvas = view->canvas()->rect();
    const QSet<QRgb> colours = rv7_scene::pointColours(*view);
    QString failures;
    int checked = 0, drawn = 0;
    const QVector<QPointF> samples = view->scanData()->samples();
    for (int i = 0; i < samples.size(); ++i) {
      const QPointF p = samples[i];
      if (!(p.y() > 0.0)) continue;
      const double azimuthDeg = p.x() * 180.0 / M_PI;
      const QPointF onCanvas = view->canvas()->transform(QwtPointPolar(azimuthDeg, p.y()));
      if (!canvas.contains(onCanvas.toPoint()))
        failures += QStringLiteral("point %1 (%2° %3 mm) off the canvas at %4,%5\n")
                        .arg(i).arg(azimuthDeg, 0, 'f', 1).arg(p.y(), 0, 'f', 0).arg(onCanvas.x()).arg(onCanvas.y());
      if (i % 10 != 0) continue;
      ++checked;
      drawn += hasPointColourNear(image, shotPixel(window, view, azimuthDeg, p.y()), colours);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.left(2000)));
    // The tracking ray, its readout and the labels cover a few points; the rest must show.
    QVERIFY2(drawn >= checked * 9 / 10, qPrintable(QStringLiteral("%1 of %2 points drawn").arg(drawn).arg(checked)));
  }

  void rv7AfterAnotherSourceIsDrawnAsEver() {
    OrvixMainWindow window;
    QVERIFY(m_lidar.start(EmulatedSource::GenericSerial, window.lidarRef(), m_env.workDir()));
    window.resize(1400, 1000);
    for (int m = 0; m < 3; ++m) window.plotWindow(m)->show();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.on_actionConnect_triggered(true);
    QVERIFY(QTest::qWaitFor([&] { return window.plotWindow(0)->plot->radialScaleEnd() == 3200.0; }, kDeviceWaitMs));
    window.on_actionDisconnect_triggered();

    QVERIFY(m_lidar.start(EmulatedSource::Rv7, window.lidarRef(), m_env.workDir()));
    QVERIFY2(rv7_scene::showOneScanInEveryView(window, QSize(1400, 1000)), window.lidarRef().DescribeError().c_str());

    const QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_rv7_after_another_source")).isEmpty());
    QString failures;
    for (int m = 0; m < 3; ++m) {
      Plot *view = window.plotWindow(m)->plot;
      QCOMPARE(view->radialScaleEnd(), radial_scale::kFixedEndMm);
      failures += rv7_scene::check(shot, m, *view, [&](double azimuthDeg, double radiusMm) {
        return shotPixel(window, view, azimuthDeg, radiusMm);
      });

      // A view that never left the fixed scale, given the same scan, draws the same pixels.
      Plot fresh(nullptr, 4800);
      fresh.clear();  // the handler empties the segment curves before each scan
      fresh.setAzimuthOrigin(view->azimuthOrigin());
      fresh.setIntensityRange(view->scanData()->minIntensity(), view->scanData()->maxIntensity());
      const QVector<QPointF> intensities = view->scanData()->intensityData();
      fresh.updateLaserScan(view->scanData()->samples(), intensities, !intensities.isEmpty());
      fresh.trackData()->setSamples(view->trackData()->samples());
      const QSize size = view->canvas()->size();
      const QImage drawn = canvasImage(*view, size);
      if (drawn != canvasImage(fresh, size)) {
        screenshot::save(drawn, QStringLiteral("main_window_rv7_after_another_source_view%1").arg(m));
        screenshot::save(canvasImage(fresh, size), QStringLiteral("main_window_rv7_fresh_view%1").arg(m));
        QFAIL(qPrintable(QStringLiteral("module %1 is drawn unlike a view that never left the fixed scale").arg(m)));
      }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowRadialScaleScreen)
#include "test_main_window_radial_scale_screen.moc"
