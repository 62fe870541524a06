// The window's side of the measurements: the accuracy test's dialog and status label, the mean
// and deviation labels of the tracked range, the rotate and save actions of the zero angle with
// the save task on the pool, and the update dialog. The logic lives in AccuracyTest,
// RangeStatistics and ZeroAngleAdjuster; this file feeds them and shows what they decide.
#include "orvix_main_window.h"

#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "orvix_update_manager.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_frame.h"
#include "thread_handover.h"

#include <QAction>
#include <QInputDialog>
#include <QtConcurrent>
#include <qwt_text_label.h>

#include <optional>

namespace {
const char *const kMessageIcon = ":/resources/images/message.png";

// Range and decimals of the reference-distance dialog, millimetres.
constexpr double kMinRealDistanceMm = 10.0;
constexpr double kMaxRealDistanceMm = 6000.0;
// A tenth of a millimetre: finer than any of our lidars resolves, and the box shows the distance
// as a person types it ("30.0"), not with a tail of zeros.
constexpr int kRealDistanceDecimals = 1;

void styleStatus(QwtTextLabel *status, const QString &text, const char *styleSheet) {
  status->setText(text);
  status->setStyleSheet(QLatin1String(styleSheet));
  status->show();
}
}  // namespace

// --- accuracy test ---

void OrvixMainWindow::initAccuracyTest() {
  OrvixSettings *settings = OrvixSettings::instance();
  double deviation = settings->deviation();
  if (deviation == 0.0) {
    // One default is used and stored, so the first run and every later one test alike.
    deviation = AccuracyTest::kDefaultDeviationMm;
    settings->setDeviation(deviation);
  }
  accuracyTest.setDeviation(deviation);
  const double realDistance = settings->realData();
  if (realDistance > 0.0) accuracyTest.start(realDistance);
}

void OrvixMainWindow::getRealDis(bool checked) {
  auto *action = qobject_cast<QAction *>(sender());
  OrvixSettings *settings = OrvixSettings::instance();
  if (checked) {
    bool ok = false;
    const double distance = QInputDialog::getDouble(this, tr("精度距离"), tr("距离(mm):"), accuracyTest.realDistance(),
                                                    kMinRealDistanceMm, kMaxRealDistanceMm, kRealDistanceDecimals, &ok);
    if (!ok) {
      if (action) action->setChecked(false);
      return;
    }
    settings->setRealData(distance);
    accuracyTest.start(distance);
  } else {
    // 0 keeps the test off after a restart.
    settings->setRealData(0.0);
    accuracyTest.stop();
    showAccuracyOffline();
    plotWindows[0]->plot->getStatusLabel()->hide();
  }
}

void OrvixMainWindow::feedAccuracyTest(const std::vector<double> &samplesMm) {
  accuracyTest.addScan(samplesMm);
  evaluateAccuracy();
}

void OrvixMainWindow::evaluateAccuracy() { showAccuracy(accuracyTest.evaluate()); }

void OrvixMainWindow::showAccuracy(const AccuracyTest::Outcome &outcome) {
  switch (outcome.display) {
    case AccuracyTest::Display::Waiting: showAccuracyWaiting(outcome.changed); break;
    case AccuracyTest::Display::Checking: showAccuracyChecking(outcome.changed); break;
    case AccuracyTest::Display::Pass: showAccuracyPass(); break;
    case AccuracyTest::Display::Fail: showAccuracyFail(); break;
    case AccuracyTest::Display::Offline:
    case AccuracyTest::Display::Unchanged: break;
  }
}

void OrvixMainWindow::showAccuracyWaiting(bool postToast) {
  const QString text = tr("正在等待雷达放入工装......");
  styleStatus(plotWindows[0]->plot->getStatusLabel(), text, "background: #FFE0E0;border:none;color:rgb(0,0,0)");
  if (postToast) notifyManager->notify(tr("新消息"), text, QLatin1String(kMessageIcon), QString(), -1);
}

void OrvixMainWindow::showAccuracyChecking(bool postToast) {
  styleStatus(plotWindows[0]->plot->getStatusLabel(), tr("正在检测中..."),
              "background: #FFFFFF;border:none;color:rgb(0,0,0)");
  if (postToast)
    notifyManager->notify(tr("新消息"), tr("正在检测精度中......"), QLatin1String(kMessageIcon), QString(), -1);
}

void OrvixMainWindow::showAccuracyPass() {
  QwtTextLabel *status = plotWindows[0]->plot->getStatusLabel();
  status->setProperty("state", true);
  styleStatus(status, tr("合格(%1)").arg(accuracyResultText()), "background: #66CD00;border:none;color:rgb(0,0,0)");
}

