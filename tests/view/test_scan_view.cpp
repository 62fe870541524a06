// The scan view offscreen: its slots, label texts and geometry, mouse tracking and what a grab of
// the view shows.

#include "background_probe.h"
#include "event_waits.h"
#include "intensity_symbol.h"
#include "plot.h"
#include "plot_window.h"
#include "polar_grid.h"
#include "polar_item.h"
#include "radial_scale.h"
#include "scan_scene.h"
#include "scan_series.h"
#include "view_test_main.h"

#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_text_label.h>

#include <QPushButton>
#include <QWheelEvent>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <memory>

namespace {

QString textOf(const QwtTextLabel *label) { return label->text().text(); }

// Converts a polar position to a pixel of the whole view rather than of the canvas, because grab()
// on the plot returns an image in the plot's own coordinates. mapTo() adds the canvas's offset and
// requires the plot to be an ancestor of the canvas. The position is rounded to the nearest whole
// pixel first.
QPoint pixelOf(Plot &plot, double azimuthDeg, double radiusMm) {
  const QPointF canvasPos = plot.canvas()->transform(QwtPointPolar(azimuthDeg, radiusMm));
  return plot.canvas()->mapTo(&plot, QPoint(qRound(canvasPos.x()), qRound(canvasPos.y())));
}

}  // namespace

// Each test works on a freshly built, shown window: Qt Test calls init() before every test
// function and every data row, and cleanup() afterwards. State such as a zoom, a mirrored scale or
// label texts therefore never carries over from one test to the next.
class TestScanView : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void newView();
  void trackingRayAndText();
  void statisticsTexts();
  void playTime();
  void rotation_data();
  void rotation();
  void mirrorTwiceRestoresClockwise();
  void segmentsAndScan();
  void modeButton();
  void labelGeometry_data();
  void labelGeometry();
  void resizeResetsTransientLabels();
  void labelsNeitherGrowNorSwallowPresses();
  void mouseMoveAngleThroughAFramedView();
  void grabShowsBackgroundAndColouredPoints();
  void statusBoxIsTransparent();
  void hiddenGridLeavesOnlyTheBackground();
  void gridIsDrawnTwicePerChangeAndNeverForAScan_data();
  void gridIsDrawnTwicePerChangeAndNeverForAScan();
  void longerScaleHoldsARoomAndUndoesTheZoom();
  void fixedScaleAgainDrawsAsANewView();

 private:
  std::unique_ptr<PlotWindow> m_window;
  // Borrowed from m_window, which must outlive any use of it.
  Plot *m_plot = nullptr;
};

// The square 800 x 800 size is the starting geometry that later tests rely on for their pixel
// positions. Waiting for exposure matters because the tests check isVisible() and count paints,
// which need a window that is really on screen.
void TestScanView::init() {
  m_window = std::make_unique<PlotWindow>();
  m_plot = m_window->plot;
  m_window->resize(800, 800);
  m_window->show();
  QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The plot pointer is cleared along with the window it came from, so nothing can reach a destroyed
// view between tests.
void TestScanView::cleanup() {
  m_window.reset();
  m_plot = nullptr;
}

void TestScanView::newView() {
  QCOMPARE(m_plot->getAngle(), 0.0);
  QCOMPARE(m_plot->getCount(), 7200);
  QCOMPARE(textOf(m_plot->sampleRateLabel()), QStringLiteral("00.0(00.0)K"));
  QCOMPARE(textOf(m_plot->frequencyLabel()), QStringLiteral("00.0(00.0)Hz"));
  QVERIFY(!m_plot->viewIntensity());
  QCOMPARE(m_plot->azimuthOrigin(), M_PI / 2);
  QCOMPARE(m_plot->plotBackground().color(), QColor(13, 34, 97));
  // A lower bound of 360 means the azimuth scale runs backwards, which together with the origin at
  // π/2 puts 0 at the top and 90 on the right. mirror() is what turns the bound into 0.
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleAzimuth).lowerBound(), 360.0);
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleRadius).upperBound(), 400.0);
  // The module label exists before any layout pass, so the first module report is not lost.
  Plot bare(nullptr, 4800);
  QVERIFY(bare.moduleLabel());
  QVERIFY(bare.moduleLabel()->isHidden());
  QVERIFY(textOf(bare.moduleLabel()).startsWith(QStringLiteral("RV7信息 左相机[0.0000, 0.0000]")));
  bare.updateRV7Info(QStringLiteral("模块1 地址1"));
  QCOMPARE(textOf(bare.moduleLabel()), QStringLiteral("模块1 地址1"));
  // isHidden() is asked instead of isVisible() because this plot is never shown: its children
  // could not be visible, but isHidden() still tells whether the label itself was switched on.
  QVERIFY(!bare.moduleLabel()->isHidden());
}

