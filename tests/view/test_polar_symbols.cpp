// Intensity colouring: the colour ramp, the per-point colouring of rectangle symbols, the pixmap
// cache boundary and the chunking of a polar curve's symbols.

#include "intensity_symbol.h"
#include "polar_curve.h"

#include <qwt_scale_map.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// A series of n samples on one circle whose intensity pairs come from a table.
class TableSeries : public PolarSeriesData {
 public:
  // A table shorter than n, or an empty one, is allowed: samples past its end get a default pair,
  // so an empty table makes a series without readings. The limits are stored as given and need not
  // match the table's contents.
  TableSeries(int n, QVector<IntensityPair> pairs, float minI = 0.0f, float maxI = 255.0f)
      : m_n(n), m_pairs(std::move(pairs)), m_min(minI), m_max(maxI) {}
  size_t size() const override { return static_cast<size_t>(m_n); }
  // Spreads the samples evenly over the turn without repeating the first at 360 degrees: with 720
  // samples the step is 0.5, so sample 180 lies at azimuth 90 and the last at 359.5. Starting the
  // product with 360.0 keeps the division in floating point.
  QwtPointPolar sample(size_t i) const override { return QwtPointPolar(360.0 * i / m_n, 100.0); }
  IntensityPair intensitySample(size_t i) const override {
    return i < static_cast<size_t>(m_pairs.size()) ? m_pairs[static_cast<int>(i)] : IntensityPair();
  }
  float minIntensity() const override { return m_min; }
  float maxIntensity() const override { return m_max; }
  QRectF boundingRect() const override { return QRectF(); }

 private:
  int m_n;
  QVector<IntensityPair> m_pairs;
  float m_min, m_max;
};

// Records what a curve hands the symbol painter, chunk by chunk.
class RecordingSymbol : public IntensitySymbol {
 public:
  // White pen and brush, but nothing is painted with them, since the override of drawSymbols only
  // takes notes.
  RecordingSymbol() : IntensitySymbol(QwtSymbol::Rect, QBrush(Qt::white), QPen(Qt::white), QSize(2, 2)) {}
  struct Chunk {
    int count;
    QVector<IntensityPair> values;  // empty when drawn without intensities
    float minI, maxI;
  };
  // Mutable because drawSymbols is const in the interface yet has to append here. The order of the
  // entries is the order of the calls.
  mutable QVector<Chunk> chunks;
  void drawSymbols(QPainter *, const QPointF *, int count, const IntensityPair *values, float minI,
                   float maxI) const override {
    Chunk c{count, {}, minI, maxI};
    // A deep copy of count pairs, so the record stays valid after the call returns, whatever the
    // caller then does with its buffer. A null pointer leaves the vector empty, which is how the
    // tests tell a plain chunk from a coloured one.
    if (values) c.values = QVector<IntensityPair>(values, values + count);
    chunks += c;
  }
};

// Opaque black gives the tests a known background: a pixel that differs from it has been painted.
QImage blankImage() {
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  return image;
}

// A curve drawn onto a blank image around the pole (100, 100): azimuths 0..360 all round, radii
// 0..scaleEnd over 0..radiusPx pixels. The maps are handed back for finding the samples again.
struct CurveImage {
  QImage image;
  QwtScaleMap azimuthMap, radialMap;
  QPointF pole{100, 100};
};

// Runs the curve's whole draw path, not just its symbol step. Azimuths map from degrees to radians
// and radii linearly to pixels: radius 100 on a scale ending at 100 with radiusPx 90 lands 90 px
// from the pole, still inside the 200 px image.
CurveImage drawCurve(const PolarCurve &curve, double scaleEnd, double radiusPx) {
  CurveImage out;
  out.azimuthMap.setScaleInterval(0.0, 360.0);
  out.azimuthMap.setPaintInterval(0.0, 2 * M_PI);
  out.radialMap.setScaleInterval(0.0, scaleEnd);
  out.radialMap.setPaintInterval(0.0, radiusPx);
  out.image = blankImage();
  QPainter painter(&out.image);
  curve.draw(&painter, out.azimuthMap, out.radialMap, out.pole, radiusPx, QRectF(out.image.rect()));
  return out;
}

