/*
 * Paints the plot's background scales by turning the division of each scale into pixel positions
 * and dropping whatever falls too close to a neighbour. The setters store pens, fonts and flags
 * and report the change through itemChanged; the drawing methods read them together with the scale
 * divisions of the attached plot, so without a plot nothing is drawn. Circles and radial axes are
 * thinned up front by thinTicks, while spokes and azimuth labels are checked one at a time against
 * those already placed, because angles wrap round. Qwt's scale draw objects live on between passes
 * to keep their label layouts.
 */
#include "polar_grid.h"

#include "polar_plot.h"

#include <qwt_round_scale_draw.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// Qwt takes the colour of backbone and ticks from WindowText and that of the labels from Text, so
// both roles must carry the pen's colour.
QPalette axisPalette(const QPen &pen) {
  QPalette palette;
  palette.setColor(QPalette::WindowText, pen.color());
  palette.setColor(QPalette::Text, pen.color());
  return palette;
}

// Guards each index into m_grid, which has one entry per scale; a setter given another id does
// nothing.
bool validScale(int scaleId) { return scaleId == PolarPlot::ScaleAzimuth || scaleId == PolarPlot::ScaleRadius; }

// Qwt drops a scale draw's laid-out labels with every new division, even an equal one; keeping
// them saves the text layout of each label on every grid pass whose ticks stay the same.
void setScaleDivIfChanged(QwtAbstractScaleDraw &draw, const QwtScaleDiv &div) {
  if (!(draw.scaleDiv() == div)) draw.setScaleDiv(div);
}

// Qwt leaves out the label of a full turn's upper end, so the round axis gets the division in
// ascending order: 0 rather than 360 then names the shared place, whichever way the scale runs.
QwtScaleDiv ascendingDiv(const QwtScaleDiv &div) {
  QwtScaleDiv ascending = div;
  if (div.lowerBound() > div.upperBound()) ascending.invert();
  return ascending;
}

// The round azimuth axis; a label is dropped when its arc position is taken (the scale's two
// ends of a full turn share one place).
class ThinnedRoundScaleDraw : public QwtRoundScaleDraw {
 public:
  // Must run before each draw. Positions left from the previous pass would otherwise count as
  // taken, and an unchanged axis would lose its labels.
  void beginPass() const { m_drawnDeg.clear(); }

 protected:
  // Qwt calls this for each major tick in turn, so of two colliding labels the earlier one stays.
  // The label's width plus the gap is converted to an angle at the scale's radius: 30 px at radius
  // 200 is 30 / 200 * 180 / pi, about 8.6 degrees. Without a radius the gap of 360 exceeds any
  // possible distance, which leaves just the first label.
  void drawLabel(QPainter *painter, double value) const override {
    const double deg = scaleMap().transform(value);
    const double widthPx = tickLabel(painter->font(), value).textSize(painter->font()).width() + PolarGrid::kMinLabelGapPx;
    const double minGapDeg = radius() > 0.0 ? widthPx / radius() * 180.0 / M_PI : 360.0;
    for (double other : m_drawnDeg) {
      // Distance the short way round: 350 and 10 differ by 340, which becomes 20. Two ends of a
      // full turn give 0 and so collide.
      double d = std::fmod(std::abs(deg - other), 360.0);
      d = std::min(d, 360.0 - d);
      if (d < minGapDeg) return;
    }
    m_drawnDeg.push_back(deg);
    QwtRoundScaleDraw::drawLabel(painter, value);
  }

 private:
  mutable std::vector<double> m_drawnDeg;
};

}  // namespace

// State of one axis. Only one of the two draw objects is set: roundDraw for the azimuth axis,
// scaleDraw for the radial ones. The struct sits behind a pointer, so the const drawing methods
// can still update the draw objects and the size cache.
struct PolarGrid::AxisData {
  bool visible = false;
  QPen pen;
  QFont font;
  std::unique_ptr<QwtScaleDraw> scaleDraw;
  std::unique_ptr<ThinnedRoundScaleDraw> roundDraw;
  // Sizes of radial labels in the axis font, for the spacing of the labels; kept across passes.
  QFont sizedFont;
  std::map<double, QSizeF> labelSizes;

