// The polar plot's geometry: transform and inverse transform, scale direction, zoom, pan, the
// magnifier's clamps and the grid's thinning of crowded circles; its pictures into images and on
// widgets after changes and new scans.

#include "event_waits.h"
#include "polar_curve.h"
#include "polar_grid.h"
#include "polar_magnifier.h"
#include "polar_panner.h"
#include "polar_plot.h"
#include "screenshot.h"

#include <qwt_scale_div.h>
#include <qwt_symbol.h>

#include <QApplication>
#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The lidar view's geometry on a bare plot: azimuths 360 -> 0 (clockwise), origin pi/2 (0 up).
void setupLidarScales(PolarPlot &plot) {
  plot.setScaleMaxMinor(PolarPlot::ScaleAzimuth, 2);
  plot.setScale(PolarPlot::ScaleAzimuth, 360.0, 0.0, -60.0);
  plot.setScale(PolarPlot::ScaleRadius, 0.0, 400.0, 50.0);
  plot.setAzimuthOrigin(M_PI / 2.0);
}

double azimuthDistance(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

// Samples the test can move between draws.
class VectorSeries : public PolarSeriesData {
 public:
  explicit VectorSeries(QVector<QwtPointPolar> *samples) : m_samples(samples) {}
  size_t size() const override { return static_cast<size_t>(m_samples->size()); }
  QwtPointPolar sample(size_t i) const override { return m_samples->at(static_cast<int>(i)); }
  QRectF boundingRect() const override { return QRectF(); }

 private:
  QVector<QwtPointPolar> *m_samples;
};

QImage renderPlot(const PolarPlot &plot) {
  QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  plot.drawCanvas(&painter, QRectF(image.rect()));
  return image;
}

// Set by the options of this test's own (main below).
bool g_subpixelText = false;
qreal g_pixelRatio = 1.0;

// What the picture tests put a plot through.
struct PictureState {
  QVector<QwtPointPolar> samples;
  double origin = M_PI / 2.0;
  double radialStep = 50.0;
  QSize size{600, 400};
  qreal ratio = 1.0;  // of an image the plot paints into
  QwtPointPolar zoomPos;  // at the pole a rotation leaves the circles where they are
  double zoomFactor = 1.0;
  QColor background = Qt::white;
  bool untidyPainter = false;

  PictureState() {
    for (int i = 0; i < 360; ++i) samples += QwtPointPolar(i * 1.0, 80.0 + (i % 40) * 6.0);
  }
};

// Only what differs from the state before, as a rotation alone must reach the plot as one. A plot
// in a layout is sized by its window.
void applyPictureState(PolarPlot &plot, QVector<QwtPointPolar> &samples, const PictureState &s,
                       const PictureState *before, bool resize = true) {
  samples = s.samples;
  plot.setPlotBackground(QBrush(s.background));
  if (!before || before->radialStep != s.radialStep) plot.setScale(PolarPlot::ScaleRadius, 0.0, 400.0, s.radialStep);
  plot.setAzimuthOrigin(s.origin);
  if (resize) plot.resize(s.size);
  plot.zoom(s.zoomPos, s.zoomFactor);
}

// A grid with its labels and circles, under a scan's squares.
std::pair<std::unique_ptr<PolarGrid>, std::unique_ptr<PolarCurve>> buildPicture(PolarPlot &plot,
                                                                                QVector<QwtPointPolar> *samples) {
  setupLidarScales(plot);
  auto *grid = new PolarGrid;
  grid->showMinorGrid(PolarPlot::ScaleRadius, true);
  grid->attach(&plot);
  auto *curve = new PolarCurve(QStringLiteral("scan"));
  curve->setStyle(PolarCurve::NoCurve);
  curve->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(Qt::red), QPen(Qt::white), QSize(2, 2)));
  curve->setData(new VectorSeries(samples));
  curve->attach(&plot);
  return std::make_pair(std::unique_ptr<PolarGrid>(grid), std::unique_ptr<PolarCurve>(curve));
}

void newScan(PictureState &s) {
  for (QwtPointPolar &p : s.samples) p.setRadius(p.radius() + 7.0);
}

void rotation(PictureState &s) { s.origin += 0.25 * M_PI / 180.0; }

