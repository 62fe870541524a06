#pragma once
// Series of samples that also carry one intensity pair per sample and an intensity range, so a
// curve can colour each symbol by its intensity. Series without intensities keep the defaults:
// null pairs and a range so wide that it never clips anything.

#include <qwt_point_polar.h>
#include <qwt_series_data.h>

#include <QPointF>

#include <cstddef>

// x is carried along for the owner (the scan series stores the angle there), y is what is coloured.
using IntensityPair = QPointF;

constexpr float kDefaultMaxIntensity = 999999.0f;
constexpr float kDefaultMinIntensity = -999999.0f;

// Exact zero in both members: a NaN member makes a pair non-null on purpose, so that a broken
// reading is still coloured (as the lowest intensity) instead of silently dropping to plain white.
inline bool isNullIntensity(const IntensityPair &p) { return p.x() == 0.0 && p.y() == 0.0; }

template <typename T>
class IntensitySeriesData : public QwtSeriesData<T> {
 public:
  virtual IntensityPair intensitySample(size_t) const { return IntensityPair(0.0, 0.0); }
  virtual float maxIntensity() const { return kDefaultMaxIntensity; }
  virtual float minIntensity() const { return kDefaultMinIntensity; }
};

using PolarSeriesData = IntensitySeriesData<QwtPointPolar>;