// Positions 6 px apart on a grid, far enough for 2x2 symbols not to touch.
QVector<QPointF> gridPositions(int count) {
  QVector<QPointF> points;
  // Rows of 30, filled left to right: point 7 is at (47, 5) and point 31 at (11, 11). The widest
  // column is at x = 179, so a row fits the image. A 2x2 rectangle with a 1 px outline covers 3
  // px, which leaves a 3 px gap to its neighbour.
  for (int i = 0; i < count; ++i) points += QPointF(5 + 6 * (i % 30), 5 + 6 * (i / 30));
  return points;
}

}  // namespace

// Qt Test pairs the slots by name: the one ending in _data fills a table, and its partner runs
// once per row and fetches the columns by their names. The slots share no members, so they do not
// depend on their order. Some tests call the symbol painter directly, others go through a
// PolarCurve, with either a real symbol or the recording one.
class TestPolarSymbols : public QObject {
  Q_OBJECT
 private slots:
  void rampAnchors_data();
  void rampAnchors();
  void intensityColour_data();
  void intensityColour();
  void cacheServesOnlySmallCalls_data();
  void cacheServesOnlySmallCalls();
  void pointsWithoutIntensityKeepTheSymbolColour();
  void squaresLookLikeOutlinedRectangles_data();
  void squaresLookLikeOutlinedRectangles();
  void symbolsLeaveThePainterAsTheyFoundIt_data();
  void symbolsLeaveThePainterAsTheyFoundIt();
  void samplesBeyondTheScaleStayInsideTheCircle_data();
  void samplesBeyondTheScaleStayInsideTheCircle();
  void curveChunks_data();
  void curveChunks();
  void seenStaysSetForLaterChunks();
  void nullPairsInsideAColouredChunkKeepTheirPlace();
};

// The six anchors are 0.2 apart, and one or two channels are full at each of them. The last two
// rows check that input outside 0..1 is clamped to the nearer end instead of wrapping or
// extrapolating.
void TestPolarSymbols::rampAnchors_data() {
  QTest::addColumn<float>("x");
  QTest::addColumn<QColor>("expected");
  QTest::newRow("0 magenta") << 0.0f << QColor(255, 0, 255);
  QTest::newRow("0.2 blue") << 0.2f << QColor(0, 0, 255);
  QTest::newRow("0.4 cyan") << 0.4f << QColor(0, 255, 255);
  QTest::newRow("0.6 green") << 0.6f << QColor(0, 255, 0);
  QTest::newRow("0.8 yellow") << 0.8f << QColor(255, 255, 0);
  QTest::newRow("1 red") << 1.0f << QColor(255, 0, 0);
  QTest::newRow("above 1 red") << 1.5f << QColor(255, 0, 0);
  QTest::newRow("below 0 magenta") << -0.5f << QColor(255, 0, 255);
}

void TestPolarSymbols::rampAnchors() {
  QFETCH(float, x);
  QFETCH(QColor, expected);
  float r, g, b;
  qwtIntensityColor(x, r, g, b);
  // Anchors may land a float ulp off the blend boundary; the colour must still round to them.
  QCOMPARE(QColor(qRound(r * 255), qRound(g * 255), qRound(b * 255)), expected);
  // Rounding could hide a channel slightly outside the range, for example 1.001, so the raw floats
  // are checked as well.
  for (float c : {r, g, b}) QVERIFY(c >= 0.0f && c <= 1.0f);
}

