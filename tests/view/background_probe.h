#pragma once
// Drawn with the grid into a view's background: counts how often that background is drawn, into
// the window straight or into the view's cache.

#include "polar_item.h"

class BackgroundProbe : public PolarItem {
 public:
  mutable int draws = 0;
  bool isStatic() const override { return true; }
  void draw(QPainter *, const QwtScaleMap &, const QwtScaleMap &, const QPointF &, double, const QRectF &) const override {
    ++draws;
  }
};
