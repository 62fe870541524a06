// The bound on live scans under way to the GUI thread: per module, drops counted, and the window
// keeping it while its thread is stalled.
#include "event_waits.h"
#include "live_scan_gate.h"
#include "orvix_main_window.h"

#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class TestLiveScanGate : public QObject {
  Q_OBJECT

 private slots:
  // ops: "a<m>" admits a scan of module m, "d<m>" delivers one; admitted: per admit, y or n.
  void admitsAtMostTheLimitPerModule_data() {
    QTest::addColumn<QString>("ops");
    QTest::addColumn<QString>("admitted");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<QVector<int>>("underWay");
    QTest::newRow("two under way, the third dropped") << "a0 a0 a0" << "yyn" << 1 << QVector<int>{2, 0, 0};
    QTest::newRow("a delivery frees a place") << "a0 a0 d0 a0 a0" << "yyyn" << 1 << QVector<int>{2, 0, 0};
    QTest::newRow("modules apart") << "a0 a0 a1 a1 a2 a2 a1" << "yyyyyyn" << 1 << QVector<int>{2, 2, 2};
    QTest::newRow("an unknown module counts as module 0") << "a7 a0 a0 a1" << "yyny" << 1 << QVector<int>{2, 1, 0};
    QTest::newRow("a delivery never counts below zero") << "d1 d1 a1 a1 a1" << "yyn" << 1 << QVector<int>{0, 2, 0};
  }
  void admitsAtMostTheLimitPerModule() {
    QFETCH(QString, ops);
    QFETCH(QString, admitted);
    QFETCH(int, dropped);
    QFETCH(QVector<int>, underWay);
    LiveScanGate gate;
    QString got;
    for (const QString &op : ops.split(' ')) {
      const int module = op.mid(1).toInt();
      if (op[0] == 'a')
        got += gate.admit(module) ? 'y' : 'n';
      else
        gate.delivered(module);
    }
    QCOMPARE(got, admitted);
    QCOMPARE(gate.dropped(), uint64_t(dropped));
    QCOMPARE(gate.crossed(), uint64_t(admitted.count('y')));
    for (int m = 0; m < 3; ++m) QCOMPARE(gate.underWay(m), underWay[m]);
  }

  // The task admits while the GUI thread delivers: never more under way than the limit, and
  // every scan either crossed or counted as dropped.
  void boundHoldsAcrossThreads() {
    LiveScanGate gate;
    constexpr int kScans = 20000;
    std::atomic<int> inFlight{0};
    std::atomic<int> worst{0};
    std::atomic<bool> done{false};
    std::thread task([&] {
      for (int i = 0; i < kScans; ++i) {
        if (!gate.admit(0)) continue;
        const int now = inFlight.fetch_add(1) + 1;
        int seen = worst.load();
        while (now > seen && !worst.compare_exchange_weak(seen, now)) {
        }
      }
      done.store(true);
    });
    while (!done.load() || inFlight.load() > 0) {
      if (inFlight.load() == 0) {
        std::this_thread::yield();
        continue;
      }
      inFlight.fetch_sub(1);
      gate.delivered(0);
    }
    task.join();
    QVERIFY(worst.load() <= LiveScanGate::kDefaultPerModule);
    QCOMPARE(gate.crossed() + gate.dropped(), uint64_t(kScans));
    QCOMPARE(gate.underWay(0), 0);
  }

  // Scans posted while the GUI thread is busy wait as a bounded queue: the window handles the
  // ones under way and counts the rest as dropped.
  void stalledGuiThreadQueuesNoMoreThanTheLimit() {
    OrvixMainWindow window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int handled = 0;
    QObject probe;
    connect(&window, &OrvixMainWindow::lidarScanDataSender, &probe, [&handled](const LaserScan &) { ++handled; });
    LaserScan scan;
    scan.points.resize(7200);
    scan.pointCount = 7200;
    std::thread task([&] {
      for (int i = 0; i < 50; ++i) window.postLiveScan(scan);
    });
    task.join();
    QCOMPARE(window.liveScans().dropped(), uint64_t(50 - LiveScanGate::kDefaultPerModule));
    QVERIFY(QTest::qWaitFor([&] { return handled == LiveScanGate::kDefaultPerModule; }, 10000));
    // Every scan that was posted is queued ahead of this: none more comes.
    QVERIFY(deliverQueuedEvents(&probe));
    QCOMPARE(handled, LiveScanGate::kDefaultPerModule);
    QCOMPARE(window.liveScans().underWay(0), 0);
    // Once delivered, the places are free again.
    bool crossed = false;
    std::thread again([&] { crossed = window.postLiveScan(scan); });
    again.join();
    QVERIFY(crossed);
    QVERIFY(QTest::qWaitFor([&] { return handled == LiveScanGate::kDefaultPerModule + 1; }, 10000));
  }
};

QTEST_MAIN(TestLiveScanGate)
#include "test_live_scan_gate.moc"
