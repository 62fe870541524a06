// The acquisition task: connect and disconnect, the task body on the pool thread, the automatic
// start-and-stop test, the connected and disconnected looks and the start-up failure display.
#include "orvix_main_window.h"

#include "handover_trace.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_trace.h"
#include "show_infor_label.h"
#include "thread_handover.h"
#include "ui_OrvixMainWindow.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPropertyAnimation>
#include <QTimer>
#include <QtConcurrent>
#include <qwt_text_label.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {
constexpr int kTestScansPerRun = 50;
constexpr int kInfoLabelShowMs = 5000;
constexpr int kInfoLabelFadeMs = 5000;
}  // namespace

void OrvixMainWindow::on_actionConnect_triggered(bool checked) {
  // Unticking the action is the user's disconnect: it also ends the start-and-stop test, or
  // the next reconnect tick would start the device again.
  if (!checked) onReconnectTest(false);
  handleConnectTask(checked);
}

void OrvixMainWindow::handleConnectTask(bool isConnect) {
  if (isConnect)
    connectTask();
  else
    disconnectTask();
}

void OrvixMainWindow::connectTask() {
  if (taskFuture.isRunning()) {
    connectDialog->hide();
    return;
  }
  if (ui->actionPlay->isChecked()) {
    on_actionPlay_triggered(false);
    ui->actionPlay->setChecked(false);
  }
  onHideAdjustScanFrequencyAction();
  killAdjustTimer();
  applyRadialScale(radialScale.startLive(lidar.lidarType));
  deviceNotices.restart();
  emit lidarConnectionSender(true);
  // showBusy sets the modality before the box is shown: Qt applies it only at show().
  connectDialog->showBusy(tr("正在连接雷达......"), true);
  createAsyncThread();
}

void OrvixMainWindow::createAsyncThread() { startLidarTask([this] { asyncThread(); }); }

void OrvixMainWindow::startLidarTask(std::function<void()> body) {
  runState.store(Starting);
  // Busy from here, not from the task's first line: a frequency tick or a device-information
  // slot on this thread would otherwise find the flag clear while the pool thread starts.
  lidarBusy.store(true);
  SCANVALE_HANDOVER_RELEASE(&taskFuture);  // the pool thread takes over everything set up here
  SCANVALE_HANDOVER_UNTRACKED_BEGIN();
  taskFuture = QtConcurrent::run(QThreadPool::globalInstance(), [this, body] {
    SCANVALE_HANDOVER_ACQUIRE(&taskFuture);
    body();
    SCANVALE_HANDOVER_RELEASE(&taskFuture);  // whoever waits for the task's end
  });
  SCANVALE_HANDOVER_UNTRACKED_END();
}

void OrvixMainWindow::startUpLidar() {
  const int result = lidar.initialize();
  if (result != 0) {
    lidarBusy.store(false);
    emit lidarConnectionErrorSender(tr("打开串口失败！！！\n"));
    return;
  }
  emit flushAppEvent();
  if (lidar.turnOn()) {
    lidarBusy.store(false);
    // A stop the GUI thread asked for while the device was starting stands: only "starting"
    // may become "running".
    int32_t expected = Starting;
    if (runState.compare_exchange_strong(expected, Running)) emit lidarConnectionSender(true);
  } else {
    qDebug() << "启动雷达失败";
    emit flushAppEvent();
    // Still busy: the front class is not scanning, so nothing else would keep the GUI thread's
    // frequency query off the driver while it stops.
    lidar.turnOff();
    lidarBusy.store(false);
    emit lidarConnectionErrorSender(tr("启动雷达失败！！！\n"));
  }
}

void OrvixMainWindow::asyncThread() {
  startUpLidar();
  std::string traceBuffer;  // the point trace of one scan, reused
  emittedScans = 0;
  while (runState.load() == Running) {
    LaserScan scan;
    bool hardwareError = false;
    if (!lidar.doProcessSimple(scan, hardwareError)) {
      // A fetch that finds nothing while the driver still works on the outage (its time-outs,
      // then the reconnection that the toast and the busy box announce) is the outage itself:
      // wait on until the scans are back, the driver gives up, or the user disconnects.
      if (lidar.isRecovering()) continue;
      break;
    }
    scan_trace::writeScan(scan, stdout, traceBuffer);

    bool testOn;
    {
      std::lock_guard<std::mutex> guard(testMutex);
      testOn = startStopTest;
    }
    if (testOn && emittedScans >= kTestScansPerRun) break;
    if (postLiveScan(scan) && testOn) ++emittedScans;
  }
  lidar.turnOff();
  runState.store(Stopped);
  emit lidarConnectionSender(false);
}

bool OrvixMainWindow::postLiveScan(const LaserScan &scan) {
  if (!liveScanGate.admit(scan.moduleIndex)) return false;
  handover_trace::mark(handover_trace::Emitted);
  SCANVALE_HANDOVER_RELEASE(&taskFuture);  // the queued scan reaches the GUI thread
  SCANVALE_HANDOVER_UNTRACKED_BEGIN();
  emit lidarScanDataSender(scan);
  SCANVALE_HANDOVER_UNTRACKED_END();
  return true;
}