// The angle goes in as radians and is stored in the ray as degrees: π/2 gives 90. The ray runs
// from the pole, sample 0, to the measured point, sample 1. In the text the distance is rounded to
// three decimals (1234.5678 becomes 1234.568) and the intensity to a whole number (87.6 becomes
// 88). The index is optional and reads 0 when left out.
void TestScanView::trackingRayAndText() {
  m_plot->updateMouseTracking(M_PI / 2, 1234.5678, 87.6, 12);
  const QwtPointPolar end = m_plot->trackData()->sample(1);
  QVERIFY(std::abs(end.azimuth() - 90.0) < 1e-9);
  QCOMPARE(end.radius(), 1234.5678);
  QCOMPARE(m_plot->trackData()->sample(0).radius(), 0.0);
  QCOMPARE(textOf(m_plot->trackLabel()), QStringLiteral("序号:12 角度:90.000 | 距离:1234.568(88)"));
  QVERIFY(m_plot->trackLabel()->isVisible());
  m_plot->updateMouseTracking(0.0, 0.0, 0.0);
  QCOMPARE(textOf(m_plot->trackLabel()), QStringLiteral("序号:0 角度:0.000 | 距离:0.000(0)"));
}

void TestScanView::statisticsTexts() {
  m_plot->updateMeanAndDev(1000, 999.5, 0.5, 998, 1001);
  QCOMPARE(textOf(m_plot->meanLabel()), QStringLiteral("均值: 1000 | 999.5"));
  QCOMPARE(textOf(m_plot->stdDevLabel()), QStringLiteral("标准差: 0.5"));
  QCOMPARE(textOf(m_plot->minMaxLabel()), QStringLiteral("最小最大值: 998.00 | 1001.00"));
  for (auto *label : {m_plot->meanLabel(), m_plot->stdDevLabel(), m_plot->minMaxLabel()}) QVERIFY(label->isVisible());
  // The trailing false hides the three labels without touching their texts, so the new numbers 1
  // to 5 must not appear; the mean still shows the earlier values.
  m_plot->updateMeanAndDev(1, 2, 3, 4, 5, false);
  for (auto *label : {m_plot->meanLabel(), m_plot->stdDevLabel(), m_plot->minMaxLabel()}) QVERIFY(label->isHidden());
  QCOMPARE(textOf(m_plot->meanLabel()), QStringLiteral("均值: 1000 | 999.5"));
}

void TestScanView::playTime() {
  m_plot->updatePlayTime(QStringLiteral("00012/00100"));
  QVERIFY(m_plot->playTimeLabel()->isVisible());
  QCOMPARE(textOf(m_plot->playTimeLabel()), QStringLiteral("00012/00100"));
  m_plot->updatePlayTime(QString());
  QVERIFY(m_plot->playTimeLabel()->isHidden());
}

void TestScanView::rotation_data() {
  QTest::addColumn<double>("originDeg");
  QTest::addColumn<bool>("clockwise");
  QTest::addColumn<double>("expectedDeg");
  QTest::newRow("90 ccw") << 90.0 << false << 90.25;
  QTest::newRow("90.1 ccw snaps") << 90.1 << false << 90.25;
  QTest::newRow("90 cw") << 90.0 << true << 89.75;
  QTest::newRow("90.1 cw snaps") << 90.1 << true << 89.75;
  QTest::newRow("-0.125 ccw, half upward") << -0.125 << false << 0.25;
}