// Intensity runs against the ramp: the lowest reading is red (ramp position 1) and the highest
// magenta (position 0). For 64 of 255 the position is 1 - 64/255 = 0.749, between green at 0.6 and
// yellow at 0.8, so red is (0.749 - 0.6) / 0.2 * 255 = 190.
void TestPolarSymbols::intensityColour_data() {
  QTest::addColumn<double>("intensity");
  QTest::addColumn<float>("minI");
  QTest::addColumn<float>("maxI");
  QTest::addColumn<QColor>("expected");
  QTest::newRow("0 of 255") << 0.0 << 0.0f << 255.0f << QColor(255, 0, 0);
  QTest::newRow("25") << 25.0 << 0.0f << 255.0f << QColor(255, 125, 0);
  QTest::newRow("64") << 64.0 << 0.0f << 255.0f << QColor(190, 255, 0);
  QTest::newRow("100") << 100.0 << 0.0f << 255.0f << QColor(10, 255, 0);
  // The exact blend is 127.5 here and 65 in the next row, yet 127 and 64 are expected: channels
  // are cut down to whole numbers, not rounded, and float error can put a value just below its
  // integer. Rounding in the conversion would break these rows.
  QTest::newRow("127.5") << 127.5 << 0.0f << 255.0f << QColor(0, 255, 127);
  QTest::newRow("191") << 191.0 << 0.0f << 255.0f << QColor(0, 64, 255);
  QTest::newRow("255") << 255.0 << 0.0f << 255.0f << QColor(255, 0, 255);
  QTest::newRow("above max") << 400.0 << 0.0f << 255.0f << QColor(255, 0, 255);
  QTest::newRow("below min") << -3.0 << 0.0f << 255.0f << QColor(255, 0, 0);
  // NaN has to end up as the lowest reading, and the empty range in the next row too, where a
  // plain normalisation would divide by zero.
  QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 0.0f << 255.0f << QColor(255, 0, 0);
  QTest::newRow("min equals max") << 80.0 << 50.0f << 50.0f << QColor(255, 0, 0);
  // This is the same colour as halfway through 0..255, so 200 has to be the middle of the default
  // range.
  QTest::newRow("default range") << 200.0 << kDefaultMinIntensity << kDefaultMaxIntensity << QColor(0, 255, 127);
}

void TestPolarSymbols::intensityColour() {
  QFETCH(double, intensity);
  QFETCH(float, minI);
  QFETCH(float, maxI);
  QFETCH(QColor, expected);
  QCOMPARE(intensityColor(intensity, minI, maxI), expected);

  // And the same colour on the pixels of a painted rectangle (a chunk too big for the cache).
  IntensitySymbol symbol(QwtSymbol::Rect, QBrush(Qt::white), QPen(Qt::white), QSize(2, 2));
  // Sixty points are past the 50 that the cache still serves; with fewer the pixel would show the
  // symbol's white instead of the intensity colour.
  const QVector<QPointF> points = gridPositions(60);
  const QVector<IntensityPair> values(points.size(), IntensityPair(1.0, intensity));
  QImage image = blankImage();
  QPainter painter(&image);
  symbol.drawSymbols(&painter, points.constData(), points.size(), values.constData(), minI, maxI);
  // Ends painting before the pixels are read back.
  painter.end();
  QCOMPARE(QColor(image.pixel(points[7].toPoint())), expected);
}

// The two rows sit on either side of the boundary. A cached pixmap holds one picture for all
// points, so a call served from it shows the symbol's own white although intensities were passed.
void TestPolarSymbols::cacheServesOnlySmallCalls_data() {
  QTest::addColumn<int>("count");
  QTest::addColumn<QColor>("expected");
  QTest::newRow("50 points: cached, plain") << 50 << QColor(Qt::white);
  QTest::newRow("51 points: coloured") << 51 << QColor(255, 0, 0);
}

void TestPolarSymbols::cacheServesOnlySmallCalls() {
  QFETCH(int, count);
  QFETCH(QColor, expected);
  IntensitySymbol symbol(QwtSymbol::Rect, QBrush(Qt::white), QPen(Qt::white), QSize(2, 2));
  QCOMPARE(symbol.cachePolicy(), QwtSymbol::AutoCache);
  const QVector<QPointF> points = gridPositions(count);
  const QVector<IntensityPair> values(count, IntensityPair(1.0, 0.0));  // lowest: red
  QImage image = blankImage();
  QPainter painter(&image);
  // Secures the premise: the cache is usable on this painter, so the difference between the two
  // rows comes from the point count alone.
  QVERIFY(symbol.usesPixmapCache(&painter));
  symbol.drawSymbols(&painter, points.constData(), count, values.constData(), 0.0f, 255.0f);
  painter.end();
  // The first and last points are both checked, so a call that colours just a part of its points
  // fails.
  QCOMPARE(QColor(image.pixel(points.first().toPoint())), expected);
  QCOMPARE(QColor(image.pixel(points.last().toPoint())), expected);
}

