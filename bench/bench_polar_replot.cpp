// Replots of one 800x800 scan view holding a 7200-point intensity-coloured scan, against a floor:
// the same picture drawn the fastest plain way from the same inputs.
//
// The floor is given what the view is given, the geometry after the change (size, zoom, rotation,
// the scales) and the scan (angle, range and intensity per point), and does on every replot all
// the work the step asks of any renderer:
// - after a geometry change (a resize, a zoom step, a rotation step) it fills the background and
//   draws the grid in plain QPainter calls worked out from the geometry then: the circles,
//   spokes, axis ticks, axis lines, the arc, and the labels with drawText at places computed each
//   time. Which circles, ticks and labels a scale leaves out at a size follows the view's own
//   rule (PolarGrid::thinTicks); only each label's text and size in the axis font, which no
//   geometry changes, are measured once.
// - It maps every point polar -> pixel with the view's arithmetic (the azimuth through the
//   rotation and the zero direction, the radius through the scale, then the pole), colours it by
//   the same rule, rounds it the same way and writes its square straight into the image's scan
//   lines, after clearing the vector registers' upper halves behind Qt's fills as the view does.
// - Then the items above the scan: the reference line clipped to the plot circle, the tracking
//   ray, their symbols.
// - For a new scan at an unchanged geometry it copies the background with the grid from the
//   picture it keeps, as any renderer and the view itself keep it, maps, colours and writes the
//   new scan's points and draws the items above as above.
// The new scans alternate between two revolutions of one room: the same azimuths, other ranges
// and intensities at every point, as a lidar sends them.
//
// Both are timed twice: drawing into an image, and on real widgets as the program's views paint,
// each in a window of its own in the offscreen platform, where a replot is the change, the update
// it asks for and the paint of that update into the window's backing store. There the floor does
// the same in its widget's paint, into the widget's pixels in the backing store.
//
// Checks that make the benchmark fail when the floor is not one: its pictures must equal the
// view's pixel for pixel in every state timed, and its points (mapped, coloured and written)
// must cost no more than the view's own drawing of a scan's points where the view too can reuse
// nothing of its last drawing. It fails as well when the median replot after any of the changes,
// or for a new scan, into an image or on a widget, takes more than 1.2 times the floor's. Prints
// what the floor draws, the medians of the view and the floor timed in turns and their ratios,
// and what three views fed at 15 Hz take of one core, measured on real widgets.

#include "intensity_symbol.h"
#include "plot.h"
#include "plot_window.h"
#include "polar_curve.h"
#include "polar_grid.h"
#include "polar_magnifier.h"
#include "scan_scene.h"
#include "vector_state.h"

#include <benchmark/benchmark.h>
#include <qwt_clipper.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <QApplication>
#include <QBackingStore>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QImage>
#include <QLocale>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kPoints = 7200;
constexpr int kSidePx = 800;
constexpr int kOtherSidePx = 760;  // where a resize comes from
constexpr double kZoomStep = 0.9;  // one wheel step of the magnifier
constexpr int kViews = 3;
constexpr int kScanHz = 15;
constexpr double kDegPerRad = 180.0 / M_PI;
constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kReferenceMm = 120.0;  // the reference line's distance
constexpr int kTrackedPoint = kPoints / 3;
constexpr double kTrackedIntensity = 60.0;  // what the tracking label shows
// What a replot may take of its floor's time, after each change and for a new scan.
constexpr double kGoalRatio = 1.2;

// What the view is given and a renderer starts from: its geometry after a change.
struct Geometry {
  QSize size;
  double originRad = 0.0;
  QwtScaleDiv azimuth, radial;
  QwtPointPolar zoomPos;
  double zoomFactor = 1.0;
};

Geometry geometryOf(const Plot &plot) {
  return {plot.size(), plot.azimuthOrigin(), plot.scaleDiv(PolarPlot::ScaleAzimuth),
          plot.scaleDiv(PolarPlot::ScaleRadius), plot.zoomPos(), plot.zoomFactor()};
}

// A linear map from scale units to the canvas, with the very arithmetic of a QwtScaleMap, so that
// the floor's squares land on the view's pixels.
struct LinearMap {
  double s1 = 0.0, p1 = 0.0, cnv = 1.0;
  LinearMap() = default;
  LinearMap(double s1_, double s2, double p1_, double p2) : s1(s1_), p1(p1_), cnv(s1_ != s2 ? (p2 - p1_) / (s2 - s1_) : 1.0) {}
  double operator()(double s) const { return p1 + (s - s1) * cnv; }
};

// The look of the view, as the plot sets it up.
const QColor kBackground(13, 34, 97);
const QPen kGridPen(Qt::darkGray);
constexpr double kSpacingPx = 4.0;  // between an axis's ticks and its labels
constexpr double kTickPx[3] = {4.0, 6.0, 8.0};  // minor, medium, major

// What the floor drew in its last drawing, for the benchmark's output.
struct Drawn {
  int circles = 0, spokes = 0, ticks = 0, axisLines = 0, arcs = 0, labels = 0, points = 0, lines = 0, symbols = 0;
};

// The floor's renderer. What it keeps across drawings is what no geometry changes (the text and
// size of each label in the axis font) and, for new scans, the picture of the background and the
// grid at the geometry it was last told to keep.
class Floor {
 public:
  // The reference line's distance and the tracked point, as the user set them.
  Floor(double referenceMm, QPointF tracked) : m_referenceMm(referenceMm), m_tracked(tracked) {}

  // After a geometry change: everything drawn.
  void draw(const Geometry &g, const ScanScene &scan, QImage &target) {
    m_drawn = Drawn();
    const Layout layout = layOut(g);
    target.fill(kBackground);
    QPainter painter(&target);
    clipToCanvas(painter, layout);
    drawGrid(painter, layout, g);
    writePoints(target, layout, scan);
    drawAbove(painter, layout);
  }

  // The background with the grid at this geometry, kept for the new scans that follow.
  void keep(const Geometry &g) {
    m_keptLayout = layOut(g);
    m_kept = QImage(g.size, QImage::Format_ARGB32_Premultiplied);
    m_kept.fill(kBackground);
    QPainter painter(&m_kept);
    clipToCanvas(painter, m_keptLayout);
    drawGrid(painter, m_keptLayout, g);
  }