void TestScanView::rotation() {
  QFETCH(double, originDeg);
  QFETCH(bool, clockwise);
  QFETCH(double, expectedDeg);
  // The view keeps its origin in radians while the table is in degrees, so the value is converted
  // on the way in and back again for the check.
  m_plot->setAzimuthOrigin(originDeg * M_PI / 180.0);
  if (clockwise)
    m_plot->ClockwiseRotate();
  else
    m_plot->rotate();
  QVERIFY2(std::abs(m_plot->azimuthOrigin() * 180.0 / M_PI - expectedDeg) < 1e-9,
           qPrintable(QString::number(m_plot->azimuthOrigin() * 180.0 / M_PI, 'f', 6)));
}

// One mirror() reverses the azimuth scale and a second must bring back the same bounds, the same
// ticks and the same pixel for a given point. The point at 90 degrees is used because it lies to
// one side of the pole, where a left-right flip shows most clearly.
void TestScanView::mirrorTwiceRestoresClockwise() {
  const QList<double> ticks = m_plot->scaleDiv(PolarPlot::ScaleAzimuth).ticks(QwtScaleDiv::MajorTick);
  const QPointF rightBefore = m_plot->canvas()->transform(QwtPointPolar(90.0, 300.0));
  m_plot->mirror();
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleAzimuth).lowerBound(), 0.0);
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleAzimuth).upperBound(), 360.0);
  const QPointF mirrored = m_plot->canvas()->transform(QwtPointPolar(90.0, 300.0));
  const QPointF pole = m_plot->canvas()->transform(QwtPointPolar(0.0, 0.0));
  // Measured from the pole, the horizontal offsets before and after must cancel: a point d pixels
  // to the right ends up d pixels to the left, and the sum is 0.
  QVERIFY(std::abs((mirrored.x() - pole.x()) + (rightBefore.x() - pole.x())) < 1e-6);  // 90 now at 9 o'clock
  m_plot->mirror();
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleAzimuth).lowerBound(), 360.0);
  QCOMPARE(m_plot->canvas()->transform(QwtPointPolar(90.0, 300.0)), rightBefore);
  QList<double> after = m_plot->scaleDiv(PolarPlot::ScaleAzimuth).ticks(QwtScaleDiv::MajorTick);
  QList<double> sortedBefore = ticks;
  // Both lists are sorted because a scale running the other way may list the same ticks in
  // reverse; only the set of values matters here.
  std::sort(after.begin(), after.end());
  std::sort(sortedBefore.begin(), sortedBefore.end());
  QCOMPARE(after, sortedBefore);
}

// Segments are addressed by index and the valid range is 0 to 29. The calls with 30 and -1 must be
// ignored without disturbing the neighbours, which is why both end segments are read back and an
// untouched one, 28, is checked for its initial two zero points.
void TestScanView::segmentsAndScan() {
  const QVector<QPointF> segment{QPointF(0.0, 100.0), QPointF(M_PI / 2, 100.0)};
  m_plot->updatedata(segment, 0);
  m_plot->updatedata(segment, 29);
  m_plot->updatedata(segment, 30);
  m_plot->updatedata(segment, -1);
  QCOMPARE(m_plot->lineScanData(0)->samples(), segment);
  QCOMPARE(m_plot->lineScanData(29)->samples(), segment);
  QCOMPARE(m_plot->lineScanData(28)->samples(), QVector<QPointF>(2, QPointF(0, 0)));
  m_plot->clear();
  // clear() leaves a segment with no points at all, unlike the two zero points it starts with.
  QCOMPARE(m_plot->lineScanData(0)->size(), size_t(0));

  m_plot->updateLaserScan(segment, segment);  // no has_intensity: the pairs are dropped
  QVERIFY(m_plot->scanData()->intensityData().isEmpty());
  m_plot->updateLaserScan(segment, segment, true);
  QCOMPARE(m_plot->scanData()->intensityData(), segment);
  m_plot->setIntensityRange(2.0f, 9.0f);
  QCOMPARE(m_plot->scanData()->minIntensity(), 2.0f);

  m_plot->baseLine(-100.0);
  QCOMPARE(m_plot->lineData()->distance, -100.0);
}

