// The window's side of the accuracy test, the results table and the recording and playback
// actions, as far as the acquisition and the scan handler rely on them.
#include "orvix_main_window.h"

#include "plot.h"
#include "plot_window.h"
#include "ui_OrvixMainWindow.h"

#include <qwt_text_label.h>

void OrvixMainWindow::showAccuracyOffline() {
  QwtTextLabel *status = plotWindows[0]->plot->getStatusLabel();
  status->setText(tr("离线"));
  status->setStyleSheet(QStringLiteral("background: #ff0000;border:none;color:rgb(0,0,0)"));
  status->show();
  accuracyPassCount = 0;
  accuracyFailCount = 0;
  accuracyRunCount = 0;
  accuracyMeans.clear();
  accuracyLastVerdict = false;
  accuracyVerdictShown = true;
}

void OrvixMainWindow::evaluateAccuracy() {}

void OrvixMainWindow::calculateMeanAndStdv(double) {}

void OrvixMainWindow::insertMeasurementRecord(MeasurementRecord &) {}

void OrvixMainWindow::on_actionPlay_triggered(bool checked) {
  if (checked) return;
  if (recordFile->isOpen()) recordFile->close();
  ui->actionPlay->setIcon(QIcon(QStringLiteral(":/resources/images/play.png")));
  ui->actionPlay->setText(tr("播放"));
  ui->actionPlay->setToolTip(tr("播放"));
}

void OrvixMainWindow::on_actionRecord_triggered(bool checked) {
  if (checked) return;
  if (recordFile->isOpen()) recordFile->close();
  ui->actionRecord->setIcon(QIcon(QStringLiteral(":/resources/images/record.png")));
  ui->actionRecord->setText(tr("录制"));
  ui->actionRecord->setToolTip(tr("录制"));
}