  // A new scan at the kept geometry.
  void drawScan(const ScanScene &scan, QImage &target) {
    m_drawn.points = m_drawn.lines = m_drawn.symbols = 0;
    if (target.bytesPerLine() == m_kept.bytesPerLine()) {
      std::memcpy(target.bits(), m_kept.constBits(), static_cast<size_t>(m_kept.sizeInBytes()));
    } else {
      // Part of a window's backing store: line by line.
      for (int y = 0; y < m_kept.height(); ++y)
        std::memcpy(target.scanLine(y), m_kept.constScanLine(y), static_cast<size_t>(m_kept.width()) * sizeof(QRgb));
    }
    QPainter painter(&target);
    clipToCanvas(painter, m_keptLayout);
    writePoints(target, m_keptLayout, scan);
    drawAbove(painter, m_keptLayout);
  }

  // The scan's squares alone at the kept geometry: mapped, coloured and written.
  void writePoints(QImage &target, const ScanScene &scan) {
    m_drawn.points = 0;
    writePoints(target, m_keptLayout, scan);
  }

  const Drawn &drawn() const { return m_drawn; }

 private:
  struct Layout {
    QRectF canvas;
    QPointF pole;
    double radiusPx = 0.0;
    LinearMap azimuth;  // degrees -> radians counter-clockwise from 3 o'clock
    LinearMap radial;   // millimetres -> pixels from the pole
  };
  // An axis label: its text, the size of its whole line, and its box as the axes lay it out:
  // the text's width and its capitals' height, with the text standing on the box's bottom edge.
  struct Label {
    QString text;
    QSizeF line;
    QSizeF box;
  };

  const Label &label(double value) const {
    auto it = m_labels.find(value);
    if (it == m_labels.end()) {
      QwtText text(QLocale().toString(value));
      const QSizeF line = text.textSize(m_font);
      text.setLayoutAttribute(QwtText::MinimumLayout);
      it = m_labels.emplace(value, Label{text.text(), line, text.textSize(m_font)}).first;
    }
    return it->second;
  }

  // The label's text in the box whose top left corner is given.
  void drawLabel(QPainter &painter, const Label &label, const QPointF &topLeft) {
    painter.drawText(QPointF(topLeft.x(), topLeft.y() + label.box.height()), label.text);
    ++m_drawn.labels;
  }

  void drawLine(QPainter &painter, const QLineF &line, int &count) {
    painter.drawLine(line);
    ++count;
  }

  // Clipped to the canvas, which is the whole image, Qt's raster engine strokes lines and circles
  // faster (the grid in about two thirds of the time) than with no clip at all.
  static void clipToCanvas(QPainter &painter, const Layout &l) { painter.setClipRect(l.canvas); }

  Layout layOut(const Geometry &g) const {
    Layout l;
    l.canvas = QRectF(QPointF(0, 0), QSizeF(g.size));
    // Room around the circle for the azimuth labels: the largest label, the ticks, the axis line
    // and the spacing between them.
    double labelPx = 0.0;
    for (double v : g.azimuth.ticks(QwtScaleDiv::MajorTick)) {
      const QSizeF box = label(v).box;
      labelPx = std::max({labelPx, box.width(), box.height()});
    }
    const int marginPx = static_cast<int>(std::ceil(labelPx + kTickPx[QwtScaleDiv::MajorTick] + 1.0 + kSpacingPx)) + 2;
    const double side = std::max(0.0, std::min(l.canvas.width(), l.canvas.height()) - 2.0 * marginPx);
    l.radiusPx = side / 2.0 / g.zoomFactor;
    l.azimuth = LinearMap(g.azimuth.lowerBound(), g.azimuth.upperBound(), g.originRad, g.originRad + kTwoPi);
    l.radial = LinearMap(g.radial.lowerBound(), g.radial.upperBound(), 0.0, l.radiusPx);
    l.pole = l.canvas.center();
    if (g.zoomPos.radius() != 0.0) {
      // The zoom position sits at the canvas centre, so the pole moves away from it.
      const double rPx = l.radial(g.zoomPos.radius());
      const double phi = l.azimuth(g.zoomPos.azimuth());
      l.pole -= QPointF(rPx * std::cos(phi), -rPx * std::sin(phi));
    }
    return l;
  }

  void drawGrid(QPainter &painter, const Layout &l, const Geometry &g) {
    painter.setPen(kGridPen);
    painter.setBrush(Qt::NoBrush);
    painter.setFont(m_font);
    drawCircles(painter, l, g);
    if (l.radiusPx <= 0.0) return;
    drawSpokes(painter, l, g);
    drawAzimuthAxis(painter, l, g);
    for (bool horizontal : {true, false}) drawRadialAxis(painter, l, g, horizontal);
  }

  // The circles the scale keeps at this size (none closer than a few pixels to another), within
  // the canvas.
  void drawCircles(QPainter &painter, const Layout &l, const Geometry &g) {
    const QPointF pole = l.pole;
    const double pxPerUnit = std::abs(l.radial.cnv);
    double maxRadiusPx = 0.0;
    for (const QPointF &corner : {l.canvas.topLeft(), l.canvas.topRight(), l.canvas.bottomLeft(), l.canvas.bottomRight()})
      maxRadiusPx = std::max(maxRadiusPx, std::hypot(corner.x() - pole.x(), corner.y() - pole.y()));
    auto drawCircle = [&](double r) {
      if (r <= 0.0 || r > maxRadiusPx) return false;
      painter.drawEllipse(pole, r, r);
      ++m_drawn.circles;
      return true;
    };
    std::vector<double> majorPx;
    for (double v : PolarGrid::thinTicks(g.radial.ticks(QwtScaleDiv::MajorTick), pxPerUnit, PolarGrid::kMinLineGapPx))
      if (drawCircle(l.radial(v))) majorPx.push_back(l.radial(v));
    QList<double> minorTicks = g.radial.ticks(QwtScaleDiv::MinorTick);
    minorTicks += g.radial.ticks(QwtScaleDiv::MediumTick);
    for (double v : PolarGrid::thinTicks(minorTicks, pxPerUnit, PolarGrid::kMinLineGapPx)) {
      const double r = l.radial(v);
      auto above = std::lower_bound(majorPx.begin(), majorPx.end(), r);
      if (above != majorPx.end() && *above - r < PolarGrid::kMinLineGapPx) continue;
      if (above != majorPx.begin() && r - *(above - 1) < PolarGrid::kMinLineGapPx) continue;
      drawCircle(r);
    }
  }

