#include "polar_curve.h"

#include "intensity_symbol.h"

#include <qwt_clipper.h>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

PolarCurve::PolarCurve(const QString &title) : PolarItem(title) { setZ(20.0); }

PolarCurve::~PolarCurve() = default;

void PolarCurve::setStyle(CurveStyle style) {
  if (style == m_style) return;
  m_style = style;
  itemChanged();
}

void PolarCurve::setPen(const QPen &pen) {
  if (pen == m_pen) return;
  m_pen = pen;
  itemChanged();
}

void PolarCurve::setSymbol(QwtSymbol *symbol) {
  m_symbol.reset(symbol);
  itemChanged();
}

void PolarCurve::setData(PolarSeriesData *data) {
  m_data.reset(data);
  itemChanged();
}

QPointF PolarCurve::samplePosition(const QwtPointPolar &point, const QwtScaleMap &azimuthMap,
                                   const QwtScaleMap &radialMap, const QPointF &pole) {
  if (point.radius() < radialMap.s1()) return pole;
  const double rPx = radialMap.transform(point.radius());
  const double phi = azimuthMap.transform(point.azimuth());
  return QPointF(pole.x() + rPx * std::cos(phi), pole.y() - rPx * std::sin(phi));
}

void PolarCurve::draw(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
                      const QPointF &pole, double radiusPx, const QRectF &canvasRect) const {
  const int size = static_cast<int>(std::min<size_t>(dataSize(), INT32_MAX));
  if (size <= 0) return;
  // One pass over the samples serves the clip test, the lines and the symbols.
  const double outer = std::max(radialMap.s1(), radialMap.s2());
  bool beyondScale = false;
  m_positions.resize(size);
  const double *directions = cachedDirections(azimuthMap, size);
  for (int i = 0; i < size; ++i) {
    const QwtPointPolar point = m_data->sample(i);
    // A NaN radius is not beyond anything; it lands where the transform puts it.
    if (point.radius() > outer) beyondScale = true;
    if (point.radius() < radialMap.s1()) {
      m_positions[i] = pole;
      continue;
    }
    const double *unit = directions + 3 * i;
    // NaN never equals itself: a NaN azimuth is transformed each time, to NaN as before.
    if (!(unit[0] == point.azimuth())) {
      const double phi = azimuthMap.transform(point.azimuth());
      m_directions[3 * i] = point.azimuth();
      m_directions[3 * i + 1] = std::cos(phi);
      m_directions[3 * i + 2] = std::sin(phi);
    }
    // The very arithmetic of samplePosition, so that cached and fresh positions agree exactly.
    const double rPx = radialMap.transform(point.radius());
    m_positions[i] = QPointF(pole.x() + rPx * unit[1], pole.y() - rPx * unit[2]);
  }
  // Samples beyond the radial scale stay inside the plot circle, as on any polar plot: without
  // the clip a far wall would be painted over the labels around the disc.
  if (beyondScale) {
    const double margin = m_symbol ? m_symbol->size().width() / 2.0 : 0.0;
    const double r = radiusPx + std::max(margin, m_pen.widthF() / 2.0);
    QPainterPath disc;
    disc.addEllipse(pole, r, r);
    painter->setClipPath(disc, Qt::IntersectClip);
  }
  if (m_style == Lines && size > 1) drawLines(painter, canvasRect, size);
  if (m_symbol && m_symbol->style() != QwtSymbol::NoSymbol) drawSymbolChunks(painter, *m_symbol, 0, size - 1);
}

const double *PolarCurve::cachedDirections(const QwtScaleMap &azimuthMap, int size) const {
  const double key[4] = {azimuthMap.s1(), azimuthMap.s2(), azimuthMap.p1(), azimuthMap.p2()};
  if (!std::equal(std::begin(key), std::end(key), std::begin(m_directionsMap))) {
    std::copy(std::begin(key), std::end(key), std::begin(m_directionsMap));
    m_directions.clear();
  }
  m_directions.resize(3 * static_cast<size_t>(size), std::numeric_limits<double>::quiet_NaN());
  return m_directions.data();
}

