#pragma once
// Anything drawn on a PolarPlot's canvas: the grid and the curves. Items are drawn in ascending z
// order; changing an item asks its plot to replot when the plot's auto replot is on.

#include <QRectF>
#include <QString>

class PolarPlot;
class QPainter;
class QwtScaleMap;

class PolarItem {
 public:
  explicit PolarItem(const QString &title = QString());
  virtual ~PolarItem();
  PolarItem(const PolarItem &) = delete;
  PolarItem &operator=(const PolarItem &) = delete;

  // Attaching to another plot detaches first; null detaches.
  void attach(PolarPlot *plot);
  void detach() { attach(nullptr); }
  PolarPlot *plot() const { return m_plot; }

  const QString &title() const { return m_title; }
  void setTitle(const QString &title) { m_title = title; }

  double z() const { return m_z; }
  void setZ(double z);

  bool isVisible() const { return m_visible; }
  void setVisible(bool visible);
  void show() { setVisible(true); }
  void hide() { setVisible(false); }

  // pole: the canvas position of radius 0; radiusPx: the plot circle's radius (zoom applied).
  virtual void draw(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
                    const QPointF &pole, double radiusPx, const QRectF &canvasRect) const = 0;

  // True when the item looks the same until one of its own setters or the plot's geometry
  // changes (it then may be drawn from the plot's background cache).
  virtual bool isStatic() const { return false; }

  // An item may split its look into a lower part that only the pole, the plot radius, the radial
  // scale and its own setters move (the grid's circles) and the rest. When the lowest visible
  // item has one, the plot keeps that part with the background in an image of its own, so that a
  // rotation or a turned azimuth scale draws only what moves.
  virtual bool hasRadialUnderlay() const { return false; }
  virtual void drawRadialUnderlay(QPainter *, const QwtScaleMap & /*radialMap*/, const QPointF & /*pole*/,
                                  const QRectF & /*canvasRect*/) const {}
  // What draw() draws above the radial underlay; the whole item for an item without one.
  virtual void drawAboveUnderlay(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
                                 const QPointF &pole, double radiusPx, const QRectF &canvasRect) const {
    draw(painter, azimuthMap, radialMap, pole, radiusPx, canvasRect);
  }

  // Room the item needs around the plot circle (axis labels), in pixels.
  virtual int marginHint() const { return 0; }

 protected:
  void itemChanged();

 private:
  PolarPlot *m_plot = nullptr;
  QString m_title;
  double m_z = 0.0;
  bool m_visible = true;
};