// Where two images of one size and format differ inside the region: how many pixels and the first
// few; empty where they do not.
QString differingPixels(const QImage &a, const QImage &b, const QRegion &region) {
  int count = 0;
  QStringList first;
  for (const QRect &rect : region & QRect(QPoint(), a.size()))
    for (int y = rect.top(); y <= rect.bottom(); ++y)
      for (int x = rect.left(); x <= rect.right(); ++x)
        if (a.pixel(x, y) != b.pixel(x, y) && ++count <= 4)
          first += QStringLiteral("(%1, %2) %3 instead of %4")
                       .arg(x)
                       .arg(y)
                       .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                       .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'));
  return count == 0 ? QString() : QStringLiteral("%1 pixels differ, %2").arg(count).arg(first.join(QStringLiteral(", ")));
}

}  // namespace

class TestPolarPlot : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void transformPutsAzimuthsClockwiseFromTop_data();
  void transformPutsAzimuthsClockwiseFromTop();
  void invTransformRoundTrips_data();
  void invTransformRoundTrips();
  void ascendingScaleRunsCounterClockwise();
  void zoomMovesItsPositionToTheCentre();
  void magnifierClamps_data();
  void magnifierClamps();
  void panMovesTheDraggedPointWithTheMouse();
  void crowdedCirclesAreThinnedButStayOnTicks_data();
  void crowdedCirclesAreThinnedButStayOnTicks();
  void gridDoesNotFillTheDisc();
  void cachedGridFollowsEveryChange();
  void curveFollowsEveryChangeOfGeometryAndSamples();
  void paintsAfterChangesMatchTheCachedPicture();
  void widgetPaintsAfterChangesMatchTheCachedPicture_data();
  void widgetPaintsAfterChangesMatchTheCachedPicture();

 private:
  PolarPlot *m_plot = nullptr;
};

void TestPolarPlot::init() {
  m_plot = new PolarPlot();
  setupLidarScales(*m_plot);
  m_plot->resize(600, 400);  // no items: no margin, radius 200 around (300, 200)
}

void TestPolarPlot::cleanup() {
  delete m_plot;
  m_plot = nullptr;
}

void TestPolarPlot::transformPutsAzimuthsClockwiseFromTop_data() {
  QTest::addColumn<double>("azimuth");
  QTest::addColumn<double>("radius");
  QTest::addColumn<QPointF>("expected");
  QTest::newRow("0 up") << 0.0 << 400.0 << QPointF(300, 0);
  QTest::newRow("360 up") << 360.0 << 400.0 << QPointF(300, 0);
  QTest::newRow("90 at 3 o'clock") << 90.0 << 400.0 << QPointF(500, 200);
  QTest::newRow("180 down, half way") << 180.0 << 200.0 << QPointF(300, 300);
  QTest::newRow("270 at 9 o'clock") << 270.0 << 100.0 << QPointF(250, 200);
  QTest::newRow("pole") << 123.0 << 0.0 << QPointF(300, 200);
  QTest::newRow("negative radius at the pole") << 45.0 << -20.0 << QPointF(300, 200);
}

void TestPolarPlot::transformPutsAzimuthsClockwiseFromTop() {
  QFETCH(double, azimuth);
  QFETCH(double, radius);
  QFETCH(QPointF, expected);
  const QPointF pos = m_plot->canvas()->transform(QwtPointPolar(azimuth, radius));
  QVERIFY2(std::abs(pos.x() - expected.x()) < 1e-6 && std::abs(pos.y() - expected.y()) < 1e-6,
           qPrintable(QStringLiteral("(%1, %2)").arg(pos.x()).arg(pos.y())));
}

void TestPolarPlot::invTransformRoundTrips_data() {
  QTest::addColumn<double>("azimuth");
  QTest::addColumn<double>("radius");
  for (double az : {0.1, 45.0, 90.0, 179.9, 180.0, 270.0, 359.9})
    QTest::newRow(qPrintable(QStringLiteral("az %1").arg(az))) << az << 250.0;
  QTest::newRow("beyond the scale") << 30.0 << 520.0;
}

void TestPolarPlot::invTransformRoundTrips() {
  QFETCH(double, azimuth);
  QFETCH(double, radius);
  for (double originDeg : {90.0, 0.0, 90.25, -135.0}) {
    m_plot->setAzimuthOrigin(originDeg * M_PI / 180.0);
    const QwtPointPolar back = m_plot->canvas()->invTransform(m_plot->canvas()->transform(QwtPointPolar(azimuth, radius)));
    QVERIFY2(azimuthDistance(back.azimuth(), azimuth) < 1e-6, qPrintable(QString::number(back.azimuth())));
    QVERIFY(back.azimuth() >= 0.0 && back.azimuth() <= 360.0);
    QVERIFY(std::abs(back.radius() - radius) < 1e-6);
  }
}