void PolarCurve::drawLines(QPainter *painter, const QRectF &canvasRect, int size) const {
  QPolygonF polyline(size);
  std::copy(m_positions.begin(), m_positions.begin() + size, polyline.begin());
  // Deep zoom puts points millions of pixels away, which the raster engine handles badly.
  const double pw = std::max(1.0, m_pen.widthF());
  polyline = QwtClipper::clipPolygonF(canvasRect.adjusted(-pw, -pw, pw, pw), polyline);
  painter->setPen(m_pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawPolyline(polyline);
}

void PolarCurve::drawSymbols(QPainter *painter, const QwtSymbol &symbol,
                             const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
                             const QPointF &pole, int from, int to) const {
  if (to < from) return;
  m_positions.resize(to + 1);
  for (int i = from; i <= to; ++i) m_positions[i] = samplePosition(m_data->sample(i), azimuthMap, radialMap, pole);
  drawSymbolChunks(painter, symbol, from, to);
}

void PolarCurve::drawSymbolChunks(QPainter *painter, const QwtSymbol &symbol, int from, int to) const {
  painter->setBrush(symbol.brush());
  painter->setPen(symbol.pen());
  const auto *intensitySymbol = dynamic_cast<const IntensitySymbol *>(&symbol);
  const float minIntensity = m_data->minIntensity();
  const float maxIntensity = m_data->maxIntensity();

  // Once a chunk held a real intensity, every later chunk is drawn with intensities too, even an
  // all-null one: a scan is coloured as a whole, not piecewise by whether a chunk had readings.
  bool seen = false;
  QVarLengthArray<IntensityPair, kSymbolChunkSize> pairs;
  for (int i = from; i <= to; i += kSymbolChunkSize) {
    const int n = std::min(kSymbolChunkSize, to - i + 1);
    const QPointF *positions = m_positions.data() + i;
    if (!intensitySymbol) {
      symbol.drawSymbols(painter, positions, n);
      continue;
    }
    pairs.resize(n);
    for (int j = 0; j < n; ++j) {
      pairs[j] = m_data->intensitySample(i + j);
      if (!isNullIntensity(pairs[j])) seen = true;
    }
    if (!seen) {
      intensitySymbol->drawSymbols(painter, positions, n, nullptr, kDefaultMinIntensity, kDefaultMaxIntensity);
    } else {
      intensitySymbol->setKnownColours(knownColours(i, pairs.constData(), n, minIntensity, maxIntensity));
      intensitySymbol->drawSymbols(painter, positions, n, pairs.constData(), minIntensity, maxIntensity);
      intensitySymbol->setKnownColours(nullptr);
    }
  }
}

const QRgb *PolarCurve::knownColours(int from, const IntensityPair *pairs, int count, float minIntensity,
                                     float maxIntensity) const {
  if (minIntensity != m_colourRange[0] || maxIntensity != m_colourRange[1]) {
    m_colourRange[0] = minIntensity;
    m_colourRange[1] = maxIntensity;
    m_colourIntensities.clear();
  }
  const size_t end = static_cast<size_t>(from) + static_cast<size_t>(count);
  if (m_colourIntensities.size() < end) {
    m_colourIntensities.resize(end, std::numeric_limits<double>::quiet_NaN());
    m_colours.resize(end);
  }
  for (int j = 0; j < count; ++j) {
    const size_t k = static_cast<size_t>(from + j);
    // NaN never equals itself: a NaN intensity is coloured afresh each time, as before.
    if (m_colourIntensities[k] == pairs[j].y()) continue;
    m_colourIntensities[k] = pairs[j].y();
    m_colours[k] = intensityColor(pairs[j].y(), minIntensity, maxIntensity).rgba();
  }
  return m_colours.data() + from;
}
