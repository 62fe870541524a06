// The scan-thread pieces the serial drivers share: the reconnection's back-off and states, the
// revolution assembly, the rate limit of stream states and the queue delay. The drivers' own
// tests run them against the emulators; here each is driven by a scripted driver side.
#include "parsing_reporter.h"
#include "reconnection.h"
#include "revolution_assembler.h"
#include "scan_loop.h"

#include <QElapsedTimer>
#include <QtTest>

#include <mutex>
#include <thread>

using kvlidar::BackoffPolicy;
using kvlidar::Reconnection;
using kvlidar::ReconnectionSteps;
using Restart = ReconnectionSteps::Restart;

namespace {

// A driver side that follows a script: how many reopens fail before one succeeds, per attempt,
// and what each restart gives. Records the states and when each step ran.
class ScriptedSteps : public ReconnectionSteps {
 public:
  std::vector<int> failingReopens;  // per attempt; missing entries: none fail
  std::vector<Restart> restarts;    // per attempt; missing entries: Started
  bool channelLeft = true;
  std::function<void()> duringReopen;  // runs before every reopen

  std::vector<int> states;
  std::vector<qint64> closeTimes, reopenTimes;
  int attempts = 0;

  ScriptedSteps() { m_clock.start(); }

  void report(int32_t state) override { states.push_back(state); }
  bool closeChannel(int) override {
    closeTimes.push_back(m_clock.elapsed());
    ++attempts;
    m_failed = 0;
    return channelLeft;
  }
  bool reopen() override {
    if (duringReopen) duringReopen();
    reopenTimes.push_back(m_clock.elapsed());
    const size_t attempt = size_t(attempts - 1);
    const int failing = attempt < failingReopens.size() ? failingReopens[attempt] : 0;
    return m_failed++ >= failing;
  }
  bool connected() override { return true; }
  Restart restart(int &) override {
    const size_t attempt = size_t(attempts - 1);
    return attempt < restarts.size() ? restarts[attempt] : Restart::Started;
  }
  // The stream after a restart that was answered: what 'streams' says for the attempt (missing
  // entries: a good batch at once). 'onStream' runs before each answer.
  bool streamsAgain(uint32_t timeoutMs) override {
    streamTimeouts.push_back(timeoutMs);
    streamAttempts.push_back(attempts);
    if (onStream) onStream();
    const size_t attempt = size_t(attempts - 1);
    return attempt < streams.size() ? streams[attempt] : true;
  }
  // The stream after the last attempt: what listenAnswers says, in turn, then nothing. With
  // nothing left to answer, the listening is stopped (scanning cleared), as a caller would.
  bool listen(uint32_t timeoutMs) override {
    listenTimeouts.push_back(timeoutMs);
    const size_t turn = listenTimeouts.size() - 1;
    if (turn < listenAnswers.size()) return listenAnswers[turn];
    if (scanning) *scanning = false;
    return false;
  }

  std::vector<bool> listenAnswers;     // what each listen() answers
  std::vector<uint32_t> listenTimeouts;  // what each listen() was given
  std::atomic<bool> *scanning = nullptr;  // cleared once the answers run out

  std::vector<bool> streams;             // per attempt, what streamsAgain() answers
  std::function<void()> onStream;
  std::vector<uint32_t> streamTimeouts;  // what each streamsAgain() was given
  std::vector<int> streamAttempts;       // the attempt of each