// Each click flips the mode kept in the button's "mode" property, 0 to 1 and back, then updates
// the text and emits modeChanged with the new value. Without a button there is no mode to flip, so
// nothing is emitted.
void TestScanView::modeButton() {
  QSignalSpy spy(m_plot, &Plot::modeChanged);
  m_plot->onBtnModeClicked();  // no button: nothing
  QCOMPARE(spy.count(), 0);
  QSignalSpy windowSpy(m_window.get(), &PlotWindow::modeChanged);
  QPushButton button;
  button.setProperty("mode", 0);
  m_plot->setModeButton(&button);
  m_plot->onBtnModeClicked();
  QCOMPARE(button.text(), QStringLiteral("避障模式"));
  QCOMPARE(button.toolTip(), QStringLiteral("点击可设置为避障模式"));
  QCOMPARE(button.property("mode").toInt(), 1);
  m_plot->onBtnModeClicked();
  QCOMPARE(button.text(), QStringLiteral("正常模式"));
  QCOMPARE(button.property("mode").toInt(), 0);
  QCOMPARE(spy.count(), 2);
  QCOMPARE(spy.at(0).at(0).toInt(), 1);
  QCOMPARE(spy.at(1).at(0).toInt(), 0);
  // The window passes the plot's signal on. This spy was created after the click without a button,
  // so it sees just the two real changes.
  QCOMPARE(windowSpy.count(), 2);
}

// The sizes follow the shorter side, in whole pixels. For 1000 x 800 that side is 800: the rate
// label is 800 / 12 = 66 high, the play time 800 / 6 = 133 wide and centred at 500 - 66 = 434, and
// the status box 400 x 133 with its top at 800 - 2 * 133 = 534. The logo keeps 128 x 29 and a
// 6-pixel margin: 1000 - 128 - 6 = 866 and 800 - 29 - 6 = 765. The second row is taller than wide,
// so its width decides.
void TestScanView::labelGeometry_data() {
  QTest::addColumn<QSize>("viewSize");
  QTest::addColumn<int>("rateHeight");
  QTest::addColumn<QRect>("playTime");
  QTest::addColumn<QRect>("status");
  QTest::addColumn<QPoint>("logo");
  QTest::newRow("1000x800") << QSize(1000, 800) << 66 << QRect(434, 0, 133, 66) << QRect(280, 534, 400, 133)
                            << QPoint(866, 765);
  QTest::newRow("600x900") << QSize(600, 900) << 50 << QRect(250, 0, 100, 50) << QRect(135, 700, 300, 100)
                           << QPoint(466, 865);
}

void TestScanView::labelGeometry() {
  QFETCH(QSize, viewSize);
  QFETCH(int, rateHeight);
  QFETCH(QRect, playTime);
  QFETCH(QRect, status);
  QFETCH(QPoint, logo);
  m_window->resize(viewSize);
  QCOMPARE(m_plot->size(), viewSize);
  QCOMPARE(m_plot->side(), std::min(viewSize.width(), viewSize.height()));
  QCOMPARE(m_plot->sampleRateLabel()->height(), rateHeight);
  QCOMPARE(m_plot->sampleRateLabel()->pos(), QPoint(0, viewSize.height() - rateHeight));
  QCOMPARE(m_plot->frequencyLabel()->height(), rateHeight);
  // QRect::right() is the last pixel inside the rectangle, x + width - 1, so a label touching the
  // right edge ends at width - 1.
  QCOMPARE(m_plot->frequencyLabel()->geometry().right(), viewSize.width() - 1);
  QCOMPARE(m_plot->frequencyLabel()->y(), 0);
  QCOMPARE(m_plot->playTimeLabel()->geometry(), playTime);
  QCOMPARE(m_plot->getStatusLabel()->geometry(), status);
  QCOMPARE(m_plot->logoLabel()->geometry(), QRect(logo, QSize(128, 29)));
  // The logo's image comes from the program's resources; without them the label stays blank.
  QVERIFY(!m_plot->logoLabel()->icon().isNull());
  QVERIFY(m_plot->logoLabel()->icon().width() <= 128 && m_plot->logoLabel()->icon().height() <= 29);
  QCOMPARE(m_plot->moduleLabel()->y(), 3);
  QCOMPARE(m_plot->moduleLabel()->x(), (viewSize.width() - m_plot->moduleLabel()->width()) / 2);
  // The statistics chain: each twice its own height below the previous top.
  QCOMPARE(m_plot->trackLabel()->pos(), QPoint(0, 0));
  QCOMPARE(m_plot->meanLabel()->y(), 2 * m_plot->meanLabel()->height());
  QCOMPARE(m_plot->stdDevLabel()->y(), m_plot->meanLabel()->y() + 2 * m_plot->stdDevLabel()->height());
  QCOMPARE(m_plot->minMaxLabel()->y(), m_plot->stdDevLabel()->y() + 2 * m_plot->minMaxLabel()->height());
  // Texts fit their labels.
  m_plot->updateMouseTracking(-3.0, 99999.999, 127, 7199);
  // Long values with signs and many digits are used here, since a label that is wide enough for
  // them has room for ordinary readings too.
  m_plot->updateMeanAndDev(-12345.6, 12345.6, 0.000123456, 99999.99, -99999.99);
  for (QwtTextLabel *label : {m_plot->trackLabel(), m_plot->meanLabel(), m_plot->stdDevLabel(), m_plot->minMaxLabel()})
    QVERIFY2(label->fontMetrics().horizontalAdvance(textOf(label)) <= label->width(), qPrintable(textOf(label)));
  QCOMPARE(m_plot->trackLabel()->font().pixelSize(), 12);
  QCOMPARE(m_plot->minMaxLabel()->font().pixelSize(), 10);
}