void OrvixMainWindow::workCancleAndWaitFinished() {
  // Whatever the link reports from here on, on its way or while the task stops the device, is
  // the stop's own doing.
  deviceNotices.stop();
  runState.store(Stopped);
  if (taskFuture.isRunning()) taskFuture.cancel();
  if (accuracyTest.isOn())
    showAccuracyOffline();
  else
    plotWindows[0]->plot->getStatusLabel()->hide();
  // The task never waits on this thread, so blocking here cannot deadlock.
  taskFuture.waitForFinished();
  SCANVALE_HANDOVER_ACQUIRE(&taskFuture);
  // A task cancelled before the pool started it never ran to clear the flag.
  lidarBusy.store(false);
  emit lidarConnectionSender(false);
}

void OrvixMainWindow::disconnectTask() {
  workCancleAndWaitFinished();
  if (accuracyTest.isOn()) showAccuracyOffline();
}

void OrvixMainWindow::on_actionDisconnect_triggered() {
  onReconnectTest(false);
  disconnectTask();
  // The task has ended, so nothing can call into the driver any more.
  lidar.disconnecting();
}

void OrvixMainWindow::onReconnectTest(bool isChecked) {
  {
    std::lock_guard<std::mutex> guard(testMutex);
    startStopTest = isChecked;
  }
  // The entry shows whether the test runs, also when a disconnect ended it; setChecked does not
  // trigger the entry, so this is not called again.
  if (startStopTestAction) startStopTestAction->setChecked(isChecked);
  if (isChecked)
    startReconnectTimer();
  else
    killReconnectTimer();
}

void OrvixMainWindow::startReconnectTimer() {
  if (reconnectTimerId < 0) reconnectTimerId = startTimer(2000, Qt::CoarseTimer);
}

void OrvixMainWindow::killReconnectTimer() {
  if (reconnectTimerId > 0) {
    killTimer(reconnectTimerId);
    reconnectTimerId = -1;
  }
}

void OrvixMainWindow::onlidarConnectionReciver(bool isConnected) {
  connectDialog->close();
  connectDialog->hide();
  if (isConnected)
    connectedOrvix();
  else
    disconnectedOrvix();
}

void OrvixMainWindow::replaceTitleWord(const QString &from, const QString &to) {
  QString title = windowTitle();
  if (!title.contains(from)) return;
  title.replace(from, to);
  setWindowTitle(title);
}

void OrvixMainWindow::connectedOrvix() {
  QString tip = ui->actionConnect->toolTip();
  ui->actionConnect->setIcon(QIcon(QStringLiteral(":/resources/images/Disconnect.png")));
  tip.replace(tr("连接"), tr("断开"), Qt::CaseSensitive);
  ui->actionConnect->setToolTip(tip);
  ui->actionConnect->setText(tr("disconnect"));
  ui->actionConnect->setChecked(true);

  replaceTitleWord(tr("待机"), tr("工作"));

  ui->actionPlay->setEnabled(false);
  ui->actionRecord->setEnabled(true);
  rangeStatistics.clear();
}

void OrvixMainWindow::disconnectedOrvix() {
  QString tip = ui->actionConnect->toolTip();
  ui->actionConnect->setIcon(QIcon(QStringLiteral(":/resources/images/Connect.png")));
  tip.replace(tr("断开"), tr("连接"), Qt::CaseSensitive);
  ui->actionConnect->setToolTip(tip);
  ui->actionConnect->setText(tr("connect"));
  ui->actionConnect->setChecked(false);

  startOfflineTimer();
  replaceTitleWord(tr("工作"), tr("待机"));
  infoTitleSet = false;
  on_actionRecord_triggered(false);

  ui->actionPlay->setEnabled(true);
  ui->actionRecord->setEnabled(false);
}

void OrvixMainWindow::onLidarConnectionErrorReciver(QString error) {
  const QPoint p = mapFromGlobal(connectDialog->mapToGlobal(QPoint(0, 0)));
  showInfoLabel(error, QPoint(p.x() - 30, p.y() + 20));
  notifyManager->notify(tr("新消息"), error, QStringLiteral(":/resources/images/message.png"), QString(), -1);
}

void OrvixMainWindow::showInfoLabel(const QString &text, const QPoint &at) {
  if (infoLabel->isVisible()) return;
  infoLabel->setText(text);
  const int width = QFontMetrics(font()).horizontalAdvance(text);
  infoLabel->setGeometry(at.x(), at.y(), width + 30, 40);
  infoLabel->show();
  infoLabel->raise();
  QTimer::singleShot(kInfoLabelShowMs, this, &OrvixMainWindow::setLabelOpacity);
}

void OrvixMainWindow::setLabelOpacity() {
  auto *fade = new QPropertyAnimation(infoLabel, "opacity", infoLabel);
  fade->setDuration(kInfoLabelFadeMs);
  fade->setStartValue(1.0);
  fade->setEndValue(0.0);
  connect(fade, &QPropertyAnimation::finished, infoLabel, &ShowInforLabel::setWindowVisable);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}
