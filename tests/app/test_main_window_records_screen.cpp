// A recording played in the main window under Xvfb: after two ticks the first module's view
// shows the recording's second scan (a square room, 250 mm to each wall) and the position 2/3;
// the first and third scans' rooms (200 and 300 mm) are not drawn. So it is also when the third
// module's view was shown alone before: Play brings the first module's view in its place. While
// playing and while recording from the RV7 emulator, the play and record buttons show their
// active icons. A CLF file that stops part way, played in the English program, is told in a box
// that names the kind of file, in plain English.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "event_waits.h"
#include "modal_answerer.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "records_test_support.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"
#include "screenshot.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QAction>
#include <QCursor>
#include <QMessageBox>
#include <QTest>
#include <QToolBar>
#include <QTranslator>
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
// The share of a tool button's pixels on screen that have the colour of its icon's tile, and
// whether the middle of the icon shows the tile (a pause's gap, a stop's square shows white).
struct ButtonLook {
  double tileShare = 0;
  QColor middle;
};
ButtonLook buttonLook(const QImage &shot, QMainWindow &window, QAction *action, QColor tile) {
  QWidget *button = window.findChild<QToolBar *>(QStringLiteral("mainToolBar"))->widgetForAction(action);
  const QPoint frameOffset = window.geometry().topLeft() - window.frameGeometry().topLeft();
  const QRect area(button->mapTo(&window, QPoint(0, 0)) + frameOffset, button->size());
  int near = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c(shot.pixel(x, y));
      if (std::abs(c.red() - tile.red()) + std::abs(c.green() - tile.green()) + std::abs(c.blue() - tile.blue()) < 40)
        ++near;
    }
  return {double(near) / double(area.width() * area.height()), QColor(shot.pixel(area.center()))};
}
const QColor kTransportTile(0x2F, 0x6F, 0xC4);
const QColor kRecordTile(0xC8, 0x3A, 0x32);
}  // namespace

class TestMainWindowRecordsScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void playedRecordingShowsItsSecondScan_data() {
    QTest::addColumn<bool>("thirdViewAlone");  // else the first view alone, as the window starts
    QTest::newRow("first view") << false;
    QTest::newRow("third view alone before") << true;
  }
  void playedRecordingShowsItsSecondScan() {
    QFETCH(bool, thirdViewAlone);
    OrvixSettings::instance()->clear();
    const QString file = m_env.workDir() + "/rooms.kvbag";
    QVERIFY(records_test::writeRecording(file, {squareRoom(0.2, 1), squareRoom(0.25, 2), squareRoom(0.3, 3)}));

    OrvixMainWindow window;
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (thirdViewAlone) {
      // As a person does: all three views, then the single view under the pointer.
      const auto choose = [&window](const char *text) {
        chooseInPopup([&window] { window.showContextMenu(QPoint()); }, QString::fromUtf8(text));
      };
      choose("分屏显示");
      QVERIFY(QTest::qWaitFor([&] { return window.plotWindow(2)->isVisible() && window.plotWindow(2)->height() > 100; }, 10000));
      QCursor::setPos(window.plotWindow(2)->mapToGlobal(window.plotWindow(2)->rect().center()));
      choose("单屏显示");
      QVERIFY(window.plotWindow(2)->isVisible() && !window.plotWindow(0)->isVisible());
    }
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
    // A playback tick that outlived the pause would have moved on to 3/3 by then.
    QVERIFY(passTimerRounds(100));

    const QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, thirdViewAlone ? QStringLiteral("main_window_playing_recording_after_third_view")
                                                   : QStringLiteral("main_window_playing_recording"))
                 .isEmpty());
    QVERIFY(window.plotWindow(0)->isVisible());
    QVERIFY(!window.plotWindow(2)->isVisible());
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

  void stoppedPlayFileIsToldInEnglish() {
    OrvixSettings::instance()->clear();
    QTranslator english;
    QVERIFY(english.load(QStringLiteral(":/translations/orvix/Orvix_en.qm")));
    QVERIFY(QCoreApplication::installTranslator(&english));
    const QString file = m_env.workDir() + "/odom.clf";
    QFile clf(file);
    QVERIFY(clf.open(QIODevice::WriteOnly));
    clf.write("FLASER 2 0.0 1.0 10 0.1 1.1 20 77\nODOM 1 2 3\n");  // the first record 34 bytes
    clf.close();

    OrvixMainWindow window;
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalAnswerer answerer;
    QImage boxShot;
    QString title, text;
    const ModalAnswerer::Answer chooseFile = records_test::answerWith(file);
    answerer.arm([&](QWidget *modal) {
      if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        title = box->windowTitle();
        text = box->text();
        boxShot = screenshot::grabScreen(box);
      }
      chooseFile(modal);
    });
    window.findChild<QAction *>(QStringLiteral("actionPlay"))->trigger();
    answerer.disarm();
    QCoreApplication::removeTranslator(&english);
    QVERIFY(!boxShot.isNull());
    QVERIFY(!screenshot::save(boxShot, QStringLiteral("play_file_stopped_en")).isEmpty());
    QCOMPARE(title, QStringLiteral("Error reading the CLF file"));
    QCOMPARE(text, QStringLiteral("Reading the play file stopped at byte 34: \"ODOM\" is not a FLASER record\n"
                                  "The one scan before it has been loaded."));
    QCOMPARE(window.playListRef().size(), 1);
  }

  void activePlayAndRecordButtonsAreNotBlank() {
    OrvixSettings::instance()->clear();
    OrvixSettings::instance()->setValue(QStringLiteral("Universal/appPlayRecord"), true);
    rv7emu::Emulator emulator;
    rv7emu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyRV7").toStdString();
    QVERIFY(emulator.start(options));
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), emulator.linkPath());
    window.resize(1200, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto act = [&](const char *name) { return window.findChild<QAction *>(QLatin1String(name)); };
    ModalAnswerer answerer;

    // Recording: the stop icon, a white square in the red tile.
    int received = 0;
    connect(&window, &OrvixMainWindow::lidarScanDataSender, this, [&received](LaserScan) { ++received; });
    act("actionConnect")->trigger();
    QVERIFY2(QTest::qWaitFor([&] { return received >= 5; }, 20000), window.lidarRef().DescribeError().c_str());
    const QString file = m_env.workDir() + "/buttons.kvbag";
    answerer.arm(records_test::answerWith(file));
    act("actionRecord")->trigger();
    answerer.disarm();
    QVERIFY(act("actionRecord")->isChecked());
    // The grab paints the window's present state itself: nothing to wait for.
    QImage shot = screenshot::grabScreen(&window);
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_recording_button")).isEmpty());
    const ButtonLook recording = buttonLook(shot, window, act("actionRecord"), kRecordTile);
    act("actionRecord")->trigger();
    act("actionConnect")->trigger();
    QVERIFY(QTest::qWaitFor([&] { return !window.isTaskRunning(); }, 10000));
    QVERIFY2(recording.tileShare > 0.15, qPrintable(QString::number(recording.tileShare)));
    QVERIFY2(recording.middle.lightness() > 200, qPrintable(recording.middle.name()));

    // Playing: the pause icon, whose middle is the blue tile between its two bars.
    answerer.arm(records_test::answerWith(QString(), QMessageBox::No));
    act("actionPlay")->trigger();
    answerer.disarm();
    QVERIFY(act("actionPlay")->isChecked());
    shot = screenshot::grabScreen(&window);
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_playing_button")).isEmpty());
    const ButtonLook playing = buttonLook(shot, window, act("actionPlay"), kTransportTile);
    QVERIFY2(playing.tileShare > 0.15, qPrintable(QString::number(playing.tileShare)));
    QVERIFY2(std::abs(playing.middle.blue() - kTransportTile.blue()) < 30 && playing.middle.red() < 100,
             qPrintable(playing.middle.name()));
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowRecordsScreen)
#include "test_main_window_records_screen.moc"
