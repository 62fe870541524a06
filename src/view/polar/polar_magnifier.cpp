/*
 * Each magnifier step multiplies the plot's current zoom factor, is clamped in stepZoom, and goes
 * back to the plot through zoom().
 */
#include "polar_magnifier.h"

#include "polar_plot.h"

PolarMagnifier::PolarMagnifier(PolarCanvas *canvas) : QwtMagnifier(canvas) {}

PolarPlot *PolarMagnifier::plot() const {
  auto *canvas = qobject_cast<PolarCanvas *>(parent());
  return canvas ? canvas->plot() : nullptr;
}

ZoomState PolarMagnifier::stepZoom(const ZoomState &current, double stepFactor) {
  ZoomState next = current;
  // The negated test also rejects NaN, which `stepFactor <= 0.0` would let through.
  if (!(stepFactor > 0.0)) return next;
  next.factor = current.factor * stepFactor;
  if (next.factor >= 1.0) {
    next.factor = 1.0;
    next.pos = QwtPointPolar();
  } else if (next.factor < kMinZoomFactor) {
    next.factor = kMinZoomFactor;
  }
  return next;
}

void PolarMagnifier::rescale(double factor) {
  PolarPlot *plot = this->plot();
  if (!plot) return;
  const ZoomState next = stepZoom(ZoomState{plot->zoomPos(), plot->zoomFactor()}, factor);
  plot->zoom(next.pos, next.factor);
  // zoom() repaints by itself only with auto replot on, so the repaint is requested here.
  plot->replot();
}
