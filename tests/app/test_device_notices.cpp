// Which device reports the window toasts: a fault once when it appears, a reconnection or
// stream state once per change, however often the device repeats them.
#include "device_notices.h"
#include "driver_interface.h"

#include <QTest>

using Scans = QList<QStringList>;
Q_DECLARE_METATYPE(Scans)
Q_DECLARE_METATYPE(QList<bool>)
Q_DECLARE_METATYPE(QList<int>)

class TestDeviceNotices : public QObject {
  Q_OBJECT

 private slots:
  // The faults of a debug block scan after scan ("filled": the block carries the identity, so
  // what it does not show has cleared), and the toasts each scan brings.
  void faultsAreToldWhenTheyAppear_data() {
    QTest::addColumn<Scans>("faults");
    QTest::addColumn<QList<bool>>("filled");
    QTest::addColumn<Scans>("told");
    const QString ld = QStringLiteral("LD电压异常");
    const QString pd = QStringLiteral("PD电压异常");
    QTest::newRow("the same fault on every scan") << Scans{{ld}, {ld}, {ld}, {ld}} << QList<bool>{true, true, true, true}
                                                  << Scans{{ld}, {}, {}, {}};
    QTest::newRow("a second fault joins") << Scans{{ld}, {ld, pd}, {pd, ld}} << QList<bool>{true, true, true}
                                          << Scans{{ld}, {pd}, {}};
    QTest::newRow("a cleared fault comes back") << Scans{{ld}, {}, {ld}} << QList<bool>{true, true, true}
                                                << Scans{{ld}, {}, {ld}};
    QTest::newRow("a block not yet filled clears nothing") << Scans{{ld}, {}, {ld}} << QList<bool>{true, false, true}
                                                           << Scans{{ld}, {}, {}};
    QTest::newRow("one of two clears") << Scans{{ld, pd}, {pd}, {ld, pd}} << QList<bool>{true, true, true}
                                       << Scans{{ld, pd}, {}, {ld}};
  }
  void faultsAreToldWhenTheyAppear() {
    QFETCH(Scans, faults);
    QFETCH(QList<bool>, filled);
    QFETCH(Scans, told);
    DeviceNotices notices;
    for (int i = 0; i < faults.size(); ++i)
      QCOMPARE(notices.newFaults(faults[i], filled[i]), told[i]);
  }

  // Reconnection states as a hang-up brings them: 1, then 2 after every failed reopen, 0 when
  // the device is back; and the next outage.
  void reconnectionStatesAreToldOncePerChange_data() {
    QTest::addColumn<QList<int>>("states");
    QTest::addColumn<QList<bool>>("told");
    QTest::newRow("a hang-up") << QList<int>{1, 2, 2, 2, 2, 0} << QList<bool>{true, true, false, false, false, true};
    QTest::newRow("two outages") << QList<int>{1, 2, 2, 0, 1, 2, 0}
                                 << QList<bool>{true, true, false, true, true, true, true};
    QTest::newRow("the last attempt, given up, back")
        << QList<int>{1, 2, 8, -1, 0} << QList<bool>{true, true, true, true, true};
  }
  void reconnectionStatesAreToldOncePerChange() {
    QFETCH(QList<int>, states);
    QFETCH(QList<bool>, told);
    DeviceNotices notices;
    for (int i = 0; i < states.size(); ++i)
      QVERIFY2(notices.autoConnectStateIsNews(states[i]) == told[i], qPrintable(QString::number(i)));
  }

  // Stream states repeat while their fault lasts; a reconnected device streams afresh.
  void streamStatesAreToldOncePerChange() {
    DeviceNotices notices;
    QVERIFY(notices.parsingStateIsNews(kvlidar::ParsingNoData));
    QVERIFY(!notices.parsingStateIsNews(kvlidar::ParsingNoData));
    QVERIFY(notices.parsingStateIsNews(kvlidar::ParsingBadChecksum));
    QVERIFY(notices.parsingStateIsNews(kvlidar::ParsingNoData));
    QVERIFY(notices.autoConnectStateIsNews(kvlidar::AutoConnectStarted));
    QVERIFY(!notices.parsingStateIsNews(kvlidar::ParsingNoData));  // the reconnection is no new stream yet
    QVERIFY(notices.autoConnectStateIsNews(kvlidar::AutoConnectDone));
    QVERIFY(notices.parsingStateIsNews(kvlidar::ParsingNoData));
  }

  // A new connection: what the device reports is news again.
  void aNewConnectionStartsOver() {
    DeviceNotices notices;
    const QStringList ld{QStringLiteral("LD电压异常")};
    QCOMPARE(notices.newFaults(ld, true), ld);
    QVERIFY(notices.autoConnectStateIsNews(kvlidar::AutoConnectGaveUp));
    QVERIFY(notices.parsingStateIsNews(kvlidar::ParsingNoData));
    notices.restart();
    QCOMPARE(notices.newFaults(ld, true), ld);
    QVERIFY(notices.autoConnectStateIsNews(kvlidar::AutoConnectGaveUp));
    QVERIFY(notices.parsingStateIsNews(kvlidar::ParsingNoData));
  }
};

QTEST_GUILESS_MAIN(TestDeviceNotices)
#include "test_device_notices.moc"