  // Measures a label once per value and font; a changed font empties the table. It dereferences
  // scaleDraw and therefore works for radial axes only.
  QSizeF labelSize(double value) {
    if (!(sizedFont == font)) {
      labelSizes.clear();
      sizedFont = font;
    }
    auto it = labelSizes.find(value);
    if (it == labelSizes.end()) it = labelSizes.emplace(value, scaleDraw->label(value).textSize(font)).first;
    return it->second;
  }
};

PolarGrid::PolarGrid() : PolarItem(QStringLiteral("Grid")) {
  setZ(10.0);
  for (GridData &grid : m_grid) {
    grid.majorPen = QPen(Qt::gray);
    // Width 0 is Qt's cosmetic pen, one device pixel wide under any painter transformation.
    grid.minorPen = QPen(Qt::gray, 0, Qt::DotLine);
  }
  for (int axisId = 0; axisId < AxisCount; ++axisId) {
    auto axis = std::make_unique<AxisData>();
    axis->pen = QPen(Qt::black);
    if (axisId == AxisAzimuth) {
      axis->visible = true;
      axis->roundDraw = std::make_unique<ThinnedRoundScaleDraw>();
    } else {
      axis->scaleDraw = std::make_unique<QwtScaleDraw>();
      // Left and right axes lie horizontally from the pole, top and bottom vertically.
      axis->scaleDraw->setAlignment(axisId == AxisLeft || axisId == AxisRight ? QwtScaleDraw::BottomScale
                                                                               : QwtScaleDraw::LeftScale);
    }
    m_axes[axisId] = std::move(axis);
  }
}

PolarGrid::~PolarGrid() = default;

void PolarGrid::showGrid(int scaleId, bool show) {
  if (!validScale(scaleId) || m_grid[scaleId].major == show) return;
  m_grid[scaleId].major = show;
  itemChanged();
}

bool PolarGrid::isGridVisible(int scaleId) const { return validScale(scaleId) && m_grid[scaleId].major; }

// The minor flag shows only while the major grid of the same scale is on, since drawCircles and
// drawSpokes return early without it.
void PolarGrid::showMinorGrid(int scaleId, bool show) {
  if (!validScale(scaleId) || m_grid[scaleId].minor == show) return;
  m_grid[scaleId].minor = show;
  itemChanged();
}

bool PolarGrid::isMinorGridVisible(int scaleId) const { return validScale(scaleId) && m_grid[scaleId].minor; }

void PolarGrid::setMajorGridPen(int scaleId, const QPen &pen) {
  if (!validScale(scaleId)) return;
  m_grid[scaleId].majorPen = pen;
  itemChanged();
}

void PolarGrid::setMinorGridPen(int scaleId, const QPen &pen) {
  if (!validScale(scaleId)) return;
  m_grid[scaleId].minorPen = pen;
  itemChanged();
}

QPen PolarGrid::majorGridPen(int scaleId) const { return validScale(scaleId) ? m_grid[scaleId].majorPen : QPen(); }
QPen PolarGrid::minorGridPen(int scaleId) const { return validScale(scaleId) ? m_grid[scaleId].minorPen : QPen(); }

void PolarGrid::showAxis(int axisId, bool show) {
  if (axisId < 0 || axisId >= AxisCount || m_axes[axisId]->visible == show) return;
  m_axes[axisId]->visible = show;
  itemChanged();
}

bool PolarGrid::isAxisVisible(int axisId) const {
  return axisId >= 0 && axisId < AxisCount && m_axes[axisId]->visible;
}