void TestPolarPlot::ascendingScaleRunsCounterClockwise() {
  const QwtScaleDiv before = m_plot->scaleDiv(PolarPlot::ScaleAzimuth);
  QCOMPARE(before.lowerBound(), 360.0);
  QCOMPARE(before.upperBound(), 0.0);
  m_plot->setScale(PolarPlot::ScaleAzimuth, 0.0, 360.0, 60.0);
  const QPointF at90 = m_plot->canvas()->transform(QwtPointPolar(90.0, 400.0));
  QVERIFY(std::abs(at90.x() - 100.0) < 1e-6 && std::abs(at90.y() - 200.0) < 1e-6);
  // Same ticks either way round.
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleAzimuth).ticks(QwtScaleDiv::MajorTick).size(),
           before.ticks(QwtScaleDiv::MajorTick).size());
}

void TestPolarPlot::zoomMovesItsPositionToTheCentre() {
  const QwtPointPolar pos(90.0, 200.0);
  m_plot->zoom(pos, 0.25);
  const QPointF centre = m_plot->canvas()->transform(pos);
  QVERIFY(std::abs(centre.x() - 300.0) < 1e-6 && std::abs(centre.y() - 200.0) < 1e-6);
  // Four times the radius: 100 units now span 200 px.
  const QPointF further = m_plot->canvas()->transform(QwtPointPolar(90.0, 300.0));
  QVERIFY(std::abs(further.x() - 500.0) < 1e-6);
  QCOMPARE(m_plot->plotRect().width(), 1600.0);
  m_plot->unzoom();
  QCOMPARE(m_plot->canvas()->transform(QwtPointPolar(0.0, 0.0)), QPointF(300, 200));
}

void TestPolarPlot::magnifierClamps_data() {
  QTest::addColumn<double>("factor");
  QTest::addColumn<double>("step");
  QTest::addColumn<double>("expectedFactor");
  QTest::addColumn<bool>("backAtPole");
  QTest::newRow("zoom in keeps position") << 1.0 << 0.9 << 0.9 << false;
  QTest::newRow("zoom out within range") << 0.5 << 1.1 << 0.55 << false;
  QTest::newRow("past 1 recentres") << 0.95 << 1.1 << 1.0 << true;
  QTest::newRow("below 0.001 stops there") << 0.0011 << 0.5 << 0.001 << false;
  QTest::newRow("nonsense step ignored") << 0.5 << 0.0 << 0.5 << false;
}

void TestPolarPlot::magnifierClamps() {
  QFETCH(double, factor);
  QFETCH(double, step);
  QFETCH(double, expectedFactor);
  QFETCH(bool, backAtPole);
  const QwtPointPolar pos(45.0, 120.0);
  const ZoomState next = PolarMagnifier::stepZoom(ZoomState{pos, factor}, step);
  QVERIFY(std::abs(next.factor - expectedFactor) < 1e-12);
  QCOMPARE(next.pos == QwtPointPolar(), backAtPole);
  if (!backAtPole) QVERIFY(next.pos == pos);

  // And through the magnifier on a real plot.
  m_plot->zoom(pos, factor);
  // A subclass of its own reaches the protected step: a cast of a plain magnifier to it would be
  // a downcast to a type the object does not have.
  struct Access : PolarMagnifier {
    using PolarMagnifier::PolarMagnifier;
    using PolarMagnifier::rescale;
  };
  Access magnifier(m_plot->canvas());
  magnifier.rescale(step);
  QVERIFY(std::abs(m_plot->zoomFactor() - expectedFactor) < 1e-12);
}