 private:
  QElapsedTimer m_clock;
  int m_failed = 0;
};

BackoffPolicy quickPolicy() {
  BackoffPolicy policy;
  policy.attemptStepMs = 40;
  policy.attemptCap = 2;
  policy.reopenStepMs = 20;
  policy.reopenCap = 25;
  policy.settleMs = 0;
  policy.lastLookMs = 20;
  policy.listenTurnMs = 30;
  return policy;
}

node_info nodeOf(uint8_t sync, uint16_t distance, uint64_t stamp = 0, uint8_t frequency = 0) {
  node_info node;
  node.syncFlag = sync;
  node.distance = distance;
  node.stamp = stamp;
  node.scanFrequency = frequency;
  return node;
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<bool>)
Q_DECLARE_METATYPE(std::vector<uint32_t>)

class TestScanThreadPieces : public QObject {
  Q_OBJECT
 private slots:
  void backoffGrowsPerAttemptAndPerReopen();
  void backoffIsCappedAndRestartsAfterAGoodBatch();
  void gaveUp_data();
  void gaveUp();
  void reconnectionsThatEndedWithScansEachHaveTheWholeAllowance();
  void streamAfterTheLastAttemptIsTakenUntilTheStop_data();
  void streamAfterTheLastAttemptIsTakenUntilTheStop();
  void answeredRestartCountsWhenTheStreamComes_data();
  void answeredRestartCountsWhenTheStreamComes();
  void givenUpDeviceIsListenedToForTheStreamsPatience();
  void stopCutsALongBackoffShort();
  void lostDeviceError_data();
  void lostDeviceError();

  void revolutionsRunFromOneScanStartToTheNext();
  void lostRevolutionIsDropped();
  void revolutionBeyondItsCapacityKeepsTheLastNode();

  void rateLimitSharesOneClock();

  void queueDelay_data();
  void queueDelay();
};

void TestScanThreadPieces::backoffGrowsPerAttemptAndPerReopen() {
  std::atomic<bool> scanning{true}, autoReconnect{true};
  Reconnection reconnection(scanning, autoReconnect, quickPolicy());
  ScriptedSteps steps;
  steps.failingReopens = {2, 0};
  steps.restarts = {Restart::NextAttempt, Restart::Started};

  QCOMPARE(reconnection.run(steps, -2), 0);
  QCOMPARE(steps.states, (std::vector<int>{1, 2, 2, 0}));
  QVERIFY(!reconnection.reconnecting());
  QVERIFY(scanning);

  // Lower bounds only: a loaded machine may sleep longer, never shorter.
  QCOMPARE(steps.reopenTimes.size(), size_t(4));
  QVERIFY(steps.reopenTimes[0] - steps.closeTimes[0] >= 38);  // attempt 1: 1 x 40 ms
  QVERIFY(steps.reopenTimes[1] - steps.reopenTimes[0] >= 18);  // first failed reopen: 20 ms
  QVERIFY(steps.reopenTimes[2] - steps.reopenTimes[1] >= 38);  // second: 40 ms
  QVERIFY(steps.reopenTimes[3] - steps.closeTimes[1] >= 78);  // attempt 2: 2 x 40 ms
}

// The back-off step of each attempt (the multiple of attemptStepMs it sleeps) is capped, and the
// reconnection that comes right after one that ended with scans, before the scan loop read a batch
// of its own, starts at the shortest again: the outages of a device that drops off again and
// again are each recovered as fast as the first.
void TestScanThreadPieces::backoffIsCappedAndRestartsAfterAGoodBatch() {
  std::atomic<bool> scanning{true}, autoReconnect{true};
  Reconnection reconnection(scanning, autoReconnect, quickPolicy());
  for (int outage = 1; outage <= 3; ++outage) {
    ScriptedSteps steps;
    steps.restarts = {Restart::NextAttempt, Restart::NextAttempt, Restart::NextAttempt};
    std::vector<int> steppedBy;
    steps.duringReopen = [&] { steppedBy.push_back(reconnection.retryCount()); };
    QCOMPARE(reconnection.run(steps, -1), 0);
    QCOMPARE(steps.attempts, 4);
    QCOMPARE(steppedBy, (std::vector<int>{1, 2, 2, 2}));
  }
}

void TestScanThreadPieces::gaveUp_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<std::vector<int>>("states");
  QTest::addColumn<bool>("scanningAfter");
  // Called off, it tells nothing more: not even that it began when it was called off before, and
  // no failed reopen after the one during which it was.
  QTest::newRow("auto-reconnect off from the start") << "off" << std::vector<int>{} << true;
  QTest::newRow("auto-reconnect switched off while reopening")
      << "off while reopening" << std::vector<int>{1, 2, 2} << false;
  QTest::newRow("restart gives up") << "restart gives up" << std::vector<int>{1} << false;
  QTest::newRow("nothing left to close") << "no channel" << std::vector<int>{1} << true;
  // A device whose port opens every time but that never starts again: the attempts that reached
  // it are limited; failed reopens (an unplugged device) are not. The give-up lasts until the
  // scan thread is stopped.
  QTest::newRow("device reached five times without starting")
      << "never starts" << std::vector<int>{1, 2, 2, 2, 8, -1} << false;
}

