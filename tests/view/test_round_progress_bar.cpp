// The frequency gauge: range and limit clamps, value signals, the text formats, the arc that the
// value covers, and dragging the value round the ring with the mouse.
#include "mouse_events.h"
#include "round_progress_bar.h"
#include "test_environment.h"

#include <QSignalSpy>
#include <QTest>
#include <QtMath>

namespace {
constexpr int kSide = 202;      // widget size: ring centre at (101, 101), outer radius 100
constexpr double kCentre = 101;

// Where the cursor must be for the value v on a ring whose minimum is at the bottom (start
// angle -90, the main window's set-up), values running clockwise.
QPoint cursorFor(double v, double minimum, double maximum, double radius = 80) {
  const double clockwiseFromBottomDeg = (v - minimum) * 360.0 / (maximum - minimum);
  const double screenRad = qDegreesToRadians(clockwiseFromBottomDeg + 90.0);
  return QPoint(qRound(kCentre + radius * std::cos(screenRad)), qRound(kCentre + radius * std::sin(screenRad)));
}

bool isGreen(const QImage &image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return c.green() > 200 && c.red() < 60 && c.blue() < 60 && c.alpha() > 200;
}
}  // namespace

class TestRoundProgressBar : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  static void setUpLikeTheMainWindow(QRoundProgressBar &gauge) {
    gauge.resize(kSide, kSide);
    gauge.setFormat(QStringLiteral("%v"));
    gauge.setGradientStops({{0, Qt::green}, {1, Qt::green}});
    gauge.setStartAngle(-90);
  }

 private slots:
  void candidateFromCursorDirection_data() {
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<double>("startAngle");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("candidate");
    QTest::newRow("below, start at the bottom") << QPoint(0, 50) << -90.0 << 0.0 << 20.0 << 0.0;
    QTest::newRow("left") << QPoint(-50, 0) << -90.0 << 0.0 << 20.0 << 5.0;
    QTest::newRow("above") << QPoint(0, -50) << -90.0 << 0.0 << 20.0 << 10.0;
    QTest::newRow("right") << QPoint(50, 0) << -90.0 << 0.0 << 20.0 << 15.0;
    QTest::newRow("above, start at the top") << QPoint(0, -50) << 90.0 << 0.0 << 20.0 << 0.0;
    QTest::newRow("right, start at the top") << QPoint(50, 0) << 90.0 << 0.0 << 20.0 << 5.0;
    QTest::newRow("start angle past a turn") << QPoint(0, 50) << 270.0 << 0.0 << 20.0 << 0.0;
    // The turn begins at the minimum, not at 0.
    QTest::newRow("below, range 10..30") << QPoint(0, 50) << -90.0 << 10.0 << 30.0 << 10.0;
    QTest::newRow("above, range 10..30") << QPoint(0, -50) << -90.0 << 10.0 << 30.0 << 20.0;
    QTest::newRow("empty range") << QPoint(0, -50) << -90.0 << 7.0 << 7.0 << 7.0;
  }
  void candidateFromCursorDirection() {
    QFETCH(QPoint, offset);
    QFETCH(double, startAngle);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, candidate);
    QCOMPARE(roundGaugeDragCandidate(offset.x(), offset.y(), startAngle, minimum, maximum), candidate);
  }

  void arcFromTheMinimum_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<double>("arc");
    QTest::newRow("half of 0..20") << 10.0 << 0.0 << 20.0 << 180.0;
    QTest::newRow("minimum") << 0.0 << 0.0 << 20.0 << 0.0;
    QTest::newRow("quarter of 10..30") << 15.0 << 10.0 << 30.0 << 90.0;
    QTest::newRow("full of 10..30") << 30.0 << 10.0 << 30.0 << 360.0;
    QTest::newRow("empty range") << 5.0 << 5.0 << 5.0 << 0.0;
  }
  void arcFromTheMinimum() {
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(double, arc);
    QCOMPARE(roundGaugeArcDegrees(value, minimum, maximum), arc);
  }

  // Defaults 0..20, limits 3..18, value 10, start at the bottom.
  void dragWithTheMouse() {
    QRoundProgressBar gauge;
    setUpLikeTheMainWindow(gauge);
    QSignalSpy changed(&gauge, &QRoundProgressBar::valueChanged);

    dragTo(&gauge, cursorFor(12, 0, 20));  // not pressed: nothing
    QCOMPARE(gauge.value(), 10.0);

    pressAt(&gauge, cursorFor(10, 0, 20));
    QVERIFY(gauge.isPressed());
    dragTo(&gauge, cursorFor(14, 0, 20));  // a jump of 4 is not below 0.15 x 20
    QCOMPARE(gauge.value(), 10.0);
    QCOMPARE(changed.count(), 0);

    dragTo(&gauge, cursorFor(12, 0, 20));
    QVERIFY(qAbs(gauge.value() - 12) < 0.05);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.last().first().toDouble(), gauge.value());

    // A fast sweep past the limit maximum stops at the last accepted value.
    for (double v : {14.0, 16.0, 17.5, 18.7, 19.5, 1.0, 2.5}) dragTo(&gauge, cursorFor(v, 0, 20));
    QVERIFY(qAbs(gauge.value() - 17.5) < 0.05);
    const int accepted = changed.count();
    QCOMPARE(accepted, 4);

    releaseAt(&gauge, cursorFor(2.5, 0, 20));
    QVERIFY(!gauge.isPressed());
    dragTo(&gauge, cursorFor(16, 0, 20));
    QCOMPARE(changed.count(), accepted);
  }

  void dragRefusedAboveTheLimit() {
    QRoundProgressBar gauge;
    setUpLikeTheMainWindow(gauge);
    gauge.setValue(17.0);
    QSignalSpy changed(&gauge, &QRoundProgressBar::valueChanged);
    pressAt(&gauge, cursorFor(17, 0, 20));
    dragTo(&gauge, cursorFor(19, 0, 20));
    QCOMPARE(gauge.value(), 17.0);
    QCOMPARE(changed.count(), 0);
  }

  // A range that does not start at 0: the ring's turn starts at the minimum.
  void dragOnARangeAwayFromZero() {
    QRoundProgressBar gauge;
    setUpLikeTheMainWindow(gauge);
    gauge.setRange(10, 30);
    gauge.setLimitRange(10, 30);
    gauge.setValue(20.0);
    pressAt(&gauge, cursorFor(20, 10, 30));
    dragTo(&gauge, cursorFor(22, 10, 30));
    QVERIFY2(qAbs(gauge.value() - 22) < 0.05, qPrintable(QString::number(gauge.value())));
  }

  void emptyRangeSurvives() {
    QRoundProgressBar gauge;
    setUpLikeTheMainWindow(gauge);
    gauge.setFormat(QStringLiteral("%p%"));
    gauge.setRange(5, 5);
    QCOMPARE(gauge.value(), 5.0);
    QSignalSpy changed(&gauge, &QRoundProgressBar::valueChanged);
    pressAt(&gauge, cursorFor(5, 0, 20));
    for (double v : {1.0, 5.0, 10.0}) dragTo(&gauge, cursorFor(v, 0, 20));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(gauge.valueText(5), QStringLiteral("0.0%"));
    QVERIFY(!gauge.grab().isNull());  // paints without dividing by the empty span
  }

  void rangeAndLimitClamps() {
    QRoundProgressBar gauge;
    QSignalSpy changed(&gauge, &QRoundProgressBar::valueChanged);
    gauge.setValue(15.0);
    QCOMPARE(changed.count(), 1);

    gauge.setRange(12, 0);  // swapped, value pulled in silently
    QCOMPARE(gauge.minimum(), 0.0);
    QCOMPARE(gauge.maximum(), 12.0);
    QCOMPARE(gauge.value(), 12.0);
    QCOMPARE(changed.count(), 1);

    gauge.setLimitRange(18, 3);
    QCOMPARE(gauge.limitMinimum(), 3.0);
    QCOMPARE(gauge.limitMaximum(), 18.0);
    gauge.setLimitMaximum(8);
    QCOMPARE(gauge.value(), 8.0);
    QCOMPARE(changed.count(), 1);

    // Above the maximum while already at it: still announced, with the maximum.
    gauge.setRange(0, 20);
    gauge.setValue(20);
    gauge.setValue(25.0);
    QCOMPARE(gauge.value(), 20.0);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().toDouble(), 20.0);
    gauge.setValue(20.0);  // no change, no signal
    QCOMPARE(changed.count(), 3);
    gauge.setValue(-4);
    QCOMPARE(gauge.value(), 0.0);
  }

  void valueText_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("value") << "%v" << 0.0 << 12.34 << "12.3";
    QTest::newRow("default percentage") << "%p%" << 0.0 << 10.0 << "50.0%";
    QTest::newRow("percentage from the minimum") << "%p%" << 10.0 << 15.0 << "25.0%";
    QTest::newRow("steps") << "%m steps" << 0.0 << 3.0 << "21.0 steps";
    QTest::newRow("repeated and mixed") << "%v Hz (%v) %p" << 0.0 << 5.0 << "5.0 Hz (5.0) 25.0";
    QTest::newRow("case-sensitive") << "%V" << 0.0 << 5.0 << "%V";
  }
  void valueText() {
    QFETCH(QString, format);
    QFETCH(double, minimum);
    QFETCH(double, value);
    QFETCH(QString, text);
    QRoundProgressBar gauge;
    gauge.setRange(minimum, minimum + 20);
    gauge.setFormat(format);
    QCOMPARE(gauge.valueText(value), text);
  }

  // The segment starts at the bottom and runs clockwise over the share of the range that lies
  // above the minimum.
  void paintedSegment_data() {
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("top");
    QTest::addColumn<bool>("right");
    QTest::newRow("at the minimum: nothing") << 0.0 << 0.0 << false << false << false;
    QTest::newRow("over a third: bottom to left") << 0.0 << 7.0 << true << false << false;
    QTest::newRow("over a third of 10..30") << 10.0 << 17.0 << true << false << false;
    QTest::newRow("nearly full") << 0.0 << 19.0 << true << true << true;
  }
  void paintedSegment() {
    QFETCH(double, minimum);
    QFETCH(double, value);
    QFETCH(bool, left);
    QFETCH(bool, top);
    QFETCH(bool, right);
    QRoundProgressBar gauge;
    setUpLikeTheMainWindow(gauge);
    gauge.setRange(minimum, minimum + 20);
    gauge.setLimitRange(minimum, minimum + 20);
    gauge.setValue(value);
    const QImage image = gauge.grab().toImage();
    const int ring = 88;  // between the inner (75.75) and the outer (100) radius
    QCOMPARE(isGreen(image, int(kCentre) - ring, int(kCentre)), left);
    QCOMPARE(isGreen(image, int(kCentre), int(kCentre) - ring), top);
    QCOMPARE(isGreen(image, int(kCentre) + ring, int(kCentre)), right);
    QVERIFY(!isGreen(image, int(kCentre), int(kCentre)));  // the inner circle is not part of it
  }
};

QTEST_MAIN(TestRoundProgressBar)
#include "test_round_progress_bar.moc"