// A resize lays the labels out again. The status and play time are hidden and the statistics
// return to their placeholder texts, while the scan frequency keeps its last text. Whoever resizes
// the view must expect to send the statistics again.
void TestScanView::resizeResetsTransientLabels() {
  m_plot->getStatusLabel()->setText(QStringLiteral("合格"));
  m_plot->getStatusLabel()->show();
  m_plot->updatePlayTime(QStringLiteral("00001/00002"));
  m_plot->updateScanFrequency(QStringLiteral("10.0(10.0)Hz"));
  m_window->setMeanAndStdvVisible(true);
  m_plot->updateMeanAndDev(1, 2, 3, 4, 5);
  m_window->resize(900, 700);
  QVERIFY(m_plot->getStatusLabel()->isHidden());
  QVERIFY(textOf(m_plot->getStatusLabel()).isEmpty());
  QVERIFY(m_plot->playTimeLabel()->isHidden());
  QCOMPARE(textOf(m_plot->frequencyLabel()), QStringLiteral("10.0(10.0)Hz"));
  QVERIFY(m_plot->meanLabel()->isVisible());
  QCOMPARE(textOf(m_plot->meanLabel()), QStringLiteral("均值: 00.000 | 00.000"));
  QCOMPARE(textOf(m_plot->stdDevLabel()), QStringLiteral("标准差: 00000.000"));
}

void TestScanView::labelsNeitherGrowNorSwallowPresses() {
  auto widths = [this] {
    return QVector<int>{m_plot->trackLabel()->width(), m_plot->meanLabel()->width(), m_plot->stdDevLabel()->width(),
                        m_plot->minMaxLabel()->width(), m_plot->frequencyLabel()->width()};
  };
  m_window->resize(700, 700);
  const QVector<int> first = widths();
  // The height stays 700 while the width grows from 710 to 740, so the shorter side is 700
  // throughout, as in the first measurement. Any difference in width would mean that the labels
  // grow with each layout pass.
  for (int i = 0; i < 4; ++i) m_window->resize(710 + 10 * i, 700);
  QCOMPARE(widths(), first);

  // A press on a label's area reaches the canvas, where the panner and magnifier listen.
  m_window->setMeanAndStdvVisible(true);
  m_window->resize(800, 800);
  for (QWidget *label : {static_cast<QWidget *>(m_plot->trackLabel()), static_cast<QWidget *>(m_plot->meanLabel()),
                         static_cast<QWidget *>(m_plot->logoLabel()), static_cast<QWidget *>(m_plot->frequencyLabel())}) {
    // childAt() skips hidden widgets, so a hidden label would let the next check pass without
    // proving anything.
    QVERIFY(label->isVisible());
    // childAt() also skips widgets that are transparent for mouse events, so finding the canvas at
    // the label's centre shows that a press there goes through the label.
    QCOMPARE(m_plot->childAt(label->geometry().center()), static_cast<QWidget *>(m_plot->canvas()));
  }
}

