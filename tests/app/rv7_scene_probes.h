#pragma once
// Where the RV7 emulator's scene must appear in each module's view, a check of an image of the
// views against it, and the start of a window's acquisition with all three views shown. The scene
// (see rv7_emulator.h), in the module's own frame, X ahead and Y to the left (positive angles):
//   module 0: target panel at X = 250 mm for |Y| <= 40 mm (about ±9°), wall at X = 400 mm;
//   module 1: wall at X = 300 mm;
//   module 2: target panel at X = 180 mm for 20 <= Y <= 80 mm (about 6..24°), wall at X = 450 mm.
// Targets return intensity 120, walls 30..90, so a target is drawn in the colour of the
// brightest point of its scan. The view's scale ends at 400 mm, so only the nearer surfaces are
// probed. Probes stay a few degrees away from 0°, where the tracking ray points while no
// pointer has moved, and a degree or two inside each panel's edge, which the filters may clear.

#include "intensity_symbol.h"
#include "orvix_main_window.h"
#include "plot.h"
#include "plot_window.h"
#include "scan_series.h"

#include <QCoreApplication>
#include <QImage>
#include <QSet>
#include <QString>
#include <QTest>

#include <cmath>
#include <functional>
#include <vector>

namespace rv7_scene {

enum class Expect { Target, Surface, Nothing };

struct Probe {
  int module;
  double angleDeg;  // in the module's frame, positive to the left
  double radiusMm;
  Expect expect;
};

inline double onPanel(double xMm, double angleDeg) { return xMm / std::cos(angleDeg * M_PI / 180.0); }

inline std::vector<Probe> probes() {
  std::vector<Probe> list;
  for (double a : {-6.5, -4.5, 4.5, 6.5}) list.push_back({0, a, onPanel(250, a), Expect::Target});
  for (double a : {-6.0, 6.0}) list.push_back({0, a, 150, Expect::Nothing});
  for (double a : {-22.0, -12.0, 12.0, 22.0}) list.push_back({1, a, onPanel(300, a), Expect::Surface});
  for (double a : {-12.0, 12.0}) list.push_back({1, a, 180, Expect::Nothing});
  for (double a : {10.0, 15.0, 20.0}) list.push_back({2, a, onPanel(180, a), Expect::Target});
  for (double a : {15.0, -15.0}) list.push_back({2, a, 100, Expect::Nothing});
  return list;
}

// The colours the view gives the points of its current scan (integer intensities 0..255).
inline QSet<QRgb> pointColours(const Plot &view) {
  const ScanData *data = view.scanData();
  QSet<QRgb> colours;
  for (int v = 0; v <= 255; ++v)
    colours.insert(intensityColor(v, data->minIntensity(), data->maxIntensity()).rgb() | 0xFF000000u);
  return colours;
}

// The tail filter's window test runs at every point of a scan whose angles decrease along the
// point vector, as the RV7's do, and there clears every surface nearer than 0.2 m.
constexpr double kTailClearedBelowMm = 200.0;

// Checks the probes of one module in an image of its view; toPixel maps (azimuth deg, radius mm)
// to the image. With tailFilterOn, surfaces nearer than kTailClearedBelowMm must be gone.
// Returns an empty text when the scene is where it must be, else one line per failed probe.
inline QString check(const QImage &image, int module, const Plot &view,
                     const std::function<QPoint(double, double)> &toPixel, bool tailFilterOn = false) {
  QString failures;
  for (Probe probe : probes()) {
    if (probe.module != module) continue;
    if (tailFilterOn && probe.expect != Expect::Nothing && probe.radiusMm < kTailClearedBelowMm)
      probe.expect = Expect::Nothing;
    const QSet<QRgb> colours = pointColours(view);
    const QRgb target = intensityColor(120, view.scanData()->minIntensity(), view.scanData()->maxIntensity()).rgb() |
                        0xFF000000u;
    const double azimuth = std::fmod(probe.angleDeg + 360.0, 360.0);
    const QPoint centre = toPixel(azimuth, probe.radiusMm);
    // Points are small squares a pixel or two apart: look around the expected pixel.
    const int reach = probe.expect == Expect::Nothing ? 1 : 2;
    bool found = false;
    for (int dy = -reach; dy <= reach && !found; ++dy)
      for (int dx = -reach; dx <= reach && !found; ++dx) {
        const QPoint p = centre + QPoint(dx, dy);
        if (!image.rect().contains(p)) continue;
        const QRgb rgb = image.pixel(p) | 0xFF000000u;
        found = probe.expect == Expect::Target ? rgb == target : colours.contains(rgb);
      }
    const bool ok = probe.expect == Expect::Nothing ? !found : found;
    if (!ok)
      failures += QStringLiteral("module %1 at %2° %3 mm (pixel %4,%5): %6, colour there %7\n")
                      .arg(probe.module)
                      .arg(probe.angleDeg)
                      .arg(probe.radiusMm, 0, 'f', 1)
                      .arg(centre.x())
                      .arg(centre.y())
                      .arg(probe.expect == Expect::Nothing ? QStringLiteral("a scan point where none must be")
                                                           : QStringLiteral("no surface"))
                      .arg(image.rect().contains(centre) ? QColor(image.pixel(centre)).name() : QStringLiteral("-"));
  }
  return failures;
}

// Shows the window at the given size with all three module views and starts its acquisition.
inline bool startWithThreeViews(OrvixMainWindow &window, const QSize &size) {
  window.resize(size);
  for (int m = 0; m < 3; ++m) window.plotWindow(m)->show();
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  window.on_actionConnect_triggered(true);
  return true;
}

// Each view holds its capacity of empty points until its first scan of 160.
inline bool everyViewHasAScan(const OrvixMainWindow &window) {
  for (int m = 0; m < 3; ++m)
    if (window.plotWindow(m)->plot->scanData()->samples().size() != 160) return false;
  return true;
}

// Waits until every view holds a scan. This is for tests of what the views show: a start that
// fails (seen once on a loaded two-core machine, the port refusing to open) is logged with the
// port's reason and made once more, as a user would press Connect again.
inline bool waitForEveryView(OrvixMainWindow &window, int timeoutMs = 15000) {
  auto ready = [&window] { return everyViewHasAScan(window); };
  if (QTest::qWaitFor([&] { return ready() || !window.isTaskRunning(); }, timeoutMs) && ready())
    return true;
  qWarning("first start failed: %s", window.lidarRef().DescribeError().c_str());
  window.on_actionConnect_triggered(false);
  window.on_actionConnect_triggered(true);
  return QTest::qWaitFor(ready, timeoutMs);
}

// Starts the acquisition with all three views shown, waits for a scan in each and stops it again,
// so that an image of the views and the views' data are of one scan.
inline bool showOneScanInEveryView(OrvixMainWindow &window, const QSize &size) {
  if (!startWithThreeViews(window, size) || !waitForEveryView(window)) return false;
  window.on_actionConnect_triggered(false);
  QCoreApplication::processEvents();
  return true;
}

}  // namespace rv7_scene
