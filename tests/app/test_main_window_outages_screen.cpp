// What a person sees when the device cannot be reached, grabbed from a real X server. The
// gauge: the maximized window connected to the generic serial emulator, the gauge moved to
// 12 Hz, the device unplugged and the gauge dragged on to 14 Hz; the warning stands over the
// window and the tool bar still reads the 12 Hz the device last reported. A reconnection that
// gives up: the busy box and the toasts say so.
#include "orvix_main_window.h"

#include "acquisition_test_main.h"
#include "device_test_support.h"
#include "event_waits.h"
#include "generic_serial_emulator.h"
#include "lidar_setups.h"
#include "link_appearances.h"
#include "modal_answerer.h"
#include "notify.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "round_progress_bar.h"
#include "screenshot.h"
#include "test_environment.h"
#include "utility.h"

#include <QAction>
#include <QLabel>
#include <QScreen>
#include <QMessageBox>
#include <QTest>

namespace {

constexpr int kDeviceWaitMs = 30000;

// The share of the area's pixels that are dark enough to be text.
double darkShare(const QImage &image, const QRect &area) {
  int dark = 0;
  int total = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x, ++total) dark += image.pixelColor(x, y).lightness() < 90;
  return total ? double(dark) / total : 0.0;
}

}  // namespace

