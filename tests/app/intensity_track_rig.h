#pragma once
// The main window fed by the generic serial emulator with 8-bit intensities: the pointer rests
// at an azimuth in the first view (the tracked angle), the intensity chart is opened from the
// Data menu, and a check that the chart shows the run of samples a test expects, as the view
// was given them.

#include "generic_serial_emulator.h"
#include "lidar_setups.h"
#include "orvix_main_window.h"
#include "plot.h"
#include "plot_window.h"
#include "qcustomplot_form.h"
#include "scan_series.h"
#include "widget_lookup.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <qwt_point_polar.h>

#include <string>

namespace intensity_rig {

// The window shows this many samples on each side of the tracked angle.
constexpr int kHalfWindow = 50;
constexpr int kDeviceWaitMs = 30000;

// The emulator sends 16-bit intensity words carrying 8 measured bits, as the model expects.
inline gsemu::Options emulatorOptions(const std::string &linkPath) {
  gsemu::Options options;
  options.linkPath = linkPath;
  options.sampleSize = 4;
  options.intensityBits = 8;
  return options;
}

// Moves the pointer over the first view to azimuthDeg, as a person aims the tracking ray.
inline void pointAt(OrvixMainWindow &window, double azimuthDeg) {
  Plot *view = window.plotWindow(0)->plot;
  const QPointF at = view->canvas()->transform(QwtPointPolar(azimuthDeg, 300.0));
  QMouseEvent move(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(view->canvas(), &move);  // the canvas leaves it to the view
}

// With the window's lidar set up: opens the chart through Data → "光强直方图" and connects;
// true once a scan of scanPoints is drawn and the chart holds data.
inline bool connectWithChart(OrvixMainWindow &window, int scanPoints, double azimuthDeg) {
  window.resize(1280, 800);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  pointAt(window, azimuthDeg);
  menuEntry(window.menus(), {QStringLiteral("数据"), QStringLiteral("光强直方图")})->trigger();
  if (!window.intensityChartWindow()->isVisible()) return false;
  window.on_actionConnect_triggered(true);
  return QTest::qWaitFor(
      [&] {
        return int(window.plotWindow(0)->plot->scanData()->intensityData().size()) == scanPoints &&
               !window.intensityChartWindow()->plot()->graph(0)->data()->isEmpty();
      },
      kDeviceWaitMs);
}

// The same for the generic serial emulator, a whole revolution at a time.
inline bool startWithChart(OrvixMainWindow &window, const gsemu::Emulator &emulator, const std::string &linkPath,
                           double azimuthDeg) {
  configureTofLidar(window.lidarRef(), linkPath, 230400, false);
  return connectWithChart(window, emulator.samplesPerRevolution(), azimuthDeg);
}

inline QVector<double> chartValues(const QcustomPlotForm *chart) {
  QVector<double> values;
  const auto data = chart->plot()->graph(0)->data();
  for (auto it = data->constBegin(); it != data->constEnd(); ++it) values << it->value;
  return values;
}

// Empty when the chart shows, in order, the intensities the first view holds for its samples
// first, first + 1, .. (past the scan's last sample on from its first), 2N of them. The test
// works out `first` by hand for its scene; this only reads the run off the view. Call it with
// no event processed since the last scan, so that chart and view show the same one.
inline QString checkChartShowsSamplesFrom(OrvixMainWindow &window, int first) {
  const QVector<QPointF> &drawn = window.plotWindow(0)->plot->scanData()->intensityData();
  const QVector<double> shown = chartValues(window.intensityChartWindow());
  const int n = drawn.size();
  if (n == 0) return QStringLiteral("the view holds no samples");
  if (shown.size() != 2 * kHalfWindow) return QStringLiteral("the chart holds %1 values").arg(shown.size());
  for (int k = 0; k < shown.size(); ++k) {
    const int i = (first + k) % n;
    if (shown[k] != drawn[i].y())
      return QStringLiteral("value %1 of the chart is %2, sample %3 of %4 is %5")
          .arg(k)
          .arg(shown[k])
          .arg(i)
          .arg(n)
          .arg(drawn[i].y());
  }
  return QString();
}

}  // namespace intensity_rig