void TestScanThreadPieces::gaveUp() {
  QFETCH(QString, how);
  QFETCH(std::vector<int>, states);
  QFETCH(bool, scanningAfter);
  std::atomic<bool> scanning{true}, autoReconnect{true};
  Reconnection reconnection(scanning, autoReconnect, quickPolicy());
  ScriptedSteps steps;
  if (how == "off") autoReconnect = false;
  int reopens = 0;  // outlives the run: the step below counts into it
  if (how == "off while reopening") {
    steps.failingReopens = {1000};
    steps.duringReopen = [&] {
      if (++reopens == 3) autoReconnect = false;
    };
  }
  if (how == "restart gives up") steps.restarts = {Restart::GiveUp};
  if (how == "no channel") steps.channelLeft = false;
  if (how == "never starts") {
    steps.failingReopens = {3};  // the first attempt finds no port three times
    steps.restarts.assign(5, Restart::NextAttempt);
    steps.listenAnswers = {false};  // nothing at the last look; stopped while listening after it
    steps.scanning = &scanning;
  }

  QCOMPARE(reconnection.run(steps, -2), -2);
  QCOMPARE(steps.states, states);
  QCOMPARE(bool(scanning), scanningAfter);
  QVERIFY(!reconnection.reconnecting());
  if (how == "never starts") QCOMPARE(steps.attempts, 5);
}

// Outage after outage, each recovered with scans and each followed by the next before the scan
// loop read a batch of its own (a device that drops off again right after it is back): every
// reconnection has the device's whole allowance, more of them in a row than it allows attempts.
// A device that brought no scan within one reconnection is still given up after that allowance.
void TestScanThreadPieces::reconnectionsThatEndedWithScansEachHaveTheWholeAllowance() {
  std::atomic<bool> scanning{true}, autoReconnect{true};
  const BackoffPolicy policy = quickPolicy();
  Reconnection reconnection(scanning, autoReconnect, policy);
  reconnection.setStreamPatience(10, 1);
  for (int outage = 1; outage <= 2 * policy.reachedAttemptCap; ++outage) {
    // Streams only after the last restart allowed.
    ScriptedSteps steps;
    steps.streams.assign(size_t(policy.reachedAttemptCap - 1), false);
    steps.streams.push_back(true);
    QCOMPARE(reconnection.run(steps, -1), 0);
    QCOMPARE(steps.states, (std::vector<int>{1, 8, 0}));
    QCOMPARE(steps.attempts, policy.reachedAttemptCap);
  }
  ScriptedSteps silent;
  silent.streams.assign(size_t(policy.reachedAttemptCap), false);
  silent.listenAnswers = {false};
  silent.scanning = &scanning;
  QCOMPARE(reconnection.run(silent, -1), -2);
  QCOMPARE(silent.states, (std::vector<int>{1, 8, -1}));
  QCOMPARE(silent.attempts, policy.reachedAttemptCap);
}

