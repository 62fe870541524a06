// Playback: the play action loads a whole file into the play list, and the 100 ms playback timer
// hands one scan of it to the scan handler per tick (marked as not live), paused or playing; the
// previous, next and jump steps move through it. With nothing loaded the same timer shows the
// last live scan of the view under the pointer again. The readers and the stepping are plain
// classes of the records library; this side asks for the file and shows what they give.
#include "orvix_main_window.h"

#include "plot.h"
#include "plot_window.h"
#include "scan_recorder.h"
#include "ui_OrvixMainWindow.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QMimeData>

#include <exception>
#include <memory>

void OrvixMainWindow::on_actionPlay_triggered(bool checked) {
  if (!handlePlayEvent(checked)) return;
  QString tip = ui->actionPlay->toolTip();
  QString text;
  if (checked) {
    ui->actionPlay->setIcon(QIcon(QStringLiteral(":/resources/images/Pause.png")));
    tip.replace(tr("播放"), tr("暂停"));
    text = tr("暂停");
  } else {
    ui->actionPlay->setIcon(QIcon(QStringLiteral(":/resources/images/play.png")));
    tip.replace(tr("暂停"), tr("播放"));
    text = tr("播放");
    if (!playList.isEmpty()) {
      playback.setStepsEnabled(ui->actionPreFrame->isEnabled(), ui->actionNextFrame->isEnabled());
      playback.pause();
      applyFrameActions();
    }
  }
  ui->actionPlay->setText(text);
  ui->actionPlay->setToolTip(tip);
}

bool OrvixMainWindow::handlePlayEvent(bool checked) {
  if (taskFuture.isRunning()) {
    QMessageBox::warning(this, tr("播放"), tr("当前雷达正在工作"), QMessageBox::Ok);
    ui->actionPlay->setChecked(false);
    return false;
  }
  stopRecording();
  // Pausing keeps the list, the position and the running timer.
  if (!checked) return true;

  if (!currentFileName.isEmpty() && QFileInfo::exists(currentFileName)) {
    const auto answer = QMessageBox::information(this, tr("播放文件"),
                                                 tr("播放文件(%1)存在，是否换播放文件?").arg(currentFileName),
                                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) currentFileName.clear();
  }
  if (currentFileName.isEmpty() || !QFileInfo::exists(currentFileName)) {
    const QString name =
        QFileDialog::getOpenFileName(this, tr("打开播放文件"), QCoreApplication::applicationDirPath(),
                                     tr("Bag (*.kvbag);;CLF (*.clf);;rosbag (*.bag);;调试文件(*.txt)"));
    if (name.isEmpty()) {
      ui->actionPlay->setChecked(false);
      return false;
    }
    currentFileName = name;
  }
  QString damage;
  if (!loadPlayFile(currentFileName, damage)) {
    ui->actionPlay->setChecked(false);
    return false;
  }
  // Only a recording's header names the device; every other file counts as another lidar's.
  const bool recording = playFileKindOf(currentFileName) == PlayFileKind::Recording;
  applyRadialScale(radialScale.startPlayList(playList, recording ? &recordHeader.info : nullptr));

  // The cursor follows the new list before anything else runs: a message box below runs an
  // event loop, in which the playback timer goes on ticking.
  playback.load(playList.size());
  ui->actionPreFrame->setEnabled(false);
  ui->actionNextFrame->setEnabled(false);
  if (!damage.isEmpty())
    QMessageBox::critical(this, PlayDamage::boxTitle(playFileKindOf(currentFileName)), damage, QMessageBox::Ok);
  else if (playList.isEmpty())
    QMessageBox::warning(this, tr("播放文件"), tr("文件(%1)中没有可播放的扫描！！").arg(currentFileName),
                         QMessageBox::Ok);
  if (!playList.isEmpty()) {
    showViewOfPlayList();
    showPlayPosition();
    plotWindows[0]->plot->replot();
    startOfflineTimer();
  }
  return true;
}

