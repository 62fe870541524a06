// Device information, reconnection states and stream states as the front class reports them,
// and the scan-frequency gauge with its 300 ms adjustment.
#include "orvix_main_window.h"

#include "level_loggers.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "plot.h"
#include "plot_window.h"
#include "round_progress_bar.h"
#include "ui_OrvixMainWindow.h"
#include "utility.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

#include <cmath>
#include <cstdio>

namespace {
// Models whose zero angle the user may adjust.
bool hasZeroAdjustment(int modelCode) {
  switch (modelCode) {
    case 9: case 14: case 15: case 16: case 19: case 100: case 101: case 102:
      return true;
    default:
      return false;
  }
}
}  // namespace

bool frequencyStepGainedGround(double differenceBefore, double differenceAfter) {
  return differenceAfter < differenceBefore - 0.045;
}

void OrvixMainWindow::onLidarDeviceInfoReciver(QString info) { setWindowTitle(info); }

void OrvixMainWindow::onLidarDeviceInformationReciver(device_info info) {
  const QString name = lidar.lidarModel.lidarName;
  const unsigned major = info.firmwareVersion >> 8;
  const unsigned minor = info.firmwareVersion & 0xFF;

  std::printf("[KVLIDAR]:\nFirmware version: %u.%u\nHardware version: %u\nModel: %s\nSerial: ", major, minor,
              unsigned(info.hardwareVersion), name.toLocal8Bit().constData());
  for (uint8_t digit : info.serialNumber) std::printf("%01X", unsigned(digit));
  std::printf("\n");
  std::fflush(stdout);

  QString serial;
  for (uint8_t digit : info.serialNumber) serial += QString::number(digit);
  measurement.serialNumber = serial;
  recordHeader.info = info;

  QString title;
  if (lidar.singleChannel || (major == 0 && minor == 0)) {
    title = tr("     [待机] 型号: %1").arg(name);
  } else if (info.serialNumber[4] != 0 || info.serialNumber[5] != 0) {
    title = tr("     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4   序列号: %5")
                .arg(name)
                .arg(major)
                .arg(minor)
                .arg(info.hardwareVersion)
                .arg(serial);
    infoTitleSet = true;
  } else {
    title = tr("     [待机] 型号: %1    固件版本: %2.%3   硬件版本: %4")
                .arg(name)
                .arg(major)
                .arg(minor)
                .arg(info.hardwareVersion);
    infoTitleSet = true;
  }
  // The identity comes again while connected: at the acquisition's own set-up, and at every
  // reconnection of a driver that asks the device who it is. The title stays the working one.
  if (ui->actionConnect->isChecked()) title.replace(tr("待机"), tr("工作"));
  setWindowTitle(title);

  // The front class can answer only while it is connected and idle. While the task is inside
  // initialize or turnOn it must not be called from here at all, and while it scans (a driver
  // reconnection reports the identity from its scan thread) it cannot answer: in both cases the
  // gauge and the frequency action keep what the last answer gave them.
  if (!lidarBusy.load() && !lidar.scanning.load()) {
    scan_frequency frequency;
    if (lidar.getCurrentScanFrequency(frequency)) {
      const double correction = lidar.lidarModel.version == 1 ? 0.0 : 0.4;
      frequencyGauge->setValue(frequency.frequency / 100.0 - correction);
      lidar.scanFrequency = float(frequencyGauge->value());
      ui->actionAdjScanFreq->setEnabled(true);
      recordHeader.frequency = int16_t(frequencyGauge->value() * 10);  // tenths of a hertz
    } else {
      ui->actionAdjScanFreq->setEnabled(false);
      recordHeader.frequency = 100;
    }
  }
  if (lidar.lidarType == 2 || lidar.lidarType == 3) {
    frequencyGauge->setMaximum(50);
    frequencyGauge->setLimitMaximum(40);
  }

  zeroAngle.resetForDevice(ZeroAngleAdjuster::scaleFor(info.model, major, minor));
  if (hasZeroAdjustment(info.model)) {
    if (zeroAdjustAction) zeroAdjustAction->setEnabled(true);
  } else {
    if (zeroAdjustAction) {
      zeroAdjustAction->setEnabled(false);
      zeroAdjustAction->setChecked(false);
    }
    createAdjustZeroOffsetAnlge(false);
  }

  currentFrequency = frequencyGauge->value();

  Plot *plot = plotWindows[0]->plot;
  plot->setAzimuthOrigin(lidar.lidarModel.azimuthOrigin * M_PI / 2.0);
  plot->updateSampleRate(tr("%1K").arg(lidar.sampleRate.load()));
  plot->replot();
}

void OrvixMainWindow::onLidarAutoConnectReciver(int state) {
  if (!deviceNotices.linkStatesShown()) return;
  const QString text = Utility::AutoConnectToString(state);
  connectDialog->setText(text);
  QString icon = QStringLiteral(":/resources/images/message.png");
  if (state == 0 || state == 7) {
    connectDialog->hide();
    if (state == 0) icon = QStringLiteral(":/resources/images/message_info.png");
    if (lidar.singleChannel) infoTitleSet = false;
  } else if (!connectDialog->isVisible()) {
    // A box already shown keeps its modality.
    connectDialog->showBusy(text, false);
  }
  if (lidar.getDebugON()) levelLogger(LogTrace).trace("{}", text.toStdString());
  if (deviceNotices.autoConnectStateIsNews(state)) notifyManager->notify(tr("新消息"), text, icon, QString(), state + 20);
}