// Once the last attempt failed nothing more is sent, but the device's stream is read until the
// scan thread is stopped: a device already streaming again is back without a give-up; one that
// streams later is back after it; one that never does is given up when the thread stops. A read
// that fails at once is waited out to its turn's end, so the listening never spins.
void TestScanThreadPieces::streamAfterTheLastAttemptIsTakenUntilTheStop_data() {
  QTest::addColumn<std::vector<bool>>("answers");
  QTest::addColumn<int>("result");
  QTest::addColumn<std::vector<int>>("states");
  // What each listen is given: the short first look, then turns of their own length; the last
  // listen, once the answers have run out, is the one during which the thread is stopped.
  QTest::addColumn<std::vector<uint32_t>>("listenTimeouts");
  // The failed turns after the first look that are waited out to their ends.
  QTest::addColumn<int>("waitedTurns");
  const uint32_t look = uint32_t(quickPolicy().lastLookMs);
  const uint32_t turn = uint32_t(quickPolicy().listenTurnMs);
  QTest::newRow("streams at the first look")
      << std::vector<bool>{true} << 0 << std::vector<int>{1, 8, 0} << std::vector<uint32_t>{look} << 0;
  QTest::newRow("streams after the give-up")
      << std::vector<bool>{false, false, false, true} << 0 << std::vector<int>{1, 8, -1, 0}
      << std::vector<uint32_t>{look, turn, turn, turn} << 2;
  QTest::newRow("never streams") << std::vector<bool>{false, false} << -2 << std::vector<int>{1, 8, -1}
                                 << std::vector<uint32_t>{look, turn, turn} << 1;
}
void TestScanThreadPieces::streamAfterTheLastAttemptIsTakenUntilTheStop() {
  QFETCH(std::vector<bool>, answers);
  QFETCH(int, result);
  QFETCH(std::vector<int>, states);
  QFETCH(std::vector<uint32_t>, listenTimeouts);
  QFETCH(int, waitedTurns);
  std::atomic<bool> scanning{true}, autoReconnect{true};
  const BackoffPolicy policy = quickPolicy();
  Reconnection reconnection(scanning, autoReconnect, policy);
  ScriptedSteps steps;
  steps.restarts.assign(size_t(policy.reachedAttemptCap), Restart::NextAttempt);
  steps.listenAnswers = answers;
  steps.scanning = &scanning;
  QElapsedTimer timer;
  timer.start();
  QCOMPARE(reconnection.run(steps, -1), result);
  const qint64 listenedMs = timer.elapsed();
  QCOMPARE(steps.states, states);
  QCOMPARE(steps.attempts, policy.reachedAttemptCap);
  QVERIFY(!reconnection.reconnecting());
  QCOMPARE(bool(scanning), result == 0);
  QCOMPARE(steps.listenTimeouts, listenTimeouts);
  // Lower bound only: every failed turn after the first look was waited out.
  if (waitedTurns > 0)
    QVERIFY2(listenedMs >= waitedTurns * (policy.listenTurnMs - 2), qPrintable(QString::number(listenedMs)));
}

// Only a good batch after a restart is a device scanning again. A restart it answered is given
// the stream's patience (here 2 reads of 30 ms) and is otherwise a failed attempt like one it did
// not answer: the reconnection goes on without saying it succeeded, and gives up after as many
// attempts as for a device that answers nothing. A stop while the stream is read says nothing.
void TestScanThreadPieces::answeredRestartCountsWhenTheStreamComes_data() {
  QTest::addColumn<std::vector<bool>>("streams");
  QTest::addColumn<bool>("stopWhileReading");
  QTest::addColumn<int>("result");
  QTest::addColumn<std::vector<int>>("states");
  QTest::addColumn<int>("attempts");
  QTest::newRow("streams after the first restart") << std::vector<bool>{true} << false << 0 << std::vector<int>{1, 0} << 1;
  QTest::newRow("streams after the third restart")
      << std::vector<bool>{false, false, true} << false << 0 << std::vector<int>{1, 0} << 3;
  QTest::newRow("streams after the last restart")
      << std::vector<bool>{false, false, false, false, true} << false << 0 << std::vector<int>{1, 8, 0} << 5;
  QTest::newRow("answers every restart, never streams")
      << std::vector<bool>(5, false) << false << -2 << std::vector<int>{1, 8, -1} << 5;
  QTest::newRow("stopped while the stream is read")
      << std::vector<bool>{false, true} << true << -2 << std::vector<int>{1} << 1;
}