void PolarGrid::setAxisPen(int axisId, const QPen &pen) {
  if (axisId < 0 || axisId >= AxisCount) return;
  m_axes[axisId]->pen = pen;
  itemChanged();
}

QPen PolarGrid::axisPen(int axisId) const {
  return (axisId >= 0 && axisId < AxisCount) ? m_axes[axisId]->pen : QPen();
}

void PolarGrid::setAxisFont(int axisId, const QFont &font) {
  if (axisId < 0 || axisId >= AxisCount) return;
  m_axes[axisId]->font = font;
  itemChanged();
}

// Replaces the whole pen, so the dotted style of the minor grid is lost too. The change is
// reported once, after all pens are set.
void PolarGrid::setPen(const QPen &pen) {
  for (GridData &grid : m_grid) grid.majorPen = grid.minorPen = pen;
  for (auto &axis : m_axes) axis->pen = pen;
  itemChanged();
}

// Room in pixels that the azimuth labels need outside the plot circle, 0 when the axis is hidden
// or there is no plot. It sets the same ascending division as drawAzimuthAxis; with a different
// one, the two would keep discarding each other's cached labels.
int PolarGrid::marginHint() const {
  const AxisData &axis = *m_axes[AxisAzimuth];
  if (!axis.visible || !plot()) return 0;
  setScaleDivIfChanged(*axis.roundDraw, ascendingDiv(plot()->scaleDiv(PolarPlot::ScaleAzimuth)));
  return static_cast<int>(std::ceil(axis.roundDraw->extent(axis.font))) + 2;
}

// Sorting comes first because an inverted scale may deliver its ticks in descending order. With
// ticks 0, 10, ..., 100 at 1 px per unit and a gap of 25 px, the step of 10 px is too small; m = 2
// gives 20 px, m = 5 gives 50 px, so 0, 50 and 100 are kept. A pxPerUnit that is zero, negative or
// NaN returns all ticks.
QList<double> PolarGrid::thinTicks(const QList<double> &ticks, double pxPerUnit, double minGapPx) {
  QList<double> sorted = ticks;
  std::sort(sorted.begin(), sorted.end());
  if (sorted.size() < 2 || !(pxPerUnit > 0.0)) return sorted;
  const double step = sorted[1] - sorted[0];
  // Duplicate leading ticks give a step of 0 and go to the uneven branch, which avoids a stride of
  // zero below.
  bool regular = step > 0.0;
  for (int i = 2; regular && i < sorted.size(); ++i)
    regular = std::abs(sorted[i] - sorted[i - 1] - step) <= 1e-6 * step;
  if (!regular) {
    // Uneven ticks: keep each one that clears the last kept one.
    QList<double> kept{sorted.first()};
    for (int i = 1; i < sorted.size(); ++i)
      if ((sorted[i] - kept.last()) * pxPerUnit >= minGapPx) kept += sorted[i];
    return kept;
  }
  if (step * pxPerUnit >= minGapPx) return sorted;
  // Every m-th tick with m from 2, 5, 10, 20, 50, ...: the kept ticks are round multiples of
  // the step, so labels read 0, 30, 60 rather than wherever a greedy pass happened to land.
  int m = 2;
  // The division is exact, as m is 2, 20, 200, ... whenever k is a multiple of 3. The bound on m
  // ends the loop before the int could overflow.
  for (int k = 0; step * m * pxPerUnit < minGapPx && m < (1 << 28); ++k) m = (k % 3 == 0) ? m / 2 * 5 : m * 2;
  const double stride = step * m;
  QList<double> kept;
  for (double v : sorted) {
    // Multiples are counted from the value 0, not from the first tick, so the kept ticks don't
    // shift when the scale's lower bound moves. The tolerance absorbs rounding in fractional
    // steps.
    const double q = v / stride;
    if (std::abs(q - std::round(q)) < 1e-6) kept += v;
  }
  // Ticks 5, 15, ..., 95 with m = 5 have no multiple of 50; they yield 5 and 55.
  if (kept.isEmpty()) {
    // No tick on a multiple of the stride (an offset division): every m-th from the first.
    for (int i = 0; i < sorted.size(); i += m) kept += sorted[i];
  }
  return kept;
}

