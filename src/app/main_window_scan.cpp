// Scan handling: every scan the window shows (live from the acquisition task, played back, or
// shown again by the offline timer) passes through handleLaserScanData on the GUI thread, which
// runs the enabled filters and hands the result to the view of its module. Also the scan
// filters' menu actions and their flags in the settings.
#include "orvix_main_window.h"

#include "filter_chain.h"
#include "filter_interface.h"
#include "handover_trace.h"
#include "level_loggers.h"
#include "notify_manager.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "plot.h"
#include "plot_window.h"
#include "qcustomplot_form.h"
#include "scan_frame.h"
#include "thread_handover.h"
#include "ui_OrvixMainWindow.h"
#include "utility.h"

#include <QAction>
#include <QActionGroup>
#include <QDateTime>
#include <QMenu>
#include <QToolBar>

#include <utility>

void OrvixMainWindow::onlidarScanDataReciver(LaserScan data) {
  SCANVALE_HANDOVER_ACQUIRE(&taskFuture);  // the acquisition task's scan, through a queued event
  handover_trace::mark(handover_trace::Delivered);
  liveScanGate.delivered(data.moduleIndex);
  applyRadialScale(radialScale.feed(data));
  handleLaserScanData(data, true);
  // A live scan ends the re-rendering of the last one.
  killOfflineTimer();
  lastLiveScans[scan_frame::moduleOf(data)] = std::move(data);
  handover_trace::mark(handover_trace::Handled);
}

void OrvixMainWindow::handleLaserScanData(LaserScan data, bool isRealData) {
  lastScan = data;
  if (!scan_frame::hasShowableSize(data)) return;
  if (isRealData && connectDialog->isVisible()) connectDialog->hide();
  handleLaserDebugInfo(data.debug);

  // The model chosen in the start dialog decides the filters' arguments, also during playback.
  const int version = lidar.lidarModel.version;
  const LaserScan filtered = filterChain->run(data, lidar.lidarType, version);

  const int module = scan_frame::moduleOf(data);
  // The recording holds every live scan as received, before any filter ran, whichever views are
  // shown: in the one-view layout the RV7's other two modules are recorded too.
  if (isRealData && ui->actionRecord->isChecked()) recordLiveScan(data);
  if (plotWindows[module]->isHidden()) return;
  Plot *view = plotWindows[module]->plot;
  view->updateRV7Info(scan_frame::moduleInfoText(module));
  if (!trackLocked) trackAngle = float(view->getAngle());
  view->clear();

  // Only live scans read while the task runs feed the accuracy test: a scan queued before the
  // task ended, or a played one, does not. The samples use the increment of the scan as received.
  const bool feedsAccuracy = isRealData && accuracyTest.isOn() && taskFuture.isRunning();
  // The intensity chart follows the tracked angle of every scan of a model that has intensities,
  // while it is shown: a hidden chart takes nothing, so nothing is gathered for it.
  const bool tracksIntensity = lidar.intensity && intensityChart->isVisible();
  scan_frame::ScanFrame &frame = scanFrames.take();
  scan_frame::buildScanFrame(filtered, trackAngle, zeroAngle.offsetDeg(), version,
                             feedsAccuracy ? data.config.angleIncrement : 0.0f,
                             tracksIntensity ? intensityHalfWindow : scan_frame::kNoIntensityTrack, frame);
  // Shared until the handler returns, so that a scan handled meanwhile (from an event loop run
  // on the way) takes another frame.
  const QVector<QPointF> frameInUse = frame.ranges;
  linePoints = linePointsOf(filtered, frame.ranges);
  if (feedsAccuracy) feedAccuracyTest(frame.accuracySamplesMm);
  if (!displayOnlyScan) calculateMeanAndStdv(frame.tracked.rangeMm);
  view->setIntensityRange(frame.minIntensity, frame.maxIntensity);
  view->updateMouseTracking(frame.tracked.angleRad, frame.tracked.rangeMm, frame.tracked.intensity,
                            frame.tracked.index);
  const bool hasIntensity = lidar.intensity && lidar.lidarModel.byteSize >= 0;
  view->updateLaserScan(frame.ranges, frame.intensities, hasIntensity);

  // The range chart follows the locked angle while the mean display or the database is on. A
  // scan shown again (paused or ended playback, the re-sent live scan) feeds no measurement:
  // neither the statistics above nor the results table nor the chart.
  const bool feedsRangeChart = (saveToDatabaseAction && saveToDatabaseAction->isChecked()) ||
                               (showMeanAction && showMeanAction->isChecked());
  if (trackLocked && feedsRangeChart && !displayOnlyScan) {
    measurement.lidarName = lidar.lidarModel.lidarName;
    if (saveToDatabaseAction && saveToDatabaseAction->isChecked())
      storeTrackedMeasurement(frame.tracked.angleRad, frame.tracked.rangeMm);
    emit lidarDataSender(double(QDateTime::currentMSecsSinceEpoch()) / 1000.0, frame.tracked.rangeMm);
  }

  // A played recording updates the labels only while it plays, not while it is paused.
  const bool playing = ui->actionPlay->isChecked();
  if (isRealData || playing) {
    view->updateScanFrequency(scan_frame::frequencyText(data));
    view->updateSampleRate(scan_frame::sampleRateText(data, lidar.sampleRate.load(), playing));
  }
  view->replot();
  if (tracksIntensity) emit lidarTrackIntensity(frame.intensityTrack, lidar.lidarModel.byteSize, version);
}

