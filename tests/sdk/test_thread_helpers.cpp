#include "prompt_bound.h"
#include "thread_helpers.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class TestThreadHelpers : public QObject {
  Q_OBJECT

  // Holds the locker on another thread until told to let go.
  struct Holder {
    explicit Holder(MutexLocker &locker) {
      thread = std::thread([&] {
        locker.lock(kWaitForever);
        held = true;
        while (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        locker.unlock();
      });
      while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Holder() {
      letGo = true;
      thread.join();
    }
    std::thread thread;
    std::atomic<bool> held{false};
    std::atomic<bool> letGo{false};
  };

 private slots:
  void lockTimeouts_data() {
    QTest::addColumn<uint32_t>("timeoutMs");
    QTest::addColumn<int>("minElapsedMs");
    QTest::newRow("0 ms returns at once") << 0u << 0;
    QTest::newRow("100 ms waits it out") << 100u << 90;
  }
  void lockTimeouts() {
    QFETCH(uint32_t, timeoutMs);
    QFETCH(int, minElapsedMs);
    MutexLocker locker;
    Holder holder(locker);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(locker.lock(timeoutMs), -1);
    QVERIFY(timer.elapsed() >= minElapsedMs);
    // The holder keeps the lock until this function returns: a lock that ignored its time-out
    // would wait for ever.
    QVERIFY(timer.elapsed() < kPromptOnALoadedMachineMs);
  }

  void unlimitedLockWaitsForTheHolder() {
    MutexLocker locker;
    std::atomic<int> result{1};
    std::thread waiter;
    {
      Holder holder(locker);
      waiter = std::thread([&] {
        result = locker.lock(kWaitForever);
        locker.unlock();
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      QCOMPARE(result.load(), 1);  // still waiting while held
    }
    waiter.join();
    QCOMPARE(result.load(), 0);
  }

  void lockIsRecursiveAndReleaseEndsIt() {
    MutexLocker locker;
    QCOMPARE(locker.lock(0), 0);
    QCOMPARE(locker.lock(0), 0);
    locker.unlock();
    locker.unlock();
    locker.release();
    QVERIFY(!locker.isValid());
    QCOMPARE(locker.lock(0), -2);
    locker.unlock();  // harmless on a released mutex
  }

  void scopedLockerUnlocks() {
    MutexLocker locker;
    {
      ScopedLocker guard(locker, 0);
      QVERIFY(guard.locked());
    }
    std::atomic<int> result{1};
    std::thread([&] {
      result = locker.lock(0);
      if (result == 0) locker.unlock();
    }).join();
    QCOMPARE(result.load(), 0);
  }

  void signalWithoutWaiterIsKeptForOneWait() {
    AutoResetEvent event;
    event.set();
    event.set();  // two signals before a wait count as one
    QCOMPARE(event.wait(0), 0);
    QCOMPARE(event.wait(0), -1);
    event.set();
    event.reset();
    QCOMPARE(event.wait(10), -1);
  }

  void oneSignalWakesExactlyOneWaiter() {
    AutoResetEvent event;
    std::atomic<int> woken{0};
    std::thread a([&] { if (event.wait(500) == 0) ++woken; });
    std::thread b([&] { if (event.wait(500) == 0) ++woken; });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    event.set();
    a.join();
    b.join();
    QCOMPARE(woken.load(), 1);
  }

  void scanThreadStartAndStop() {
    Thread thread;
    AutoResetEvent event;
    std::atomic<bool> scanning{false};
    struct Context {
      std::atomic<bool> *scanning;
      AutoResetEvent *event;
      std::atomic<int> loops{0};
    } context{&scanning, &event};
    auto routine = [](void *param) -> int {
      auto *ctx = static_cast<Context *>(param);
      while (*ctx->scanning) {
        ++ctx->loops;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return 42;
    };
    QCOMPARE(startScanThread(thread, routine, &context, scanning), 0);
    QVERIFY(scanning);
    QCOMPARE(startScanThread(thread, routine, &context, scanning), -2);  // one thread per driver
    scanning = true;
    QTRY_VERIFY(context.loops > 0);
    stopScanThread(thread, scanning, event);
    QVERIFY(!scanning);
    QVERIFY(!scanThreadActive(thread));
    QCOMPARE(thread.exitCode.load(), 42);
    QCOMPARE(event.wait(0), 0);  // the stop signalled a possibly waiting fetch

    // A stop with no thread only clears the flag (and sleeps 10 ms); nothing is signalled.
    QElapsedTimer timer;
    timer.start();
    stopScanThread(thread, scanning, event);
    QVERIFY(timer.elapsed() >= 10);
    QCOMPARE(event.wait(0), -1);
  }

  // A driver's scan thread is stopped by the acquisition task and by commands from the GUI
  // thread, possibly at the same moment: one of them joins, the others wait for that join, and
  // all return once the thread has ended.
  void stopFromManyThreadsAtOnceJoinsOnce() {
    Thread thread;
    AutoResetEvent event;
    std::atomic<bool> scanning{false};
    struct Context {
      std::atomic<bool> *scanning;
      std::atomic<bool> ended{false};
    } context{&scanning};
    auto routine = [](void *param) -> int {
      auto *ctx = static_cast<Context *>(param);
      while (*ctx->scanning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Slow to wind down, so that the stoppers' joins overlap.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ctx->ended = true;
      return 7;
    };
    for (int round = 0; round < 3; ++round) {
      context.ended = false;
      QCOMPARE(startScanThread(thread, routine, &context, scanning), 0);
      QVERIFY(scanThreadActive(thread));
      std::atomic<int> returned{0};
      std::atomic<int> returnedEarly{0};
      std::vector<std::thread> stoppers;
      for (int i = 0; i < 6; ++i)
        stoppers.emplace_back([&] {
          stopScanThread(thread, scanning, event);
          if (!context.ended) ++returnedEarly;
          ++returned;
        });
      for (std::thread &t : stoppers) t.join();
      QCOMPARE(returned.load(), 6);
      QCOMPARE(returnedEarly.load(), 0);
      QVERIFY(!scanThreadActive(thread));
      QCOMPARE(thread.exitCode.load(), 7);
    }
  }

  void clocks() {
    // 1601-01-01 to now: at least 2020-01-01 (13222656000 s after 1601) and before 2100.
    const uint64_t now = getTimeNs();
    QVERIFY(now > 13222656000ULL * 1000000000ULL);
    QVERIFY(now < 15778368000ULL * 1000000000ULL);
    // The same instant seen from the Unix epoch.
    const uint64_t unixNs =
        uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count());
    const int64_t offsetS = int64_t((getTimeNs() - unixNs) / 1000000000ULL);
    QVERIFY(qAbs(offsetS - 11644473600LL) <= 1);

    const uint64_t t0 = getTimeNs();
    const int64_t tick0 = getTickMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t dt = getTimeNs() - t0;
    QVERIFY(dt >= 19000000ULL && dt < 500000000ULL);
    const int64_t dtick = getTickMs() - tick0;
    QVERIFY(dtick >= 19 && dtick < 500);
  }

  void crcTableEntries_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("value");
    QTest::newRow("0") << 0x00 << 0x00;
    QTest::newRow("1") << 0x01 << 0x07;
    QTest::newRow("7") << 0x07 << 0x15;
    QTest::newRow("0x80") << 0x80 << 0x89;
    QTest::newRow("0xFF") << 0xFF << 0xF3;
  }
  void crcTableEntries() {
    QFETCH(int, index);
    QFETCH(int, value);
    buildCrc8Table();
    buildCrc8Table();  // building again gives the same table
    QCOMPARE(int(crc8Table[index]), value);
  }
};

QTEST_GUILESS_MAIN(TestThreadHelpers)
#include "test_thread_helpers.moc"
