#pragma once
// What the main window's scan handler computes from one scan before it touches a view: the
// points as the view wants them (angle in radians after the software zero offset, range in
// millimetres), the intensity range for the colour scale, the point nearest the tracked angle,
// the intensities around it for the intensity chart, and the label texts. Plain functions of
// their inputs, so the handler itself stays wiring.

#include "angle_wrap.h"
#include "scan_records.h"

#include <QPointF>
#include <QString>
#include <QVector>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace scan_frame {

// The handler shows scans of 2..7200 points and drops any other.
constexpr int kMinPoints = 2;
constexpr int kMaxPoints = 7200;
bool hasShowableSize(const LaserScan &scan);

// Angle wrapped into [0, 2π), in double precision.
inline double wrapAngle(double angleRad) { return wrapTwoPi(angleRad); }
// |a - b| folded into [0, π]: the short way round the circle.
inline double angularDistance(double aRad, double bRad) {
  double d = wrapAngle(aRad - bRad);
  if (d > M_PI) d -= 2.0 * M_PI;
  return std::fabs(d);
}

// The module whose view shows the scan; an index outside 0..2 counts as module 0.
int moduleOf(const LaserScan &scan);
// "1号模组 地址：0x01" .. "3号模组 地址：0x04": the module number and its bus address.
QString moduleInfoText(int module);

struct TrackedPoint {
  int index = 0;
  double angleRad = 0.0;
  double rangeMm = 0.0;
  double intensity = 0.0;
};

// The intensity range before the first point: any intensity narrows it.
constexpr float kIntensityRangeStartMin = 999999.0f;
constexpr float kIntensityRangeStartMax = -999999.0f;

struct ScanFrame {
  QVector<QPointF> ranges;       // (angle rad, range mm), one entry per point, range 0 kept
  QVector<QPointF> intensities;  // (angle rad, intensity shown)
  float minIntensity = kIntensityRangeStartMin;
  float maxIntensity = kIntensityRangeStartMax;
  TrackedPoint tracked;  // all 0 when no point with range > 1 mm lies within 0.1 rad
  std::vector<double> accuracySamplesMm;  // the ranges near 180° that feed the accuracy test
  // The intensities shown of the points around the tracked angle, in point order, at most twice
  // the half window; gathered only when asked for.
  QVector<double> intensityTrack;
};

// The arc the intensity track gathers from: N + 2 angle increments on each side of the tracked
// angle, open at both ends. Its ends are wrapped into [0, 2π), so an arc over the seam has
// lo > hi. An arc of half a turn or more on each side holds every angle: wrapping its ends would
// leave only what lies beyond the whole turns, or the far side of the circle.
struct TrackArc {
  float lo = 0.0f;
  float hi = 0.0f;
  bool wholeTurn = false;
  bool contains(float angleRad) const {
    if (wholeTurn) return true;
    return lo <= hi ? lo < angleRad && angleRad < hi : angleRad > lo || angleRad < hi;
  }
};
// incrementRad is the scan's angle increment; only its size counts (a recording may hold a
// negative one).
TrackArc trackArc(double trackAngleRad, float incrementRad, int halfWindow);

// No intensity track: the model sends no intensities.
constexpr int kNoIntensityTrack = -1;

// The intensity the view shows: as delivered, but for intensity format version 1 only its low
// 8 bits (the device packs status bits above them). A value no integer can hold shows as 0.
inline double shownIntensity(float intensity, int version) {
  if (version != 1) return intensity;
  if (!std::isfinite(intensity) || std::fabs(intensity) >= 2147483648.0f) return 0.0;
  return double(int32_t(intensity) & 0xFF);
}

// Whether the shown points lie a whole number of the scan's increments apart, one after the
// other in one direction (within a third of an increment: angles come in steps of 1/64°). Only
// then does the arc of N + 2 increments hold the run of points around the tracked angle. An RV7
// packet's samples lie far closer than its increment (360°/159), in two halves that meet at
// the sensor's axis; a zero increment spaces nothing.
bool spacedByIncrement(const QVector<QPointF> &shown, float incrementRad);

// One pass over the (filtered) scan. zeroOffsetDeg is added to every angle. The accuracy samples
// are collected within three accuracyIncrementRad of 180° (the received scan's increment; 0
// collects none). With intensityHalfWindow N >= 0 the intensity track holds at most 2N values:
// for a scan spaced by its increment, the points within the arc of N + 2 increments around the
// tracked angle, cut to their middle 2N (one more dropped from the start than from the end when
// the excess is odd); for any other scan, the 2N points around the tracked point in point order,
// the point list taken as a ring, with the tracked point at index N, where the chart's tag reads
// (without a tracked point, the point nearest the tracked angle takes its place).
ScanFrame buildScanFrame(const LaserScan &scan, double trackAngleRad, double zeroOffsetDeg, int version,
                         float accuracyIncrementRad = 0.0f, int intensityHalfWindow = kNoIntensityTrack);
// The same pass into a frame kept from an earlier scan: its storage is reused where nobody else
// holds it, and a vector someone still shares is replaced, never written.
void buildScanFrame(const LaserScan &scan, double trackAngleRad, double zeroOffsetDeg, int version,
                    float accuracyIncrementRad, int intensityHalfWindow, ScanFrame &frame);

// The pass's frames, kept from scan to scan. A 7200-point scan's two point vectors take 115 kB
// each, just below glibc's mmap threshold: made afresh for every scan they grew the heap's top
// and trimmed it again each time, with page faults, so the pass cost several times more per
// point than at 1440 points. The view keeps the vectors of the scan it was given (they are
// shared, not copied) until the next scan replaces them, so a frame is taken only when no one
// else holds its point vectors; one is added while every frame is held (two suffice for one
// view, four for three), up to kMaxFrames, after which the least recently taken is written anew
// and keeps only its capacity.
class ScanFramePool {
 public:
  static constexpr int kMaxFrames = 8;
  // A frame whose point vectors no one else holds; valid until the pool is destroyed.
  ScanFrame &take();
  int size() const { return int(m_frames.size()); }

 private:
  std::vector<std::unique_ptr<ScanFrame>> m_frames;  // least recently taken first
};

// Label texts from the received scan, in the main window's translation context. A scan time of
// 0 shows a frequency of 0 rather than infinity.
QString frequencyText(const LaserScan &scan);
// configuredRateK is the model's sample rate in thousands per second; playing says whether a
// recording is being played (its own rate is then estimated from the points and the frequency).
QString sampleRateText(const LaserScan &scan, int configuredRateK, bool playing);

}  // namespace scan_frame
