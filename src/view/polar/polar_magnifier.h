#pragma once
// Zooms a PolarPlot with the mouse wheel, keys and a mouse drag (Qwt's magnifier rules). The zoom
// factor stays within [kMinZoomFactor, 1]: reaching 1 shows the whole plot centred on the pole.

#include <qwt_magnifier.h>
#include <qwt_point_polar.h>

class PolarCanvas;
class PolarPlot;

struct ZoomState {
  QwtPointPolar pos;
  double factor = 1.0;
};

class PolarMagnifier : public QwtMagnifier {
  Q_OBJECT
 public:
  static constexpr double kMinZoomFactor = 0.001;

  explicit PolarMagnifier(PolarCanvas *canvas);

  PolarPlot *plot() const;

  // One magnifier step from the current zoom. At the deepest zoom the position stays where it
  // is, so holding the zoom-in key there does not throw the view back to the pole.
  static ZoomState stepZoom(const ZoomState &current, double stepFactor);

 protected:
  void rescale(double factor) override;
};