void PolarGrid::draw(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &radialMap,
                     const QPointF &pole, double radiusPx, const QRectF &canvasRect) const {
  drawRadialUnderlay(painter, radialMap, pole, canvasRect);
  drawAboveUnderlay(painter, azimuthMap, radialMap, pole, radiusPx, canvasRect);
}

// Sets its own hint and brush, as does drawAboveUnderlay, so that either can run without the
// other. With a brush left on the painter, drawEllipse would fill the discs.
void PolarGrid::drawRadialUnderlay(QPainter *painter, const QwtScaleMap &radialMap, const QPointF &pole,
                                   const QRectF &canvasRect) const {
  if (!plot()) return;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setBrush(Qt::NoBrush);
  drawCircles(painter, radialMap, pole, canvasRect);
}

void PolarGrid::drawAboveUnderlay(QPainter *painter, const QwtScaleMap &azimuthMap, const QwtScaleMap &,
                                  const QPointF &pole, double radiusPx, const QRectF &) const {
  if (!plot()) return;
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setBrush(Qt::NoBrush);
  drawSpokes(painter, azimuthMap, pole, radiusPx);
  drawAzimuthAxis(painter, azimuthMap, pole, radiusPx);
  for (int axisId = AxisLeft; axisId < AxisCount; ++axisId) drawRadialAxis(painter, axisId, pole, radiusPx);
}

void PolarGrid::drawCircles(QPainter *painter, const QwtScaleMap &radialMap, const QPointF &pole,
                            const QRectF &canvasRect) const {
  const GridData &grid = m_grid[PolarPlot::ScaleRadius];
  if (!grid.major) return;
  const QwtScaleDiv &div = plot()->scaleDiv(PolarPlot::ScaleRadius);
  double maxRadiusPx = 0.0;
  // The point of a rectangle farthest from the pole is a corner, so a circle with a larger radius
  // cannot touch the canvas. For a 400 by 300 canvas with the pole at its centre the limit is 250
  // px.
  for (const QPointF &corner : {canvasRect.topLeft(), canvasRect.topRight(), canvasRect.bottomLeft(),
                                canvasRect.bottomRight()})
    maxRadiusPx = std::max(maxRadiusPx, std::hypot(corner.x() - pole.x(), corner.y() - pole.y()));

  const double pxPerUnit = radialMap.sDist() != 0.0 ? std::abs(radialMap.pDist() / radialMap.sDist()) : 0.0;
  auto drawCircle = [&](double v) {
    const double r = radialMap.transform(v);
    if (r <= 0.0 || r > maxRadiusPx) return false;  // the pole itself, or wholly outside the canvas
    painter->drawEllipse(pole, r, r);
    return true;
  };
  const QList<double> majors = thinTicks(div.ticks(QwtScaleDiv::MajorTick), pxPerUnit, kMinLineGapPx);
  painter->setPen(grid.majorPen);
  // Radii of the major circles really drawn. The binary search below needs them ascending, which
  // holds as long as the radial map grows with its value, since thinTicks returns ascending ticks.
  QVector<double> drawnPx;
  for (double v : majors)
    if (drawCircle(v)) drawnPx += radialMap.transform(v);
  if (!grid.minor) return;

  // The merged list is unsorted, which thinTicks puts right. It often has a hole at each major
  // tick, as in 1 to 9 and 11 to 19, and is then thinned as uneven ticks.
  QList<double> minorTicks = div.ticks(QwtScaleDiv::MinorTick);
  minorTicks += div.ticks(QwtScaleDiv::MediumTick);
  painter->setPen(grid.minorPen);
  for (double v : thinTicks(minorTicks, pxPerUnit, kMinLineGapPx)) {
    // A minor circle must also keep clear of the major ones.
    const double r = radialMap.transform(v);
    // Looks at the nearest major circle on either side: with majors at 50 and 100 px, a minor at
    // 97 px is 3 px from the outer one and is skipped.
    auto it = std::lower_bound(drawnPx.begin(), drawnPx.end(), r);
    if (it != drawnPx.end() && *it - r < kMinLineGapPx) continue;
    if (it != drawnPx.begin() && r - *(it - 1) < kMinLineGapPx) continue;
    drawCircle(v);
  }
}