void TestScanView::mouseMoveAngleThroughAFramedView() {
  // A frame puts the canvas away from the view's origin: view and canvas pixels then differ.
  m_plot->setFrameStyle(QFrame::Box | QFrame::Plain);
  m_plot->setLineWidth(20);
  // Lets the pending layout events run, so that the canvas has moved inside the frame before its
  // position is read.
  QTest::qWait(20);
  QCOMPARE(m_plot->canvas()->pos(), QPoint(20, 20));
  QSignalSpy spy(m_plot, &Plot::mouseMoveAngle);
  for (double azimuth : {90.0, 200.0}) {
    const QPointF canvasPos = m_plot->canvas()->transform(QwtPointPolar(azimuth, 250.0));
    QMouseEvent move(QEvent::MouseMove, canvasPos, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Qt maps the position to the parent's coordinates when it passes an ignored mouse event up,
    // so the view receives it 20 pixels further right and down than the canvas position computed
    // above.
    QApplication::sendEvent(m_plot->canvas(), &move);  // unhandled by the canvas: reaches the view
    QVERIFY(!spy.isEmpty());
    // The signal carries degrees, while getAngle() below returns radians. The tolerance is tight
    // enough to catch a missing conversion: the point lies less than 240 pixels from the pole,
    // where an uncorrected 20-pixel offset would turn the angle by several degrees.
    QVERIFY2(std::abs(spy.last().at(0).toFloat() - azimuth) < 0.5, qPrintable(QString::number(spy.last().at(0).toFloat())));
    QVERIFY(std::abs(m_plot->getAngle() - azimuth * M_PI / 180.0) < 0.01);
  }
}

// Reads single pixels from a grab, so a point must cover its own centre pixel with an unblended
// colour. Positions in the view are used directly as positions in the image, which assumes one
// image pixel per view pixel.
void TestScanView::grabShowsBackgroundAndColouredPoints() {
  const ScanScene scene = roomScene();
  m_plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
  m_plot->updateLaserScan(scene.points, scene.intensities, true);
  QImage image = m_plot->grab().toImage();
  // The middle of the bottom edge lies outside the scale's circle and between the corner labels,
  // so only the background can show there.
  QCOMPARE(QColor(image.pixel(m_plot->width() / 2, m_plot->height() - 2)), QColor(13, 34, 97));
  // The target (brightest) is magenta, the wall ahead keeps the ramp's colour for its intensity.
  const int n = scene.points.size();
  for (int index : {n / 4, 0, n / 2, 3 * n / 4}) {
    const QPointF p = scene.points[index];
    const QColor expected = intensityColor(scene.intensities[index].y(), scene.minIntensity, scene.maxIntensity);
    QCOMPARE(QColor(image.pixel(pixelOf(*m_plot, p.x() * 180 / M_PI, p.y()))), expected);
  }
  QCOMPARE(QColor(image.pixel(pixelOf(*m_plot, 90.0, 150.0))), QColor(255, 0, 255));

  // Leaving out the third argument drops the pairs even though they are passed, so the same points
  // lose their ramp colours.
  m_plot->updateLaserScan(scene.points, scene.intensities);  // no intensities: the symbol's white
  image = m_plot->grab().toImage();
  for (int index : {0, n / 3, n / 2}) {
    const QPointF p = scene.points[index];
    QCOMPARE(QColor(image.pixel(pixelOf(*m_plot, p.x() * 180 / M_PI, p.y()))), QColor(Qt::white));
  }
}

void TestScanView::statusBoxIsTransparent() {
  // The verdict box shows only its text: where it has none the view shows through unchanged.
  const QRect box = m_plot->getStatusLabel()->geometry();
  // The label is still hidden at this point, which makes this grab the reference for the one taken
  // after show().
  const QImage without = m_plot->grab(box).toImage();
  m_plot->getStatusLabel()->show();
  const QImage with = m_plot->grab(box).toImage();
  // Converting both images to RGB32 leaves alpha out of the comparison, so only the visible
  // colours count.
  QCOMPARE(with.convertToFormat(QImage::Format_RGB32), without.convertToFormat(QImage::Format_RGB32));
}

void TestScanView::hiddenGridLeavesOnlyTheBackground() {
  // The 200-pixel inset on each side keeps the count to the middle of the scale, away from the
  // labels along the edges.
  const QRect disc = m_plot->canvas()->geometry().adjusted(200, 200, -200, -200);
  auto greyPixels = [&] {
    const QImage image = m_plot->grab(disc).toImage();
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)) == QColor(Qt::darkGray)) ++grey;
    return grey;
  };
  // Checked before hiding the grid, to prove that the count can find grid lines at all; otherwise
  // the zero at the end would mean nothing.
  QVERIFY(greyPixels() > 0);
  m_plot->showGrid(false);
  QVERIFY(!m_plot->grid()->isVisible());
  // A radius of 0 shrinks the tracking ray to the pole, so it cannot add to the pixels being
  // counted.
  m_plot->updateMouseTracking(0, 0, 0);
  QCOMPARE(greyPixels(), 0);
}

