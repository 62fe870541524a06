// Moving and resizing the frameless chart windows: the edge rule, the resize geometry, and the
// fallback that moves or resizes the window itself when no window manager takes the drag (the
// offscreen platform, like a bare X server, refuses startSystemMove/startSystemResize).
#include "data_plot.h"
#include "frameless_window.h"
#include "mouse_events.h"
#include "test_environment.h"

#include <QTest>
#include <qcustomplot.h>

Q_DECLARE_METATYPE(Qt::Edges)

class TestFramelessWindow : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

 private slots:
  void hitTest_data() {
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<Qt::Edges>("edges");
    // A 100 x 50 window with a 4-pixel band.
    const Qt::Edges none;
    QTest::newRow("inside") << QPoint(50, 25) << none;
    QTest::newRow("just inside the band-free area") << QPoint(4, 4) << none;
    QTest::newRow("top-left corner") << QPoint(0, 0) << (Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top-left corner, last pixel") << QPoint(3, 3) << (Qt::TopEdge | Qt::LeftEdge);
    QTest::newRow("top-right corner") << QPoint(96, 2) << (Qt::TopEdge | Qt::RightEdge);
    QTest::newRow("bottom-left corner") << QPoint(1, 46) << (Qt::BottomEdge | Qt::LeftEdge);
    QTest::newRow("bottom-right corner") << QPoint(99, 49) << (Qt::BottomEdge | Qt::RightEdge);
    QTest::newRow("left edge") << QPoint(0, 25) << Qt::Edges(Qt::LeftEdge);
    QTest::newRow("right edge") << QPoint(96, 25) << Qt::Edges(Qt::RightEdge);
    QTest::newRow("right edge ends before the band") << QPoint(95, 25) << none;
    QTest::newRow("top edge") << QPoint(50, 3) << Qt::Edges(Qt::TopEdge);
    QTest::newRow("bottom edge") << QPoint(50, 46) << Qt::Edges(Qt::BottomEdge);
    QTest::newRow("outside to the left counts as the left edge") << QPoint(-5, 25) << Qt::Edges(Qt::LeftEdge);
  }
  void hitTest() {
    QFETCH(QPoint, pos);
    QFETCH(Qt::Edges, edges);
    QCOMPARE(framelessHitTest(pos, QSize(100, 50), 4), edges);
  }

  void resizedGeometry_data() {
    QTest::addColumn<Qt::Edges>("edges");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QRect>("expected");
    // From (100, 100) 300 x 200 with a minimum of 50 x 40.
    QTest::newRow("right grows") << Qt::Edges(Qt::RightEdge) << QPoint(40, 30) << QRect(100, 100, 340, 200);
    QTest::newRow("left keeps the right edge") << Qt::Edges(Qt::LeftEdge) << QPoint(-20, 0) << QRect(80, 100, 320, 200);
    QTest::newRow("top keeps the bottom edge") << Qt::Edges(Qt::TopEdge) << QPoint(0, 30) << QRect(100, 130, 300, 170);
    QTest::newRow("bottom-right corner") << (Qt::BottomEdge | Qt::RightEdge) << QPoint(-10, 15) << QRect(100, 100, 290, 215);
    QTest::newRow("right stops at the minimum") << Qt::Edges(Qt::RightEdge) << QPoint(-400, 0) << QRect(100, 100, 50, 200);
    QTest::newRow("left stops at the minimum") << Qt::Edges(Qt::LeftEdge) << QPoint(400, 0) << QRect(350, 100, 50, 200);
    QTest::newRow("top stops at the minimum") << Qt::Edges(Qt::TopEdge) << QPoint(0, 500) << QRect(100, 260, 300, 40);
  }
  void resizedGeometry() {
    QFETCH(Qt::Edges, edges);
    QFETCH(QPoint, delta);
    QFETCH(QRect, expected);
    QCOMPARE(framelessResizedGeometry(QRect(100, 100, 300, 200), edges, delta, QSize(50, 40)), expected);
  }

  // A drag on the window's own area moves it by the cursor's travel; release ends the drag. The
  // statistics label takes no presses, so a drag on it moves the window as well.
  void dragOnTheWindowMovesIt_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("window") << QString();
    QTest::newRow("label") << QStringLiteral("MeanLabel");
  }
  void dragOnTheWindowMovesIt() {
    QFETCH(QString, target);
    DataPlot chart;
    chart.move(200, 150);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QWidget *grabbed = target.isEmpty() ? static_cast<QWidget *>(&chart) : chart.findChild<QWidget *>(target);
    QVERIFY(grabbed);
    const QPoint start = chart.pos();
    const QPoint grip(20, grabbed->height() / 2);
    const QPoint gripGlobal = grabbed->mapToGlobal(grip);
    pressAt(grabbed, grip);
    dragToGlobal(&chart, gripGlobal + QPoint(50, 20));
    QCOMPARE(chart.pos(), start + QPoint(50, 20));
    dragToGlobal(&chart, gripGlobal + QPoint(-30, 5));
    QCOMPARE(chart.pos(), start + QPoint(-30, 5));
    releaseAt(&chart, chart.mapFromGlobal(gripGlobal + QPoint(-30, 5)));
    dragToGlobal(&chart, gripGlobal + QPoint(100, 100));
    QCOMPARE(chart.pos(), start + QPoint(-30, 5));
  }

  // The chart covers the window's edges, so a press in the band on it must resize, not pan the
  // chart; a press further in belongs to the chart.
  void pressInTheBandOnAChildResizes_data() {
    QTest::addColumn<QPoint>("pressFromTopLeft");  // negative parts count from the right/bottom
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<QPoint>("expectedMove");
    QTest::addColumn<QSize>("expectedGrowth");
    QTest::newRow("right edge") << QPoint(-2, 100) << QPoint(40, 30) << QPoint(0, 0) << QSize(40, 0);
    QTest::newRow("left edge") << QPoint(1, 100) << QPoint(-25, 30) << QPoint(-25, 0) << QSize(25, 0);
    QTest::newRow("top-left corner") << QPoint(0, 0) << QPoint(-10, -20) << QPoint(-10, -20) << QSize(10, 20);
    QTest::newRow("top edge") << QPoint(300, 2) << QPoint(5, 15) << QPoint(0, 15) << QSize(0, -15);
  }
  void pressInTheBandOnAChildResizes() {
    QFETCH(QPoint, pressFromTopLeft);
    QFETCH(QPoint, delta);
    QFETCH(QPoint, expectedMove);
    QFETCH(QSize, expectedGrowth);
    DataPlot chart;
    chart.setGeometry(300, 200, 643, 313);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    const QRect start = chart.geometry();
    QPoint inWindow = pressFromTopLeft;
    if (inWindow.x() < 0) inWindow.rx() += chart.width();
    if (inWindow.y() < 0) inWindow.ry() += chart.height();
    QCustomPlot *plot = chart.plot();
    const QPoint onPlot = plot->mapFrom(&chart, inWindow);
    const QCPRange xBefore = plot->xAxis->range();
    pressAt(plot, onPlot);
    dragTo(plot, onPlot + delta);
    releaseAt(plot, onPlot + delta);
    QCOMPARE(chart.geometry().topLeft(), start.topLeft() + expectedMove);
    QCOMPARE(chart.geometry().size(), start.size() + expectedGrowth);
    QCOMPARE(plot->xAxis->range(), xBefore);  // the chart did not pan
  }

  void pressInsideTheChartIsTheChartsOwn() {
    DataPlot chart;
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    QCustomPlot *plot = chart.plot();
    const QRect before = chart.geometry();
    const QPoint centre = plot->rect().center();
    pressAt(plot, centre);
    dragTo(plot, centre + QPoint(60, 0));
    releaseAt(plot, centre + QPoint(60, 0));
    QCOMPARE(chart.geometry(), before);
  }
};

QTEST_MAIN(TestFramelessWindow)
#include "test_frameless_window.moc"
