// The main window under Xvfb with its three module views shown, fed live by the RV7 emulator
// through the acquisition task: the screenshot shows each module's surfaces where the scene puts
// them.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "rv7_emulator.h"
#include "rv7_scene_probes.h"
#include "rv7_lidar_setup.h"
#include "scan_series.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QTest>

#include <memory>

// Runs one emulated scan through the acquisition task into the window, grabs the window once, then
// probes that single image for each of the three views. The scene check supplies polar positions,
// and the test turns them into image pixels through the view's own scale.
class TestMainWindowScanScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void threeModuleViewsShowTheScene() {
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(emulator.start(options));

    // Declared after the emulator, so it is destroyed first and the device outlives its reader.
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), emulator.linkPath());
    QVERIFY2(rv7_scene::showOneScanInEveryView(window, QSize(1400, 1000)), window.lidarRef().DescribeError().c_str());

    const QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_three_modules")).isEmpty());

    // mapTo counts from the client area, while the probes count from the frame's corner: a client
    // at (104, 130) in a frame at (100, 100) adds (4, 30).
    const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
    // Collected over all three views, so one bad view does not hide the others' results.
    QString failures;
    for (int m = 0; m < 3; ++m) {
      Plot *view = window.plotWindow(m)->plot;
      failures += rv7_scene::check(shot, m, *view, [&](double azimuthDeg, double radiusMm) {
        const QPointF canvasPos = view->canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
        return view->canvas()->mapTo(&window, canvasPos.toPoint()) + frameOffset;
      });
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowScanScreen)
#include "test_main_window_scan_screen.moc"
