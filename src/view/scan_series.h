#pragma once
// Series behind the curves of the scan view. Angles handed in are radians, azimuths handed to the
// plot are degrees (the view's azimuth scale runs from 0 to 360); radii are millimetres.

#include "intensity_series.h"

#include <qwt_interval.h>

#include <QPointF>
#include <QVector>

// The view's initial scales: radii 0 to 400 mm (the RV7's; other sources' views reach further,
// radial_scale.h), azimuths 0 to 360 degrees, both borders included.
extern const QwtInterval kRadialInterval;
extern const QwtInterval kAzimuthInterval;

class Data : public PolarSeriesData {
 public:
  Data(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval, size_t count);

  // The count fixed at construction; series that hold a vector may report less (see below).
  size_t size() const override { return m_count; }
  QRectF boundingRect() const override;

  const QwtInterval &radialInterval() const { return m_radialInterval; }
  const QwtInterval &azimuthInterval() const { return m_azimuthInterval; }
  size_t capacity() const { return m_count; }

 protected:
  QwtInterval m_radialInterval;
  QwtInterval m_azimuthInterval;
  size_t m_count;
};

// The points of one scan (angle rad, range mm) and their intensity pairs (angle rad, intensity).
class ScanData : public Data {
 public:
  ScanData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval, size_t count);

  // What is held, up to the capacity: a short scan draws its own points only, never copies of
  // its first point in place of the missing ones.
  size_t size() const override;
  QwtPointPolar sample(size_t i) const override;
  IntensityPair intensitySample(size_t i) const override;
  float maxIntensity() const override { return m_maxIntensity; }
  float minIntensity() const override { return m_minIntensity; }

  void setSamples(const QVector<QPointF> &samples) { m_samples = samples; }
  const QVector<QPointF> &samples() const { return m_samples; }
  void setIntensityData(const QVector<IntensityPair> &intensities) { m_intensities = intensities; }
  const QVector<IntensityPair> &intensityData() const { return m_intensities; }
  void setIntensityRange(float minIntensity, float maxIntensity);

 private:
  QVector<QPointF> m_samples;
  QVector<IntensityPair> m_intensities;
  float m_maxIntensity = kDefaultMaxIntensity;
  float m_minIntensity = kDefaultMinIntensity;
};

// The tracking ray, already in plot units (azimuth degrees, radius).
class CalceData : public Data {
 public:
  CalceData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval);

  QwtPointPolar sample(size_t i) const override;
  void setSamples(const QVector<QPointF> &samples) { m_samples = samples; }
  const QVector<QPointF> &samples() const { return m_samples; }

 private:
  QVector<QPointF> m_samples;
};

// A straight reference line at right angles to the 0 degree direction (180 for a negative
// distance), through three samples at -85, 0 and 85 degrees from that direction.
class LineData : public Data {
 public:
  LineData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval);

  QwtPointPolar sample(size_t i) const override;
  double distance = 0.0;  // from the pole, in radial units (mm)
};

// One extracted line segment (angle rad, range mm).
class LineScanData : public Data {
 public:
  LineScanData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval, size_t count);

  // What is held, up to the capacity: an emptied segment draws nothing.
  size_t size() const override;
  QwtPointPolar sample(size_t i) const override;
  void setSamples(const QVector<QPointF> &samples) { m_samples = samples; }
  const QVector<QPointF> &samples() const { return m_samples; }

 private:
  QVector<QPointF> m_samples;
};