  // The spokes, the major ones first; one closer than a few pixels at the circle to one drawn
  // is left out (the full turn's two ends).
  void drawSpokes(QPainter &painter, const Layout &l, const Geometry &g) {
    QList<double> ticks = g.azimuth.ticks(QwtScaleDiv::MajorTick);
    ticks += g.azimuth.ticks(QwtScaleDiv::MediumTick);
    ticks += g.azimuth.ticks(QwtScaleDiv::MinorTick);
    std::vector<double> drawnRad;
    for (double v : ticks) {
      const double phi = l.azimuth(v);
      bool crowded = false;
      for (double other : drawnRad) {
        const double d = std::fmod(std::abs(phi - other), kTwoPi);
        crowded = crowded || std::min(d, kTwoPi - d) * l.radiusPx < PolarGrid::kMinLineGapPx;
      }
      if (crowded) continue;
      drawnRad.push_back(phi);
      drawLine(painter, QLineF(l.pole, l.pole + QPointF(l.radiusPx * std::cos(phi), -l.radiusPx * std::sin(phi))),
               m_drawn.spokes);
    }
  }

  // The axis around the circle: its labels, ticks and arc. It counts degrees clockwise from 12
  // o'clock over one full turn from the scale's lowest value, the arithmetic in which its ticks
  // and labels land on the view's pixels; a zero direction off the whole degrees rounds the arc's
  // ends to them.
  void drawAzimuthAxis(QPainter &painter, const Layout &l, const Geometry &g) {
    const QPointF pole = l.pole;
    const double radiusPx = l.radiusPx;
    QList<double> ticks[3];
    for (int type : {QwtScaleDiv::MinorTick, QwtScaleDiv::MediumTick, QwtScaleDiv::MajorTick}) {
      ticks[type] = g.azimuth.ticks(type);
      std::sort(ticks[type].begin(), ticks[type].end());
    }
    const double lowest = std::min(g.azimuth.lowerBound(), g.azimuth.upperBound());
    const double highest = std::max(g.azimuth.lowerBound(), g.azimuth.upperBound());
    double fromDeg = std::fmod(90.0 - l.azimuth(lowest) * 180.0 / M_PI, 360.0);
    const double turnDeg = -(l.azimuth(highest) - l.azimuth(lowest)) * 180.0 / M_PI;
    if (turnDeg >= 0.0 && fromDeg >= 0.0) fromDeg -= 360.0;
    if (turnDeg < 0.0 && fromDeg < 0.0) fromDeg += 360.0;
    fromDeg = std::clamp(fromDeg, -360.0, 360.0);
    const double toDeg = std::clamp(fromDeg + turnDeg, -360.0, 360.0);
    const LinearMap round(lowest, highest, fromDeg, toDeg);
    auto onAxis = [&](double deg) { return deg < fromDeg + 360.0 && deg > fromDeg - 360.0; };
    auto aroundPole = [&](double deg, double rx, double ry) {
      const double arc = deg * M_PI / 180.0;
      return QPointF(pole.x() + rx * std::sin(arc), pole.y() - ry * std::cos(arc));
    };

    // Labels from the lowest value, so that 0 rather than 360 names the zero direction; one
    // closer than its width to one drawn is left out.
    painter.setPen(QPen(kGridPen.color()));
    const double labelRadiusPx = radiusPx + kSpacingPx + kTickPx[QwtScaleDiv::MajorTick];
    std::vector<double> labelledDeg;
    for (double v : ticks[QwtScaleDiv::MajorTick]) {
      const double deg = round(v);
      const Label &text = label(v);
      const double minGapDeg = (text.box.width() + PolarGrid::kMinLabelGapPx) / radiusPx * 180.0 / M_PI;
      bool crowded = false;
      for (double other : labelledDeg) {
        const double d = std::fmod(std::abs(deg - other), 360.0);
        crowded = crowded || std::min(d, 360.0 - d) < minGapDeg;
      }
      if (crowded) continue;
      labelledDeg.push_back(deg);
      if (!onAxis(deg)) continue;
      const QSizeF half = text.box / 2.0;
      const QPointF centre = aroundPole(deg, labelRadiusPx + half.width(), labelRadiusPx + half.height());
      drawLabel(painter, text, centre - QPointF(half.width(), half.height()));
    }
    QPen axisPen = kGridPen;
    axisPen.setCapStyle(Qt::FlatCap);
    painter.setPen(axisPen);
    for (int type : {QwtScaleDiv::MinorTick, QwtScaleDiv::MediumTick, QwtScaleDiv::MajorTick}) {
      for (double v : ticks[type]) {
        const double deg = round(v);
        if (!onAxis(deg)) continue;
        const double outerPx = radiusPx + kTickPx[type];
        drawLine(painter, QLineF(aroundPole(deg, radiusPx, radiusPx), aroundPole(deg, outerPx, outerPx)), m_drawn.ticks);
      }
    }
    const int arcFrom = qRound(std::min(fromDeg, toDeg) - 90);
    const int arcTo = qRound(std::max(fromDeg, toDeg) - 90);
    painter.drawArc(QRectF(pole.x() - radiusPx, pole.y() - radiusPx, 2 * radiusPx, 2 * radiusPx), -arcTo * 16,
                    (arcTo - arcFrom + 1) * 16);
    ++m_drawn.arcs;
  }

