#pragma once
// A polar plot on Qwt 6.1: azimuth and radial scales built with Qwt's scale engine, a square plot
// circle centred in the canvas, zoom (a position that moves to the canvas centre and a factor
// below 1 that enlarges the radius) and items drawn in z order.
//
// Geometry: the azimuth scale's lower bound lies at the azimuth origin (radians, counter-clockwise
// from 3 o'clock) and its upper bound one full turn further counter-clockwise. A scale from 360 to
// 0 with origin pi/2 therefore puts 0 at 12 o'clock, 90 at 3 o'clock, and azimuths grow clockwise.

#include <qwt_interval.h>
#include <qwt_point_polar.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>

#include <QBrush>
#include <QFrame>
#include <QImage>
#include <QList>

#include <memory>
#include <vector>

class PolarItem;
class PolarPlot;
class QwtScaleEngine;

class PolarCanvas : public QFrame {
  Q_OBJECT
 public:
  explicit PolarCanvas(PolarPlot *plot);

  PolarPlot *plot() const { return m_plot; }

  // Canvas pixel coordinates <-> plot coordinates (azimuth in scale units, radius in scale units).
  QPointF transform(const QwtPointPolar &point) const;
  QwtPointPolar invTransform(const QPointF &pos) const;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  PolarPlot *m_plot;
};

class PolarPlot : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QBrush plotBackground READ plotBackground WRITE setPlotBackground)
  Q_PROPERTY(double azimuthOrigin READ azimuthOrigin WRITE setAzimuthOrigin)
 public:
  enum Scale { ScaleAzimuth = 0, ScaleRadius = 1, ScaleCount = 2 };

  explicit PolarPlot(QWidget *parent = nullptr);
  ~PolarPlot() override;

  PolarCanvas *canvas() const { return m_canvas; }

  void setPlotBackground(const QBrush &brush);
  const QBrush &plotBackground() const { return m_background; }

  // Radians, counter-clockwise from 3 o'clock, where the azimuth scale's lower bound points.
  void setAzimuthOrigin(double originRad);
  double azimuthOrigin() const { return m_originRad; }

  // A zero step lets the scale engine choose one.
  void setScale(int scaleId, double min, double max, double step = 0.0);
  void setScaleMaxMajor(int scaleId, int maxMajor);
  void setScaleMaxMinor(int scaleId, int maxMinor);
  int scaleMaxMinor(int scaleId) const;
  const QwtScaleDiv &scaleDiv(int scaleId) const;
  QwtScaleEngine *scaleEngine(int scaleId) const;

  // Maps for the current canvas size and zoom: the azimuth map yields radians (counter-clockwise
  // from 3 o'clock), the radial map pixels from the pole.
  QwtScaleMap scaleMap(int scaleId) const;
  QwtScaleMap scaleMap(int scaleId, double radiusPx) const;

  // factor 1 shows the whole radial scale; smaller factors zoom in around pos, which is moved to
  // the canvas centre. Factors <= 0 are ignored.
  void zoom(const QwtPointPolar &pos, double factor);
  void unzoom();
  const QwtPointPolar &zoomPos() const { return m_zoomPos; }
  double zoomFactor() const { return m_zoomFactor; }

  // The canvas area in canvas coordinates.
  QRectF canvasRect() const;

  // The square of the plot circle in canvas coordinates, zoom applied (may exceed the canvas).
  QRectF plotRect() const;
  QRectF plotRect(const QRectF &canvasRect) const;

  void setAutoReplot(bool on) { m_autoReplot = on; }
  bool autoReplot() const { return m_autoReplot; }
  // Schedules a repaint of the canvas; several calls before the next paint cost one.
  virtual void replot();
  void autoRefresh();

  // Items sorted by ascending z (insertion order among equals).
  const QList<PolarItem *> &itemList() const { return m_items; }

  // Paints the background and every visible item into canvasRect; the canvas paints through this,
  // and so can anything that renders the plot into an image.
  void drawCanvas(QPainter *painter, const QRectF &canvasRect) const;

 private:
  friend class PolarItem;
  void attachItem(PolarItem *item);
  void detachItem(PolarItem *item);
  void updateScale(int scaleId);
  // Anything that changes what the static items or the background look like.
  void plotChanged();
  // A change of the azimuth scale or origin only, which leaves the radial underlay as it is.
  void azimuthChanged();
  int plotMargin() const;

  struct KeptImage;
  // The image fitted to the canvas and filled with the background.
  void fillBackground(KeptImage &kept, const QSize &sizePx, qreal ratio, const QRectF &canvasRect) const;
  void fillBackground(QImage &image, const QRectF &canvasRect) const;
  // The canvas' pixels in what the painter paints (an image, a widget's backing store) as an
  // image of their own, over the same memory, where the background drawn into it shows what the
  // cache's copy would show; null where it would not.
  QImage canvasPixels(const QPainter *painter, const QSize &sizePx, qreal ratio) const;

  struct ScaleData {
    std::unique_ptr<QwtScaleEngine> engine;
    double min = 0.0;
    double max = 1.0;
    double step = 0.0;
    int maxMajor = 8;
    int maxMinor = 5;
    QwtScaleDiv div;
  };

  PolarCanvas *m_canvas;
  QBrush m_background;
  double m_originRad = 0.0;
  ScaleData m_scales[ScaleCount];
  QwtPointPolar m_zoomPos;
  double m_zoomFactor = 1.0;
  bool m_autoReplot = false;
  QList<PolarItem *> m_items;
  // An image over storage that only ever grows: a view being resized asks for a new size on
  // every paint, and a fresh image of that size would be fresh pages from the system, faulted in
  // one by one.
  struct KeptImage {
    std::vector<quint32> storage;
    QImage image;
    void fit(const QSize &sizePx, qreal ratio);
  };
  mutable KeptImage m_backgroundCache;
  mutable bool m_backgroundValid = false;
  // The last paint drew the background for the present state straight into its target, over
  // m_deferredCanvas with m_deferredFont, and the cache is still to be filled with it.
  mutable bool m_backgroundDeferred = false;
  mutable QRectF m_deferredCanvas;
  mutable QFont m_deferredFont;
  // Whether the background was drawn over the radial underlay, the static items above it.
  mutable bool m_cacheAboveUnderlay = false;
  // What the background cache was drawn for: the lowest static item with a radial underlay and
  // the geometry.
  struct UnderlayKey {
    const PolarItem *item = nullptr;
    QSize sizePx;
    qreal ratio = 0.0;
    QPointF pole;
    double radiusPx = 0.0;
    bool operator==(const UnderlayKey &o) const {
      // Exact, unlike QPointF's fuzzy comparison: the circles are drawn at these very values.
      return item == o.item && sizePx == o.sizePx && ratio == o.ratio && pole.x() == o.pole.x() &&
             pole.y() == o.pole.y() && radiusPx == o.radiusPx;
    }
  };
  // The background with that item's radial underlay, drawn for m_cacheKey while valid: any
  // rebuild for another key drops it.
  mutable KeptImage m_underlay;
  mutable bool m_underlayValid = false;
  // What the background cache was last drawn for, and whether anything but the azimuths has
  // changed since.
  mutable UnderlayKey m_cacheKey;
  mutable bool m_radialChanged = true;
  mutable int m_marginPx = -1;  // -1: to be asked of the items again
};