void TestScanThreadPieces::answeredRestartCountsWhenTheStreamComes() {
  QFETCH(std::vector<bool>, streams);
  QFETCH(bool, stopWhileReading);
  QFETCH(int, result);
  QFETCH(std::vector<int>, states);
  QFETCH(int, attempts);
  std::atomic<bool> scanning{true}, autoReconnect{true};
  Reconnection reconnection(scanning, autoReconnect, quickPolicy());
  reconnection.setStreamPatience(30, 2);
  ScriptedSteps steps;
  steps.streams = streams;
  steps.listenAnswers = {false};  // nothing at the last look; stopped while listening after it
  steps.scanning = &scanning;
  if (stopWhileReading) steps.onStream = [&] { scanning = false; };
  QCOMPARE(reconnection.run(steps, -1), result);
  QCOMPARE(steps.states, states);
  QCOMPARE(steps.attempts, attempts);
  QVERIFY(!reconnection.reconnecting());
  QCOMPARE(bool(scanning), result == 0);
  if (stopWhileReading) return;
  // Every silent restart was read for the whole patience, the one that streamed until it did.
  std::vector<int> expectedAttempts;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const bool streamed = size_t(attempt - 1) < streams.size() && streams[size_t(attempt - 1)];
    expectedAttempts.insert(expectedAttempts.end(), streamed ? 1 : 2, attempt);
  }
  QCOMPARE(steps.streamAttempts, expectedAttempts);
  for (uint32_t timeout : steps.streamTimeouts) QCOMPARE(timeout, 30u);
}

// A device given up that nobody stops: its stream is read for the stream's patience, then the
// reconnection ends by itself (and with it the scan thread), so the program stops the device.
void TestScanThreadPieces::givenUpDeviceIsListenedToForTheStreamsPatience() {
  std::atomic<bool> scanning{true}, autoReconnect{true};
  const BackoffPolicy policy = quickPolicy();
  Reconnection reconnection(scanning, autoReconnect, policy);
  reconnection.setStreamPatience(100, 2);
  ScriptedSteps steps;
  steps.streams.assign(size_t(policy.reachedAttemptCap), false);
  steps.listenAnswers.assign(1000, false);  // never streams, and never runs out
  std::atomic<bool> done{false};
  std::atomic<int> result{1};
  QElapsedTimer timer;
  timer.start();
  std::thread scanThread([&] {
    result = reconnection.run(steps, -1);
    done = true;
  });
  const bool endedByItself = QTest::qWaitFor([&] { return bool(done); }, 10000);
  scanning = false;  // releases a reconnection that would listen on
  scanThread.join();
  QVERIFY2(endedByItself, "the reconnection listened on until it was stopped");
  QCOMPARE(int(result), -2);
  QCOMPARE(steps.states, (std::vector<int>{1, 8, -1}));
  QVERIFY(!reconnection.reconnecting());
  // The first look, then turns of at most listenTurnMs, none beyond the patience; a lower bound
  // only on the time it took.
  QCOMPARE(steps.listenTimeouts.front(), uint32_t(policy.lastLookMs));
  uint32_t listened = 0;
  for (size_t i = 1; i < steps.listenTimeouts.size(); ++i) {
    QVERIFY(steps.listenTimeouts[i] <= uint32_t(policy.listenTurnMs));
    listened += steps.listenTimeouts[i];
  }
  QVERIFY2(listened <= 200 && steps.listenTimeouts.size() >= 1 + 200 / size_t(policy.listenTurnMs),
           qPrintable(QString::number(listened)));
  QVERIFY(timer.elapsed() >= 200);
}

