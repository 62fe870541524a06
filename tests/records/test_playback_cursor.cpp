// Playback stepping without a window: what each tick shows (and whether it repeats the tick
// before), pausing, the previous / next steps with their enabling, and the jump.
#include "playback_cursor.h"

#include <QTest>

namespace {
// Ticks written as "p" (playing) or "-" (paused); the result lists the positions shown, "r"
// after a repeated one, "." for a tick that showed nothing.
QString run(PlaybackCursor &cursor, const QString &ticks) {
  QString shown;
  for (QChar t : ticks) {
    const PlaybackCursor::Tick tick = cursor.tick(t == QLatin1Char('p'));
    shown += tick.position < 0 ? QStringLiteral(".") : QString::number(tick.position) + (tick.repeat ? "r" : "");
    shown += QLatin1Char(' ');
  }
  return shown.trimmed();
}
}  // namespace

class TestPlaybackCursor : public QObject {
  Q_OBJECT

 private slots:
  void ticks_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QString>("shown");
    QTest::newRow("three frames, first shown first") << 3 << "ppppp" << "0 1 2 2r 2r";
    QTest::newRow("one frame") << 1 << "ppp" << "0 0r 0r";
    QTest::newRow("paused after load") << 3 << "--p" << "0 0r 1";
    QTest::newRow("pause mid-way repeats") << 4 << "pp--pp" << "0 1 1r 1r 2 3";
    QTest::newRow("empty list") << 0 << "p-" << ". .";
  }
  void ticks() {
    QFETCH(int, size);
    QFETCH(QString, ticks);
    QFETCH(QString, shown);
    PlaybackCursor cursor;
    cursor.load(size);
    QCOMPARE(cursor.shownNumber(), size ? 1 : 0);
    QCOMPARE(run(cursor, ticks), shown);
  }

  void pausedStepsAndTheirEnabling() {
    PlaybackCursor cursor;
    cursor.load(5);
    QVERIFY(!cursor.previousEnabled() && !cursor.nextEnabled());
    QCOMPARE(run(cursor, "pp"), QStringLiteral("0 1"));  // on scan 2 of 5
    cursor.pause();
    QVERIFY(cursor.previousEnabled() && cursor.nextEnabled());
    cursor.previous();
    QCOMPARE(run(cursor, "-"), QStringLiteral("0"));
    cursor.previous();
    QCOMPARE(cursor.shownNumber(), 0);  // "0/5"
    QVERIFY(!cursor.previousEnabled());
    QCOMPARE(run(cursor, "-"), QStringLiteral("."));  // scan 1 stays drawn
    cursor.next();
    QCOMPARE(cursor.shownNumber(), 1);
    QCOMPARE(run(cursor, "-"), QStringLiteral("0r"));  // nothing else was shown in between

    // Up to the last frame next stays available; once more clamps there and disables it.
    for (int i = 0; i < 4; ++i) cursor.next();
    QCOMPARE(cursor.position(), 4);
    QVERIFY(cursor.nextEnabled());
    cursor.next();
    QCOMPARE(cursor.position(), 4);
    QVERIFY(!cursor.nextEnabled());
    QVERIFY(cursor.previousEnabled());
  }

  void pauseAtTheEndsEnablesOnlyWhatLeadsSomewhere() {
    PlaybackCursor cursor;
    cursor.load(3);
    cursor.pause();  // at the first scan
    QVERIFY(!cursor.previousEnabled() && cursor.nextEnabled());
    run(cursor, "ppp");
    cursor.setStepsEnabled(false, false);
    cursor.pause();  // at the last scan
    QVERIFY(cursor.previousEnabled() && !cursor.nextEnabled());
  }

  void jumpShowsTheChosenFrame() {
    PlaybackCursor cursor;
    cursor.load(6);
    run(cursor, "pppp");
    cursor.jumpTo(0);
    QCOMPARE(cursor.shownNumber(), 1);
    QCOMPARE(run(cursor, "-"), QStringLiteral("0"));  // paused: at the next tick
    cursor.jumpTo(2);
    QCOMPARE(run(cursor, "pp"), QStringLiteral("2 3"));  // playing: shown before moving on
    cursor.jumpTo(99);
    QCOMPARE(cursor.position(), 5);
  }
};

QTEST_GUILESS_MAIN(TestPlaybackCursor)
#include "test_playback_cursor.moc"
