// The readers on a machine that gives them no thread: a process or cgroup thread limit makes
// pthread_create fail with EAGAIN. This test defines pthread_create itself, ahead of the C
// library (and of a sanitizer's own), so that it can refuse threads while a reader runs; the
// readers must then do their work on the calling thread and read exactly what they read with
// threads.
#include "ordered_workers.h"
#include "play_list_readers.h"

#include "record_fixtures.h"
#include "ros_bag_writer.h"
#include "test_environment.h"

#include <QTest>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Threads still allowed to start; negative: no limit.
std::atomic<int> g_threadsLeft{-1};
std::atomic<int> g_refused{0};

// Refuses threads past 'allowed' while it lives.
struct ThreadLimit {
  explicit ThreadLimit(int allowed) {
    g_refused = 0;
    g_threadsLeft = allowed;
  }
  ~ThreadLimit() { g_threadsLeft = -1; }
};

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes, void *(*start)(void *),
                              void *argument) {
  int left = g_threadsLeft.load();
  while (left >= 0) {
    if (left == 0) {
      ++g_refused;
      return EAGAIN;
    }
    if (g_threadsLeft.compare_exchange_weak(left, left - 1)) break;
  }
  using Create = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  return next(thread, attributes, start, argument);
}

namespace {

struct CountJob : OrderedJob {
  int index = 0;
  int result = -1;
  std::thread::id ranOn;
};
struct NoScratch {};
using CountWorkers = OrderedWorkers<CountJob, NoScratch>;

bool sameScans(const PlayList &a, const PlayList &b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i)
    if (!recfix::sameScan(a[i], b[i])) return false;
  return true;
}

}  // namespace

Q_DECLARE_METATYPE(CountWorkers::Start)
Q_DECLARE_METATYPE(CountWorkers::Wait)

class TestReaderThreads : public QObject {
  Q_OBJECT
  TestEnvironment m_env;

  QString path(const QString &name) const { return m_env.workDir() + QLatin1Char('/') + name; }

 private slots:
  // Every job runs, in order, whether no thread starts or only some of those asked for.
  void workersRunTheJobsHereWhenNoThreadStarts_data() {
    QTest::addColumn<CountWorkers::Start>("start");
    QTest::addColumn<CountWorkers::Wait>("wait");
    QTest::addColumn<int>("allowed");
    using S = CountWorkers::Start;
    using W = CountWorkers::Wait;
    QTest::newRow("lazily, no thread") << S::Lazily << W::Idle << 0;
    QTest::newRow("lazily, helping, no thread") << S::Lazily << W::Help << 0;
    QTest::newRow("lazily, one thread of three") << S::Lazily << W::Idle << 1;
    QTest::newRow("eagerly, no thread") << S::Eagerly << W::Idle << 0;
    QTest::newRow("eagerly, helping, no thread") << S::Eagerly << W::Help << 0;
    QTest::newRow("eagerly, two threads of three") << S::Eagerly << W::Idle << 2;
  }
  void workersRunTheJobsHereWhenNoThreadStarts() {
    QFETCH(CountWorkers::Start, start);
    QFETCH(CountWorkers::Wait, wait);
    QFETCH(int, allowed);
    std::vector<CountJob> jobs(40);
    int started = 0;
    {
      ThreadLimit limit(allowed);
      // A worker's job waits until every job is queued, so that each submit finds the workers
      // busy and a lazy start asks for another thread, however fast the first one would be.
      const std::thread::id caller = std::this_thread::get_id();
      std::mutex gateLock;
      std::condition_variable gateOpened;
      bool gateOpen = false;
      CountWorkers workers(3, start, wait, [&](CountJob &job, NoScratch &) {
        if (std::this_thread::get_id() != caller) {
          std::unique_lock<std::mutex> lock(gateLock);
          gateOpened.wait(lock, [&] { return gateOpen; });
        }
        job.result = job.index * job.index;
        job.ranOn = std::this_thread::get_id();
      });
      for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].index = int(i);
        workers.submit(&jobs[i]);
      }
      {
        std::lock_guard<std::mutex> lock(gateLock);
        gateOpen = true;
      }
      gateOpened.notify_all();
      for (CountJob &job : jobs) workers.waitFor(job);
      started = workers.started();
      workers.stop();
    }
    QCOMPARE(started, allowed);
    QVERIFY(g_refused > 0);
    for (const CountJob &job : jobs) QCOMPARE(job.result, job.index * job.index);
    if (allowed == 0)
      for (const CountJob &job : jobs) QCOMPARE(job.ranOn, std::this_thread::get_id());
  }

  // A bag with more than a megabyte of chunks, which the reader shares out among threads.
  void bagReadsWholeWhenNoThreadStarts() {
    std::vector<rosbagfix::BagMessage> messages;
    for (uint32_t i = 0; i < 400; ++i)
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), rosbagfix::laserScan(1000, 10 + i)));
    rosbagfix::BagOptions options;
    options.chunkThreshold = 64 << 10;
    const QString file = path("threads.bag");
    const QString error = rosbagfix::writeBag(file, messages, options);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    PlayList withThreads, without;
    {
      RosBagReader reader;
      QVERIFY(reader.open(file).ok());
      QVERIFY(reader.read(QStringLiteral("/scan"), withThreads).ok());
    }
    QCOMPARE(withThreads.size(), 400);
    {
      ThreadLimit limit(0);
      RosBagReader reader;
      QVERIFY(reader.open(file).ok());
      const PlayLoad read = reader.read(QStringLiteral("/scan"), without);
      QVERIFY2(read.ok(), qPrintable(read.text()));
      QVERIFY(g_refused > 0);
    }
    QVERIFY(sameScans(withThreads, without));
  }

  void recordingReadsWholeWhenNoThreadStarts() {
    QByteArray bytes = recfix::headerBytes(0);
    for (int i = 0; i < 2000; ++i) {
      LaserScan scan = recfix::distinctScan(500);
      scan.stamp = uint64_t(i);
      bytes += recfix::frameBytes(recfix::recordBytes(scan, scan.pointCount));
    }
    const QString file = path("threads.kvbag");
    QVERIFY(recfix::writeFile(file, bytes));
    PlayList withThreads, without;
    DataHeader header;
    QVERIFY(readRecording(file, withThreads, header).ok());
    QCOMPARE(withThreads.size(), 2000);
    {
      ThreadLimit limit(0);
      QVERIFY(readRecording(file, without, header).ok());
      QVERIFY(g_refused > 0);
    }
    QVERIFY(sameScans(withThreads, without));
  }
};

QTEST_GUILESS_MAIN(TestReaderThreads)
#include "test_reader_threads.moc"
