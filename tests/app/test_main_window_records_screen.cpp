// A recording played in the main window under Xvfb: after two ticks the first module's view
// shows the recording's second scan (a square room, 250 mm to each wall) and the position 2/3;
// the first and third scans' rooms (200 and 300 mm) are not drawn.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "modal_answerer.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "records_test_support.h"
#include "screenshot.h"
#include "test_environment.h"

#include <QAction>
#include <QTest>
#include <qwt_text_label.h>

#include <cmath>

namespace {
// A square room of the given half side seen from its centre, 720 points.
LaserScan squareRoom(double halfSideM, uint64_t stamp) {
  LaserScan scan;
  scan.stamp = stamp;
  for (int i = 0; i < 720; ++i) {
    const double a = 2 * M_PI * i / 720;
    scan.points.push_back({float(a), float(halfSideM / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)))), 50.f});
  }
  scan.pointCount = 720;
  scan.config.angleIncrement = float(2 * M_PI / 720);
  scan.config.scanTime = 0.1f;
  scan.scanFrequency = 10.0;
  return scan;
}

bool brightNear(const QImage &image, QPoint centre) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const QPoint p = centre + QPoint(dx, dy);
      if (!image.rect().contains(p)) continue;
      const QColor c(image.pixel(p));
      if (c.red() > 200 && c.green() > 200 && c.blue() > 200) return true;
    }
  return false;
}
}  // namespace

class TestMainWindowRecordsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void playedRecordingShowsItsSecondScan() {
    OrvixSettings::instance()->clear();
    const QString file = m_env.workDir() + "/rooms.kvbag";
    QVERIFY(records_test::writeRecording(file, {squareRoom(0.2, 1), squareRoom(0.25, 2), squareRoom(0.3, 3)}));

    OrvixMainWindow window;
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalAnswerer answerer;
    answerer.arm(records_test::answerWith(file));
    window.findChild<QAction *>(QStringLiteral("actionPlay"))->trigger();
    answerer.disarm();
    Plot *view = window.plotWindow(0)->plot;
    QVERIFY(QTest::qWaitFor([&] { return view->playTimeLabel()->text().text() == QLatin1String("2/3"); }, 10000));
    // Paused at once, so the grab and the probes see the same scan.
    QAction *playAction = window.findChild<QAction *>(QStringLiteral("actionPlay"));
    playAction->setChecked(false);
    window.on_actionPlay_triggered(false);
    QTest::qWait(300);

    const QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_playing_recording")).isEmpty());
    QVERIFY(view->playTimeLabel()->isVisible());
    QCOMPARE(view->playTimeLabel()->text().text(), QStringLiteral("2/3"));

    const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
    auto pixel = [&](double azimuthDeg, double radiusMm) {
      const QPointF canvasPos = view->canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
      return view->canvas()->mapTo(&window, canvasPos.toPoint()) + frameOffset;
    };
    QString failures;
    for (double a : {20.0, 110.0, 200.0, 290.0}) {
      const double across = 1.0 / std::max(std::fabs(std::cos(a * M_PI / 180)), std::fabs(std::sin(a * M_PI / 180)));
      if (!brightNear(shot, pixel(a, 250 * across))) failures += QStringLiteral("no wall at %1° 250 mm\n").arg(a);
      for (double other : {200.0, 300.0})
        if (brightNear(shot, pixel(a, other * across)))
          failures += QStringLiteral("a wall at %1° %2 mm\n").arg(a).arg(other);
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowRecordsScreen)
#include "test_main_window_records_screen.moc"