void TestPolarSymbols::pointsWithoutIntensityKeepTheSymbolColour() {
  // A curve over a series with only null pairs draws with the symbol's pen and brush.
  PolarCurve curve;
  curve.setStyle(PolarCurve::NoCurve);
  curve.setSymbol(new IntensitySymbol(QwtSymbol::Rect, QBrush(Qt::yellow), QPen(Qt::yellow), QSize(2, 2)));
  // The empty table turns all 720 samples into default pairs. The azimuths probed below fall
  // exactly on samples 0, 180 and 400, because the samples are half a degree apart.
  curve.setData(new TableSeries(720, {}));
  const CurveImage drawn = drawCurve(curve, 100.0, 90.0);
  for (double az : {0.0, 90.0, 200.0}) {
    const QPointF pos =
        PolarCurve::samplePosition(QwtPointPolar(az, 100.0), drawn.azimuthMap, drawn.radialMap, drawn.pole);
    QCOMPARE(QColor(drawn.image.pixel(pos.toPoint())), QColor(Qt::yellow));
  }
}

// The rows vary what could send the symbol painter down another path: size, pen width, clip shape,
// shift of the painter, translucency, and an outline that differs from the fill. The clip column
// is a keyword that the test turns into a painter clip.
void TestPolarSymbols::squaresLookLikeOutlinedRectangles_data() {
  QTest::addColumn<int>("side");
  QTest::addColumn<double>("penWidth");
  QTest::addColumn<QColor>("penColour");
  QTest::addColumn<QColor>("brushColour");
  QTest::addColumn<bool>("coloured");
  QTest::addColumn<QString>("clip");
  QTest::addColumn<QPointF>("shift");
  const QColor white(Qt::white);
  QTest::newRow("scan symbol, coloured") << 2 << 1.0 << white << white << true << "none" << QPointF();
  QTest::newRow("scan symbol, plain") << 2 << 1.0 << white << white << false << "none" << QPointF();
  QTest::newRow("cosmetic pen") << 2 << 0.0 << white << white << true << "none" << QPointF();
  // Odd and even sides differ in how side / 2 places the square around its point: side 3 starts 1
  // px before the rounded position, side 4 starts 2 px before it.
  for (int side : {1, 3, 4})
    QTest::newRow(qPrintable(QStringLiteral("side %1").arg(side))) << side << 1.0 << white << white << true << "none" << QPointF();
  QTest::newRow("clipped to a rectangle") << 2 << 1.0 << white << white << true << "rect" << QPointF();
  QTest::newRow("clipped to a whole-pixel rectangle") << 2 << 1.0 << white << white << true << "pixelrect" << QPointF();
  QTest::newRow("clipped to a whole-pixel rectangle, shifted") << 3 << 1.0 << white << white << true << "pixelrect" << QPointF(-4, 5);
  QTest::newRow("clipped to two rectangles") << 2 << 1.0 << white << white << true << "tworects" << QPointF();
  QTest::newRow("plain, clipped to a whole-pixel rectangle") << 2 << 1.0 << white << white << false << "pixelrect" << QPointF(2, 0);
  QTest::newRow("clipped to the plot circle") << 3 << 1.0 << white << white << true << "disc" << QPointF();
  QTest::newRow("whole-pixel shift") << 2 << 1.0 << white << white << true << "none" << QPointF(3, -2);
  QTest::newRow("half-pixel shift") << 2 << 1.0 << white << white << true << "disc" << QPointF(0.5, 0.25);
  QTest::newRow("outline of its own colour") << 3 << 1.0 << white << QColor(Qt::cyan) << false << "none" << QPointF();
  QTest::newRow("translucent") << 2 << 1.0 << QColor(255, 255, 0, 128) << QColor(255, 255, 0, 128) << false << "none" << QPointF();
  QTest::newRow("thick outline") << 3 << 2.0 << white << white << true << "none" << QPointF();
}

