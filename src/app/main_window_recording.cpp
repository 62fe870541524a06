// The record action: opens a recording while the lidar acquires, feeds it the live scans the scan
// handler passes on and closes it. The file handling is ScanRecorder's; this side asks for the
// file, shows the states and failures, and keeps the action's look.
#include "orvix_main_window.h"

#include "scan_recorder.h"
#include "ui_OrvixMainWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>

void OrvixMainWindow::on_actionRecord_triggered(bool checked) {
  if (!handleRecordEvent(checked)) return;
  QString tip = ui->actionRecord->toolTip();
  QString text;
  if (checked) {
    ui->actionRecord->setIcon(QIcon(QStringLiteral(":/resources/images/kno_next.png")));
    tip.replace(tr("录制"), tr("停止"), Qt::CaseSensitive);
    text = tr("停止");
    ui->actionPlay->setEnabled(false);
  } else {
    setActionIcon(ui->actionRecord, QStringLiteral("record"));
    tip.replace(tr("停止"), tr("录制"), Qt::CaseSensitive);
    text = tr("录制");
    ui->actionPlay->setEnabled(!ui->actionConnect->isChecked());
  }
  ui->actionRecord->setChecked(checked);
  ui->actionRecord->setText(text);
  ui->actionRecord->setToolTip(tip);
}

bool OrvixMainWindow::handleRecordEvent(bool checked) {
  if (!taskFuture.isRunning()) {
    if (checked) {
      ui->actionRecord->setChecked(false);
      QMessageBox::warning(this, tr("录制"), tr("没有启动雷达"), QMessageBox::Ok);
      return false;
    }
    stopRecording();
    return true;
  }
  stopRecording();
  if (!checked) return true;

  const QDateTime start = QDateTime::currentDateTime();
  const QString name = QFileDialog::getSaveFileName(this, tr("录制文件"), ScanRecorder::proposedFileName(start),
                                                    tr("Bag (*.kvbag)"));
  if (name.isEmpty()) {
    ui->actionRecord->setChecked(false);
    return false;
  }
  currentFileName = name;
  switch (recorder->start(name, recordHeader, uint8_t(lidar.lidarModel.version), start)) {
    case ScanRecorder::Start::Started:
      return true;
    case ScanRecorder::Start::OpenFailed: {
      ui->actionRecord->setChecked(false);
      // The file and the system's reason under the short text, which stays as it always read.
      QMessageBox box(QMessageBox::Critical, tr("打开文件"), tr("打开录制文件失败！！"), QMessageBox::Ok, this);
      box.setInformativeText(QStringLiteral("%1\n%2").arg(QDir::toNativeSeparators(name), recorder->errorText()));
      box.exec();
      return false;
    }
    case ScanRecorder::Start::WriteFailed:
      break;
  }
  ui->actionRecord->setChecked(false);
  // Refused at its first bytes (a full disk): named as a file that cannot be opened is.
  showRecordingFailure(name);
  return false;
}

void OrvixMainWindow::recordLiveScan(const LaserScan &scan) {
  if (recorder->append(scan)) return;
  // The medium refused a frame: the recording is closed with its whole frames. The box waits
  // until the handler has returned, so that no scan is handled inside its event loop.
  on_actionRecord_triggered(false);
  QTimer::singleShot(0, this, [this] { showRecordingFailure(); });
}

void OrvixMainWindow::stopRecording() {
  if (!recorder->stop()) QTimer::singleShot(0, this, [this] { showRecordingFailure(); });
}

bool OrvixMainWindow::isRecording() const { return recorder->isRecording(); }

void OrvixMainWindow::showRecordingFailure(const QString &fileName) {
  QMessageBox box(QMessageBox::Critical, tr("录制"), tr("写入录制文件失败，录制已停止：%1").arg(recorder->errorText()),
                  QMessageBox::Ok, this);
  if (!fileName.isEmpty()) box.setInformativeText(QDir::toNativeSeparators(fileName));
  box.exec();
}
