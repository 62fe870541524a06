/*
 * Feeds the view's polar curves with points computed on request. The scan and extracted-segment
 * series convert radian samples to degrees through radianSample(), the tracking ray passes its
 * samples on unchanged, and the reference line is calculated from its distance alone. New samples
 * replace the held vector, and the next sample() call reads them.
 */
#include "scan_series.h"

#include <algorithm>
#include <cmath>

const QwtInterval kRadialInterval(0.0, 400.0);
const QwtInterval kAzimuthInterval(0.0, 360.0);

namespace {

constexpr double kDegPerRad = 180.0 / M_PI;

// Radian samples to plot units; an index past the end reads the first sample.
QwtPointPolar radianSample(const QVector<QPointF> &samples, size_t i) {
  // Needed before the fallback below, which reads element 0.
  if (samples.isEmpty()) return QwtPointPolar(0.0, 0.0);
  const QPointF &e = i < static_cast<size_t>(samples.size()) ? samples[static_cast<int>(i)] : samples[0];
  return QwtPointPolar(e.x() * kDegPerRad, e.y());
}

}  // namespace

Data::Data(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval, size_t count)
    : m_radialInterval(radialInterval), m_azimuthInterval(azimuthInterval), m_count(count) {}

QRectF Data::boundingRect() const {
  // Computed on first request and kept: the view never scales itself from its data.
  if (d_boundingRect.width() < 0.0) d_boundingRect = qwtBoundingRect(*this, 0, static_cast<int>(size()) - 1);
  return d_boundingRect;
}

ScanData::ScanData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval, size_t count)
    : Data(radialInterval, azimuthInterval, count), m_samples(static_cast<int>(count), QPointF(0.0, 0.0)) {}

size_t ScanData::size() const { return std::min(m_count, static_cast<size_t>(m_samples.size())); }

QwtPointPolar ScanData::sample(size_t i) const { return radianSample(m_samples, i); }

IntensityPair ScanData::intensitySample(size_t i) const {
  if (m_intensities.isEmpty()) return IntensityPair(0.0, 0.0);
  if (i < static_cast<size_t>(m_intensities.size())) return m_intensities[static_cast<int>(i)];
  // More points than intensities: still coloured, as a low reading.
  return IntensityPair(10.0, 10.0);
}

void ScanData::setIntensityRange(float minIntensity, float maxIntensity) {
  m_minIntensity = minIntensity;
  m_maxIntensity = maxIntensity;
}

CalceData::CalceData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval)
    : Data(radialInterval, azimuthInterval, 2), m_samples(2, QPointF(0.0, 0.0)) {}

QwtPointPolar CalceData::sample(size_t i) const {
  // size() stays 2 whatever setSamples() stored, so a missing end falls on the pole.
  if (i >= static_cast<size_t>(m_samples.size())) return QwtPointPolar(0.0, 0.0);
  const QPointF &e = m_samples[static_cast<int>(i)];
  return QwtPointPolar(e.x(), e.y());
}

LineData::LineData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval)
    : Data(radialInterval, azimuthInterval, 3) {}

QwtPointPolar LineData::sample(size_t i) const {
  // Indices 0, 1 and 2 give -85, 0 and 85 degrees; at 90 the cosine would vanish and the radius
  // grow without bound. For a distance of -100 the middle sample turns to 180 degrees, where the
  // cosine of -1 makes the radius a positive 100.
  double azimuthDeg = 85.0 * static_cast<double>(i) - 85.0;
  if (distance < 0.0) azimuthDeg += 180.0;
  return QwtPointPolar(azimuthDeg, distance / std::cos(azimuthDeg / kDegPerRad));
}

LineScanData::LineScanData(const QwtInterval &radialInterval, const QwtInterval &azimuthInterval, size_t count)
    : Data(radialInterval, azimuthInterval, count), m_samples(static_cast<int>(count), QPointF(0.0, 0.0)) {}

size_t LineScanData::size() const { return std::min(m_count, static_cast<size_t>(m_samples.size())); }

QwtPointPolar LineScanData::sample(size_t i) const { return radianSample(m_samples, i); }