void OrvixMainWindow::handleLaserDebugInfo(LaserDebug info) {
  const auto version = uint8_t(lidar.lidarModel.version);
  const bool debugOn = lidar.getDebugON();
  const QString title = Utility::ParseLaserDebugInfo(info, lidar.lidarModel.lidarName, version);
  if (!title.isEmpty()) {
    const QString current = windowTitle();
    QString next = current;
    if (current != title) {
      const QString serialWord = tr("序列号");
      // A title that names the serial number is not replaced by one that does not, and once a
      // serial title replaced another, it stays.
      const bool wouldLoseSerial = current.contains(serialWord) && !title.contains(serialWord);
      if (!wouldLoseSerial && !infoTitleSet) {
        next = title;
        if (current.contains(serialWord)) infoTitleSet = true;
      }
    }
    // The rows carry the serial number the title shows; a device that reports none in its
    // identity (a single-channel one) brings it only in its stream.
    if (next == title) {
      const QString serial = Utility::LaserDebugSerialNumber(info, version);
      if (!serial.isEmpty()) measurement.serialNumber = serial;
    }
    if (next != current) {
      setWindowTitle(next);
      if (debugOn) levelLogger(LogInfo).info("{}", Utility::LaserDebugInfoToQString(info, version).toStdString());
    }
    if (debugOn) levelLogger(LogDebug).debug("{}", Utility::LaserDebugInfoToQString(info, version).toStdString());
  }
  postDeviceFaults(Utility::LaserDebugInfoToExceptionQString(info, version), !title.isEmpty());
  const QString health = Utility::LaserDebugHealthInfoToQString(info, version);
  if (!health.isEmpty() && debugOn) levelLogger(LogTrace).trace("{}", health.toStdString());
  if (debugOn && Utility::LaserDebugInfoParsingError(info, version))
    levelLogger(LogFatal).critical("{}", Utility::LaserDebugInfoToQString(info, version).toStdString());
}

void OrvixMainWindow::createFilters() {
  // The chain creates the five filters in their fixed order and reads their flags.
  filterChain = std::make_shared<FilterChain>(*OrvixSettings::instance());
  for (FilterInterface *filter : filterChain->filters()) addFilter(filter);
}

void OrvixMainWindow::addFilter(QObject *filter) {
  if (auto *scanFilter = qobject_cast<FilterInterface *>(filter))
    addFilterAction(scanFilter, scanFilter->name(), filterMenu, SLOT(applyFilter(bool)), nullptr);
}

void OrvixMainWindow::addFilterAction(QObject *owner, QString name, QWidget *menu, const char *slot,
                                      QActionGroup *group) {
  // The owner is the action's parent, so applyFilter finds the filter from the action.
  auto *action = new QAction(name, owner);
  action->setCheckable(true);
  connect(action, SIGNAL(triggered(bool)), this, slot);
  setActionIcon(action, QStringLiteral("filter"));
  menu->addAction(action);
  if (group) group->addAction(action);
  action->setChecked(OrvixSettings::instance()->value(name, false).toBool());
  if (action->isChecked()) showFilterButton(action);
}

void OrvixMainWindow::applyFilter(bool checked) {
  auto *action = qobject_cast<QAction *>(sender());
  auto *filter = action ? qobject_cast<FilterInterface *>(action->parent()) : nullptr;
  if (!filter) return;
  filterChain->setEnabled(filter, checked);
  // Unchecking leaves the button where it is, unchecked.
  if (checked) showFilterButton(action);
}

void OrvixMainWindow::showFilterButton(QAction *action) {
  QToolBar *toolBar = ui->mainToolBar;
  if (toolBar->actions().contains(action)) return;
  toolBar->insertAction(toolBar->actions().value(0), action);
}
