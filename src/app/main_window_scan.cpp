// Scan handling: every shown scan passes through handleLaserScanData on the GUI thread.
#include "orvix_main_window.h"

#include "filter_interface.h"
#include "laser_fuse.h"
#include "noise_filter.h"
#include "orvix_scan_dialog.h"
#include "orvix_settings.h"
#include "ping_pang_filter.h"
#include "plot.h"
#include "plot_window.h"
#include "sun_glass_filter.h"

#include <QAction>
#include <QMenu>
#include <QPointF>
#include <QToolBar>
#include <QVector>

#include <cmath>

void OrvixMainWindow::onlidarScanDataReciver(LaserScan data) {
  handleLaserScanData(data, true);
  killOfflineTimer();
  const int module = data.moduleIndex <= 2 ? data.moduleIndex : 0;
  lastLiveScans[module] = data;
}

void OrvixMainWindow::handleLaserScanData(LaserScan data, bool isRealData) {
  lastScan = data;
  const size_t n = data.points.size();
  if (n < 2 || n > 7200) return;
  if (isRealData && connectDialog->isVisible()) connectDialog->hide();
  handleLaserDebugInfo(data.debug);

  const int module = data.moduleIndex <= 2 ? data.moduleIndex : 0;
  PlotWindow *view = plotWindows[module];
  if (view->isHidden()) return;
  Plot *plot = view->plot;
  QVector<QPointF> ranges(static_cast<int>(n));
  QVector<QPointF> intensities(static_cast<int>(n));
  for (size_t i = 0; i < n; ++i) {
    const ScanPoint &point = data.points[i];
    ranges[int(i)] = QPointF(point.angle, point.range * 1000.0f);
    intensities[int(i)] = QPointF(point.angle, point.intensity);
  }
  plot->clear();
  plot->updateLaserScan(ranges, intensities, lidar.intensity);
  plot->replot();
}

void OrvixMainWindow::handleLaserDebugInfo(LaserDebug) {}

void OrvixMainWindow::createFilters() {
  addFilter(new NoiseFilter);
  auto *tail = new NoiseFilter;
  tail->setName(tr("TailFilter"));
  addFilter(tail);
  addFilter(new SunGlassFilter);
  addFilter(new PingPangFilter);
  addFilter(new LaserFuse);
}

void OrvixMainWindow::addFilter(QObject *filter) {
  auto *chainFilter = qobject_cast<FilterInterface *>(filter);
  if (!chainFilter) return;
  filters[chainFilter] = OrvixSettings::instance()->value(chainFilter->name(), false).toBool();
  addFilterAction(chainFilter, chainFilter->name(), filterMenu, SLOT(applyFilter(bool)), nullptr);
}

void OrvixMainWindow::addFilterAction(QObject *owner, QString name, QWidget *menu, const char *slot,
                                      QActionGroup *) {
  auto *action = new QAction(name, owner);
  action->setCheckable(true);
  connect(action, SIGNAL(triggered(bool)), this, slot);
  if (menu) menu->addAction(action);
}

void OrvixMainWindow::applyFilter(bool checked) {
  auto *action = qobject_cast<QAction *>(sender());
  if (!action) return;
  auto *filter = qobject_cast<FilterInterface *>(action->parent());
  if (!filter) return;
  filters[filter] = checked;
}