void TestPolarSymbols::squaresLookLikeOutlinedRectangles() {
  // Whatever path the symbol painter takes, every square must cover exactly the pixels of a
  // rectangle outlined and filled one point at a time with its own pen and brush.
  QFETCH(int, side);
  QFETCH(double, penWidth);
  QFETCH(QColor, penColour);
  QFETCH(QColor, brushColour);
  QFETCH(bool, coloured);
  QFETCH(QString, clip);
  QFETCH(QPointF, shift);
  // Crowded, overlapping points at fractional positions, a few across the clip's edges. They keep
  // off the image's own border, where Qt leaves out the part of an outline that lies on the
  // border while the rest of the rectangle is outside.
  QVector<QPointF> points;
  QVector<IntensityPair> values;
  for (int i = 0; i < 400; ++i) {
    // The modulo keeps x and y within 8..192, while the steps of 7.37 and 3.11 spread the
    // fractions. The integer division i / 23 adds another 0.5 to y after each run of 23 points, so
    // that the pattern does not simply repeat.
    points += QPointF(8.0 + std::fmod(i * 7.37, 184.0), 8.0 + std::fmod(i * 3.11 + i / 23 * 0.5, 184.0));
    // 37 and 256 share no factor, so 256 successive points take 256 different intensities.
    // Overlapping squares therefore tend to differ in colour, and a wrong drawing order shows up.
    values += IntensityPair(1.0, (i * 37) % 256);
  }
  const QPen pen(penColour, penWidth);
  IntensitySymbol symbol(QwtSymbol::Rect, QBrush(brushColour), pen, QSize(side, side));
  // Paints the same scene twice over, once through the symbol and once by plain QPainter calls,
  // with identical shift and clip. The clip is set after the translation, so it moves along with
  // the points.
  auto paint = [&](bool reference) {
    QImage image = blankImage();
    QPainter painter(&image);
    painter.translate(shift);
    if (clip == QLatin1String("rect")) painter.setClipRect(QRectF(30.5, 40.0, 101.0, 77.0));
    if (clip == QLatin1String("pixelrect")) painter.setClipRect(QRect(30, 41, 101, 77));
    if (clip == QLatin1String("tworects")) painter.setClipRegion(QRegion(20, 20, 60, 60) + QRegion(90, 100, 70, 50));
    if (clip == QLatin1String("disc")) {
      QPainterPath disc;
      disc.addEllipse(QPointF(100.0, 100.0), 61.7, 61.7);
      painter.setClipPath(disc);
    }
    if (!reference) {
      symbol.drawSymbols(&painter, points.constData(), points.size(), coloured ? values.constData() : nullptr, 0.0f,
                         255.0f);
      return image;
    }
    for (int i = 0; i < points.size(); ++i) {
      QPen p = pen;
      // QPen joins with a bevel by default, which would cut the corners of a thick outline; the
      // comparison expects square ones.
      p.setJoinStyle(Qt::MiterJoin);
      QBrush b(brushColour);
      if (coloured) {
        const QColor c = intensityColor(values[i].y(), 0.0f, 255.0f);
        p.setColor(c);
        b.setColor(c);
      }
      painter.setPen(p);
      painter.setBrush(b);
      // Qwt aligns to whole pixels whenever the painter does not scale or rotate.
      const QPointF &pos = points[i];
      // The outline runs along the rectangle's edge, so a 1 px pen covers side + 1 pixels:
      // position 15.37 with side 3 gives left = 14 and paints columns 14 to 17.
      painter.drawRect(QRect(qRound(pos.x()) - side / 2, qRound(pos.y()) - side / 2, side, side));
    }
    return image;
  };
  const QImage drawn = paint(false);
  const QImage expected = paint(true);
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      QVERIFY2(drawn.pixel(x, y) == expected.pixel(x, y),
               qPrintable(QStringLiteral("(%1, %2): %3, expected %4")
                              .arg(x)
                              .arg(y)
                              .arg(drawn.pixel(x, y), 8, 16)
                              .arg(expected.pixel(x, y), 8, 16)));
}

