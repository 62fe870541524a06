// The main window's side of the measurements, offscreen: the accuracy test's dialog, the scans
// that feed it and the status label it shows, the mean and deviation labels of the tracked range,
// and the rotate and save actions of the zero angle up to the point where a device is needed.
#include "orvix_main_window.h"

#include "../results/results_fixture.h"
#include "modal_answerer.h"
#include "notify.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_series.h"
#include "test_environment.h"
#include "widget_lookup.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QSemaphore>
#include <QTest>
#include <QtConcurrent>
#include <qwt_text_label.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kIncrementRad = float(0.5 * M_PI / 180);

// A half-degree scan over the whole turn at 2 m, with the target straight behind the lidar
// (180°) at targetMm. The zero offset turns the displayed frame, so targetAngleDeg says where
// the target lies in the device's own frame.
LaserScan targetScan(double targetMm, double targetAngleDeg = 180.0) {
  LaserScan scan;
  for (int i = 0; i < 720; ++i) {
    const double angleDeg = i * 0.5;
    // Wider than the three increments on each side that the test samples.
    const bool onTarget = std::fabs(angleDeg - targetAngleDeg) < 3.0;
    scan.points.push_back({float(angleDeg * M_PI / 180), onTarget ? float(targetMm / 1000.0) : 2.0f, 50.f});
  }
  scan.pointCount = 720;
  scan.config.angleIncrement = kIncrementRad;
  scan.config.scanTime = 0.1f;
  return scan;
}

QString textOf(const QwtTextLabel *label) { return label->text().text(); }

// Types a value into the number dialog and accepts it, after checking its title and label; the
// value it proposed, and the text it proposed it as, are kept when asked for.
ModalAnswerer::Answer typeNumber(const QString &title, const QString &label, double value, double *initial,
                                 QString *initialText = nullptr) {
  return [=](QWidget *modal) {
    auto *dialog = qobject_cast<QInputDialog *>(modal);
    if (!dialog || dialog->windowTitle() != title || dialog->labelText() != label) {
      ModalAnswerer::reject(modal);
      return;
    }
    if (initial) *initial = dialog->doubleValue();
    if (initialText) {
      auto *box = dialog->findChild<QDoubleSpinBox *>();
      *initialText = box ? box->text() : QString();
    }
    dialog->setDoubleValue(value);
    dialog->accept();
  };
}

}  // namespace

