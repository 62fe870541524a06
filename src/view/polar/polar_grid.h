#pragma once
// The polar grid: circles at the radial scale's ticks, spokes at the azimuth scale's ticks, the
// round azimuth axis around the plot circle and up to four radial axes from the pole.
//
// A line, tick or label that would land closer than a few pixels to one already drawn is left
// out. The radial scale of a lidar view may hold hundreds of ticks within a few hundred pixels:
// drawn in full they paint the disc solid and overprint their labels. What is drawn still lies
// exactly at its tick; zooming in brings the skipped ones back.

#include "polar_item.h"

#include <QFont>
#include <QPen>

#include <memory>

class QwtScaleDiv;

class PolarGrid : public PolarItem {
 public:
  enum Axis { AxisAzimuth = 0, AxisLeft, AxisRight, AxisTop, AxisBottom, AxisCount };

  // Circles, spokes and ticks closer than this to a drawn neighbour are skipped.
  static constexpr double kMinLineGapPx = 5.0;
  // Extra room between neighbouring labels.
  static constexpr double kMinLabelGapPx = 4.0;

  PolarGrid();
  ~PolarGrid() override;

  // scaleId: PolarPlot::ScaleAzimuth or PolarPlot::ScaleRadius.
  void showGrid(int scaleId, bool show = true);
  bool isGridVisible(int scaleId) const;
  void showMinorGrid(int scaleId, bool show = true);
  bool isMinorGridVisible(int scaleId) const;
  void setMajorGridPen(int scaleId, const QPen &pen);
  void setMinorGridPen(int scaleId, const QPen &pen);
  QPen majorGridPen(int scaleId) const;
  QPen minorGridPen(int scaleId) const;

  void showAxis(int axisId, bool show = true);
  bool isAxisVisible(int axisId) const;
  void setAxisPen(int axisId, const QPen &pen);
  QPen axisPen(int axisId) const;
  void setAxisFont(int axisId, const QFont &font);

  // Sets every grid and axis pen.
  void setPen(const QPen &pen);

  void draw(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
            const QPointF &pole, double radiusPx, const QRectF &canvasRect) const override;
  int marginHint() const override;
  bool isStatic() const override { return true; }
  // The circles: a rotation moves the spokes and the azimuth labels only.
  bool hasRadialUnderlay() const override { return true; }
  void drawRadialUnderlay(QPainter *painter, const QwtScaleMap &radialMap, const QPointF &pole,
                          const QRectF &canvasRect) const override;
  void drawAboveUnderlay(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
                         const QPointF &pole, double radiusPx, const QRectF &canvasRect) const override;

  // The ticks a pass draws, ascending: all of them when neighbours lie minGapPx apart, otherwise
  // every m-th (m = 2, 5, 10, 20, ...) on round multiples of the tick step. The pure core of
  // the thinning of circles, radial ticks and radial labels.
  static QList<double> thinTicks(const QList<double> &ticks, double pxPerUnit, double minGapPx);

 private:
  struct GridData {
    bool major = true;
    bool minor = false;
    QPen majorPen;
    QPen minorPen;
  };
  struct AxisData;

  void drawCircles(QPainter *painter, const QwtScaleMap &radialMap, const QPointF &pole,
                   const QRectF &canvasRect) const;
  void drawSpokes(QPainter *painter, const QwtScaleMap &azimuthMap, const QPointF &pole,
                  double radiusPx) const;
  void drawAzimuthAxis(QPainter *painter, const QwtScaleMap &azimuthMap, const QPointF &pole,
                       double radiusPx) const;
  void drawRadialAxis(QPainter *painter, int axisId, const QPointF &pole, double radiusPx) const;

  GridData m_grid[2];
  std::unique_ptr<AxisData> m_axes[AxisCount];
};