void TestPolarSymbols::symbolsLeaveThePainterAsTheyFoundIt_data() {
  // Styles travel as int, which spares registering the enum with Qt's meta-type system; the test
  // casts them back.
  QTest::addColumn<int>("style");
  QTest::addColumn<double>("penWidth");
  QTest::addColumn<bool>("twoRectClip");
  QTest::newRow("squares written into the image") << int(QwtSymbol::Rect) << 1.0 << false;
  QTest::newRow("squares filled by the painter") << int(QwtSymbol::Rect) << 1.0 << true;
  QTest::newRow("outlined squares") << int(QwtSymbol::Rect) << 2.0 << false;
  QTest::newRow("ellipses") << int(QwtSymbol::Ellipse) << 1.0 << false;
}

void TestPolarSymbols::symbolsLeaveThePainterAsTheyFoundIt() {
  // The items after a curve are drawn with the painter as the plot left it.
  QFETCH(int, style);
  QFETCH(double, penWidth);
  QFETCH(bool, twoRectClip);
  IntensitySymbol symbol(static_cast<QwtSymbol::Style>(style), QBrush(Qt::white), QPen(Qt::white, penWidth),
                         QSize(2, 2));
  const QVector<QPointF> points = gridPositions(100);
  const QVector<IntensityPair> values(points.size(), IntensityPair(1.0, 40.0));
  QImage image = blankImage();
  QPainter painter(&image);
  // Pen, brush and render hint are all unlike the symbol's own, so a setting that is not put back
  // shows in the comparisons after the call.
  const QPen pen(Qt::green, 3.0, Qt::DashLine);
  const QBrush brush(Qt::blue, Qt::Dense4Pattern);
  painter.setPen(pen);
  painter.setBrush(brush);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // Point 2, probed at the end, is at (17, 5) and so inside the first rectangle; it stays visible
  // with this clip as well.
  if (twoRectClip) painter.setClipRegion(QRegion(0, 0, 60, 60) + QRegion(100, 100, 60, 60));
  symbol.drawSymbols(&painter, points.constData(), points.size(), values.constData(), 0.0f, 255.0f);
  QCOMPARE(painter.pen(), pen);
  QCOMPARE(painter.brush(), brush);
  QVERIFY(painter.testRenderHint(QPainter::Antialiasing));
  // Catches both a clip that was dropped and one that was left switched on.
  QCOMPARE(painter.hasClipping(), twoRectClip);
  // Something was drawn on every path.
  QVERIFY(QColor(image.pixel(points[2].toPoint())) != QColor(Qt::black));
}

void TestPolarSymbols::samplesBeyondTheScaleStayInsideTheCircle_data() {
  QTest::addColumn<int>("style");
  QTest::newRow("symbols") << int(PolarCurve::NoCurve);
  QTest::newRow("lines and symbols") << int(PolarCurve::Lines);
}

void TestPolarSymbols::samplesBeyondTheScaleStayInsideTheCircle() {
  // Samples at radius 100 on a scale that ends at 50 would land 80 px from the pole, outside the
  // 40 px plot circle; nothing may be painted there, while the circle itself is left to the grid.
  QFETCH(int, style);
  PolarCurve curve;
  curve.setStyle(static_cast<PolarCurve::CurveStyle>(style));
  curve.setPen(QPen(Qt::yellow, 3));
  curve.setSymbol(new IntensitySymbol(QwtSymbol::Rect, QBrush(Qt::yellow), QPen(Qt::yellow), QSize(4, 4)));
  curve.setData(new TableSeries(720, {}));
  const CurveImage drawn = drawCurve(curve, 50.0, 40.0);
  const QImage &image = drawn.image;
  const QPointF &pole = drawn.pole;
  // The corner is 141 px from the pole, farther out than even the stray samples at 80 px, so it
  // serves as the untouched colour.
  const QColor blank = QColor(image.pixel(0, 0));
  int outside = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (std::hypot(x - pole.x(), y - pole.y()) > 43.0 && QColor(image.pixel(x, y)) != blank) ++outside;
  QCOMPARE(outside, 0);
}

