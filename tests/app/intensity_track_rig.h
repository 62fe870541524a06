#pragma once
// The main window fed by the generic serial emulator with 8-bit intensities: the pointer rests
// at an azimuth in the first view (the tracked angle), the intensity chart is opened from the
// Data menu, and a check that the chart shows the intensities of the samples around that angle,
// as the view was given them.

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

#include <cmath>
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

// Empty when the chart shows the 2N intensities centred on the tracked angle of the scan the
// first view shows: the samples j - N + 1 .. j + N or j - N .. j + N - 1 in scan order, j the
// sample nearest the angle (which of the two depends on the side of j the angle lies). Call it
// with no event processed since the last scan, so that chart and view show the same one.
inline QString checkTrack(OrvixMainWindow &window) {
  const Plot *view = window.plotWindow(0)->plot;
  const QVector<QPointF> &drawn = view->scanData()->intensityData();
  const QVector<double> shown = chartValues(window.intensityChartWindow());
  if (shown.size() != 2 * kHalfWindow) return QStringLiteral("the chart holds %1 values").arg(shown.size());
  const double track = view->getAngle();
  int nearest = 0;
  double best = 10.0;
  for (int i = 0; i < drawn.size(); ++i) {
    const double d = std::fabs(std::remainder(drawn[i].x() - track, 2 * M_PI));
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  for (int first : {nearest - kHalfWindow + 1, nearest - kHalfWindow}) {
    if (first < 0 || first + 2 * kHalfWindow > drawn.size()) continue;
    bool same = true;
    for (int i = 0; i < shown.size() && same; ++i) same = shown[i] == drawn[first + i].y();
    if (same) return QString();
  }
  return QStringLiteral("the chart's values are not the samples around sample %1 of %2 (%3 .. %4)")
      .arg(nearest)
      .arg(drawn.size())
      .arg(shown.first())
      .arg(shown.last());
}

// Empty when the chart shows the 2N intensities around the tracked point of the scan the first
// view shows, in point order with the point list taken as a ring, the tracked point at index N
// (where the tag reads): the point within 0.1 rad of the tracked angle with a range above 1 mm
// nearest to it, or without one the point nearest the angle. For scans whose points are not
// spaced by their angle increment, as the RV7's. Call it as checkTrack.
inline QString checkTrackAroundTrackedPoint(OrvixMainWindow &window) {
  const Plot *view = window.plotWindow(0)->plot;
  const QVector<QPointF> &ranges = view->scanData()->samples();
  const QVector<QPointF> &drawn = view->scanData()->intensityData();
  const QVector<double> shown = chartValues(window.intensityChartWindow());
  const int n = drawn.size();
  if (n == 0 || ranges.size() != n) return QStringLiteral("the view holds %1 points").arg(n);
  if (shown.size() != std::min(n, 2 * kHalfWindow)) return QStringLiteral("the chart holds %1 values").arg(shown.size());
  const double track = view->getAngle();
  int centre = -1, nearest = 0;
  double bestTracked = 0.1, bestAny = 10.0;
  for (int i = 0; i < n; ++i) {
    const double d = std::fabs(std::remainder(drawn[i].x() - track, 2 * M_PI));
    if (d < bestAny) {
      bestAny = d;
      nearest = i;
    }
    if (d < bestTracked && ranges[i].y() > 1.0) {
      bestTracked = d;
      centre = i;
    }
  }
  if (centre < 0) centre = nearest;
  const int first = centre - shown.size() / 2;
  for (int k = 0; k < shown.size(); ++k) {
    const int i = ((first + k) % n + n) % n;
    if (shown[k] != drawn[i].y())
      return QStringLiteral("value %1 of the chart is %2, sample %3 around sample %4 of %5 is %6")
          .arg(k)
          .arg(shown[k])
          .arg(i)
          .arg(centre)
          .arg(n)
          .arg(drawn[i].y());
  }
  return QString();
}

}  // namespace intensity_rig
