#pragma once
// Pans a PolarPlot by dragging its canvas (Qwt's panner: left button by default). On release the
// point that was dragged from ends up under the mouse.

#include <qwt_panner.h>

class PolarCanvas;
class PolarPlot;

class PolarPanner : public QwtPanner {
  Q_OBJECT
 public:
  explicit PolarPanner(PolarCanvas *canvas);

  PolarPlot *plot() const;

 public slots:
  // dx, dy: the drag in canvas pixels.
  void movePlot(int dx, int dy);
};
