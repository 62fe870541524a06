#include "polar_panner.h"

#include "polar_plot.h"

PolarPanner::PolarPanner(PolarCanvas *canvas) : QwtPanner(canvas) {
  connect(this, &QwtPanner::panned, this, &PolarPanner::movePlot);
}

PolarPlot *PolarPanner::plot() const {
  auto *canvas = qobject_cast<PolarCanvas *>(parentWidget());
  return canvas ? canvas->plot() : nullptr;
}

void PolarPanner::movePlot(int dx, int dy) {
  PolarPlot *plot = this->plot();
  if (!plot || (dx == 0 && dy == 0)) return;
  // The zoom position is what sits at the canvas centre; after the drag that is the point that
  // was (dx, dy) away from the centre on the other side.
  const QPointF centre = plot->canvasRect().center();
  const QwtPointPolar pos = plot->canvas()->invTransform(centre - QPointF(dx, dy));
  plot->zoom(pos, plot->zoomFactor());
  plot->replot();
}