class TestMainWindowOutagesScreen : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  // The maximized window connected to a generic serial emulator of 8 intensity bits, its scans
  // counted.
  void connectToGeneric(gsemu::Emulator &emulator, OrvixMainWindow &window, int &scans) {
    gsemu::Options options;
    options.linkPath = (m_env.workDir() + "/ttyGeneric").toStdString();
    options.sampleSize = 4;
    options.intensityBits = 8;
    QVERIFY(emulator.start(options));
    configureTofLidar(window.lidarRef(), options.linkPath, 230400, false);
    connect(&window, &OrvixMainWindow::lidarScanDataSender, this, [&scans](LaserScan) { ++scans; });
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.findChild<QAction *>(QStringLiteral("actionConnect"))->trigger();
    QVERIFY(QTest::qWaitFor([&] { return scans >= 3; }, kDeviceWaitMs));
  }

  // Every toast has come and gone.
  static bool toastsGone(const NotifyManager *toasts) {
    return QTest::qWaitFor([&] { return toasts->shownNotifies().isEmpty() && toasts->queuedRecords().isEmpty(); },
                           kDeviceWaitMs);
  }

 private slots:
  void gaugeWarnsWhenTheDeviceIsGone() {
    gsemu::Emulator emulator;
    int scans = 0;
    OrvixMainWindow window;
    connectToGeneric(emulator, window, scans);
    if (QTest::currentTestFailed()) return;

    window.findChild<QAction *>(QStringLiteral("actionAdjScanFreq"))->setChecked(true);
    window.on_actionAdjScanFreq_triggered(true);
    window.scanFrequencyGauge()->setValue(12.0);
    QVERIFY(QTest::qWaitFor([&] { return window.adjustTimer() == -1; }, kDeviceWaitMs));
    QCOMPARE(window.scanFrequencyLabel()->text(), QStringLiteral("12.00Hz"));

    emulator.hangUpFor(-1);
    QImage shot;
    QRect boxArea;
    bool boxExposed = false;
    ModalAnswerer answerer;
    answerer.arm([&](QWidget *modal) {
      if (qobject_cast<OrvixScanDialog *>(modal)) return;
      if (qobject_cast<QMessageBox *>(modal) && shot.isNull()) {
        // The screen as it stands: the box and the gauge are windows of their own above the main
        // window, which must not be raised over them for the grab.
        modal->raise();
        boxExposed = QTest::qWaitForWindowExposed(modal, 20000);
        const QRect frame = window.frameGeometry();
        // Each window paints its present state ahead of the grab, on the same connection.
        shot = screenshot::grabScreenArea(frame);
        boxArea = QRect(modal->frameGeometry().topLeft() - frame.topLeft(), modal->frameGeometry().size());
      }
      ModalAnswerer::accept(modal);
    });
    window.scanFrequencyGauge()->setValue(14.0);
    QVERIFY(QTest::qWaitFor([&] { return answerer.answeredCount() >= 1; }, kDeviceWaitMs));
    QVERIFY(boxExposed);
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_gauge_device_gone")).isEmpty());
    QVERIFY(answerer.answeredTexts().first().contains(QStringLiteral("连接雷达失败！！")));
    // The box stands over the window with its text; the label keeps the device's last frequency.
    QVERIFY(QRect(QPoint(0, 0), shot.size()).contains(boxArea));
    QVERIFY2(darkShare(shot, boxArea.adjusted(8, 8, -8, -8)) > 0.005,
             qPrintable(QString::number(darkShare(shot, boxArea))));
    QCOMPARE(window.scanFrequencyLabel()->text(), QStringLiteral("12.00Hz"));
    QVERIFY(window.scanFrequencyGauge()->isVisible());
    window.disconnectTask();
    QCoreApplication::processEvents();
  }

  // A generic serial device that answers its restarts but stays silent through three of them,
  // then streams again: once the scans are back the screen shows the one toast that the
  // reconnection succeeded (the one that it started has long gone) and no busy box; not a toast
  // of success for every restart the device answered.
  void silenceThatEndsShowsOneToastOfSuccess() {
    gsemu::Emulator emulator;
    int scans = 0;
    OrvixMainWindow window;
    connectToGeneric(emulator, window, scans);
    if (QTest::currentTestFailed()) return;
    // The toasts of the connect are gone before the outage begins.
    NotifyManager *toasts = window.notifications();
    QVERIFY(toastsGone(toasts));
    const int starts = emulator.commandCount(0x60);
    emulator.silenceFor(3600 * 1000);
    QVERIFY(QTest::qWaitFor([&] { return emulator.commandCount(0x60) >= starts + 3; }, 120000));
    emulator.silenceFor(0);
    const int before = scans;
    QVERIFY(QTest::qWaitFor([&] { return scans >= before + 5; }, kDeviceWaitMs));
    QVERIFY(QTest::qWaitFor([&] { return toasts->queuedRecords().isEmpty(); }, kDeviceWaitMs));
    QStringList bodies;
    for (Notify *toast : toasts->shownNotifies()) {
      QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 2000);
      bodies << toast->body();
    }
    const QImage shot = screenshot::grabScreenArea(window.screen()->geometry());
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_silence_recovered")).isEmpty());
    QCOMPARE(bodies, QStringList({Utility::AutoConnectToString(kvlidar::AutoConnectDone)}));
    QVERIFY(!window.connectingDialog()->isVisible());
    window.disconnectTask();
    QCoreApplication::processEvents();
  }

  // A Disconnect clicked during a silence, as the acquisition's last read waits: the window shows
  // the disconnected look, its title on standby, and after the click neither a toast nor the
  // busy box of a reconnection that nobody has to wait for (the toast that no data came, told
  // before the click, may still stand).
  void disconnectDuringASilenceShowsNoToast() {
    gsemu::Emulator emulator;
    int scans = 0;
    OrvixMainWindow window;
    connectToGeneric(emulator, window, scans);
    if (QTest::currentTestFailed()) return;
    NotifyManager *toasts = window.notifications();
    QVERIFY(toastsGone(toasts));
    FdCapture stderrCapture(2);
    emulator.silenceFor(3600 * 1000);
    QVERIFY(QTest::qWaitFor([&] { return stderrCapture.holds("timout count: 1\n"); }, kDeviceWaitMs));
    // What the link said before the click (that no data came) comes up before it.
    QVERIFY(deliverQueuedEvents(&window));
    QVERIFY(QTest::qWaitFor([&] { return toasts->queuedRecords().isEmpty(); }, kDeviceWaitMs));
    Appearances seen(this);
    QAction *connectAction = window.findChild<QAction *>(QStringLiteral("actionConnect"));
    connectAction->trigger();
    QVERIFY(!connectAction->isChecked());
    // What the link said until the device was stopped is on its way: delivered, and any toast it
    // brought given the time to come up.
    QVERIFY(deliverQueuedEvents(&window));
    QVERIFY(QTest::qWaitFor([&] { return toasts->queuedRecords().isEmpty(); }, kDeviceWaitMs));
    QVERIFY(passTimerRounds(100));
    const QImage shot = screenshot::grabScreenArea(window.screen()->geometry());
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_disconnected_during_silence")).isEmpty());
    QVERIFY2(seen.toastIds.isEmpty() && seen.busyBoxShows == 0, qPrintable(seen.text()));
    QVERIFY(!window.connectingDialog()->isVisible());
    const QString standby = QCoreApplication::translate("OrvixMainWindow", "待机");
    QVERIFY2(window.windowTitle().contains(standby), qPrintable(window.windowTitle()));
  }

  // The busy box and the toasts as a reconnection starts and then gives up: the box says that
  // the program gives up (not that it tries again), and each state has one toast.
  void busyBoxSaysTheReconnectionGivesUp() {
    OrvixMainWindow window;
    window.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.onLidarAutoConnectReciver(kvlidar::AutoConnectStarted);
    window.onLidarAutoConnectReciver(kvlidar::AutoConnectAttemptFailed);
    window.onLidarAutoConnectReciver(kvlidar::AutoConnectAttemptFailed);
    window.onLidarAutoConnectReciver(kvlidar::AutoConnectGaveUp);
    OrvixScanDialog *box = window.connectingDialog();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    const QString givenUp = Utility::AutoConnectToString(kvlidar::AutoConnectGaveUp);
    QCOMPARE(box->findChild<QLabel *>()->text(), givenUp);
    QCOMPARE(window.notifications()->shownNotifies().size(), 3);
    for (Notify *toast : window.notifications()->shownNotifies())
      QTRY_COMPARE_WITH_TIMEOUT(toast->windowOpacity(), 1.0, 2000);
    const QImage shot = screenshot::grabScreenArea(window.screen()->geometry());
    QVERIFY(!shot.isNull());
    QVERIFY(!screenshot::save(shot, QStringLiteral("main_window_reconnection_given_up")).isEmpty());
    // The box's line of text stands over the window; the newest toast carries the same words.
    const QRect boxArea(box->frameGeometry());
    QVERIFY(QRect(QPoint(0, 0), shot.size()).contains(boxArea));
    QVERIFY2(darkShare(shot, boxArea.adjusted(8, 8, -8, -8)) > 0.005, qPrintable(QString::number(darkShare(shot, boxArea))));
    QCOMPARE(window.notifications()->shownNotifies().last()->body(), givenUp);
  }
};

SCANVALE_ACQUISITION_TEST_MAIN(TestMainWindowOutagesScreen)
#include "test_main_window_outages_screen.moc"