// Changes that alter the scale, the angle or the size of the view cost two draws of the grid.
// Pointer moves and new scans leave the grid as it is and must cost none.
void TestScanView::gridIsDrawnTwicePerChangeAndNeverForAScan_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<int>("gridDraws");
  QTest::newRow("resize") << "resize" << 2;
  QTest::newRow("zoom step") << "zoom" << 2;
  QTest::newRow("rotation step") << "rotate" << 2;
  QTest::newRow("mirror") << "mirror" << 2;
  QTest::newRow("pointer moves") << "move" << 0;
  QTest::newRow("new scans only") << "none" << 0;
}

void TestScanView::gridIsDrawnTwicePerChangeAndNeverForAScan() {
  // The scans that follow a change, each replotted as the main window does, paint the view
  // again and again. The grid behind them is drawn twice for the change, straight into the
  // window by the first paint after it and into the cache by the next, and never for a scan.
  QFETCH(QString, change);
  QFETCH(int, gridDraws);
  BackgroundProbe probe;
  // The probe sits one z step below the grid, and its draws are counted in place of the grid's.
  probe.setZ(m_plot->grid()->z() - 1.0);
  probe.attach(m_plot);
  PaintCounter counter(m_plot->canvas());
  const ScanScene scene = roomScene();
  auto showScan = [&](int index) {
    // The count is taken before the replot and the lambda waits until it has grown, so each call
    // ends with at least one real paint. Without the wait Qt could merge several updates into one
    // paint, and the draw counts would depend on timing.
    const int paintsBefore = counter.paints;
    m_plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
    m_plot->updateMouseTracking(scene.points[index].x(), scene.points[index].y(), scene.intensities[index].y(), index);
    m_plot->updateLaserScan(scene.points, scene.intensities, true);
    m_plot->replot();
    QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintsBefore, 10000);
  };
  // The first paint draws the grid straight into the window, the second into the cache.
  showScan(0);
  showScan(50);
  const int drawsBefore = probe.draws;
  QCOMPARE(drawsBefore, 2);

  QWidget *canvas = m_plot->canvas();
  const QPointF centre = QRectF(canvas->rect()).center();
  if (change == QLatin1String("resize")) {
    m_window->resize(700, 650);
  } else if (change == QLatin1String("zoom")) {
    // An angle delta of 120 is one notch of an ordinary wheel. The negative sign has to zoom in,
    // which gives a factor below 1.
    QWheelEvent wheel(centre, QPointF(canvas->mapToGlobal(centre.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(m_plot->zoomFactor() < 1.0);
  } else if (change == QLatin1String("rotate")) {
    m_plot->rotate();
  } else if (change == QLatin1String("mirror")) {
    m_plot->mirror();
  } else if (change == QLatin1String("move")) {
    // Six moves across the canvas, from x = 100 to 350, each of which may update the tracking but
    // must not make the grid stale.
    for (int x = 100; x < 400; x += 50) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(canvas, &move);
    }
  }
  // Three scans are needed: the first two account for the two permitted draws, and the third shows
  // that the count then stands still.
  for (int i = 1; i <= 3; ++i) showScan(100 * i);
  QCOMPARE(probe.draws - drawsBefore, gridDraws);
}

// The farthest points of this room are its corners, at √(2400² + 1800²) = 3000 mm, so a scale end
// of 3200 mm holds the whole room.
void TestScanView::longerScaleHoldsARoomAndUndoesTheZoom() {
  RoomSpec spec;
  spec.halfWidthMm = 2400.0;
  spec.halfDepthMm = 1800.0;
  spec.targetRangeMm = 1000.0;
  const ScanScene scene = roomScene(spec);
  m_plot->updateLaserScan(scene.points, scene.intensities, true);
  // Zooms in first, so that there is a factor and a position for the new scale end to reset.
  m_plot->zoom(QwtPointPolar(90.0, 200.0), 0.25);

  m_plot->setRadialScaleEnd(3200.0);
  QCOMPARE(m_plot->radialScaleEnd(), 3200.0);
  const QList<double> majors = m_plot->scaleDiv(PolarPlot::ScaleRadius).ticks(QwtScaleDiv::MajorTick);
  QVERIFY(majors.size() > 2);
  // The major step grows with the scale: 1.5 * 3200 / 400 = 12, which keeps the number of rings
  // the same.
  QCOMPARE(majors[1] - majors[0], 12.0);  // 1.5 mm at 400 mm, in proportion
  QCOMPARE(m_plot->zoomFactor(), 1.0);
  QCOMPARE(m_plot->zoomPos().radius(), 0.0);
  // Every point of the room, corners included, now lies on the canvas.
  const QRect canvas = m_plot->canvas()->geometry();
  // canvas()->geometry() and pixelOf() both use the view's coordinates, so they can be compared
  // directly.
  for (const QPointF &p : scene.points) {
    const QPoint pixel = pixelOf(*m_plot, p.x() * 180 / M_PI, p.y());
    QVERIFY2(canvas.contains(pixel), qPrintable(QStringLiteral("%1 mm at %2 rad").arg(p.y()).arg(p.x())));
  }
  // The zoom stays relative to the whole scale: a step in keeps the new scale's end.
  m_plot->zoom(QwtPointPolar(90.0, 1000.0), 0.5);
  // Only a changed end resets the zoom. A caller may therefore repeat the current end, for example
  // with each scan, without losing the position the user has zoomed to.
  m_plot->setRadialScaleEnd(3200.0);  // the same end: nothing changes
  QCOMPARE(m_plot->zoomFactor(), 0.5);
  QCOMPARE(m_plot->zoomPos().radius(), 1000.0);
  m_plot->setRadialScaleEnd(0.0);  // no scale: ignored
  m_plot->setRadialScaleEnd(std::nan(""));
  QCOMPARE(m_plot->radialScaleEnd(), 3200.0);
}

// Compares two views pixel by pixel, so both must have the same size, the same scale end and the
// same scan, intensity range and tracked point.
void TestScanView::fixedScaleAgainDrawsAsANewView() {
  // A view that showed another source's long scale and is then given the RV7's back draws the
  // same pixels as a view that never left it.
  PlotWindow fresh;
  fresh.resize(m_window->size());
  fresh.show();
  QVERIFY(QTest::qWaitForWindowExposed(&fresh));
  m_plot->setRadialScaleEnd(6400.0);
  // Forces a paint at the long scale, so that anything the view keeps from drawing is filled with
  // the wrong scale and has to be replaced after the next change.
  m_plot->grab();
  m_plot->setRadialScaleEnd(radial_scale::kFixedEndMm);
  const ScanScene scene = roomScene();
  for (Plot *plot : {m_plot, fresh.plot}) {
    plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
    plot->updateMouseTracking(scene.points[30].x(), scene.points[30].y(), scene.intensities[30].y(), 30);
    plot->updateLaserScan(scene.points, scene.intensities, true);
  }
  // The scales are compared before the images because a differing tick list explains a failure
  // better than two unequal pictures do.
  QCOMPARE(m_plot->scaleDiv(PolarPlot::ScaleRadius), fresh.plot->scaleDiv(PolarPlot::ScaleRadius));
  // Only the canvases are grabbed, which leaves the labels lying over the view out of the
  // comparison.
  QCOMPARE(m_plot->canvas()->grab().toImage(), fresh.plot->canvas()->grab().toImage());
}

SCANVALE_VIEW_TEST_MAIN(TestScanView)
#include "test_scan_view.moc"