void OrvixMainWindow::showAccuracyFail() {
  QwtTextLabel *status = plotWindows[0]->plot->getStatusLabel();
  status->setProperty("state", true);
  styleStatus(status, tr("不合格(%1)").arg(accuracyResultText()), "background: #ff0000;border:none;color:rgb(0,0,0)");
}

void OrvixMainWindow::showAccuracyOffline() {
  accuracyTest.goOffline();
  styleStatus(plotWindows[0]->plot->getStatusLabel(), tr("离线"), "background: #ff0000;border:none;color:rgb(0,0,0)");
}

QString OrvixMainWindow::accuracyResultText() const { return accuracyTest.resultText(); }

// --- mean and standard deviation ---

void OrvixMainWindow::calculateMeanAndStdv(double distance) {
  // Only while someone looks: the mean display or the database saving is on.
  const bool gateOpen = OrvixSettings::instance()->value(appMeanStdevKey, false).toBool() ||
                        (saveToDatabaseAction && saveToDatabaseAction->isChecked());
  if (const auto figures = rangeStatistics.add(distance, gateOpen))
    plotWindows[0]->plot->updateMeanAndDev(figures->mean, figures->mean - figures->latest, figures->stddev,
                                           figures->minimum, figures->maximum, true);
}

// --- zero angle ---

bool OrvixMainWindow::firstModuleHasScan() const {
  return !lastLiveScans[0].points.empty() || (scan_frame::moduleOf(lastScan) == 0 && !lastScan.points.empty());
}

void OrvixMainWindow::on_actionrotate_left_triggered() {
  if (!firstModuleHasScan()) return;
  zeroAngle.press(ZeroAngleAdjuster::Direction::Left);
  onSkipTargetAngle(true);
}

void OrvixMainWindow::on_actionrotate_right_triggered() {
  if (!firstModuleHasScan()) return;
  zeroAngle.press(ZeroAngleAdjuster::Direction::Right);
  onSkipTargetAngle(false);
}

void OrvixMainWindow::onSkipTargetAngle(bool) {
  if (!zeroAngle.typedAngleDue()) return;
  bool ok = false;
  const double angle = QInputDialog::getDouble(this, tr("零位校准角度"), tr("角度(°):"), zeroAngle.offsetDeg(),
                                               ZeroAngleAdjuster::kMinTypedDeg, ZeroAngleAdjuster::kMaxTypedDeg,
                                               ZeroAngleAdjuster::kTypedDecimals, &ok);
  zeroAngle.finishTypedAngle(ok ? std::optional<double>(angle) : std::nullopt);
}

void OrvixMainWindow::on_actionSave_triggered() {
  if (zeroAngle.isBelowOneUnit()) {
    Qmeessage(tr("当前矫正角度为零， 无需矫正"));
    zeroAngle.clearOffset();
    return;
  }
  // The save task takes the pool future only after the acquisition task has ended.
  disconnectTask();
  saveDialog->showBusy(tr("正在保存零位偏移(%1°)中...").arg(zeroAngle.offsetDeg()), true);
  createAsyncSaveThread();
}

void OrvixMainWindow::createAsyncSaveThread() {
  // A copy: the device information that initialize reports clears the member on the GUI thread
  // while the task runs.
  const double offsetDeg = zeroAngle.offsetDeg();
  startLidarTask([this, offsetDeg] { asyncSaveThread(offsetDeg); });
}

void OrvixMainWindow::asyncSaveThread(double offsetDeg) {
  // The whole task counts as busy: the GUI thread's device-information slot and frequency
  // adjustment leave the front class alone until the driver is gone.
  QString message;
  bool saved = false;
  if (lidar.initialize() != 0)
    message = tr("初始化失败");
  else
    saved = lidar.saveZeroAngle(offsetDeg, message);
  lidar.disconnecting();
  lidarBusy.store(false);
  runState.store(Stopped);
  SCANVALE_HANDOVER_RELEASE(&taskFuture);  // the queued result reaches the GUI thread
  SCANVALE_HANDOVER_UNTRACKED_BEGIN();
  emit lidarSaveAngleSender(saved ? 1 : 0, message);
  SCANVALE_HANDOVER_UNTRACKED_END();
}

void OrvixMainWindow::onLidarSaveAngleReciver(int state, QString error) {
  saveDialog->close();
  saveDialog->hide();
  zeroAngle.clearOffset();
  if (taskFuture.isRunning()) taskFuture.cancel();
  // The task emitted as its last step, so this wait is short.
  taskFuture.waitForFinished();
  SCANVALE_HANDOVER_ACQUIRE(&taskFuture);
  Qmeessage(state == 0 ? error : tr("保存零位成功..."));
}

// --- update check ---

void OrvixMainWindow::showUpdateManager() { updateManager->show(); }