class TestMainWindowMeasure : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<OrvixMainWindow> m_window;
  // Stands in for a running acquisition task: the accuracy test takes live scans only while
  // the pool future runs.
  QSemaphore m_taskEnd;

  OrvixMainWindow &w() { return *m_window; }
  QwtTextLabel *status() { return w().plotWindows[0]->plot->getStatusLabel(); }
  // Waits until the task's body runs: a pool task cancelled before it began never runs its body,
  // and its unused end would let the next test's task end at once.
  void runFakeTask() {
    QSemaphore began;
    w().taskFuture = QtConcurrent::run([this, &began] {
      began.release();
      m_taskEnd.acquire();
    });
    QVERIFY(began.tryAcquire(1, 30000));
  }
  void endFakeTask() {
    m_taskEnd.release();
    w().taskFuture.waitForFinished();
  }
  // Toasts with this body, waiting or on screen.
  int toastsWith(const QString &body) {
    int count = 0;
    for (const auto &record : w().notifyManager->queuedRecords()) count += record.body == body;
    for (const Notify *toast : w().notifyManager->shownNotifies()) count += toast->body() == body;
    return count;
  }
  // The window's own entries, as a user reaches them through the Tools menu.
  QAction *toolsEntry(const QStringList &path) { return menuEntry(w().menus(), QStringList{QStringLiteral("工具")} + path); }
  QAction *accuracyEntry() { return toolsEntry({QStringLiteral("精度检测")}); }
  QAction *meanEntry(const QString &text) { return toolsEntry({QStringLiteral("均值与标准差"), text}); }

 private slots:
  void init() {
    OrvixSettings::instance()->clear();
    m_window = std::make_unique<OrvixMainWindow>();
  }
  void cleanup() {
    if (w().taskFuture.isRunning()) endFakeTask();
    m_window.reset();
  }

  // The entry asks for the distance: OK switches the test on and keeps the distance for the next
  // start, Cancel leaves the entry unticked and everything as it was; unticking switches it off
  // for good and shows the offline state, then hides the label.
  void distanceDialog() {
    QAction *entry = accuracyEntry();
    ModalAnswerer answerer;
    double initial = 0;
    QString initialText;
    answerer.arm(typeNumber(QStringLiteral("精度距离"), QStringLiteral("距离(mm):"), 1234.5, &initial, &initialText));
    entry->trigger();
    QVERIFY(entry->isChecked());
    QVERIFY(w().isAccuracyTestOn());
    QCOMPARE(initial, 30.0);
    // The distance as a person types it, not with ten zeros after the point.
    QCOMPARE(initialText, QStringLiteral("30.0"));
    QCOMPARE(OrvixSettings::instance()->realData(), 1234.5);
    QCOMPARE(w().accuracyTest.thresholdPercent(), 4.0 / 1234.5 * 100);

    entry->trigger();
    QVERIFY(!entry->isChecked());
    QVERIFY(!w().isAccuracyTestOn());
    QCOMPARE(OrvixSettings::instance()->realData(), 0.0);
    QCOMPARE(textOf(status()), QStringLiteral("离线"));
    QVERIFY(status()->isHidden());

    answerer.arm(&ModalAnswerer::reject);
    entry->trigger();
    QCOMPARE(answerer.answeredCount(), 2);
    QVERIFY(!entry->isChecked());
    QVERIFY(!w().isAccuracyTestOn());
    QCOMPARE(OrvixSettings::instance()->realData(), 0.0);
  }

  // A stored distance switches the test on at start; the default deviation is stored once.
  void storedDistanceAtStart() {
    OrvixSettings::instance()->setRealData(1500.0);
    OrvixSettings::instance()->setDeviation(6.0);
    m_window = std::make_unique<OrvixMainWindow>();
    QVERIFY(w().isAccuracyTestOn());
    QCOMPARE(w().accuracyTest.realDistance(), 1500.0);
    QCOMPARE(w().accuracyTest.deviation(), 6.0);
    QVERIFY(accuracyEntry()->isChecked());
  }

  // Live scans while the task runs feed the test, with the target found in the displayed frame
  // (zero offset applied); the first verdict comes with the sixth. The label's look per state.
  void verdictOnTheStatusLabel_data() {
    QTest::addColumn<double>("targetMm");
    QTest::addColumn<double>("targetAngleDeg");
    QTest::addColumn<double>("zeroOffsetDeg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");
    QTest::newRow("pass") << 1000.3 << 180.0 << 0.0 << QStringLiteral("合格(0.03 < 0.40)")
                          << QStringLiteral("background: #66CD00;border:none;color:rgb(0,0,0)");
    QTest::newRow("fail") << 1006.0 << 180.0 << 0.0 << QStringLiteral("不合格(0.60 > 0.40)")
                          << QStringLiteral("background: #ff0000;border:none;color:rgb(0,0,0)");
    QTest::newRow("target turned behind") << 1000.3 << 90.0 << 90.0 << QStringLiteral("合格(0.03 < 0.40)")
                                          << QStringLiteral("background: #66CD00;border:none;color:rgb(0,0,0)");
  }
  void verdictOnTheStatusLabel() {
    QFETCH(double, targetMm);
    QFETCH(double, targetAngleDeg);
    QFETCH(double, zeroOffsetDeg);
    QFETCH(QString, text);
    QFETCH(QString, style);
    w().accuracyTest.start(1000.0);
    w().zeroAngle.finishTypedAngle(zeroOffsetDeg);
    runFakeTask();
    for (int i = 0; i < 5; ++i) w().onlidarScanDataReciver(targetScan(targetMm, targetAngleDeg));
    QCOMPARE(textOf(status()), QStringLiteral("正在检测中..."));
    QCOMPARE(status()->styleSheet(), QStringLiteral("background: #FFFFFF;border:none;color:rgb(0,0,0)"));
    QVERIFY(!status()->isHidden());
    QCOMPARE(toastsWith(QStringLiteral("正在检测精度中......")), 1);
    w().onlidarScanDataReciver(targetScan(targetMm, targetAngleDeg));
    QCOMPARE(textOf(status()), text);
    QCOMPARE(status()->styleSheet(), style);
    QCOMPARE(status()->property("state").toBool(), true);
  }

  // Played scans, and live ones that arrive after the task ended, add nothing.
  void onlyLiveScansWhileTheTaskRuns() {
    w().accuracyTest.start(1000.0);
    for (int i = 0; i < 3; ++i) w().handleLaserScanData(targetScan(1000.0), true);
    runFakeTask();
    for (int i = 0; i < 3; ++i) w().handleLaserScanData(targetScan(1000.0), false);
    QVERIFY(w().accuracyTest.values().isEmpty());
    w().onlidarScanDataReciver(targetScan(1000.0));
    QCOMPARE(w().accuracyTest.values().size(), 1);
  }

  // A target far off the known distance keeps the label waiting; the toast says so once, not
  // at every scan.
  void waitingToastPostedOncePerStateChange() {
    w().accuracyTest.start(3000.0);
    runFakeTask();
    const QString waiting = QStringLiteral("正在等待雷达放入工装......");
    for (int i = 0; i < 10; ++i) w().onlidarScanDataReciver(targetScan(500.0));
    QCOMPARE(textOf(status()), waiting);
    QCOMPARE(status()->styleSheet(), QStringLiteral("background: #FFE0E0;border:none;color:rgb(0,0,0)"));
    QCOMPARE(toastsWith(waiting), 1);
  }

  // Stopping the acquisition with the test on: a red "离线" and an empty value list.
  void stoppingShowsOffline() {
    w().accuracyTest.start(1000.0);
    runFakeTask();
    for (int i = 0; i < 7; ++i) w().onlidarScanDataReciver(targetScan(1000.0));
    QVERIFY(textOf(status()).startsWith(QStringLiteral("合格")));
    m_taskEnd.release();
    w().disconnectTask();
    QCOMPARE(textOf(status()), QStringLiteral("离线"));
    QCOMPARE(status()->styleSheet(), QStringLiteral("background: #ff0000;border:none;color:rgb(0,0,0)"));
    QVERIFY(w().accuracyTest.values().isEmpty());
  }

  // The tracked range feeds the statistics while the mean display or database saving is on;
  // the labels change at the 55th scan after a connection, and a connection starts afresh.
  void meanLabelsOfTheTrackedRange_data() {
    QTest::addColumn<bool>("meanSetting");
    QTest::addColumn<bool>("databaseTicked");
    QTest::addColumn<bool>("shown");
    QTest::newRow("mean display on") << true << false << true;
    QTest::newRow("database saving on") << false << true << true;
    QTest::newRow("both off") << false << false << false;
  }
  void meanLabelsOfTheTrackedRange() {
    QFETCH(bool, meanSetting);
    QFETCH(bool, databaseTicked);
    QFETCH(bool, shown);
    // The user ticks the entries: the mean display, or saving under a table name.
    if (meanSetting) meanEntry(QStringLiteral("显示"))->trigger();
    QCOMPARE(OrvixSettings::instance()->value(QStringLiteral("Universal/appMeanStdev")).toBool(), meanSetting);
    if (databaseTicked) {
      QVERIFY(openDefaultResultsDatabase().isOpen());
      ModalAnswerer answerer;
      answerer.arm([](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        if (!dialog) return ModalAnswerer::reject(modal);
        dialog->setTextValue(QStringLiteral("tracked"));
        dialog->accept();
      });
      meanEntry(QStringLiteral("保存到数据库"))->trigger();
    }
    QCOMPARE(meanEntry(QStringLiteral("保存到数据库"))->isChecked(), databaseTicked);
    w().trackLocked = true;
    w().trackAngle = float(M_PI);
    Plot *view = w().plotWindows[0]->plot;
    view->updateMeanAndDev(0, 0, 0, 0, 0, false);
    for (int i = 0; i < 54; ++i) w().handleLaserScanData(targetScan(1000.0), false);
    QVERIFY(view->meanLabel()->isHidden());
    w().handleLaserScanData(targetScan(1250.0), false);
    QCOMPARE(!view->meanLabel()->isHidden(), shown);
    if (!shown) return;
    const double mean = (50 * 1000.0 + 1250.0) / 51;
    QCOMPARE(textOf(view->meanLabel()),
             QStringLiteral("均值: %1 | %2").arg(mean, 0, 'g', 6).arg(mean - 1250.0, 0, 'g', 6));
    QCOMPARE(textOf(view->minMaxLabel()), QStringLiteral("最小最大值: 1000.00 | 1250.00"));
    w().connectedOrvix();
    QCOMPARE(w().rangeStatistics.size(), 0);
  }

  // The rotate actions turn the view a quarter degree a press once the first module has shown a
  // scan; the tenth press in a row asks for the angle, and the answer (or the pressed offset on
  // Cancel) stands.
  void rotateAndTypeTheAngle() {
    w().on_actionrotate_left_triggered();
    QCOMPARE(w().zeroAngle.offsetDeg(), 0.0);
    w().onlidarScanDataReciver(targetScan(1000.0));
    ModalAnswerer answerer;
    answerer.arm(&ModalAnswerer::reject);
    for (int i = 0; i < 9; ++i) w().on_actionrotate_left_triggered();
    QCOMPARE(answerer.answeredCount(), 0);
    w().on_actionrotate_left_triggered();
    QCOMPARE(answerer.answeredCount(), 1);
    QCOMPARE(answerer.answeredTexts().value(0), QStringLiteral("零位校准角度"));
    QCOMPARE(w().zeroAngle.offsetDeg(), -2.5);
    QCOMPARE(w().zeroAngle.leftPresses(), 0);

    double initial = 0;
    answerer.arm(typeNumber(QStringLiteral("零位校准角度"), QStringLiteral("角度(°):"), 12.25, &initial));
    for (int i = 0; i < 10; ++i) w().on_actionrotate_right_triggered();
    QCOMPARE(answerer.answeredCount(), 2);
    QCOMPARE(initial, 0.0);
    QCOMPARE(w().zeroAngle.offsetDeg(), 12.25);
    // Every shown point carries the offset.
    w().handleLaserScanData(targetScan(1000.0), false);
    const double first = w().plotWindows[0]->plot->scanData()->samples().value(0).x();
    QVERIFY2(std::fabs(first - 12.25 * M_PI / 180) < 1e-5, qPrintable(QString::number(first)));
  }

  // Less than one device unit is nothing to save: a message, the offset back at 0, and the
  // acquisition left alone.
  void nothingToSave() {
    w().zeroAngle.finishTypedAngle(0.2);
    runFakeTask();
    ModalAnswerer answerer;
    answerer.arm();
    w().on_actionSave_triggered();
    QCOMPARE(answerer.answeredTexts(), QStringList{QStringLiteral("\n当前矫正角度为零， 无需矫正")});
    QCOMPARE(w().zeroAngle.offsetDeg(), 0.0);
    QVERIFY(w().taskFuture.isRunning());
    QVERIFY(!w().saveDialog->isVisible());
  }
};

QTEST_MAIN(TestMainWindowMeasure)
#include "test_main_window_measure.moc"