void OrvixMainWindow::onLidarParsingDataReciver(int state) {
  if (!deviceNotices.linkStatesShown()) return;
  const QString text = Utility::ParsingDataToString(state);
  if (lidar.getDebugON()) levelLogger(LogWarn).warn("{}", text.toStdString());
  if (deviceNotices.parsingStateIsNews(state))
    notifyManager->notify(tr("新消息"), text, QStringLiteral(":/resources/images/message.png"), QString(), state);
}

void OrvixMainWindow::postDeviceFaults(const QStringList &faults, bool blockFilled) {
  for (const QString &fault : deviceNotices.newFaults(faults, blockFilled))
    notifyManager->notify(tr("新消息"), fault, QStringLiteral(":/resources/images/message.png"), QString(), -1);
}

// --- scan-frequency gauge ---

void OrvixMainWindow::on_actionAdjScanFreq_triggered(bool checked) {
  if (!checked) {
    onHideAdjustScanFrequencyAction();
    return;
  }
  disconnectTask();
  ui->actionAdjScanFreq->setIcon(QIcon(QStringLiteral(":/resources/images/frequency_work.png")));
  // The gauge is a window of its own, so it is placed in screen coordinates: the centre of the
  // main window wherever that stands.
  frequencyGauge->move(
      mapToGlobal(QPoint((width() - frequencyGauge->width()) / 2, (height() - frequencyGauge->height()) / 2)));
  frequencyGauge->show();
  frequencyGauge->raise();
}

void OrvixMainWindow::onHideAdjustScanFrequencyAction() {
  // The entry is ticked exactly while the gauge is shown, whoever hides it.
  ui->actionAdjScanFreq->setChecked(false);
  if (!frequencyGauge->isVisible()) return;
  frequencyGauge->hide();
  setActionIcon(ui->actionAdjScanFreq, QStringLiteral("frequency"));
}

void OrvixMainWindow::onScanFrequencyChanged(double) {
  adjustStalledSteps = 0;
  startAdjustTimer();
}

void OrvixMainWindow::startAdjustTimer() {
  if (adjustTimerId < 0) adjustTimerId = startTimer(300, Qt::CoarseTimer);
}

void OrvixMainWindow::killAdjustTimer() {
  if (adjustTimerId > 0) {
    killTimer(adjustTimerId);
    adjustTimerId = -1;
  }
}

void OrvixMainWindow::AdjustScanFrequency() {
  std::unique_lock<std::mutex> guard(adjustMutex, std::try_to_lock);
  if (!guard.owns_lock()) return;
  // The task is inside initialize or turnOn: leave the front class alone, the next tick retries.
  if (lidarBusy.load()) return;

  auto unreachable = [this] {
    killAdjustTimer();
    QMessageBox::warning(this, tr("端口检测"), tr("连接雷达失败！！"), QMessageBox::Ok);
  };
  if (!lidar.checkCOMMs()) {
    unreachable();
    return;
  }
  const double target = std::floor(frequencyGauge->value() * 10.0 + 0.5) / 10.0;
  double difference = std::fabs(currentFrequency - target);
  if (difference > kFrequencyTolerance) {
    lidar.scanFrequency = float(target);
    if (!lidar.checkScanFrequency()) {
      // What the front class holds now is the target, not a frequency the device reported: the
      // label keeps the last one read.
      lidar.scanFrequency = float(currentFrequency);
      unreachable();
      return;
    }
    currentFrequency = lidar.scanFrequency.load();
    frequencyLabel->setText(tr("%1Hz").arg(currentFrequency, 0, 'f', 2));
    const double before = difference;
    difference = std::fabs(currentFrequency - target);
    // A step that brings the device no closer means it cannot reach the target (outside its
    // range, or it ignores the commands): stop instead of sending commands every 300 ms.
    adjustStalledSteps = frequencyStepGainedGround(before, difference) ? 0 : adjustStalledSteps + 1;
    if (difference > kFrequencyTolerance && adjustStalledSteps >= kMaxStalledSteps) {
      killAdjustTimer();
      adjustStalledSteps = 0;
      QMessageBox::warning(this, tr("调整扫描频率"),
                           tr("雷达无法达到%1Hz, 当前%2Hz").arg(target, 0, 'f', 1).arg(currentFrequency, 0, 'f', 2),
                           QMessageBox::Ok);
      return;
    }
  }
  if (difference <= kFrequencyTolerance) {
    // Also when no step was needed (the device already ran at the frequency asked for): the
    // label shows what the adjustment reached, never its start-up text beside a running scan.
    frequencyLabel->setText(tr("%1Hz").arg(currentFrequency, 0, 'f', 2));
    killAdjustTimer();
  }
}
