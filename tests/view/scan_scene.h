#pragma once
// Scans a user would recognise, built in the test: a rectangular room around the sensor and a
// bright target in front of one wall. Angles in radians, ranges in millimetres (within the view's
// 400 mm scale), intensities 7-bit like the RV7's.

#include <QPointF>
#include <QVector>

#include <algorithm>
#include <cmath>

struct ScanScene {
  QVector<QPointF> points;       // (angle rad, range mm)
  QVector<QPointF> intensities;  // (angle rad, intensity)
  float minIntensity = 0.0f;
  float maxIntensity = 127.0f;
};

struct RoomSpec {
  int count = 720;
  double halfWidthMm = 300.0;     // walls left and right of the sensor
  double halfDepthMm = 220.0;     // walls ahead and behind
  double targetAzimuthDeg = 90.0; // clockwise from straight ahead, like the view
  double targetRangeMm = 150.0;
  double targetHalfWidthDeg = 8.0;
};

// Wall intensities rise from 10 straight ahead to 110 behind; the target reads 127, the maximum.
inline ScanScene roomScene(const RoomSpec &room = RoomSpec()) {
  ScanScene scene;
  for (int i = 0; i < room.count; ++i) {
    const double deg = 360.0 * i / room.count;
    const double rad = deg * M_PI / 180.0;
    const double c = std::abs(std::cos(rad));
    const double s = std::abs(std::sin(rad));
    // Azimuth 0 looks along +y (ahead), 90 along +x.
    double range = std::min(c > 1e-9 ? room.halfDepthMm / c : 1e9, s > 1e-9 ? room.halfWidthMm / s : 1e9);
    double intensity = 10.0 + 50.0 * (1.0 - std::cos(rad));
    double d = std::abs(deg - room.targetAzimuthDeg);
    d = std::min(d, 360.0 - d);
    if (d <= room.targetHalfWidthDeg) {
      range = room.targetRangeMm;
      intensity = 127.0;
    }
    scene.points += QPointF(rad, range);
    scene.intensities += QPointF(rad, intensity);
  }
  return scene;
}