void TestPolarPlot::panMovesTheDraggedPointWithTheMouse() {
  PolarPanner panner(m_plot->canvas());
  for (double factor : {1.0, 0.2}) {
    m_plot->zoom(QwtPointPolar(30.0, 50.0), factor);
    const QwtPointPolar target(200.0, 120.0);
    const QPointF before = m_plot->canvas()->transform(target);
    panner.movePlot(30, -20);
    const QPointF after = m_plot->canvas()->transform(target);
    QVERIFY2(std::abs(after.x() - before.x() - 30.0) < 1e-6 && std::abs(after.y() - before.y() + 20.0) < 1e-6,
             qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
  }
}

void TestPolarPlot::crowdedCirclesAreThinnedButStayOnTicks_data() {
  QTest::addColumn<double>("pxPerUnit");
  QTest::addColumn<double>("minGapPx");
  QTest::addColumn<double>("stride");  // 0: nothing thinned
  // A 1.5 mm step over 400 mm: at an 800 px view 0.975 px per mm.
  QTest::newRow("circles, whole view") << 0.975 << 5.0 << 7.5;
  QTest::newRow("labels, whole view") << 0.975 << 26.0 << 30.0;
  QTest::newRow("zoomed in 2x") << 1.95 << 5.0 << 3.0;
  QTest::newRow("zoomed in far") << 100.0 << 5.0 << 0.0;
}

void TestPolarPlot::crowdedCirclesAreThinnedButStayOnTicks() {
  QFETCH(double, pxPerUnit);
  QFETCH(double, minGapPx);
  QFETCH(double, stride);
  QList<double> ticks;
  for (int i = 0; i <= 266; ++i) ticks += i * 1.5;
  const QList<double> kept = PolarGrid::thinTicks(ticks, pxPerUnit, minGapPx);
  if (stride == 0.0) {
    QCOMPARE(kept, ticks);
    return;
  }
  QVERIFY(kept.size() > 2);
  for (int i = 0; i < kept.size(); ++i) {
    QVERIFY(ticks.contains(kept[i]));  // whatever is drawn lies on a tick
    QVERIFY(std::abs(std::remainder(kept[i], stride)) < 1e-9);
    if (i > 0) {
      QVERIFY((kept[i] - kept[i - 1]) * pxPerUnit >= minGapPx);
      QVERIFY(std::abs(kept[i] - kept[i - 1] - stride) < 1e-9);
    }
  }
  // Uneven ticks fall back to keeping each that clears the last one.
  const QList<double> uneven = PolarGrid::thinTicks({0, 1, 2, 10, 11, 30}, 1.0, 5.0);
  QCOMPARE(uneven, (QList<double>{0, 10, 30}));
}

void TestPolarPlot::gridDoesNotFillTheDisc() {
  m_plot->setScaleMaxMinor(PolarPlot::ScaleRadius, 1);
  m_plot->setScale(PolarPlot::ScaleRadius, 0.0, 400.0, 1.5);
  m_plot->setPlotBackground(QBrush(Qt::black));
  PolarGrid grid;
  grid.setPen(QPen(Qt::white));
  grid.showMinorGrid(PolarPlot::ScaleRadius, true);
  grid.attach(m_plot);
  m_plot->resize(800, 800);
  QImage image(800, 800, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  m_plot->drawCanvas(&painter, QRectF(image.rect()));
  painter.end();
  int lit = 0, total = 0;
  const QRectF pr = m_plot->plotRect(QRectF(image.rect()));
  for (int y = 0; y < 800; y += 2)
    for (int x = 0; x < 800; x += 2) {
      const QPointF d = QPointF(x, y) - pr.center();
      if (std::hypot(d.x(), d.y()) > pr.width() / 2 * 0.9) continue;
      ++total;
      if (qGray(image.pixel(x, y)) > 64) ++lit;
    }
  // One-pixel circles at least 5 px apart light at most about a quarter of the disc (labels add a
  // little); 267 unthinned circles would light nearly all of it.
  QVERIFY2(lit < total * 0.35, qPrintable(QStringLiteral("%1 of %2").arg(lit).arg(total)));
  QVERIFY(lit > total * 0.05);
}

void TestPolarPlot::cachedGridFollowsEveryChange() {
  // The grid is drawn from a cached image between changes; each change must show at once, as on
  // a plot that renders it for the first time.
  auto render = [](const PolarPlot &plot) {
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    plot.drawCanvas(&painter, QRectF(image.rect()));
    return image;
  };
  using Change = std::function<void(PolarPlot &, PolarGrid &)>;
  const QVector<Change> changes{
      [](PolarPlot &p, PolarGrid &) { p.setAzimuthOrigin(0.3); },
      [](PolarPlot &p, PolarGrid &) { p.setScale(PolarPlot::ScaleAzimuth, 0.0, 360.0, 45.0); },
      // The circles are kept apart from what turns with the azimuths: a new radial scale must
      // reach them, and a rotation after it must find them drawn anew.
      [](PolarPlot &p, PolarGrid &) { p.setScale(PolarPlot::ScaleRadius, 0.0, 300.0, 25.0); },
      [](PolarPlot &p, PolarGrid &) { p.setAzimuthOrigin(1.1); },
      [](PolarPlot &p, PolarGrid &) { p.zoom(QwtPointPolar(60.0, 100.0), 0.5); },
      [](PolarPlot &, PolarGrid &g) { g.setMajorGridPen(PolarPlot::ScaleRadius, QPen(Qt::red)); },
      [](PolarPlot &p, PolarGrid &) { p.setScaleMaxMinor(PolarPlot::ScaleAzimuth, 4); },
      [](PolarPlot &p, PolarGrid &) { p.setPlotBackground(QBrush(Qt::darkGreen)); },
      [](PolarPlot &, PolarGrid &g) { g.setPen(QPen(Qt::yellow)); },
      [](PolarPlot &, PolarGrid &g) { g.showAxis(PolarGrid::AxisAzimuth, false); },
      [](PolarPlot &, PolarGrid &g) { g.hide(); },
  };
  PolarGrid grid;
  grid.attach(m_plot);
  const QImage first = render(*m_plot);
  for (int i = 0; i < changes.size(); ++i) {
    changes[i](*m_plot, grid);
    PolarPlot fresh;
    setupLidarScales(fresh);
    fresh.resize(600, 400);
    PolarGrid freshGrid;
    freshGrid.attach(&fresh);
    for (int j = 0; j <= i; ++j) changes[j](fresh, freshGrid);
    const QImage changed = render(*m_plot);
    QVERIFY2(changed != first || i == 0, qPrintable(QString::number(i)));
    QVERIFY2(changed == render(fresh), qPrintable(QStringLiteral("change %1").arg(i)));
  }
}

void TestPolarPlot::curveFollowsEveryChangeOfGeometryAndSamples() {
  // A curve keeps what it worked out for its samples between draws; after each change it must
  // draw what a plot drawing the same state for the first time draws.
  QVector<QwtPointPolar> initial;
  for (int i = 0; i < 360; ++i) initial += QwtPointPolar(i * 1.0, 100.0 + (i % 50) * 5.0);
  struct State {
    QVector<QwtPointPolar> samples;
    double origin = M_PI / 2.0;
    QSize size{600, 400};
    QwtPointPolar zoomPos;
    double zoomFactor = 1.0;
    double azimuthFrom = 360.0, azimuthTo = 0.0;
  };
  using Change = std::function<void(State &)>;
  const QVector<QPair<const char *, Change>> changes{
      {"rotation", [](State &s) { s.origin += 0.25 * M_PI / 180.0; }},
      {"resize", [](State &s) { s.size = QSize(560, 380); }},
      {"zoom", [](State &s) {
         s.zoomPos = QwtPointPolar(40.0, 150.0);
         s.zoomFactor = 0.6;
       }},
      {"azimuth scale turned round", [](State &s) { std::swap(s.azimuthFrom, s.azimuthTo); }},
      {"every azimuth moved", [](State &s) {
         for (QwtPointPolar &p : s.samples) p.setAzimuth(p.azimuth() + 0.5);
       }},
      {"one azimuth moved", [](State &s) { s.samples[17].setAzimuth(200.0); }},
      {"fewer samples", [](State &s) { s.samples.resize(100); }},
      {"more samples again, at new azimuths", [](State &s) {
         while (s.samples.size() < 300) s.samples += QwtPointPolar(s.samples.size() * 1.2 + 0.1, 220.0);
       }},
      {"a radius inside the scale's start", [](State &s) { s.samples[3].setRadius(-5.0); }},
  };
  auto apply = [](PolarPlot &plot, QVector<QwtPointPolar> &samples, const State &s) {
    samples = s.samples;
    plot.setScale(PolarPlot::ScaleAzimuth, s.azimuthFrom, s.azimuthTo, -60.0);
    plot.setAzimuthOrigin(s.origin);
    plot.resize(s.size);
    plot.zoom(s.zoomPos, s.zoomFactor);
  };
  auto addCurve = [](PolarPlot &plot, QVector<QwtPointPolar> *samples) {
    auto *curve = new PolarCurve(QStringLiteral("scan"));
    curve->setStyle(PolarCurve::Lines);
    curve->setPen(QPen(Qt::yellow));
    curve->setSymbol(new QwtSymbol(QwtSymbol::Rect, QBrush(Qt::red), QPen(Qt::red), QSize(2, 2)));
    curve->setData(new VectorSeries(samples));
    curve->attach(&plot);
    return curve;
  };
  State state;
  state.samples = initial;
  QVector<QwtPointPolar> samples;
  std::unique_ptr<PolarCurve> curve(addCurve(*m_plot, &samples));
  apply(*m_plot, samples, state);
  QImage previous = renderPlot(*m_plot);
  for (const auto &change : changes) {
    change.second(state);
    apply(*m_plot, samples, state);
    PolarPlot fresh;
    setupLidarScales(fresh);
    QVector<QwtPointPolar> freshSamples;
    std::unique_ptr<PolarCurve> freshCurve(addCurve(fresh, &freshSamples));
    apply(fresh, freshSamples, state);
    const QImage changed = renderPlot(*m_plot);
    QVERIFY2(changed != previous, change.first);
    QVERIFY2(changed == renderPlot(fresh), change.first);
    previous = changed;
  }
}

void TestPolarPlot::paintsAfterChangesMatchTheCachedPicture() {
  // Into a plain image the background is drawn straight after a change, and into the cache on the
  // next paint. Every paint of a run of changes and new scans must show what a fresh plot in the
  // same state shows through its cache, whatever drawing state the caller's painter brings.
  auto paint = [](const PolarPlot &plot, const PictureState &s, bool throughCache) {
    QImage image(s.size * s.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(s.ratio);
    image.fill(Qt::darkYellow);  // what the image held before, which a translucent background shows
    QPainter painter(&image);
    if (s.untidyPainter) {
      // Left as some caller might leave it; the grid sets none of this itself.
      painter.setRenderHint(QPainter::TextAntialiasing, false);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setBackgroundMode(Qt::OpaqueMode);
      painter.setBackground(QBrush(Qt::magenta));
      painter.setPen(QPen(Qt::green, 3.0));
      painter.setBrush(QBrush(Qt::blue, Qt::Dense4Pattern));
      painter.setBrushOrigin(3, 1);
    }
    const QRectF canvas(QPointF(0.0, 0.0), QSizeF(s.size));
    // Under a clip, even one round the whole canvas, the background always comes from the cache.
    if (throughCache) painter.setClipRect(canvas);
    plot.drawCanvas(&painter, canvas);
    return image;
  };
  using Step = std::function<void(PictureState &)>;
  const Step none = [](PictureState &) {};
  const QVector<QPair<const char *, Step>> steps{
      {"first paint", none},
      {"new scan", newScan},
      {"zoom step", [](PictureState &s) { s.zoomFactor = 0.9; }},
      {"new scan after the zoom", newScan},
      {"another new scan", newScan},
      {"rotation", rotation},
      {"new scan after the rotation", newScan},
      {"rotation again", rotation},
      {"resize after a rotation", [](PictureState &s) { s.size = QSize(560, 380); }},
      {"painted again", none},
      {"new scan after the resize", newScan},
      {"rotation before a new radial step", rotation},
      // The radial step moves the circles but neither the pole nor the radius.
      {"new radial step", [](PictureState &s) { s.radialStep = 25.0; }},
      {"new scan after the radial step", newScan},
      {"rotation before the pixels change", rotation},
      // Nothing the plot is told of: the canvas stays, its pixels double.
      {"an image of twice the pixels", [](PictureState &s) { s.ratio = 2.0; }},
      {"new scan at twice the pixels", newScan},
      {"zoom step off the pole at twice the pixels", [](PictureState &s) {
         s.zoomPos = QwtPointPolar(30.0, 120.0);
         s.zoomFactor = 0.8;
       }},
      {"rotation at twice the pixels", rotation},
      {"new scan after it", newScan},
      {"translucent background", [](PictureState &s) {
         s.ratio = 1.0;
         s.background = QColor(0, 0, 128, 100);
       }},
      {"rotation over a translucent background", rotation},
      {"new scan over a translucent background", newScan},
      {"zoom step with an untidy painter", [](PictureState &s) {
         s.zoomPos = QwtPointPolar();
         s.zoomFactor = 1.0;
         s.background = Qt::white;
         s.untidyPainter = true;
       }},
      {"new scan with an untidy painter", newScan},
      {"rotation with an untidy painter", rotation},
      {"new scan after it with an untidy painter", newScan},
  };
  PictureState state;
  QVector<QwtPointPolar> samples;
  const auto items = buildPicture(*m_plot, &samples);
  QImage previous;
  PictureState before = state;
  for (const auto &step : steps) {
    step.second(state);
    applyPictureState(*m_plot, samples, state, &before);
    before = state;
    PolarPlot fresh;
    QVector<QwtPointPolar> freshSamples;
    const auto freshItems = buildPicture(fresh, &freshSamples);
    applyPictureState(fresh, freshSamples, state, nullptr);
    const QImage painted = paint(*m_plot, state, false);
    QVERIFY2(painted == paint(fresh, state, true), step.first);
    if (step.first != QLatin1String("painted again")) QVERIFY2(painted != previous, step.first);
    previous = painted;
  }
}

void TestPolarPlot::widgetPaintsAfterChangesMatchTheCachedPicture_data() {
  QTest::addColumn<bool>("intoTheWindow");
  QTest::addColumn<QPoint>("canvasAt");
  // The window's paint goes into its backing store, a grab into a pixmap of its own; the canvas
  // at the window's corner is at the origin of the pixels it paints, set in it is not.
  QTest::newRow("window's paint, canvas at the corner") << true << QPoint();
  QTest::newRow("window's paint, canvas set in") << true << QPoint(13, 7);
  QTest::newRow("grab, canvas at the corner") << false << QPoint();
  QTest::newRow("grab, canvas set in") << false << QPoint(13, 7);
}

void TestPolarPlot::widgetPaintsAfterChangesMatchTheCachedPicture() {
  // The program's views paint their canvas on a widget: after a change the background is drawn
  // straight into the widget's pixels, and into the cache on the next paint. Every frame of a run
  // of changes and new scans must show what a fresh plot in the same state shows through its
  // cache, drawn at the same place in the same kind of pixels; a paint of part of the canvas must
  // show it there and leave the rest as it was.
  QFETCH(bool, intoTheWindow);
  QFETCH(QPoint, canvasAt);
  const QMargins inset(canvasAt.x(), canvasAt.y(), canvasAt.x(), canvasAt.y());
  if (g_subpixelText) {
    // Or the run below would prove nothing about such a desktop.
    QLabel sample(QStringLiteral("Subpixel text 0123"));
    sample.setStyleSheet(QStringLiteral("background: white; color: black"));
    QVERIFY2(screenshot::colouredPixels(sample.grab().toImage()) > 0, "subpixel text was asked for, but widgets draw none");
  }
  using Step = std::function<void(PictureState &)>;
  const Step none = [](PictureState &) {};
  struct WidgetStep {
    const char *name;
    Step change;
    QRegion part;  // of the canvas, painted alone; empty: all of it
  };
  const QRegion corner(QRect(20, 30, 150, 110));
  const QRegion twoRects = corner + QRegion(QRect(300, 200, 120, 90));
  const QVector<WidgetStep> steps{
      {"first paint", none, QRegion()},  // in the window, the one after its exposure's
      {"new scan", newScan, QRegion()},
      {"zoom step off the pole", [](PictureState &s) {
         s.zoomPos = QwtPointPolar(30.0, 120.0);
         s.zoomFactor = 0.8;
       }, QRegion()},
      {"new scan after the zoom", newScan, QRegion()},
      {"another new scan", newScan, QRegion()},
      {"rotation", rotation, QRegion()},
      {"new scan after the rotation", newScan, QRegion()},
      {"resize", [](PictureState &s) { s.size = QSize(560, 380); }, QRegion()},
      {"painted again", none, QRegion()},
      {"new radial step", [](PictureState &s) { s.radialStep = 25.0; }, QRegion()},
      {"new scan after the radial step", newScan, QRegion()},
      // The first paints after a change that reach only part of the canvas, as when a window
      // that covered it goes away.
      {"zoom step painted in part", [](PictureState &s) { s.zoomFactor = 0.6; }, corner},
      {"the rest painted", none, QRegion()},
      {"rotation painted in two parts", rotation, twoRects},
      {"new scan after it", newScan, QRegion()},
      {"translucent background", [](PictureState &s) { s.background = QColor(0, 0, 128, 100); }, QRegion()},
      {"rotation over a translucent background", rotation, QRegion()},
      {"new scan over a translucent background", newScan, QRegion()},
      {"opaque again after a zoom step", [](PictureState &s) {
         s.background = Qt::white;
         s.zoomFactor = 1.0;
       }, QRegion()},
      {"new scan at the end", newScan, QRegion()},
  };

  QWidget window;
  auto *layout = new QVBoxLayout(&window);
  layout->setContentsMargins(inset);
  auto *plot = new PolarPlot;
  layout->addWidget(plot);
  PaintCounter counter(plot->canvas());
  PictureState state;
  QVector<QwtPointPolar> samples;
  const auto items = buildPicture(*plot, &samples);
  const qreal ratio = window.devicePixelRatioF();
  QCOMPARE(ratio, g_pixelRatio);
  auto resizeTo = [&](const QSize &canvasSize) {
    window.resize(canvasSize + QSize(inset.left() + inset.right(), inset.top() + inset.bottom()));
  };
  applyPictureState(*plot, samples, state, nullptr, false);
  resizeTo(state.size);
  if (intoTheWindow) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
  }
  auto devicePx = [ratio](const QRegion &region) { return QTransform::fromScale(ratio, ratio).map(region); };
  QImage shown;  // the canvas as the last frame showed it
  PictureState before = state;
  for (const WidgetStep &step : steps) {
    step.change(state);
    applyPictureState(*plot, samples, state, &before, false);
    before = state;
    resizeTo(state.size);
    const QRect canvas(QPoint(inset.left(), inset.top()), state.size);  // in the window
    const QRegion part = step.part.isEmpty() ? QRegion(QRect(QPoint(), state.size)) : step.part;
    // What the paint gives, over the area of the window it covers.
    QImage painted;
    QRect area;
    const int paintsBefore = counter.paints;
    if (intoTheWindow) {
      // At once, so that nothing paints the canvas between the change and this.
      QCOMPARE(plot->size(), state.size);
      plot->canvas()->repaint(part);
      area = window.rect();
      painted = static_cast<QImage *>(window.backingStore()->paintDevice())->copy();
    } else {
      area = step.part.isEmpty() ? window.rect() : part.boundingRect().translated(canvas.topLeft());
      painted = window.grab(area).toImage();
    }
    QVERIFY2(counter.paints > paintsBefore, step.name);
    QCOMPARE(painted.size(), area.size() * ratio);

    PolarPlot fresh;
    QVector<QwtPointPolar> freshSamples;
    const auto freshItems = buildPicture(fresh, &freshSamples);
    applyPictureState(fresh, freshSamples, state, nullptr);
    QImage cached(painted.size(), painted.format());
    cached.setDevicePixelRatio(ratio);
    cached.fill(Qt::darkYellow);
    {
      // A shift, unlike the canvas' own paint, sends every paint through the cache.
      QPainter painter(&cached);
      painter.translate(canvas.topLeft() - area.topLeft());
      fresh.drawCanvas(&painter, QRectF(QPointF(), QSizeF(state.size)));
    }
    // Both in the canvas' device pixels.
    const QRect canvasPx(devicePx(QRegion(canvas.translated(-area.topLeft()))).boundingRect());
    const QImage frame = painted.copy(canvasPx);
    const QImage expected = cached.copy(canvasPx);
    const QRegion partPx = devicePx(part);
    const QString differing = differingPixels(frame, expected, partPx);
    QVERIFY2(differing.isEmpty(), qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(step.name), differing)));
    if (intoTheWindow && !step.part.isEmpty()) {
      const QString changedOutside = differingPixels(frame, shown, QRegion(QRect(QPoint(), frame.size())) - partPx);
      QVERIFY2(changedOutside.isEmpty(), qPrintable(QStringLiteral("%1, outside what was painted: %2")
                                                        .arg(QLatin1String(step.name), changedOutside)));
    }
    shown = frame;
  }
}

// Options of this test's own, taken out before QtTest reads the others:
//   -subpixel-text            fonts configured for subpixel text (red, green, blue from the
//                             left), as on a desktop set up for an LCD;
//   -device-pixel-ratio <r>   windows of r device pixels to the pixel.
int main(int argc, char **argv) {
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (qstrcmp(argv[i], "-subpixel-text") == 0) {
      qputenv("FONTCONFIG_FILE", SUBPIXEL_TEXT_FONTS_CONF);
      g_subpixelText = true;
    } else if (qstrcmp(argv[i], "-device-pixel-ratio") == 0 && i + 1 < argc) {
      g_pixelRatio = QByteArray(argv[++i]).toDouble();
      qputenv("QT_SCALE_FACTOR", argv[i]);
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  QApplication app(count, args.data());
  TestPolarPlot test;
  return QTest::qExec(&test, count, args.data());
}
#include "test_polar_plot.moc"
