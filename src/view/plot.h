#pragma once
// The polar view of one measuring module: the latest scan as intensity-coloured squares, a
// tracking ray, a reference line, 30 line-segment curves, a dark-grey grid and text labels over
// the canvas. Setters do not replot (except where noted), so the caller feeds a scan and replots
// once. GUI thread only.
//
// Units: azimuths in degrees on a 0..360 scale, radii in millimetres on a scale from 0 to 400 (the
// RV7's) or to the end chosen for the source (radial_scale.h); callers hand angles in radians and
// ranges in millimetres.

#include "polar_plot.h"

#include <QMap>
#include <QPointF>
#include <QString>
#include <QVector>

class CalceData;
class LineData;
class LineScanData;
class PlotWindow;
class PolarCurve;
class PolarGrid;
class PolarMagnifier;
class PolarPanner;
class QPushButton;
class QwtLegendLabel;
class QwtTextLabel;
class ScanData;

// Where the size-driven labels go in a view of the given size (the pure part of the layout pass).
struct OverlayGeometry {
  int side = 0;        // min(width, height)
  int rateHeight = 0;  // sample-rate and frequency labels
  QRect playTime;
  QRect status;
  QRect logo;
};
OverlayGeometry overlayGeometry(const QSize &viewSize);

// The azimuth origin after one quarter-degree rotation step, in degrees: the origin is first
// snapped to the quarter-degree grid, so repeated steps never drift.
double rotatedOriginDeg(double originDeg, bool clockwise);

class Plot : public PolarPlot {
  Q_OBJECT
 public:
  static constexpr int kLineScanCount = 30;

  Plot(PlotWindow *parent, int capacity);
  ~Plot() override;

  // Re-applies fonts, texts, styles, sizes, positions and visibility of every label.
  void layoutOverlays(bool statisticsVisible);

  QwtTextLabel *getStatusLabel() const { return m_statusLabel; }

  // Optional: a button whose int property "mode" onBtnModeClicked() toggles. Not owned.
  void setModeButton(QPushButton *button) { m_modeButton = button; }

  // Read access for the window and for tests.
  ScanData *scanData() const { return m_scanData; }
  CalceData *trackData() const { return m_calceData; }
  LineData *lineData() const { return m_lineData; }
  LineScanData *lineScanData(int index) const;
  PolarCurve *curve(const QString &name) const { return m_curves.value(name); }
  PolarGrid *grid() const { return m_grid; }
  PolarMagnifier *magnifier() const { return m_magnifier; }
  PolarPanner *panner() const { return m_panner; }
  QwtTextLabel *trackLabel() const { return m_trackLabel; }
  QwtTextLabel *sampleRateLabel() const { return m_sampleRateLabel; }
  QwtTextLabel *frequencyLabel() const { return m_frequencyLabel; }
  QwtTextLabel *playTimeLabel() const { return m_playTimeLabel; }
  QwtTextLabel *meanLabel() const { return m_meanLabel; }
  QwtTextLabel *stdDevLabel() const { return m_stdDevLabel; }
  QwtTextLabel *minMaxLabel() const { return m_minMaxLabel; }
  QwtTextLabel *moduleLabel() const { return m_moduleLabel; }
  QwtLegendLabel *logoLabel() const { return m_logo; }
  int side() const { return m_side; }
  bool viewIntensity() const { return m_viewIntensity; }

  // The radial scale from 0 to endMm with its circle step in proportion. A different end also
  // undoes the zoom and the pan, which were relative to the old scale; the same end changes
  // nothing. Replots.
  void setRadialScaleEnd(double endMm);
  double radialScaleEnd() const;

 signals:
  void mouseMoveAngle(float angle);
  void modeChanged(int mode);

 public slots:
  void showGrid(bool show);
  void rotate();
  void ClockwiseRotate();
  void mirror();
  void updateLaserScan(const QVector<QPointF> &data, const QVector<QPointF> &intensityData,
                       bool hasIntensity = false);
  void updateMouseTracking(double angle, double distance, double intensity, int index = 0);
  void updatedata(const QVector<QPointF> &linedata, int index);
  void updateMeanAndDev(double distance, double mean, double stddev, double minRange, double maxRange,
                        bool visible = true);
  void clear();
  void updateSampleRate(const QString &rate);
  void updateScanFrequency(const QString &frequency);
  void updatePlayTime(const QString &time);
  void setIntensityRange(float minValue, float maxValue);
  void baseLine(double hight);
  int getCount() const { return m_capacity; }
  double getAngle() const;
  void setViewIntensity(bool view) { m_viewIntensity = view; }
  void updateRV7Info(const QString &info);
  void onBtnModeClicked();

 protected:
  void mouseMoveEvent(QMouseEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void changeEvent(QEvent *event) override;

 private:
  void setupPlot();
  void createLabels();
  void layoutTrackAndStatistics(bool statisticsVisible);
  void layoutSizedLabels();
  void layoutModuleLabel();

  PolarGrid *m_grid = nullptr;
  QMap<QString, PolarCurve *> m_curves;
  ScanData *m_scanData = nullptr;
  CalceData *m_calceData = nullptr;
  LineData *m_lineData = nullptr;
  QVector<LineScanData *> m_lineScanData;
  QwtTextLabel *m_trackLabel = nullptr;
  QwtTextLabel *m_sampleRateLabel = nullptr;
  QwtTextLabel *m_frequencyLabel = nullptr;
  QwtTextLabel *m_statusLabel = nullptr;
  QwtLegendLabel *m_logo = nullptr;
  QwtTextLabel *m_playTimeLabel = nullptr;
  QwtTextLabel *m_meanLabel = nullptr;
  QwtTextLabel *m_stdDevLabel = nullptr;
  QwtTextLabel *m_minMaxLabel = nullptr;
  int m_side = 0;
  int m_lineScanCount = kLineScanCount;
  bool m_viewIntensity = false;
  int m_capacity = 0;
  double m_pointerAzimuthDeg = 0.0;
  QwtTextLabel *m_moduleLabel = nullptr;
  QPushButton *m_modeButton = nullptr;
  PolarMagnifier *m_magnifier = nullptr;
  PolarPanner *m_panner = nullptr;
};