void PolarGrid::drawSpokes(QPainter *painter, const QwtScaleMap &azimuthMap, const QPointF &pole,
                           double radiusPx) const {
  const GridData &grid = m_grid[PolarPlot::ScaleAzimuth];
  if (!grid.major || radiusPx <= 0.0) return;
  const QwtScaleDiv &div = plot()->scaleDiv(PolarPlot::ScaleAzimuth);
  // Shared by both calls below, so major spokes claim their places first and minor ones fill what
  // is left. It also merges the two ends of a full turn into one spoke.
  std::vector<double> drawn;
  auto drawSpokesOf = [&](const QList<double> &ticks, const QPen &pen) {
    painter->setPen(pen);
    for (double v : ticks) {
      const double phi = azimuthMap.transform(v);
      bool crowded = false;
      for (double other : drawn) {
        double d = std::fmod(std::abs(phi - other), kTwoPi);
        d = std::min(d, kTwoPi - d);
        // Spokes are closest to each other near the pole, but the gap is measured as arc length at
        // the rim. At radius 200 the 5 px correspond to 0.025 rad, about 1.4 degrees.
        if (d * radiusPx < kMinLineGapPx) {
          crowded = true;
          break;
        }
      }
      if (crowded) continue;
      drawn.push_back(phi);
      // The sine is negated because y grows downwards on the canvas.
      painter->drawLine(pole, pole + QPointF(radiusPx * std::cos(phi), -radiusPx * std::sin(phi)));
    }
  };
  drawSpokesOf(div.ticks(QwtScaleDiv::MajorTick), grid.majorPen);
  if (grid.minor) {
    QList<double> minors = div.ticks(QwtScaleDiv::MediumTick);
    minors += div.ticks(QwtScaleDiv::MinorTick);
    drawSpokesOf(minors, grid.minorPen);
  }
}

void PolarGrid::drawAzimuthAxis(QPainter *painter, const QwtScaleMap &azimuthMap, const QPointF &pole,
                                double radiusPx) const {
  const AxisData &axis = *m_axes[AxisAzimuth];
  if (!axis.visible || radiusPx <= 0.0) return;
  ThinnedRoundScaleDraw &draw = *axis.roundDraw;
  const QwtScaleDiv ascending = ascendingDiv(plot()->scaleDiv(PolarPlot::ScaleAzimuth));
  const double lower = ascending.lowerBound();
  const double upper = ascending.upperBound();
  setScaleDivIfChanged(draw, ascending);
  // The round scale counts degrees clockwise from 12 o'clock; our angles run counter-clockwise
  // from 3 o'clock. Both ends must stay within Qwt's +-360 limit.
  double startDeg = std::fmod(90.0 - azimuthMap.transform(lower) * 180.0 / M_PI, 360.0);
  // Taken as a difference of unreduced angles: reducing each end modulo 360 first would turn a
  // full circle into a turn of 0.
  const double turnDeg = -(azimuthMap.transform(upper) - azimuthMap.transform(lower)) * 180.0 / M_PI;
  // Adding or removing a full turn moves nothing on screen but leaves room for the sweep. A start
  // of -90 with a turn of -360 becomes 270 and ends at -90; a start of 90 with a turn of +360
  // becomes -270 and ends at 90.
  if (turnDeg >= 0.0) {
    if (startDeg >= 0.0) startDeg -= 360.0;
  } else if (startDeg < 0.0) {
    startDeg += 360.0;
  }
  draw.setAngleRange(startDeg, startDeg + turnDeg);
  draw.moveCenter(pole);
  draw.setRadius(radiusPx);
  draw.setPenWidth(std::max(1, axis.pen.width()));
  painter->setFont(axis.font);
  painter->setPen(axis.pen);
  draw.beginPass();
  draw.draw(painter, axisPalette(axis.pen));
}

