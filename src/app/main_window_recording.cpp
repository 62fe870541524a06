// The window's side of the recording and playback actions, as far as the acquisition relies on
// them.
#include "orvix_main_window.h"

#include "ui_OrvixMainWindow.h"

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