  // A radial axis, right of the pole or up from it: as many labels as their extent allows,
  // ticks every few pixels, the line; the labels below the right one, left of the top one.
  void drawRadialAxis(QPainter &painter, const Layout &l, const Geometry &g, bool horizontal) {
    const QPointF pole = l.pole;
    const double radiusPx = l.radiusPx;
    const QList<double> majors = g.radial.ticks(QwtScaleDiv::MajorTick);
    const double lower = std::min(g.radial.lowerBound(), g.radial.upperBound());
    const double upper = std::max(g.radial.lowerBound(), g.radial.upperBound());
    const double pxPerUnit = upper > lower ? radiusPx / (upper - lower) : 0.0;
    // The widest label: the largest value, with the decimals of the step if it has any.
    const double step = majors.size() > 1 ? std::abs(majors[1] - majors[0]) : 0.0;
    double labelExtent = 0.0;
    for (double v : {lower, upper, upper - step})
      labelExtent = std::max(labelExtent, horizontal ? label(v).line.width() : label(v).line.height());
    const QList<double> labelled = PolarGrid::thinTicks(majors, pxPerUnit, labelExtent + PolarGrid::kMinLabelGapPx);
    QList<double> medium;
    for (double v : PolarGrid::thinTicks(majors, pxPerUnit, PolarGrid::kMinLineGapPx))
      if (!labelled.contains(v)) medium += v;
    const QList<double> minor = medium.size() + labelled.size() == majors.size()
                                    ? PolarGrid::thinTicks(g.radial.ticks(QwtScaleDiv::MinorTick), pxPerUnit, PolarGrid::kMinLineGapPx)
                                    : QList<double>();
    // From the pole outwards; the top axis runs from its far end's y plus its length, which is
    // not always the pole's y to the last bit.
    const double topPx = pole.y() - radiusPx;
    const LinearMap along = horizontal ? LinearMap(lower, upper, pole.x(), pole.x() + radiusPx)
                                       : LinearMap(lower, upper, topPx + radiusPx, topPx);
    const double labelDistPx = kSpacingPx + 1.0 + kTickPx[QwtScaleDiv::MajorTick];
    painter.setPen(QPen(kGridPen.color()));
    for (double v : labelled) {
      const Label &text = label(v);
      const double at = along(v);
      drawLabel(painter, text,
                horizontal ? QPointF(at - 0.5 * text.box.width(), pole.y() + labelDistPx)
                           : QPointF(pole.x() - labelDistPx - text.box.width(), at - 0.5 * text.box.height()));
    }
    QPen axisPen = kGridPen;
    axisPen.setCapStyle(Qt::FlatCap);
    painter.setPen(axisPen);
    // On whole pixels, one pixel of the axis line and the tick's length beyond it.
    const QList<double> *byType[3] = {&minor, &medium, &labelled};
    const double poleX = qRound(pole.x()), poleY = qRound(pole.y());
    for (int type : {QwtScaleDiv::MinorTick, QwtScaleDiv::MediumTick, QwtScaleDiv::MajorTick}) {
      for (double v : *byType[type]) {
        const double at = qRound(along(v));
        drawLine(painter,
                 horizontal ? QLineF(at, poleY, at, qRound(pole.y() + 1.0 + kTickPx[type]))
                            : QLineF(poleX, at, qRound(pole.x() - 1.0 - kTickPx[type]), at),
                 m_drawn.ticks);
      }
    }
    drawLine(painter,
             horizontal ? QLineF(pole.x(), poleY, pole.x() + radiusPx, poleY) : QLineF(poleX, topPx, poleX, topPx + radiusPx),
             m_drawn.axisLines);
  }

  QPointF position(const Layout &l, double azimuthDeg, double rangeMm) const {
    if (rangeMm < l.radial.s1) return l.pole;
    const double rPx = l.radial(rangeMm);
    const double phi = l.azimuth(azimuthDeg);
    return QPointF(l.pole.x() + rPx * std::cos(phi), l.pole.y() - rPx * std::sin(phi));
  }

  void writePoints(QImage &target, const Layout &l, const ScanScene &scan) {
    // Qt's fills leave the vector registers' upper halves in use; the arithmetic below would pay
    // for the transition on every instruction.
    clearUpperVectorState();
    // A painter may be painting on the image: the very buffer it paints into.
    auto *bits = reinterpret_cast<QRgb *>(const_cast<uchar *>(target.constBits()));
    const qsizetype stride = target.bytesPerLine() / static_cast<int>(sizeof(QRgb));
    const int width = target.width();
    const int height = target.height();
    const QPointF *points = scan.points.constData();
    const QPointF *intensities = scan.intensities.constData();
    const int count = scan.points.size();
    for (int i = 0; i < count; ++i) {
      // Angles come in radians; the view's azimuth scale is in degrees.
      const QPointF pos = position(l, points[i].x() * kDegPerRad, points[i].y());
      const QRgb colour = intensityColor(intensities[i].y(), scan.minIntensity, scan.maxIntensity).rgba();
      // The 2x2 symbol with its outline: 3x3 pixels around the rounded position.
      const int x = qRound(pos.x()) - 1;
      const int y = qRound(pos.y()) - 1;
      const int left = std::max(x, 0), right = std::min(x + 3, width);
      const int top = std::max(y, 0), bottom = std::min(y + 3, height);
      for (int row = top; row < bottom; ++row) {
        QRgb *line = bits + row * stride;
        for (int col = left; col < right; ++col) line[col] = colour;
      }
    }
    m_drawn.points += count;
  }

  // A curve's 3x3 symbol: its outline around its fill.
  void drawSymbol(QPainter &painter, const QPointF &pos) {
    painter.drawRect(QRect(qRound(pos.x()) - 1, qRound(pos.y()) - 1, 3, 3));
    ++m_drawn.symbols;
  }