// Samples go out in blocks of 500 with the remainder last: 7200 is 14 blocks and 200 more. The row
// for 1000 also makes sure that an exact multiple has no empty chunk at its end.
void TestPolarSymbols::curveChunks_data() {
  QTest::addColumn<int>("samples");
  QTest::addColumn<QVector<int>>("chunks");
  QTest::newRow("1000") << 1000 << QVector<int>{500, 500};
  QTest::newRow("4800") << 4800 << QVector<int>{500, 500, 500, 500, 500, 500, 500, 500, 500, 300};
  QTest::newRow("7200") << 7200 << QVector<int>(14, 500) + QVector<int>{200};
  QTest::newRow("3") << 3 << QVector<int>{3};
}

void TestPolarSymbols::curveChunks() {
  QFETCH(int, samples);
  QFETCH(QVector<int>, chunks);
  PolarCurve curve;
  curve.setData(new TableSeries(samples, QVector<IntensityPair>(samples, IntensityPair(1.0, 5.0))));
  RecordingSymbol symbol;
  QImage image = blankImage();
  QPainter painter(&image);
  // Default maps and pole are enough because the recording symbol ignores positions. The last
  // index is inclusive, hence samples - 1.
  curve.drawSymbols(&painter, symbol, QwtScaleMap(), QwtScaleMap(), QPointF(), 0, samples - 1);
  QVector<int> counts;
  for (const auto &c : symbol.chunks) counts += c.count;
  QCOMPARE(counts, chunks);
}

void TestPolarSymbols::seenStaysSetForLaterChunks() {
  // Chunk 1 all null, chunk 2 one real reading, chunk 3 all null again.
  QVector<IntensityPair> pairs(1500, IntensityPair(0.0, 0.0));
  pairs[700] = IntensityPair(0.5, 42.0);
  PolarCurve curve;
  // Limits of 10 and 90 differ from the defaults, which reveals which range a chunk was drawn
  // with.
  curve.setData(new TableSeries(1500, pairs, 10.0f, 90.0f));
  RecordingSymbol symbol;
  QImage image = blankImage();
  QPainter painter(&image);
  curve.drawSymbols(&painter, symbol, QwtScaleMap(), QwtScaleMap(), QPointF(), 0, 1499);
  QCOMPARE(symbol.chunks.size(), 3);
  // Before the first real reading a chunk is handed over without intensities and with the default
  // range, not the series' own.
  QVERIFY(symbol.chunks[0].values.isEmpty());
  QCOMPARE(symbol.chunks[0].minI, kDefaultMinIntensity);
  // The whole chunk comes with values, including the 200 null pairs ahead of the reading at index
  // 700: the decision is made per chunk, not per point.
  QCOMPARE(symbol.chunks[1].values.size(), 500);
  QCOMPARE(symbol.chunks[2].values.size(), 500);  // all null, still drawn with intensities
  QCOMPARE(symbol.chunks[2].minI, 10.0f);
  QCOMPARE(symbol.chunks[2].maxI, 90.0f);
}

void TestPolarSymbols::nullPairsInsideAColouredChunkKeepTheirPlace() {
  QVector<IntensityPair> pairs(600, IntensityPair(0.0, 0.0));
  // The change from null to real falls at index 300, in the middle of the first chunk of 500.
  for (int i = 300; i < 600; ++i) pairs[i] = IntensityPair(1.0, 200.0);
  PolarCurve curve;
  curve.setData(new TableSeries(600, pairs));
  RecordingSymbol symbol;
  QImage image = blankImage();
  QPainter painter(&image);
  curve.drawSymbols(&painter, symbol, QwtScaleMap(), QwtScaleMap(), QPointF(), 0, 599);
  QCOMPARE(symbol.chunks.size(), 2);
  const auto &first = symbol.chunks[0].values;
  QCOMPARE(first.size(), 500);
  // Checks both sides of that change. Values are matched to points by index, so dropping the null
  // pairs would shift the 200.0 readings onto the wrong points.
  QCOMPARE(first[299], IntensityPair(0.0, 0.0));
  QCOMPARE(first[300], IntensityPair(1.0, 200.0));
  // A null pair in a coloured chunk reads as intensity 0 against the range.
  QCOMPARE(intensityColor(first[0].y(), 0.0f, 255.0f), QColor(255, 0, 0));
}

// The pixmap cache needs a GUI application, which the guiless variant of this macro would not
// create.
QTEST_MAIN(TestPolarSymbols)
#include "test_polar_symbols.moc"