bool OrvixMainWindow::loadPlayFile(const QString &path, QString &damage) {
  const auto cannotOpen = [this] {
    QMessageBox::critical(this, tr("打开文件"), tr("打开播放文件失败！！"), QMessageBox::Ok);
    return false;
  };
  const std::unique_ptr<PlayFileReader> reader = playFileReader(playFileKindOf(path));
  const PlayLoad opened = reader->open(path);
  switch (opened.error) {
    case PlayLoad::None:
      break;
    case PlayLoad::NoLaserTopic:
      QMessageBox::warning(this, tr("ROS数据包"), tr("无激光数据！！"), QMessageBox::Ok);
      return false;
    case PlayLoad::BagError:
      QMessageBox::critical(this, tr("打开数据包错误"), opened.message, QMessageBox::Ok);
      return false;
    default:
      return cannotOpen();
  }
  const QStringList topics = reader->topics();
  QString topic = topics.value(0);
  if (topics.size() > 1) {
    bool accepted = false;
    const QString chosen = QInputDialog::getItem(this, tr("可用话题列表"), tr("播放话题:"), topics, 0, false, &accepted);
    // Cancelling plays the first topic.
    if (accepted && !chosen.isEmpty()) topic = chosen;
  }
  PlayLoad load;
  try {
    load = reader->read(topic, playList);
  } catch (const std::exception &error) {
    // A reader stopped part way by the system (no memory, no thread): the scans read before
    // stay, as after a damaged file, and the user hears why the rest is missing.
    load = PlayLoad::stopped(PlayDamage::ofFailure(error, playList.size()));
  }
  if (load.header) recordHeader = *load.header;
  // The file went away between opening and reading it: the list is as it was.
  if (!load.loaded()) return cannotOpen();
  // Stopped part way or with scans left out: the scans read play, and the box says what was lost.
  damage = load.text();
  return true;
}

void OrvixMainWindow::playbackTick() {
  if (playList.isEmpty()) {
    // Nothing loaded: the last live scan of the view under the pointer, so that the views still
    // follow rotation and tracking after a disconnect.
    int module = 0;
    for (int i = 0; i < 3; ++i) {
      PlotWindow *view = plotWindows[i];
      if (view->isVisible() && view->rect().contains(view->mapFromGlobal(QCursor::pos()))) {
        module = i;
        break;
      }
    }
    displayOnlyScan = true;
    handleLaserScanData(lastLiveScans[module], false);
    displayOnlyScan = false;
    return;
  }
  const PlaybackCursor::Tick tick = playback.tick(ui->actionPlay->isChecked());
  if (tick.position >= 0) {
    displayOnlyScan = tick.repeat;
    handleLaserScanData(playList[tick.position], false);
    displayOnlyScan = false;
  }
  showPlayPosition();
}

void OrvixMainWindow::showPlayPosition() {
  plotWindows[0]->plot->updatePlayTime(tr("%1/%2").arg(playback.shownNumber()).arg(playList.size()));
}

void OrvixMainWindow::applyFrameActions() {
  ui->actionPreFrame->setEnabled(playback.previousEnabled());
  ui->actionNextFrame->setEnabled(playback.nextEnabled());
}

void OrvixMainWindow::on_actionPreFrame_triggered() { actionFrame_triggered(false); }

void OrvixMainWindow::on_actionNextFrame_triggered() { actionFrame_triggered(true); }

void OrvixMainWindow::actionFrame_triggered(bool isNext) {
  playback.setStepsEnabled(ui->actionPreFrame->isEnabled(), ui->actionNextFrame->isEnabled());
  if (isNext)
    playback.next();
  else
    playback.previous();
  applyFrameActions();
  // The scan itself follows at the next tick.
  showPlayPosition();
  plotWindows[0]->plot->replot();
}

void OrvixMainWindow::on_actionSetFrame_triggered() { PopFrameInput(); }

void OrvixMainWindow::PopFrameInput() {
  if (playList.isEmpty()) return;
  bool accepted = false;
  const int frame = QInputDialog::getInt(this, tr("帧数"), tr("跳转到帧数:"), std::max(playback.position(), 0), 0,
                                         playList.size() - 1, 1, &accepted);
  if (accepted) playback.jumpTo(frame);
}

// Files are opened through the play action only: no drag is accepted, so nothing is dropped.
void OrvixMainWindow::dragEnterEvent(QDragEnterEvent *event) { event->ignore(); }

void OrvixMainWindow::dropEvent(QDropEvent *event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}
