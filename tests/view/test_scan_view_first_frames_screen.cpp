// A module view in a real window under Xvfb, on a desktop whose fonts ask for subpixel text: the
// first frame after a change, whose background the view draws straight into the window, must
// show on the screen what the frames after it show through the view's cache.

#include "background_probe.h"
#include "event_waits.h"
#include "plot.h"
#include "plot_window.h"
#include "polar_grid.h"
#include "scan_scene.h"
#include "screenshot.h"
#include "view_test_main.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>

namespace {

// Before the application starts: fontconfig reads its configuration once.
const bool g_subpixelFonts = qputenv("FONTCONFIG_FILE", SUBPIXEL_TEXT_FONTS_CONF);

// What the X server shows of a widget, with nothing painted first.
QImage onScreen(const QWidget *widget) {
  const QPoint topLeft = widget->mapToGlobal(QPoint());
  return QGuiApplication::primaryScreen()
      ->grabWindow(0, topLeft.x(), topLeft.y(), widget->width(), widget->height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestScanViewFirstFramesScreen : public QObject {
  Q_OBJECT
 private slots:
  void firstFrameAfterAChangeShowsTheNextFramesPicture_data();
  void firstFrameAfterAChangeShowsTheNextFramesPicture();
};

void TestScanViewFirstFramesScreen::firstFrameAfterAChangeShowsTheNextFramesPicture_data() {
  QTest::addColumn<QString>("change");
  QTest::newRow("zoom step") << "zoom";
  QTest::newRow("rotation step") << "rotate";
  QTest::newRow("resize") << "resize";
}

void TestScanViewFirstFramesScreen::firstFrameAfterAChangeShowsTheNextFramesPicture() {
  QFETCH(QString, change);
  QVERIFY(g_subpixelFonts);
  QWidget window;
  window.setWindowTitle(QStringLiteral("scanvale first frames"));
  auto *layout = new QVBoxLayout(&window);
  auto *view = new PlotWindow(&window);
  layout->addWidget(view, 1);
  // Text as the desktop draws it, in subpixels where it is asked to.
  auto *sample = new QLabel(QStringLiteral("Subpixel text 0123"), &window);
  sample->setStyleSheet(QStringLiteral("background: white; color: black"));
  layout->addWidget(sample);
  window.resize(900, 800);
  Plot *plot = view->plot;
  BackgroundProbe probe;
  probe.setZ(plot->grid()->z() + 0.5);  // between the grid and the curves: drawn with the grid
  probe.attach(plot);
  PaintCounter counter(plot->canvas());
  const ScanScene scene = roomScene();
  plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
  plot->updateLaserScan(scene.points, scene.intensities, true);
  plot->replot();
  const QImage start = screenshot::grabScreen(&window);
  QVERIFY(!start.isNull());
  QVERIFY2(screenshot::colouredPixels(onScreen(sample)) > 0, "the desktop draws no text in subpixels");
  const QImage shownBefore = onScreen(plot->canvas());

  const int drawsBefore = probe.draws;
  const int paintsBefore = counter.paints;
  QWidget *canvas = plot->canvas();
  const QSize canvasBefore = canvas->size();
  if (change == QLatin1String("zoom")) {
    const QPointF centre = QRectF(canvas->rect()).center();
    QWheelEvent wheel(centre, QPointF(canvas->mapToGlobal(centre.toPoint())), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas, &wheel);
    QVERIFY(plot->zoomFactor() < 1.0);
  } else if (change == QLatin1String("rotate")) {
    plot->rotate();
  } else {
    // Smaller, so that the server uncovers nothing that would ask for a paint of its own.
    window.resize(860, 740);
  }
  // The paint the change asked for, as the event loop runs it.
  QTRY_VERIFY_WITH_TIMEOUT(counter.paints > paintsBefore && (change != QLatin1String("resize") || canvas->size() != canvasBefore),
                           20000);
  // That frame drew the background straight into the window, and only that.
  QCOMPARE(probe.draws, drawsBefore + 1);
  const QImage first = onScreen(canvas);
  canvas->repaint();  // the next frame, as the next scan paints it: the cache filled and copied
  QCOMPARE(probe.draws, drawsBefore + 2);
  const QImage next = onScreen(canvas);
  canvas->repaint();  // and the one after, copied from the cache
  QCOMPARE(probe.draws, drawsBefore + 2);
  const QImage after = onScreen(canvas);
  const QString name = QStringLiteral("scan_view_first_frame_after_") + change;
  QVERIFY(!screenshot::save(first, name).isEmpty());
  QVERIFY(!screenshot::save(next, name + QStringLiteral("_next")).isEmpty());
  QVERIFY(first != shownBefore);
  QVERIFY2(first == next, "the first frame after the change differs from the next");
  QVERIFY(next == after);
}

SCANVALE_VIEW_TEST_MAIN(TestScanViewFirstFramesScreen)
#include "test_scan_view_first_frames_screen.moc"