void TestScanThreadPieces::stopCutsALongBackoffShort() {
  std::atomic<bool> scanning{true}, autoReconnect{true};
  BackoffPolicy slow;
  slow.attemptStepMs = 60000;
  Reconnection reconnection(scanning, autoReconnect, slow);
  ScriptedSteps steps;
  int result = 0;
  QElapsedTimer timer;
  timer.start();
  std::thread scanThread([&] { result = reconnection.run(steps, -2); });
  QTRY_VERIFY(reconnection.reconnecting());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  scanning = false;  // what stop() and every command do to the scan thread
  scanThread.join();
  QVERIFY2(timer.elapsed() < 20000, "the back-off was slept out");
  QCOMPARE(result, -2);
  QCOMPARE(steps.states, std::vector<int>{1});  // in particular no 0
  QVERIFY(steps.reopenTimes.empty());
  QVERIFY(autoReconnect);  // kept for the next start
}

void TestScanThreadPieces::lostDeviceError_data() {
  QTest::addColumn<std::vector<int>>("waitingPerClose");
  QTest::addColumn<int>("error");
  QTest::newRow("silent device") << std::vector<int>{0} << 15;
  QTest::newRow("silent twice") << std::vector<int>{0, 0} << 15;
  QTest::newRow("seven bytes") << std::vector<int>{7} << 14;
  QTest::newRow("fourteen bytes") << std::vector<int>{14} << 14;
  QTest::newRow("five bytes") << std::vector<int>{5} << 16;
  QTest::newRow("3 then 4 add up to 7") << std::vector<int>{3, 4} << 14;
}

void TestScanThreadPieces::lostDeviceError() {
  QFETCH(std::vector<int>, waitingPerClose);
  QFETCH(int, error);
  std::atomic<bool> scanning{true}, autoReconnect{true};
  Reconnection reconnection(scanning, autoReconnect);
  int32_t last = -1;
  for (int waiting : waitingPerClose) last = reconnection.lostDeviceError(size_t(waiting));
  QCOMPARE(last, error);
  reconnection.resetAfterGoodBatch();
  QCOMPARE(reconnection.lostDeviceError(0), 15);
}

void TestScanThreadPieces::revolutionsRunFromOneScanStartToTheNext() {
  kvlidar::RevolutionAssembler assembler;
  assembler.reset();
  std::vector<std::vector<node_info>> published;
  auto publish = [&](const node_info *nodes, size_t count) {
    published.emplace_back(nodes, nodes + count);
  };
  node_info closing = nodeOf(1, 300, 777, 95);
  closing.packetError = 1;
  for (const node_info &node : {nodeOf(1, 100, 5, 90), nodeOf(2, 101), nodeOf(2, 102), closing,
                                nodeOf(2, 301), nodeOf(1, 500, 9)})
    assembler.add(node, publish);

  QCOMPARE(published.size(), size_t(2));  // nothing before the second scan-start node
  const std::vector<node_info> &first = published[0];
  QCOMPARE(first.size(), size_t(3));
  QCOMPARE(first[0].distance, uint16_t(100));
  QCOMPARE(first[0].stamp, uint64_t(777));  // taken over from the node that closed it
  QCOMPARE(first[0].scanFrequency, uint8_t(95));
  QCOMPARE(first[0].packetError, uint8_t(1));
  QCOMPARE(first[2].distance, uint16_t(102));
  QCOMPARE(published[1].size(), size_t(2));
  QCOMPARE(published[1][0].distance, uint16_t(300));
  QCOMPARE(published[1][0].stamp, uint64_t(9));
  QCOMPARE(assembler.count(), size_t(1));
}

