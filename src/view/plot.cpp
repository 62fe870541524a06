/*
 * Shows lidar scans in a polar plot, with curves for the scan, a base line, the pointer track and
 * extracted segments, and text labels laid over the canvas. The constructor builds the series
 * first, then labels, grid and curves, and finally sets the scales. Updates go through the kept
 * series pointers or replace label texts, so the curves stay attached throughout. Mouse moves are
 * turned into an azimuth that is kept for getAngle() and emitted. The layout methods can run again
 * after a size change and put several labels back to their placeholder texts.
 */
#include "plot.h"

#include "intensity_symbol.h"
#include "plot_window.h"
#include "polar_curve.h"
#include "polar_grid.h"
#include "polar_magnifier.h"
#include "polar_panner.h"
#include "radial_scale.h"
#include "scan_series.h"

#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>
#include <qwt_text_label.h>

#include <QEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

namespace {

constexpr double kDegPerRad = 180.0 / M_PI;
constexpr int kLabelPaddingPx = 8;

const char *const kTrackStyle = "background:transparent;border:none;color:rgb(240,240,240)";
const char *const kStatisticsStyle = "background: transparent;border:none;color:rgb(240,240,240)";
// Fully transparent: the verdict box shows only its text until a caller styles it.
const char *const kStatusStyle = "background: rgba(13,34,97,0);border:none;color:rgb(0,0,0)";
const char *const kLogoStyle = "background: transparent;border:none";
const char *const kLogoResource = ":/resources/images/logo_white.png";
const QSize kLogoSize(128, 29);

QPen curvePen(const QColor &colour, qreal width) {
  return QPen(QBrush(colour), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

QwtTextLabel *newLabel(QWidget *parent, const QString &text) {
  auto *label = new QwtTextLabel(parent);
  label->setText(text);
  // Labels lie over the canvas; the panner, magnifier and tracking must still see the mouse.
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

void setPixelSize(QWidget *label, int px) {
  QFont font = label->font();
  font.setPixelSize(px);
  label->setFont(font);
}

// Text with alignment flags; later text changes keep the flags.
void setLabelText(QwtTextLabel *label, const QString &text, int flags) {
  QwtText t(text);
  t.setRenderFlags(flags);
  label->setText(t);
}

void replaceLabelText(QwtTextLabel *label, const QString &text) {
  QwtText t = label->text();
  t.setText(text);
  label->setText(t);
}

// Measures with the label's current font, so the pixel size has to be set before this is called.
int textWidth(const QWidget *label, const QString &text) {
  return label->fontMetrics().horizontalAdvance(text) + kLabelPaddingPx;
}

}  // namespace

// Sizes follow the shorter side. A view of 800 by 600 gives side 600, a rate height of 50, a play
// time box of 100 by 50 at x 350, and a status box of 300 by 100 at (235, 400). The logo keeps a
// fixed size with 6 pixels left free to its right and below: 134 - 128 and 35 - 29.
OverlayGeometry overlayGeometry(const QSize &viewSize) {
  const int w = viewSize.width();
  const int h = viewSize.height();
  OverlayGeometry g;
  g.side = std::min(w, h);
  g.rateHeight = g.side / 12;
  const QSize playTime(g.side / 6, g.side / 12);
  g.playTime = QRect(QPoint(w / 2 - playTime.width() / 2, 0), playTime);
  const QSize status(g.side / 2, g.side / 6);
  g.status = QRect(QPoint(static_cast<int>(w / 2 - 0.55 * status.width()), h - 2 * status.height()), status);
  g.logo = QRect(QPoint(w - 134, h - 35), kLogoSize);
  return g;
}

// Snaps the origin to a quarter-degree grid, then moves it one step of 0.25 degrees. From 90.1,
// the first branch gets floor(360.9) = 360 and returns 90.25; the clockwise one gets floor(-359.9)
// = -360 and returns 89.75. The snapping also keeps errors of the radian conversion in rotate()
// from adding up.
double rotatedOriginDeg(double originDeg, bool clockwise) {
  // Halves round upwards, in the direction of the step taken.
  if (!clockwise) {
    const double a = std::floor(4.0 * originDeg + 0.5);
    return a / 4.0 + 0.25;
  }
  const double a = std::floor(-4.0 * originDeg + 0.5);
  return -a / 4.0 - 0.25;
}

// A negative capacity becomes 0 here, because the cast to size_t below would turn it into a huge
// number.
Plot::Plot(PlotWindow *parent, int capacity) : PolarPlot(parent), m_capacity(std::max(0, capacity)) {
  m_scanData = new ScanData(kRadialInterval, kAzimuthInterval, static_cast<size_t>(m_capacity));
  m_calceData = new CalceData(kRadialInterval, kAzimuthInterval);
  m_lineData = new LineData(kRadialInterval, kAzimuthInterval);
  // The position in this list is the index that lineScanData() and updatedata() take, and the
  // number in the curve's linescan key.
  for (int i = 0; i < m_lineScanCount; ++i) m_lineScanData += new LineScanData(kRadialInterval, kAzimuthInterval, 2);

  createLabels();
  layoutTrackAndStatistics(false);
  layoutSizedLabels();

  m_grid = new PolarGrid();
  m_grid->setPen(QPen(Qt::darkGray));
  for (int scaleId : {PolarPlot::ScaleAzimuth, PolarPlot::ScaleRadius}) {
    m_grid->showGrid(scaleId, true);
    m_grid->showMinorGrid(scaleId, true);
  }
  m_grid->showAxis(PolarGrid::AxisAzimuth, true);
  m_grid->showAxis(PolarGrid::AxisLeft, false);
  m_grid->showAxis(PolarGrid::AxisRight, true);
  m_grid->showAxis(PolarGrid::AxisTop, true);
  m_grid->showAxis(PolarGrid::AxisBottom, false);
  m_grid->attach(this);

  auto addCurve = [this](const QString &key, const QString &title, PolarCurve::CurveStyle style,
                         const QPen &pen, const QColor &symbolBrush, const QColor &symbolPen, int symbolSize,
                         PolarSeriesData *data) {
    auto *curve = new PolarCurve(title);
    curve->setStyle(style);
    curve->setPen(pen);
    curve->setSymbol(new IntensitySymbol(QwtSymbol::Rect, QBrush(symbolBrush), QPen(symbolPen),
                                         QSize(symbolSize, symbolSize)));
    // The curve owns the series from here on. The member pointers stay for updating it and must
    // not be deleted separately.
    curve->setData(data);
    curve->attach(this);
    m_curves.insert(key, curve);
  };
  // NoCurve leaves only the symbols, so the scan appears as separate points.
  addCurve(QStringLiteral("scan"), QStringLiteral("Scan"), PolarCurve::NoCurve, curvePen(Qt::white, 2),
           Qt::white, Qt::white, 2, m_scanData);
  addCurve(QStringLiteral("line"), QStringLiteral("Line"), PolarCurve::Lines, curvePen(Qt::red, 2), Qt::cyan,
           Qt::white, 3, m_lineData);
  addCurve(QStringLiteral("track"), QStringLiteral("Track"), PolarCurve::Lines, curvePen(Qt::red, 1), Qt::cyan,
           Qt::white, 3, m_calceData);
  for (int i = 0; i < m_lineScanCount; ++i)
    addCurve(QStringLiteral("linescan%1").arg(i), QStringLiteral("LineScan%1").arg(i), PolarCurve::Lines,
             curvePen(Qt::green, 2), Qt::green, Qt::green, 2, m_lineScanData[i]);

  // Without tracking, Qt sends moves only while a button is held; the pointer azimuth has to
  // follow plain hovering, over the canvas too.
  setMouseTracking(true);
  canvas()->setMouseTracking(true);
  setCursor(Qt::CrossCursor);
  canvas()->setCursor(Qt::CrossCursor);
  m_magnifier = new PolarMagnifier(canvas());
  m_magnifier->setMouseButton(Qt::RightButton, Qt::ShiftModifier);
  m_panner = new PolarPanner(canvas());

  setupPlot();
}

Plot::~Plot() {
  // The labels are children of the plot; deleting them here takes them out of its child list, so
  // QObject does not delete them again.
  delete m_trackLabel;
  delete m_sampleRateLabel;
  delete m_frequencyLabel;
  delete m_statusLabel;
  delete m_logo;
  delete m_playTimeLabel;
  delete m_meanLabel;
  delete m_stdDevLabel;
  delete m_minMaxLabel;
  qDeleteAll(m_curves);  // each curve deletes its series
  m_curves.clear();
  delete m_grid;
}

void Plot::setupPlot() {
  setAutoReplot(true);
  setPlotBackground(QBrush(QColor(13, 34, 97)));
  // The scale runs from the maximum down to the minimum, hence the negative step; six steps cover
  // the full range.
  const double azimuthStep = -kAzimuthInterval.width() / 6.0;
  setScaleMaxMinor(ScaleAzimuth, 2);
  setScale(ScaleAzimuth, kAzimuthInterval.maxValue(), kAzimuthInterval.minValue(), azimuthStep);
  setScaleMaxMinor(ScaleRadius, 1);
  // A circle every 1.5 mm; the grid thins them to what the current zoom can show.
  setScale(ScaleRadius, kRadialInterval.minValue(), kRadialInterval.maxValue(), radial_scale::kFixedStepMm);
  // The origin is given in radians, so this is a quarter turn; rotate() converts it to degrees and
  // back.
  setAzimuthOrigin(M_PI / 2.0);
  m_viewIntensity = false;
}

void Plot::setRadialScaleEnd(double endMm) {
  // The negated test also turns away NaN. An unchanged end returns early and so keeps the current
  // zoom, which unzoom() below would drop.
  if (!(endMm > 0.0) || endMm == radialScaleEnd()) return;
  setScale(ScaleRadius, kRadialInterval.minValue(), endMm, radial_scale::stepForEndMm(endMm));
  unzoom();
  replot();
}

double Plot::radialScaleEnd() const { return scaleDiv(ScaleRadius).upperBound(); }

// Out-of-range indices give null, which updatedata() ignores, so segments beyond the last series
// are dropped silently.
LineScanData *Plot::lineScanData(int index) const {
  return (index >= 0 && index < m_lineScanData.size()) ? m_lineScanData[index] : nullptr;
}

void Plot::createLabels() {
  m_trackLabel = newLabel(this, QString());
  m_sampleRateLabel = newLabel(this, QString());
  setLabelText(m_sampleRateLabel, QStringLiteral("00.0(00.0)K"), Qt::AlignCenter);
  m_frequencyLabel = newLabel(this, QString());
  setLabelText(m_frequencyLabel, QStringLiteral("00.0(00.0)Hz"), Qt::AlignCenter);
  m_statusLabel = newLabel(this, QString());
  m_logo = new QwtLegendLabel(this);
  m_logo->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_playTimeLabel = newLabel(this, QString());
  m_meanLabel = newLabel(this, QString());
  m_stdDevLabel = newLabel(this, QString());
  m_minMaxLabel = newLabel(this, QString());

  // The module label exists from the start, so updateRV7Info works before the first layout pass.
  m_moduleLabel = newLabel(this, QString());
  const QString zero4 = QString::number(0.0, 'f', 4);
  const QString zero2 = QString::number(0.0, 'f', 2);
  setLabelText(m_moduleLabel,
               tr("RV7信息 左相机[%1, %1] 右相机[%1, %1] 距离[%2] 距离[%2] bias[%3] biasAvg[%3] ")
                   .arg(zero4, zero4, zero2),
               Qt::AlignCenter);
  setPixelSize(m_moduleLabel, 10);
  m_moduleLabel->setStyleSheet(QString::fromLatin1(kTrackStyle));
  m_moduleLabel->adjustSize();
  m_moduleLabel->hide();
}

// Besides placing the labels, this resets state: the track, statistics and play time texts go back
// to placeholders, the status text and style return to their defaults, and status and play time
// are hidden. Whoever calls it has to supply current values again.
void Plot::layoutOverlays(bool statisticsVisible) {
  layoutTrackAndStatistics(statisticsVisible);
  layoutSizedLabels();
  layoutModuleLabel();
}

void Plot::layoutTrackAndStatistics(bool statisticsVisible) {
  m_side = std::min(width(), height());

  setPixelSize(m_trackLabel, 12);
  setLabelText(m_trackLabel,
               tr("角度:%1 | 距离:%2(%3)").arg(QStringLiteral("000.000"), QStringLiteral("00000.000"), QStringLiteral("00")),
               Qt::AlignLeft | Qt::AlignVCenter);
  m_trackLabel->setStyleSheet(QString::fromLatin1(kTrackStyle));
  // Wide enough for the longest reading the tracking slot writes; the width no longer depends on
  // how often the view was resized.
  const QString widestTrack = tr("序号:%4 角度:%1 | 距离:%2(%3)")
                                  .arg(QStringLiteral("-000.000"), QStringLiteral("-00000.000"),
                                       QStringLiteral("00000"), QStringLiteral("00000"));
  m_trackLabel->setGeometry(0, 0, textWidth(m_trackLabel, widestTrack), m_trackLabel->height());
  m_trackLabel->show();

  struct Statistics {
    QwtTextLabel *label;
    QString text;
    QString widest;
    int pixelSize;
  };
  // This is the form that six significant digits in 'g' format take with a sign and a two-digit
  // exponent, such as -1.23457e+06. The widest texts are only measured, so that later readings
  // fit.
  const QString wideNumber = QStringLiteral("-0.00000e+00");
  const Statistics statistics[] = {
      {m_meanLabel, tr("均值: 00.000 | 00.000"), tr("均值: %1 | %2").arg(wideNumber, wideNumber), 12},
      {m_stdDevLabel, tr("标准差: 00000.000"), tr("标准差: %1").arg(wideNumber), 12},
      {m_minMaxLabel, tr("最小最大值: 00000.000 | 00000.000"),
       tr("最小最大值: %1 | %2").arg(QStringLiteral("-000000.00"), QStringLiteral("-000000.00")), 10},
  };
  // With the track label at 0 and statistics labels 20 pixels high, the three lines land at 40, 80
  // and 120.
  int y = m_trackLabel->y();
  for (const Statistics &s : statistics) {
    setPixelSize(s.label, s.pixelSize);
    setLabelText(s.label, s.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap);
    s.label->setStyleSheet(QString::fromLatin1(kStatisticsStyle));
    s.label->setFixedWidth(textWidth(s.label, s.widest));
    // Each line sits twice its own height below the previous one's top.
    y += 2 * s.label->height();
    s.label->move(0, y);
    s.label->setVisible(statisticsVisible);
  }
}

void Plot::layoutSizedLabels() {
  const OverlayGeometry g = overlayGeometry(size());
  m_side = g.side;

  for (QwtTextLabel *label : {m_sampleRateLabel, m_frequencyLabel}) {
    setPixelSize(label, 12);
    label->setStyleSheet(QString::fromLatin1(kTrackStyle));
    label->setFixedHeight(g.rateHeight);
    label->show();
  }
  m_sampleRateLabel->move(0, height() - m_sampleRateLabel->height());
  m_frequencyLabel->move(width() - m_frequencyLabel->width(), 0);

  setLabelText(m_playTimeLabel, QStringLiteral("00000/00000"), Qt::AlignCenter);
  setPixelSize(m_playTimeLabel, 12);
  m_playTimeLabel->setStyleSheet(QString::fromLatin1(kStatisticsStyle));
  m_playTimeLabel->setFixedSize(g.playTime.size());
  m_playTimeLabel->move(g.playTime.topLeft());
  m_playTimeLabel->hide();

  setLabelText(m_statusLabel, QString(), Qt::AlignCenter | Qt::TextWordWrap);
  setPixelSize(m_statusLabel, 12);
  m_statusLabel->setStyleSheet(QString::fromLatin1(kStatusStyle));
  m_statusLabel->setFixedSize(g.status.size());
  m_statusLabel->move(g.status.topLeft());
  m_statusLabel->hide();

  m_logo->setIcon(QPixmap(QString::fromLatin1(kLogoResource))
                      .scaled(kLogoSize, Qt::KeepAspectRatio, Qt::FastTransformation));
  m_logo->setStyleSheet(QString::fromLatin1(kLogoStyle));
  m_logo->setFixedSize(g.logo.size());
  m_logo->move(g.logo.topLeft());
  m_logo->show();
}

void Plot::layoutModuleLabel() {
  setPixelSize(m_moduleLabel, 10);
  m_moduleLabel->setStyleSheet(QString::fromLatin1(kTrackStyle));
  m_moduleLabel->adjustSize();
  m_moduleLabel->move((width() - m_moduleLabel->width()) / 2, 3);
}

void Plot::showGrid(bool show) {
  m_grid->setVisible(show);
  replot();
}

void Plot::rotate() {
  setAzimuthOrigin(rotatedOriginDeg(azimuthOrigin() * kDegPerRad, false) / kDegPerRad);
  replot();
}

void Plot::ClockwiseRotate() {
  setAzimuthOrigin(rotatedOriginDeg(azimuthOrigin() * kDegPerRad, true) / kDegPerRad);
  replot();
}

// Swapping the bounds reverses the direction of the azimuth scale, and a second call swaps them
// back. Both bounds are read before setScale() changes the scale.
void Plot::mirror() {
  const QwtScaleDiv &div = scaleDiv(ScaleAzimuth);
  const double lower = div.lowerBound();
  const double upper = div.upperBound();
  setScale(ScaleAzimuth, upper, lower, std::abs(lower - upper) / 6.0);
  replot();
}

void Plot::updateLaserScan(const QVector<QPointF> &data, const QVector<QPointF> &intensityData,
                           bool hasIntensity) {
  m_scanData->setSamples(data);
  // An empty list replaces the intensities of an earlier scan, so they are not kept beside points
  // they do not belong to.
  m_scanData->setIntensityData(hasIntensity ? intensityData : QVector<QPointF>());
}

// The angle comes in radians and is shown in degrees. The track series gets two points, the centre
// and the reading, which draws a ray. In the text %4 stands first, but arg() fills the lowest
// number first, so the index still has to be passed last.
void Plot::updateMouseTracking(double angle, double distance, double intensity, int index) {
  m_calceData->setSamples({QPointF(0.0, 0.0), QPointF(angle * kDegPerRad, distance)});
  const QString text = tr("序号:%4 角度:%1 | 距离:%2(%3)")
                           .arg(angle * kDegPerRad, 0, 'f', 3)
                           .arg(distance, 0, 'f', 3)
                           .arg(intensity, 0, 'f', 0)
                           .arg(index);
  replaceLabelText(m_trackLabel, text);
  m_trackLabel->setVisible(!text.isEmpty());
}

void Plot::updatedata(const QVector<QPointF> &linedata, int index) {
  if (LineScanData *data = lineScanData(index)) data->setSamples(linedata);
}

void Plot::updateMeanAndDev(double distance, double mean, double stddev, double minRange, double maxRange,
                            bool visible) {
  // When hiding, the texts keep their last values; only the visibility changes.
  if (visible) {
    replaceLabelText(m_meanLabel, tr("均值: %1 | %2").arg(distance, 0, 'g', 6).arg(mean, 0, 'g', 6));
    replaceLabelText(m_stdDevLabel, tr("标准差: %1").arg(stddev, 0, 'g', 6));
    replaceLabelText(m_minMaxLabel, tr("最小最大值: %1 | %2").arg(minRange, 0, 'f', 2).arg(maxRange, 0, 'f', 2));
  }
  for (QwtTextLabel *label : {m_meanLabel, m_stdDevLabel, m_minMaxLabel}) label->setVisible(visible);
}

// Empties only the extracted segments; the scan and the track stay. drawExtractedLines()
// overwrites series from 0 upwards without clearing, so a shorter result leaves old segments
// standing unless this runs first.
void Plot::clear() {
  for (LineScanData *data : m_lineScanData) data->setSamples(QVector<QPointF>());
}

void Plot::updateSampleRate(const QString &rate) {
  replaceLabelText(m_sampleRateLabel, rate);
  m_sampleRateLabel->show();
}

void Plot::updateScanFrequency(const QString &frequency) {
  replaceLabelText(m_frequencyLabel, frequency);
  m_frequencyLabel->show();
}

// An empty time hides the label and replots. isHidden() reports an explicit hide and not whether
// the parent is on screen, so show() is not repeated before the window appears.
void Plot::updatePlayTime(const QString &time) {
  replaceLabelText(m_playTimeLabel, time);
  if (time.isEmpty()) {
    m_playTimeLabel->hide();
    replot();
  } else if (m_playTimeLabel->isHidden()) {
    m_playTimeLabel->show();
  }
}

void Plot::setIntensityRange(float minValue, float maxValue) { m_scanData->setIntensityRange(minValue, maxValue); }

void Plot::baseLine(double hight) {
  // The distance is written straight into the series, so the plot has to be told to redraw.
  m_lineData->distance = hight;
  replot();
}

// Gives the azimuth of the last mouse move in radians; the mouseMoveAngle signal carries the same
// value unconverted.
double Plot::getAngle() const { return m_pointerAzimuthDeg / kDegPerRad; }

void Plot::updateRV7Info(const QString &info) {
  replaceLabelText(m_moduleLabel, info);
  // Longer texts than the placeholder must not be cut off.
  m_moduleLabel->adjustSize();
  m_moduleLabel->move((width() - m_moduleLabel->width()) / 2, 3);
  if (!m_moduleLabel->isVisible()) m_moduleLabel->show();
}

void Plot::onBtnModeClicked() {
  if (!m_modeButton) return;
  // The mode lives in the button's property. If it was never set, toInt() gives 0, so the first
  // click switches to mode 1.
  int mode = m_modeButton->property("mode").toInt();
  if (mode != 0) {
    m_modeButton->setText(tr("正常模式"));
    m_modeButton->setToolTip(tr("点击可设置为正常模式"));
    mode = 0;
  } else {
    m_modeButton->setText(tr("避障模式"));
    m_modeButton->setToolTip(tr("点击可设置为避障模式"));
    mode = 1;
  }
  // Stored before the signal goes out, so a slot that reads the button sees the new mode.
  m_modeButton->setProperty("mode", mode);
  emit modeChanged(mode);
}

void Plot::mouseMoveEvent(QMouseEvent *event) {
  // The inverse transform works in canvas pixels; the event comes in view pixels, which differ
  // by the view's frame (and whatever else the view's layout puts around the canvas).
  const QPoint canvasPos = canvas()->mapFrom(this, event->pos());
  const QwtPointPolar point = canvas()->invTransform(QPointF(canvasPos));
  // Kept before the signal, so a slot calling getAngle() gets the position of this event.
  m_pointerAzimuthDeg = point.azimuth();
  emit mouseMoveAngle(static_cast<float>(point.azimuth()));
  PolarPlot::mouseMoveEvent(event);
}

void Plot::mousePressEvent(QMouseEvent *event) { PolarPlot::mousePressEvent(event); }

void Plot::mouseReleaseEvent(QMouseEvent *event) { PolarPlot::mouseReleaseEvent(event); }

void Plot::changeEvent(QEvent *event) { PolarPlot::changeEvent(event); }