  void drawPolyline(QPainter &painter, const QPolygonF &points, const QRectF &canvas, double penPx) {
    // Ends far beyond the canvas, which the raster engine handles badly, are clipped to the
    // canvas and the pen around it first.
    painter.setPen(QPen(QBrush(Qt::red), penPx, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QwtClipper::clipPolygonF(canvas.adjusted(-penPx, -penPx, penPx, penPx), points));
    ++m_drawn.lines;
    painter.setPen(QPen(Qt::white));
    painter.setBrush(Qt::cyan);
    for (const QPointF &p : points) drawSymbol(painter, p);
  }

  void drawAbove(QPainter &painter, const Layout &l) {
    // The reference line at right angles to 0 degrees, through -85, 0 and 85 degrees. It
    // reaches beyond the scale, so it stays inside the plot circle and the half symbol beyond.
    QPolygonF line(3);
    for (int i = 0; i < 3; ++i) {
      const double azimuthDeg = 85.0 * i - 85.0;
      line[i] = position(l, azimuthDeg, m_referenceMm / std::cos(azimuthDeg / kDegPerRad));
    }
    QPainterPath disc;
    disc.addEllipse(l.pole, l.radiusPx + 1.5, l.radiusPx + 1.5);
    painter.setClipPath(disc, Qt::IntersectClip);
    drawPolyline(painter, line, l.canvas, 2.0);
    clipToCanvas(painter, l);
    // The tracking ray from the pole to the tracked point.
    QPolygonF ray(2);
    ray[0] = l.pole;
    ray[1] = position(l, m_tracked.x() * kDegPerRad, m_tracked.y());
    drawPolyline(painter, ray, l.canvas, 1.0);
  }

  const double m_referenceMm;
  const QPointF m_tracked;  // (angle rad, range mm)
  const QFont m_font;
  mutable std::map<double, Label> m_labels;
  QImage m_kept;
  Layout m_keptLayout;
  Drawn m_drawn;
};

struct Fixture {
  std::unique_ptr<Plot> plot;
  // Two scans of one room as a lidar sends them one after the other, the same azimuths with other
  // ranges and intensities at every point; and one at other azimuths too, for the points' check.
  ScanScene scans[2];
  ScanScene otherAzimuths;
  int shown = 0;  // the scan the view holds
  QImage image{kSidePx, kSidePx, QImage::Format_ARGB32_Premultiplied};
  QImage otherImage{kOtherSidePx, kOtherSidePx, QImage::Format_ARGB32_Premultiplied};
  std::unique_ptr<Floor> floor;

  Fixture() {
    plot = std::make_unique<Plot>(nullptr, PlotWindow::kScanCapacity);
    plot->resize(kSidePx, kSidePx);
    plot->layoutOverlays(false);
    RoomSpec room;
    room.count = kPoints;
    scans[0] = roomScene(room);
    scans[1] = scans[0];
    otherAzimuths = scans[0];
    // What a lidar's next revolution shows: a few tenths of a millimetre and a few steps of
    // intensity off at every point.
    const double halfStepRad = M_PI / kPoints;
    for (int i = 0; i < kPoints; ++i) {
      const int jitter = i % 7 - 3 != 0 ? i % 7 - 3 : 4;
      QPointF &point = scans[1].points[i];
      point.setY(point.y() + 0.1 * jitter);
      QPointF &intensity = scans[1].intensities[i];
      const double noisy = intensity.y() + jitter;
      intensity.setY(noisy >= 0.0 && noisy <= 127.0 ? noisy : intensity.y() - jitter);
      otherAzimuths.points[i] = QPointF(point.x() + halfStepRad, point.y());
      otherAzimuths.intensities[i] = QPointF(point.x() + halfStepRad, intensity.y());
    }
    setUpView(*plot);
    show(0);
    floor = std::make_unique<Floor>(kReferenceMm, tracked());
  }

  QPointF tracked() const { return scans[0].points[kTrackedPoint]; }

  // Something on the small curves, as while a user tracks a point; the window's scan handler
  // clears the extracted line segments before each scan.
  void setUpView(Plot &view) const {
    view.updateMouseTracking(tracked().x(), tracked().y(), kTrackedIntensity, kTrackedPoint);
    view.clear();
    view.baseLine(kReferenceMm);
  }

  // As the window's scan handler hands the view a scan.
  void show(int scan) {
    show(scans[scan]);
    shown = scan;
  }
  void show(const ScanScene &scan) { show(*plot, scan); }
  static void show(Plot &view, const ScanScene &scan) {
    view.setIntensityRange(scan.minIntensity, scan.maxIntensity);
    view.updateLaserScan(scan.points, scan.intensities, true);
  }

  QImage &imageFor(QSize size) { return size.width() == kSidePx ? image : otherImage; }

  void replot() {
    QImage &target = imageFor(plot->size());
    QPainter painter(&target);
    plot->drawCanvas(&painter, QRectF(target.rect()));
  }

  // The view's own drawing of the scan's points alone, as its replot draws that item, over
  // whatever the image holds.
  void drawScanPoints() {
    QImage &target = imageFor(plot->size());
    const QRectF canvasRect(target.rect());
    const QRectF pr = plot->plotRect(canvasRect);
    const double radiusPx = pr.width() / 2.0;
    QPainter painter(&target);
    painter.setClipRect(canvasRect);
    clearUpperVectorState();
    plot->curve(QStringLiteral("scan"))
        ->draw(&painter, plot->scaleMap(PolarPlot::ScaleAzimuth, radiusPx),
               plot->scaleMap(PolarPlot::ScaleRadius, radiusPx), pr.center(), radiusPx, canvasRect);
  }

  // The floor after a geometry change, for the scan the view holds.
  void drawFloor(const Geometry &g) { floor->draw(g, scans[shown], imageFor(g.size)); }
};

Fixture *fixture = nullptr;

// The floor in a widget of a window of its own, as the view sits in its window: in the widget's
// paint it draws what it draws into an image, into the widget's pixels in the window's backing
// store, as an image over them (at the widget's offset the raster engine would put some pixels of
// the circles cut by the canvas' edge elsewhere than in an image of the canvas' own).
class FloorView : public QWidget {
 public:
  FloorView(Floor &floor, QWidget *parent) : QWidget(parent), m_floor(floor) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // The next paint draws everything at g, as after a change of the view's geometry.
  void drawAfterChange(const Geometry &g, const ScanScene &scan) {
    m_geometry = g;
    m_scan = &scan;
    m_newScan = false;
    resize(g.size);
    update();
  }
  // The next paint draws the scan over the picture kept.
  void drawNewScan(const ScanScene &scan) {
    m_scan = &scan;
    m_newScan = true;
    update();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    if (!m_scan) return;
    QPainter painter(this);
    const QImage &store = *static_cast<const QImage *>(painter.paintEngine()->paintDevice());
    const QPoint origin = painter.deviceTransform().map(QPoint());
    QImage pixels(const_cast<uchar *>(store.constBits()) + origin.y() * store.bytesPerLine() + origin.x() * 4, width(),
                  height(), store.bytesPerLine(), store.format());
    if (m_newScan)
      m_floor.drawScan(*m_scan, pixels);
    else
      m_floor.draw(m_geometry, *m_scan, pixels);
  }