void PolarGrid::drawRadialAxis(QPainter *painter, int axisId, const QPointF &pole, double radiusPx) const {
  AxisData &axis = *m_axes[axisId];
  if (!axis.visible || radiusPx <= 0.0) return;
  QwtScaleDraw &draw = *axis.scaleDraw;
  const QwtScaleDiv &full = plot()->scaleDiv(PolarPlot::ScaleRadius);
  const double lower = std::min(full.lowerBound(), full.upperBound());
  const double upper = std::max(full.lowerBound(), full.upperBound());
  const double pxPerUnit = upper > lower ? radiusPx / (upper - lower) : 0.0;
  // Labels need their own extent along the axis; ticks only a few pixels.
  const bool horizontal = axisId == AxisLeft || axisId == AxisRight;
  const QList<double> majors = full.ticks(QwtScaleDiv::MajorTick);
  // The widest label: the largest value, with the decimals of the step if it has any.
  const double step = majors.size() > 1 ? std::abs(majors[1] - majors[0]) : 0.0;
  double labelExtent = 0.0;
  // The value one step below the top can be wider than the top itself: with a step of 12.5 up to
  // 100, "87.5" needs more room than "100".
  for (double v : {lower, upper, upper - step}) {
    const QSizeF size = axis.labelSize(v);
    labelExtent = std::max(labelExtent, horizontal ? size.width() : size.height());
  }
  // Qwt labels major ticks only, so just the labelled ticks stay major and the others are demoted
  // to medium ticks. For 0 to 100 in steps of 10 at 2 px per unit and 30 px per label, 0, 20, ...,
  // 100 keep labels and 10, 30, ..., 90 become bare ticks.
  const QList<double> labelled = thinTicks(majors, pxPerUnit, labelExtent + kMinLabelGapPx);
  QList<double> medium;
  for (double v : thinTicks(majors, pxPerUnit, kMinLineGapPx))
    if (!labelled.contains(v)) medium += v;
  // Minor ticks appear only if each major tick is still there; between thinned majors they would
  // suggest a false subdivision.
  const QList<double> minor = medium.size() + labelled.size() == majors.size()
                                  ? thinTicks(full.ticks(QwtScaleDiv::MinorTick), pxPerUnit, kMinLineGapPx)
                                  : QList<double>();
  // The constructor takes the lists in the order minor, medium, major.
  QwtScaleDiv div(lower, upper, minor, medium, labelled);
  // Right and top axes grow away from the pole in Qwt's own direction; left and bottom run
  // against it, so they take the inverted division.
  if (axisId == AxisLeft || axisId == AxisBottom) div.invert();
  setScaleDivIfChanged(draw, div);
  draw.setLength(radiusPx);
  // Qwt positions a horizontal scale by its left end and a vertical one by its top end, so the
  // left and top axes start one radius away from the pole.
  switch (axisId) {
    case AxisRight:
    case AxisBottom:
      draw.move(pole);
      break;
    case AxisLeft:
      draw.move(pole.x() - radiusPx, pole.y());
      break;
    case AxisTop:
      draw.move(pole.x(), pole.y() - radiusPx);
      break;
  }
  draw.setPenWidth(std::max(1, axis.pen.width()));
  painter->setFont(axis.font);
  painter->setPen(axis.pen);
  draw.draw(painter, axisPalette(axis.pen));
}
