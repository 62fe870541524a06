#pragma once
// A symbol painter that can colour each rectangle by its intensity. Callers without intensities
// pass null and the default range and get the symbol's own pen and brush, exactly like QwtSymbol.

#include "intensity_series.h"

#include <qwt_symbol.h>

#include <QColor>

class QPainter;

// The colour ramp: 0 magenta, 0.2 blue, 0.4 cyan, 0.6 green, 0.8 yellow, 1 red, linear in between;
// above 1 red, below 0 magenta. Each output lies in [0, 1].
void qwtIntensityColor(float x, float &red, float &green, float &blue);

// The opaque colour of one intensity against the range [minIntensity, maxIntensity]. The ramp is
// read backwards, so the lowest intensities are red and the highest magenta; a NaN is red.
QColor intensityColor(double intensity, float minIntensity, float maxIntensity);

class IntensitySymbol : public QwtSymbol {
 public:
  // Small calls (the tracking ray, reference line, segments) go through Qwt's pixmap cache, which
  // cannot colour; scan chunks are always larger than this.
  static constexpr int kMaxCachedPoints = 50;

  using QwtSymbol::QwtSymbol;
  using QwtSymbol::drawSymbols;

  // values: one pair per point, or null for none. Virtual so that a painter can record the
  // chunks a curve hands it.
  virtual void drawSymbols(QPainter *painter, const QPointF *points, int count,
                           const IntensityPair *values, float minIntensity, float maxIntensity) const;

  // Whether Qwt would draw this symbol through its pixmap cache on this painter.
  bool usesPixmapCache(QPainter *painter) const;

  // The colours of the points of the next coloured drawSymbols call, one per point, as
  // intensityColor gives them for its values and range; null: worked out from the values. A
  // curve keeps them from draw to draw while its scan stays the same.
  void setKnownColours(const QRgb *colours) const { m_knownColours = colours; }

 protected:
  void renderSymbols(QPainter *painter, const QPointF *points, int count) const override;
  virtual void renderSymbols(QPainter *painter, const QPointF *points, int count,
                             const IntensityPair *values, float minIntensity, float maxIntensity) const;

 private:
  // Rectangles as blocks written straight into the painter's image; false, with nothing drawn,
  // where the painter or the symbol does not allow it.
  bool writeBlocks(QPainter *painter, const QPointF *points, int count, const IntensityPair *values,
                   float minIntensity, float maxIntensity) const;
  // Through the painter, which the caller saves and restores around it.
  void paintSymbols(QPainter *painter, const QPointF *points, int count, const IntensityPair *values,
                    float minIntensity, float maxIntensity) const;
  bool outlineFillsAsBlock(const QPainter *painter, bool coloured) const;

  mutable const QRgb *m_knownColours = nullptr;
};
