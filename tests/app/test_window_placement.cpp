// Where a window goes when it would reach past the screen, with the frame a window manager draws
// around it counted: a window fitted by its client area alone lies past the screen's edge by the
// width of the frame once the window manager has framed it.
#include "window_placement.h"

#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(QMargins)

class TestWindowPlacement : public QObject {
  Q_OBJECT

 private slots:
  void frameFitsTheArea_data() {
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("frameTopLeft");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("decoration");  // left, top, right, bottom
    QTest::addColumn<QRect>("frame");
    // The results browser at 1280x800 under a window manager whose frame extents are 1,1,20,5:
    // the client as wide as the screen made the frame 2 px wider than it.
    QTest::newRow("client as wide as the screen, framed")
        << QRect(0, 0, 1280, 800) << QPoint(0, 102) << QSize(1280, 596) << QMargins(1, 20, 1, 5)
        << QRect(0, 102, 1280, 621);
    QTest::newRow("no frame: the client is the frame")
        << QRect(0, 0, 1280, 800) << QPoint(0, 102) << QSize(1280, 596) << QMargins() << QRect(0, 102, 1280, 596);
    QTest::newRow("the frame's bottom past the screen: moved up by the frame too")
        << QRect(0, 0, 1280, 800) << QPoint(100, 700) << QSize(400, 300) << QMargins(1, 20, 1, 5)
        << QRect(100, 475, 402, 325);
    QTest::newRow("a frame inside the area stays")
        << QRect(0, 24, 1600, 976) << QPoint(200, 100) << QSize(643, 313) << QMargins(1, 20, 1, 5)
        << QRect(200, 100, 645, 338);
    QTest::newRow("taller than a panel-less area: capped to it")
        << QRect(0, 24, 1280, 776) << QPoint(0, 0) << QSize(630, 900) << QMargins(1, 20, 1, 5)
        << QRect(0, 24, 632, 776);
  }
  void frameFitsTheArea() {
    QFETCH(QRect, area);
    QFETCH(QPoint, frameTopLeft);
    QFETCH(QSize, client);
    QFETCH(QMargins, decoration);
    QFETCH(QRect, frame);
    QCOMPARE(placement::fittedFrame(area, frameTopLeft, client, decoration), frame);
  }

  // Frameless windows draw their own border: the window manager adds nothing to them.
  void framelessWindowsHaveNoDecoration() {
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(placement::decorationOf(&window), QMargins());
  }
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
