// Press timing on a clock the test moves: a left press, a right press and a right press held
// for more than two seconds, for the action that reports them.
#include "press_timing.h"
#include "qcheck_action.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

namespace {
QMouseEvent mouse(QEvent::Type type, Qt::MouseButton button) {
  return QMouseEvent(type, QPointF(1, 1), button, button, Qt::NoModifier);
}
}  // namespace

class TestPressTiming : public QObject {
  Q_OBJECT

 private slots:
  // The hold is measured from the last right press: releases at these times after it.
  void holds_data() {
    QTest::addColumn<qint64>("heldMs");
    QTest::addColumn<int>("longPresses");
    QTest::newRow("quick") << qint64(10) << 0;
    QTest::newRow("exactly two seconds") << qint64(2000) << 0;
    QTest::newRow("just over two seconds") << qint64(2001) << 1;
    QTest::newRow("ten seconds") << qint64(10000) << 1;
  }
  void holds() {
    QFETCH(qint64, heldMs);
    QFETCH(int, longPresses);
    qint64 nowMs = 5000;
    QCheckAction action(nullptr, [&nowMs] { return nowMs; });
    QSignalSpy clicked(&action, &QCheckAction::clicked);
    QSignalSpy right(&action, &QCheckAction::rightClicked);
    QSignalSpy timeout(&action, &QCheckAction::timeoutClicked);

    QMouseEvent press = mouse(QEvent::MouseButtonPress, Qt::RightButton);
    action.mousePressEvent(&press);
    nowMs += heldMs;
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    action.mouseReleaseEvent(&release);
    QCOMPARE(right.count(), 1);
    QCOMPARE(timeout.count(), longPresses);
    QCOMPARE(clicked.count(), 0);
    // A long press begins the hold anew: a second release right after it is not long.
    action.mouseReleaseEvent(&release);
    QCOMPARE(timeout.count(), longPresses);
  }

  void leftAndOtherButtons() {
    qint64 nowMs = 0;
    QCheckAction action(nullptr, [&nowMs] { return nowMs; });
    QSignalSpy clicked(&action, &QCheckAction::clicked);
    QSignalSpy right(&action, &QCheckAction::rightClicked);
    QSignalSpy timeout(&action, &QCheckAction::timeoutClicked);
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton}) {
      QMouseEvent press = mouse(QEvent::MouseButtonPress, button);
      action.mousePressEvent(&press);
      nowMs += 5000;
      QMouseEvent release = mouse(QEvent::MouseButtonRelease, button);
      action.mouseReleaseEvent(&release);
    }
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(right.count(), 0);
    QCOMPARE(timeout.count(), 0);
    // Without a right press the hold runs from construction; a right release past two seconds
    // counts as long.
    QMouseEvent release = mouse(QEvent::MouseButtonRelease, Qt::RightButton);
    action.mouseReleaseEvent(&release);
    QCOMPARE(timeout.count(), 1);
  }

  // The default clock is monotonic and counts up in milliseconds.
  void steadyClock() {
    const PressTiming::Clock clock = PressTiming::steadyClock();
    const qint64 first = clock();
    QTest::qWait(30);
    const qint64 second = clock();
    QVERIFY(second >= first + 20);
  }
};

QTEST_MAIN(TestPressTiming)
#include "test_press_timing.moc"