void TestScanThreadPieces::lostRevolutionIsDropped() {
  kvlidar::RevolutionAssembler assembler;
  assembler.reset();
  std::vector<size_t> sizes;
  auto publish = [&](const node_info *, size_t count) { sizes.push_back(count); };
  assembler.add(nodeOf(1, 1), publish);
  assembler.add(nodeOf(2, 2), publish);
  assembler.discard();  // a time-out while it was gathered
  assembler.add(nodeOf(1, 3), publish);
  assembler.add(nodeOf(2, 4), publish);
  assembler.add(nodeOf(2, 5), publish);
  assembler.add(nodeOf(1, 6), publish);
  QCOMPARE(sizes, std::vector<size_t>{3});
}

void TestScanThreadPieces::revolutionBeyondItsCapacityKeepsTheLastNode() {
  kvlidar::RevolutionAssembler assembler(5);
  assembler.reset();
  std::vector<node_info> published;
  auto publish = [&](const node_info *nodes, size_t count) { published.assign(nodes, nodes + count); };
  assembler.add(nodeOf(1, 0), publish);
  for (uint16_t d = 1; d <= 8; ++d) assembler.add(nodeOf(2, d), publish);
  QCOMPARE(assembler.count(), size_t(5));
  assembler.add(nodeOf(1, 99), publish);
  QCOMPARE(published.size(), size_t(5));
  QCOMPARE(published[3].distance, uint16_t(3));
  QCOMPARE(published[4].distance, uint16_t(8));

  // The default capacity is what a published revolution may hold at most.
  kvlidar::RevolutionAssembler full;
  full.reset();
  full.add(nodeOf(1, 0), publish);
  for (int i = 0; i < 8000; ++i) full.add(nodeOf(2, 1), publish);
  full.add(nodeOf(1, 0), publish);
  QCOMPARE(published.size(), size_t(7199));
}

void TestScanThreadPieces::rateLimitSharesOneClock() {
  std::mutex lock;
  std::vector<int> seen;
  kvlidar::ParsingCallback callback;
  kvlidar::ParsingReporter reporter(callback, 100);
  QVERIFY(!reporter.reportLimited(6));  // no callback: dropped

  callback = [&](int32_t state) {
    std::lock_guard<std::mutex> guard(lock);
    seen.push_back(state);
  };
  reporter.restartClock();
  QVERIFY(!reporter.reportLimited(6));  // within the interval of the restart
  QVERIFY(reporter.report(11));         // not rate-limited
  std::this_thread::sleep_for(std::chrono::milliseconds(130));
  QVERIFY(reporter.reportLimited(2));
  QVERIFY(!reporter.reportLimited(6));  // another code, the same clock
  QCOMPARE(seen, (std::vector<int>{11, 2}));
}

void TestScanThreadPieces::queueDelay_data() {
  QTest::addColumn<int>("waiting");
  QTest::addColumn<qulonglong>("delay");
  // Packets of 40 two-byte samples behind a 10-byte header; 100 ns per byte, 1000 ns per sample.
  QTest::newRow("nothing waiting") << 0 << 0ull;
  QTest::newRow("part of a header") << 10 << 1000ull;
  QTest::newRow("header and one byte") << 11 << 1100ull;
  QTest::newRow("header and two samples") << 14 << 3400ull;
  QTest::newRow("one packet") << 90 << 49000ull;
  QTest::newRow("one packet and a header") << 100 << 50000ull;
  QTest::newRow("two packets and 3 samples") << 196 << 19600ull + 80000ull + 3000ull;
}

void TestScanThreadPieces::queueDelay() {
  QFETCH(int, waiting);
  QFETCH(qulonglong, delay);
  QCOMPARE(qulonglong(kvlidar::queueDelayNs(size_t(waiting), 100, 1000, {90, 40, 10})), delay);
}

QTEST_GUILESS_MAIN(TestScanThreadPieces)
#include "test_scan_thread_pieces.moc"