 private:
  Floor &m_floor;
  Geometry m_geometry;
  const ScanScene *m_scan = nullptr;
  bool m_newScan = false;
};

// The view and the floor on real widgets, each in a window of its own in the offscreen platform,
// set in from the window's corner as a view is in the main window. A replot is what the program
// does: the change asks for an update, and the update's paint runs when the posted events are
// sent, into the window's backing store, which is then flushed. The labels over the view's
// canvas are hidden: they are widgets of their own, painted over whatever the canvas drew, and
// the floor draws none.
struct WidgetFixture {
  static constexpr int kInsetPx = 10;
  QWidget viewWindow, floorWindow;
  Plot *plot;
  Floor floor;
  FloorView *floorView;
  const ScanScene *scans;
  int shown = 0;

  explicit WidgetFixture(const Fixture &f) : floor(kReferenceMm, f.tracked()), scans(f.scans) {
    for (QWidget *window : {&viewWindow, &floorWindow}) window->setFixedSize(kSidePx + 2 * kInsetPx, kSidePx + 2 * kInsetPx);
    plot = new Plot(nullptr, PlotWindow::kScanCapacity);
    plot->setParent(&viewWindow);
    plot->setGeometry(kInsetPx, kInsetPx, kSidePx, kSidePx);
    plot->layoutOverlays(false);
    f.setUpView(*plot);
    Fixture::show(*plot, scans[0]);
    for (QWidget *child : plot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
      if (child != plot->canvas()) child->hide();
    floor.keep(geometryOf(*plot));
    floorView = new FloorView(floor, &floorWindow);
    floorView->move(kInsetPx, kInsetPx);
    floorView->resize(kSidePx, kSidePx);
    for (QWidget *window : {&viewWindow, &floorWindow}) {
      window->show();
      // The offscreen platform tells of the exposure through the event loop.
      while (!window->windowHandle()->isExposed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    paint();
  }

  // Whatever the last change asked for is painted now.
  static void paint() { QCoreApplication::sendPostedEvents(); }

  void show(int scan) {
    Fixture::show(*plot, scans[scan]);
    shown = scan;
  }

  // A widget's pixels in its window's backing store.
  static QImage pixelsOf(QWidget *widget) {
    const QImage &store = *static_cast<const QImage *>(widget->window()->backingStore()->paintDevice());
    return store.copy(QRect(widget->mapTo(widget->window(), QPoint()), widget->size()));
  }
};

// One geometry change between two states A and B of the view, timed together with the replot
// it causes, alternately A -> B and B -> A.
struct Change {
  const char *name;
  std::function<void(Plot &, bool toB)> apply;
  Geometry a, b;
};
std::vector<Change> changes;

// Every change starts from the whole view at 800x800.
void resetGeometry(Plot &plot) {
  plot.resize(kSidePx, kSidePx);
  plot.unzoom();
}

// A rotation step turns the view from where it is, so a change's turns go A, B, A, ... from the
// view as it starts (which is state B of the rotation) and end at B again.
void endChange(Plot &plot, Change &change, bool atB) {
  if (!atB) change.apply(plot, true);
  resetGeometry(plot);
}

void setupChanges() {
  Plot &plot = *fixture->plot;
  changes.push_back({"resize",
                     [](Plot &view, bool toB) {
                       const int side = toB ? kOtherSidePx : kSidePx;
                       view.resize(side, side);
                     },
                     Geometry(), Geometry()});
  changes.push_back({"zoom step",
                     [](Plot &view, bool toB) {
                       // Zoomed in onto the room's far wall; one wheel step further in and back.
                       const ZoomState from{QwtPointPolar(30.0, 200.0), toB ? 0.5 : 0.5 * kZoomStep};
                       const ZoomState next = PolarMagnifier::stepZoom(from, toB ? kZoomStep : 1.0 / kZoomStep);
                       view.zoom(next.pos, next.factor);
                     },
                     Geometry(), Geometry()});
  changes.push_back({"rotation step",
                     [](Plot &view, bool toB) { toB ? view.rotate() : view.ClockwiseRotate(); }, Geometry(), Geometry()});
  for (Change &change : changes) {
    change.apply(plot, false);
    change.a = geometryOf(plot);
    change.apply(plot, true);
    change.b = geometryOf(plot);
    endChange(plot, change, true);
  }
  // New scans are drawn at the view's starting state.
  fixture->floor->keep(geometryOf(plot));
}

void BM_ReplotAfterChange(benchmark::State &state) {
  Change &change = changes[state.range(0)];
  state.SetLabel(change.name);
  bool toB = false;
  for (auto _ : state) {
    change.apply(*fixture->plot, toB);
    fixture->replot();
    toB = !toB;
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  endChange(*fixture->plot, change, toB);  // toB: the last turn went to A
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReplotAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FloorAfterChange(benchmark::State &state) {
  Change &change = changes[state.range(0)];
  state.SetLabel(change.name);
  bool toB = false;
  for (auto _ : state) {
    fixture->drawFloor(toB ? change.b : change.a);
    toB = !toB;
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FloorAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One drawing after another at the view's starting state, the two scans in turn.
template <typename Draw>
void timeAtStart(benchmark::State &state, Draw draw) {
  int turn = 0;
  for (auto _ : state) {
    draw(turn++ % 2);
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  fixture->show(0);
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// A new scan, nothing else changed: what the view costs 15 times a second per module.
void BM_ScanReplot(benchmark::State &state) {
  timeAtStart(state, [](int scan) {
    fixture->show(scan);
    fixture->replot();
  });
}
BENCHMARK(BM_ScanReplot)->Unit(benchmark::kMillisecond);

void BM_ScanFloor(benchmark::State &state) {
  timeAtStart(state, [](int scan) { fixture->floor->drawScan(fixture->scans[scan], fixture->image); });
}
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);

// The scan's points alone, by the view and by the floor, neither able to reuse anything of the
// scan before: the floor must not be the slower.
void BM_ScanPoints(benchmark::State &state) {
  timeAtStart(state, [](int scan) {
    fixture->show(scan == 0 ? fixture->scans[0] : fixture->otherAzimuths);
    fixture->drawScanPoints();
  });
}
BENCHMARK(BM_ScanPoints)->Unit(benchmark::kMillisecond);

void BM_FloorPoints(benchmark::State &state) {
  timeAtStart(state, [](int scan) {
    fixture->floor->writePoints(fixture->image, scan == 0 ? fixture->scans[0] : fixture->otherAzimuths);
  });
}
BENCHMARK(BM_FloorPoints)->Unit(benchmark::kMillisecond);

struct Medians {
  double viewMs;
  double floorMs;
};

// The view and its floor timed in turns, one of each per iteration and each going first every
// other time, so a swing of the machine's load lands on both alike rather than on whichever
// happened to be measured while it lasted.
template <typename ViewDraw, typename FloorDraw>
Medians pairedMedians(ViewDraw &&view, FloorDraw &&floor, int runs) {
  std::vector<double> viewMs, floorMs;
  auto time = [](auto &&f, int i) {
    const auto t0 = std::chrono::steady_clock::now();
    f(i);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    if (i % 4 < 2) {
      viewMs.push_back(time(view, i));
      floorMs.push_back(time(floor, i));
    } else {
      floorMs.push_back(time(floor, i));
      viewMs.push_back(time(view, i));
    }
  }
  auto median = [runs](std::vector<double> &ms) {
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[runs / 2];
  };
  return {median(viewMs), median(floorMs)};
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Three module views in one window, as the main window lays them out, each handed a 7200-point
// scan 15 times a second with the calls the scan handler makes; the event loop paints them. The
// CPU time of the whole process per second of wall time, idle loop included.
double threeViewsCpuShare(double seconds) {
  QWidget window;
  auto *grid = new QGridLayout(&window);
  PlotWindow *views[kViews];
  for (int i = 0; i < kViews; ++i) views[i] = new PlotWindow(&window);
  grid->addWidget(views[0], 0, 0);
  grid->addWidget(views[1], 0, 1);
  grid->addWidget(views[2], 1, 0, 1, 2);
  window.resize(1600, 1000);
  window.show();
  QCoreApplication::processEvents();
  const ScanScene &scene = fixture->scans[0];
  int scan = 0;
  auto feed = [&](int module) {
    Plot *plot = views[module]->plot;
    plot->updateRV7Info(QStringLiteral("模块%1").arg(module + 1));
    plot->clear();
    plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
    const int tracked = (scan * 7) % kPoints;
    plot->updateMouseTracking(scene.points[tracked].x(), scene.points[tracked].y(), scene.intensities[tracked].y(), tracked);
    plot->updateLaserScan(scene.points, scene.intensities, true);
    plot->updateScanFrequency(QStringLiteral("15.0(15.0)Hz"));
    plot->updateSampleRate(QStringLiteral("108.0(108.0)K"));
    plot->replot();
  };
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(1000 / kScanHz);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (int module = 0; module < kViews; ++module) feed(module);
    ++scan;
  });
  timer.start();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
  QElapsedTimer wall;
  const double cpuBefore = cpuSeconds();
  wall.start();
  loop.exec();
  const double share = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
  std::printf("three views: %d scans each in %.1f s\n", scan, wall.elapsed() / 1000.0);
  return share;
}

// Figures taken on a shared machine mean little without the processors they ran on and the load
// around them.
void printMachine(const char *when) {
  QStringList processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) processors += QString::number(cpu);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%s: on processors %s, load average %.2f %.2f %.2f\n", when, qPrintable(processors.join(',')), load[0],
              load[1], load[2]);
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  printMachine("at the start");
  Fixture f;
  fixture = &f;
  setupChanges();
  int status = 0;
  f.drawFloor(geometryOf(*f.plot));
  const Drawn d = f.floor->drawn();
  std::printf("floor: the view's picture from the view's geometry and the scan, in plain QPainter calls, its squares "
              "written into the image's scan lines\n");
  std::printf("floor at 800x800 after a geometry change: the background, %d circles, %d spokes, %d axis ticks, %d axis "
              "lines, %d arc, %d labels; %d points mapped, coloured and written; %d lines with %d symbols (the "
              "reference line, the tracking ray)\n",
              d.circles, d.spokes, d.ticks, d.axisLines, d.arcs, d.labels, d.points, d.lines, d.symbols);
  std::printf("floor for a new scan: the background with the grid copied from the picture kept, then the points and "
              "the lines as above\n");
  // The floor must draw the very picture the view draws, or it measures something else. Set
  // SCANVALE_FLOOR_PICTURES to a folder to see both pictures of every state.
  const QByteArray picturesDir = qgetenv("SCANVALE_FLOOR_PICTURES");
  int states = 0, differing = 0;
  // Each function draws its picture and returns it.
  auto compare = [&](const char *state, const std::function<QImage()> &view, const std::function<QImage()> &floor) {
    const QImage drawn = view();
    const QImage floorDrawn = floor();
    int here = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      const auto *a = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
      const auto *b = reinterpret_cast<const QRgb *>(floorDrawn.constScanLine(y));
      for (int x = 0; x < drawn.width(); ++x) here += a[x] != b[x];
    }
    ++states;
    differing += here;
    if (here != 0) std::printf("  %s: %d pixels differ\n", state, here);
    if (!picturesDir.isEmpty()) {
      drawn.save(QStringLiteral("%1/%2-view.png").arg(QString::fromLocal8Bit(picturesDir), QString::fromLatin1(state)));
      floorDrawn.save(QStringLiteral("%1/%2-floor.png").arg(QString::fromLocal8Bit(picturesDir), QString::fromLatin1(state)));
    }
  };
  for (Change &change : changes) {
    for (bool toB : {false, true}) {
      const QByteArray state = QByteArray(change.name).replace(' ', '-') + (toB ? "-b" : "-a");
      compare(
          state.constData(),
          [&] {
            change.apply(*f.plot, toB);
            f.replot();
            return f.imageFor(f.plot->size()).copy();
          },
          [&] {
            f.drawFloor(toB ? change.b : change.a);
            return f.imageFor(f.plot->size()).copy();
          });
    }
    endChange(*f.plot, change, true);
  }
  for (int scan : {1, 0})
    compare(scan == 1 ? "new-scan-b" : "new-scan-a",
            [&] {
              f.show(scan);
              f.replot();
              return f.image.copy();
            },
            [&] {
              f.floor->drawScan(f.scans[scan], f.image);
              return f.image.copy();
            });
  WidgetFixture w(f);
  for (Change &change : changes) {
    for (bool toB : {false, true}) {
      const QByteArray state = "widget-" + QByteArray(change.name).replace(' ', '-') + (toB ? "-b" : "-a");
      compare(
          state.constData(),
          [&] {
            change.apply(*w.plot, toB);
            WidgetFixture::paint();
            return WidgetFixture::pixelsOf(w.plot);
          },
          [&] {
            w.floorView->drawAfterChange(toB ? change.b : change.a, f.scans[w.shown]);
            WidgetFixture::paint();
            return WidgetFixture::pixelsOf(w.floorView);
          });
    }
    endChange(*w.plot, change, true);
    WidgetFixture::paint();
  }
  for (int scan : {1, 0})
    compare(scan == 1 ? "widget-new-scan-b" : "widget-new-scan-a",
            [&] {
              w.show(scan);
              w.plot->replot();
              WidgetFixture::paint();
              return WidgetFixture::pixelsOf(w.plot);
            },
            [&] {
              w.floorView->drawNewScan(f.scans[scan]);
              WidgetFixture::paint();
              return WidgetFixture::pixelsOf(w.floorView);
            });
  std::printf("pixels where the floor's pictures differ from the view's, squares, grid, labels and lines alike, in "
              "all %d states (both of each change and two new scans, into an image and on a widget): %d\n",
              states, differing);
  if (differing != 0) {
    std::printf("NOT A FLOOR: the floor draws another picture than the view\n");
    status = 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  constexpr int kRuns = 301;
  // Scans at other azimuths and intensities in turn: the view can reuse none of its directions
  // and colours, and does what the floor does every time.
  const Medians points = pairedMedians(
      [&](int i) {
        f.show(i % 2 == 0 ? f.scans[0] : f.otherAzimuths);
        f.drawScanPoints();
      },
      [&](int i) { f.floor->writePoints(f.image, i % 2 == 0 ? f.scans[0] : f.otherAzimuths); }, kRuns);
  f.show(0);
  std::printf("the %d points alone at 800x800, nothing reusable: median view drawing %.3f ms, floor %.3f ms, ratio "
              "%.2f\n",
              kPoints, points.viewMs, points.floorMs, points.viewMs / points.floorMs);
  if (points.floorMs > points.viewMs) {
    std::printf("NOT A FLOOR: the floor's points are slower than the view's own drawing of them\n");
    status = 1;
  }
  std::vector<const char *> aboveGoal;
  auto checkGoal = [&](const char *step, const Medians &m) {
    if (m.viewMs > kGoalRatio * m.floorMs) aboveGoal.push_back(step);
  };
  for (Change &change : changes) {
    // Both draw the state of turn i, so each image sees the same sizes in the same order.
    const Medians m = pairedMedians(
        [&](int i) {
          change.apply(*f.plot, i % 2 == 1);
          f.replot();
        },
        [&](int i) { f.drawFloor(i % 2 == 1 ? change.b : change.a); }, kRuns);
    endChange(*f.plot, change, (kRuns - 1) % 2 == 1);
    std::printf("after a %s: median replot %.3f ms, floor %.3f ms, ratio %.2f\n", change.name, m.viewMs, m.floorMs,
                m.viewMs / m.floorMs);
    checkGoal(change.name, m);
  }
  const Medians scan = pairedMedians(
      [&](int i) {
        f.show(i % 2);
        f.replot();
      },
      [&](int i) { f.floor->drawScan(f.scans[i % 2], f.image); }, kRuns);
  f.show(0);
  const double scanMs = scan.viewMs;
  std::printf("new %d-point scan: median replot %.3f ms, floor %.3f ms, ratio %.2f\n", kPoints, scanMs,
              scan.floorMs, scanMs / scan.floorMs);
  checkGoal("new scan", scan);
  // The same on the widgets: the change, its update and the paint into the backing store.
  static const QByteArray widgetSteps[] = {"resize on a widget", "zoom step on a widget", "rotation step on a widget",
                                           "new scan on a widget"};
  for (size_t c = 0; c < changes.size(); ++c) {
    Change &change = changes[c];
    const Medians m = pairedMedians(
        [&](int i) {
          change.apply(*w.plot, i % 2 == 1);
          WidgetFixture::paint();
        },
        [&](int i) {
          w.floorView->drawAfterChange(i % 2 == 1 ? change.b : change.a, f.scans[w.shown]);
          WidgetFixture::paint();
        },
        kRuns);
    endChange(*w.plot, change, (kRuns - 1) % 2 == 1);
    WidgetFixture::paint();
    std::printf("on a widget, after a %s: median replot %.3f ms, floor %.3f ms, ratio %.2f\n", change.name, m.viewMs,
                m.floorMs, m.viewMs / m.floorMs);
    checkGoal(widgetSteps[c].constData(), m);
  }
  const Medians widgetScan = pairedMedians(
      [&](int i) {
        w.show(i % 2);
        w.plot->replot();
        WidgetFixture::paint();
      },
      [&](int i) {
        w.floorView->drawNewScan(f.scans[i % 2]);
        WidgetFixture::paint();
      },
      kRuns);
  w.show(0);
  std::printf("on a widget, new %d-point scan: median replot %.3f ms, floor %.3f ms, ratio %.2f\n", kPoints,
              widgetScan.viewMs, widgetScan.floorMs, widgetScan.viewMs / widgetScan.floorMs);
  checkGoal(widgetSteps[3].constData(), widgetScan);
  if (!aboveGoal.empty()) {
    std::printf("ABOVE THE GOAL: the replot takes more than %.1f times its floor after:", kGoalRatio);
    for (const char *step : aboveGoal) std::printf(" %s;", step);
    std::printf("\n");
    status = 1;
  }
  std::printf("three views at %d Hz, drawing alone: %.1f %% of one core\n", kScanHz, 100.0 * kViews * kScanHz * scanMs / 1000.0);
  const double share = threeViewsCpuShare(5.0);
  std::printf("three views at %d Hz, whole process on real widgets: %.1f %% of one core\n", kScanHz, 100.0 * share);
  printMachine("at the end");
  fixture = nullptr;
  return status;
}
