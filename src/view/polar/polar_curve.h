#pragma once
// A curve over polar samples: optional lines through the samples and a symbol at each one. The
// curve owns its series and its symbol. Symbols are handed to the painter in chunks; when the
// symbol is an IntensitySymbol the chunks carry the series' intensity pairs and range.

#include "intensity_series.h"
#include "polar_item.h"

#include <QPen>
#include <QRgb>

#include <memory>
#include <vector>

class QwtSymbol;

class PolarCurve : public PolarItem {
 public:
  enum CurveStyle { NoCurve, Lines };

  static constexpr int kSymbolChunkSize = 500;

  explicit PolarCurve(const QString &title = QString());
  ~PolarCurve() override;

  void setStyle(CurveStyle style);
  CurveStyle style() const { return m_style; }

  void setPen(const QPen &pen);
  const QPen &pen() const { return m_pen; }

  // Takes ownership; null removes the symbol.
  void setSymbol(QwtSymbol *symbol);
  const QwtSymbol *symbol() const { return m_symbol.get(); }

  // Takes ownership of the series; the previous one is deleted.
  void setData(PolarSeriesData *data);
  PolarSeriesData *data() const { return m_data.get(); }
  size_t dataSize() const { return m_data ? m_data->size() : 0; }

  void draw(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
            const QPointF &pole, double radiusPx, const QRectF &canvasRect) const override;

  // Samples from..to (inclusive), as the symbol painter sees them.
  void drawSymbols(QPainter *painter, const QwtSymbol &symbol, const QwtScaleMap &azimuthMap,
                   const QwtScaleMap &radialMap, const QPointF &pole, int from, int to) const;

  // Canvas position of a sample: the pole for a radius inside the radial scale's start.
  static QPointF samplePosition(const QwtPointPolar &point, const QwtScaleMap &azimuthMap,
                                const QwtScaleMap &radialMap, const QPointF &pole);

 private:
  // Lines through, and symbols at, the positions of the last pass.
  void drawLines(QPainter *painter, const QRectF &canvasRect, int size) const;
  void drawSymbolChunks(QPainter *painter, const QwtSymbol &symbol, int from, int to) const;
  // The colours of samples from..from + count - 1 for these pairs and range, from the table
  // below where a sample's intensity is the one last seen there.
  const QRgb *knownColours(int from, const IntensityPair *pairs, int count, float minIntensity,
                           float maxIntensity) const;
  // The direction table for this azimuth map, holding at least size entries; emptied when the
  // map differs from the one it was filled for.
  const double *cachedDirections(const QwtScaleMap &azimuthMap, int size) const;

  CurveStyle m_style = Lines;
  QPen m_pen;
  std::unique_ptr<QwtSymbol> m_symbol;
  std::unique_ptr<PolarSeriesData> m_data;
  // Canvas positions of the samples, indexed like them. Kept between draws so that a scan of
  // thousands of points costs no allocation once its size has been seen.
  mutable std::vector<QPointF> m_positions;
  // Per sample: the azimuth last seen there, then the cosine and sine of its angle on the canvas.
  // A lidar's points come back at the same azimuths revolution after revolution, and a resize or
  // a zoom moves none of them, so most draws take no trigonometry at all.
  mutable std::vector<double> m_directions;
  mutable double m_directionsMap[4] = {0.0, 0.0, 0.0, 0.0};  // s1, s2, p1, p2 of the azimuth map
  // Per sample: the intensity last coloured there and its colour against m_colourRange. A scan
  // stays on screen through rotations, zooms and the pointer's moves; its colours stay too.
  mutable std::vector<double> m_colourIntensities;
  mutable std::vector<QRgb> m_colours;
  mutable float m_colourRange[2] = {0.0f, 0.0f};
};
