// The front class end to end: CKvLidar -> RV7 driver -> serial port -> pseudo-terminal -> RV7
// emulator with its scene of walls and target panels.
#include "device_test_support.h"
#include "kv_lidar.h"
#include "rv7_emulator.h"
#include "reconnection.h"
#include "rv7_lidar_setup.h"
#include "selog.h"
#include "test_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
int threadCount() { return int(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

int64_t steadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// When the emulator finished writing each scan packet, by module address (steady clock, ns).
struct PacketClock {
  std::mutex lock;
  std::vector<std::pair<uint8_t, int64_t>> written;
  void add(uint8_t address, int64_t ns) {
    std::lock_guard<std::mutex> g(lock);
    written.emplace_back(address, ns);
  }
  // Mean time between two packets of the module written within [from, to]; 0 with fewer than two.
  double meanIntervalNs(uint8_t address, int64_t from, int64_t to) {
    std::lock_guard<std::mutex> g(lock);
    int64_t first = 0, last = 0;
    int count = 0;
    for (const auto &packet : written) {
      if (packet.first != address || packet.second < from || packet.second > to) continue;
      if (count++ == 0) first = packet.second;
      last = packet.second;
    }
    return count < 2 ? 0.0 : double(last - first) / double(count - 1);
  }
  // When the first packet written after 'from' was done; -1 when none was.
  int64_t firstAfter(int64_t from) {
    std::lock_guard<std::mutex> g(lock);
    for (const auto &packet : written)
      if (packet.second > from) return packet.second;
    return -1;
  }
};

struct Recorder {
  std::mutex lock;
  std::vector<int> autoConnectStates;
  std::vector<device_info> identities;
  // When the driver first said it gave up (steady clock, ns), on its scan thread.
  std::atomic<int64_t> gaveUpNs{-1};
  void addState(int s) {
    std::lock_guard<std::mutex> g(lock);
    autoConnectStates.push_back(s);
    if (s == kvlidar::AutoConnectGaveUp && gaveUpNs < 0) gaveUpNs = steadyNowNs();
  }
  void addIdentity(const device_info &i) {
    std::lock_guard<std::mutex> g(lock);
    identities.push_back(i);
  }
  bool sawStates(std::initializer_list<int> wanted) {
    std::lock_guard<std::mutex> g(lock);
    for (int w : wanted)
      if (std::find(autoConnectStates.begin(), autoConnectStates.end(), w) == autoConnectStates.end()) return false;
    return true;
  }
  size_t identityCount() {
    std::lock_guard<std::mutex> g(lock);
    return identities.size();
  }
};
}  // namespace

class TestKvLidarDevice : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QVERIFY(m_env.isValid());
    m_link = (m_env.workDir() + "/rv7-port").toStdString();
  }

  void init() {
    m_emulator.reset(new rv7emu::Emulator);
    m_packetClock.reset(new PacketClock);
    rv7emu::Options options;
    options.linkPath = m_link;
    PacketClock *clock = m_packetClock.get();
    options.packetWritten = [clock](uint8_t address, int64_t ns) { clock->add(address, ns); };
    QVERIFY(m_emulator->start(options));
    m_recorder.reset(new Recorder);
    m_lidar.reset(new CKvLidar);
    configureRv7(*m_lidar);
  }

  void cleanup() {
    m_lidar.reset();
    m_emulator.reset();
    m_packetClock.reset();
  }

  void missingPortGivesMinusTwoAndTheBindError() {
    CKvLidar lidar;
    configureRv7(lidar);
    lidar.port = (m_env.workDir() + "/no-such-port").toStdString();
    FdCapture capture(2);
    const int result = lidar.initialize();
    const std::string text = capture.text();
    QCOMPARE(result, -2);
    QVERIFY2(text.find("[CKvLidar] Error, cannot bind to the specified serial port[" + lidar.port +
                       "] and baudrate[230400]") != std::string::npos,
             text.c_str());
    QVERIFY(text.find("[CKvLidar::initialize] Error initializing KVLIDAR check Comms.") != std::string::npos);
  }

  // Identity, then one LaserScan per module packet whose points lie on the emulator's scene.
  void scansPerModuleFollowTheScene() {
    QCOMPARE(m_lidar->initialize(), 0);
    // The pseudo-terminal refuses the motor line; that is no error of the connection.
    QCOMPARE(m_lidar->DescribeError(), std::string("No error"));
    QCOMPARE(m_recorder->identityCount(), size_t(1));
    const device_info info = m_recorder->identities.front();
    QCOMPARE(int(info.model), 50);
    QCOMPARE(kvlidar::lidarModelName(info.model), std::string("RV7"));
    QCOMPARE(m_lidar->deviceModel.load(), 50);
    QCOMPARE(int(m_lidar->firmwareMajor), 2);
    QCOMPARE(int(m_lidar->firmwareMinor), 7);
    QCOMPARE(m_lidar->serialDigitsText().size(), size_t(16));

    QVERIFY(m_lidar->turnOn());
    QVERIFY(m_lidar->scanning);
    const int64_t loopStartNs = steadyNowNs();

    int withRate[3] = {0, 0, 0};
    int lastRate[3] = {0, 0, 0};
    // The scans are checked against the scene after the loop: the driver keeps one batch, so a
    // consumer slower than the packets (checking 160 points under a sanitizer on a loaded
    // machine) would drop some, and the measured rate counts only the batches fetched.
    std::vector<LaserScan> scans;
    scans.reserve(120);
    for (int i = 0; i < 120 && (withRate[0] < 10 || withRate[1] < 10 || withRate[2] < 10); ++i) {
      LaserScan scan;
      bool flag = false;
      QVERIFY(m_lidar->doProcessSimple(scan, flag));
      QVERIFY(flag);
      QVERIFY(scan.moduleIndex <= 2);
      if (scan.sampleRate > 0) {
        ++withRate[scan.moduleIndex];
        lastRate[scan.moduleIndex] = scan.sampleRate;
      }
      scans.push_back(std::move(scan));
    }
    const int64_t loopEndNs = steadyNowNs();
    for (const LaserScan &scan : scans) {
      QCOMPARE(scan.pointCount, 160);
      QCOMPARE(int(scan.points.size()), 160);
      checkAgainstScene(scan);
      if (scan.sampleRate > 0) QCOMPARE(scan.scanFrequency, scan.sampleRate / 160.0);
    }
    QVERIFY(withRate[0] >= 10 && withRate[1] >= 10 && withRate[2] >= 10);
    // Each module has a window of its own, started at its first packet: n packets over (n - 1)
    // of the module's intervals plus one packet's duration. The interval is what the emulator
    // really kept (a loaded machine writes late), not its nominal 120 ms. One window over all
    // three modules' time would give a third of this; the bounds leave room for the host's
    // receive times, which a loaded machine stretches or bunches, and still tell the two apart.
    const double packetNs = double(m_lidar->m_pointTime.load()) * 159;
    for (int m = 0; m < 3; ++m) {
      const double intervalNs = m_packetClock->meanIntervalNs(uint8_t(1 << m), loopStartNs, loopEndNs);
      QVERIFY(intervalNs > 0);
      const int n = withRate[m];
      const double expected = 160.0 * n * 1e9 / ((n - 1) * intervalNs + packetNs);
      QVERIFY2(lastRate[m] > 0.5 * expected && lastRate[m] < 2.0 * expected,
               qPrintable(QStringLiteral("module %1: %2, expected %3").arg(m).arg(lastRate[m]).arg(expected)));
    }
  }

  // The RV7 answers no frequency query: the step loop must not run on a value it never got, and
  // the target is not reported as the device's frequency.
  void frequencyAndZeroAngleOnTheRv7() {
    QCOMPARE(m_lidar->initialize(), 0);
    m_lidar->scanFrequency = 10.0f;
    QVERIFY(!m_lidar->checkScanFrequency());
    QCOMPARE(m_lidar->scanFrequency.load(), 10.0f);
    QCOMPARE(m_emulator->commandCount(0x0B) + m_emulator->commandCount(0x09), 0);
    QVERIFY(m_lidar->fixedSize > 0);
    scan_frequency frequency;
    QVERIFY(!m_lidar->getCurrentScanFrequency(frequency));

    // The RV7 has no zero-angle text mode: refused before any text command is sent.
    QString message;
    QVERIFY(!m_lidar->saveZeroAngle(10.0, message));
    QCOMPARE(message, QStringLiteral("不支持零位修正!!!"));
    QCOMPARE(m_emulator->commandCount(0xF0) + m_emulator->commandCount(0xFA), 0);
  }

  // The zero-angle text exchanges wait for 20 bytes of answer, and the device's answers are at
  // least that long.
  void textModeExchangesTakeTheDevicesAnswers() {
    QCOMPARE(m_lidar->initialize(), 0);
    m_emulator->clearReceived();
    QVERIFY(m_lidar->EnterTextModel());
    QVERIFY(m_lidar->saveAngleToLidar("E 40\r\n"));
    QVERIFY(m_lidar->ExitTextModel());
    QVERIFY(m_lidar->SaveAngleMemery());
    const std::vector<std::string> texts = m_emulator->receivedTexts();
    QCOMPARE(texts, (std::vector<std::string>{"E 40\r\n", "G\r\n"}));
    QCOMPARE(m_emulator->commandCount(0xFA), 1);
    QCOMPARE(m_emulator->commandCount(0xD6), 2);
  }

  // A mode query or change from another thread stops the device; the acquisition loop then ends
  // at its next fetch.
  void modeCommandsEndARunningLoop_data() {
    QTest::addColumn<bool>("setMode");
    QTest::newRow("get") << false;
    QTest::newRow("set") << true;
  }
  void modeCommandsEndARunningLoop() {
    QFETCH(bool, setMode);
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    std::atomic<int> scans{0};
    std::atomic<bool> ended{false};
    std::thread loop([&] {
      LaserScan scan;
      bool flag;
      while (m_lidar->doProcessSimple(scan, flag)) ++scans;
      ended = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(scans > 3, 5000);
    if (setMode) {
      QVERIFY(m_lidar->setRV7ModeEx(0b101));
    } else {
      uint8_t bits = 0;
      QVERIFY(m_lidar->getRV7ModeEx(bits));
      QCOMPARE(int(bits), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(ended.load(), 5000);
    loop.join();
    if (setMode) {
      QCOMPARE(int(m_emulator->moduleMode(0)), 1);
      QCOMPARE(int(m_emulator->moduleMode(1)), 0);
      QCOMPARE(int(m_emulator->moduleMode(2)), 1);
      uint8_t bits = 0;
      QVERIFY(m_lidar->getRV7ModeEx(bits));
      QCOMPARE(int(bits), 0b101);
    }
    QVERIFY(!m_lidar->checkHardware());
  }

  // The acquisition task runs turnOn, the fetch loop and turnOff while the GUI thread sends mode
  // and bias commands. Both sides stop the scan thread, sometimes at the same moment, and the
  // bias save talks to the device under the data lock; every combination must come to an end.
  void commandsDuringAcquisitionNeverHang_data() {
    QTest::addColumn<bool>("whileStarting");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("while turnOn starts the device") << true << 100;
    for (int delayMs : {100, 250, 400, 650})
      QTest::newRow(qPrintable(QStringLiteral("%1 ms into the fetch loop").arg(delayMs))) << false << delayMs;
  }
  void commandsDuringAcquisitionNeverHang() {
    QFETCH(bool, whileStarting);
    QFETCH(int, delayMs);
    QCOMPARE(m_lidar->initialize(), 0);
    std::atomic<bool> turnedOn{false};
    std::atomic<bool> acquisitionDone{false};
    std::atomic<bool> commandsDone{false};
    std::atomic<bool> running{true};  // the window's run state
    std::thread acquisition([&] {
      if (m_lidar->turnOn()) {
        turnedOn = true;
        LaserScan scan;
        bool flag;
        while (running && m_lidar->doProcessSimple(scan, flag)) {
        }
      }
      turnedOn = true;
      m_lidar->turnOff();
      acquisitionDone = true;
    });
    std::thread commands([&] {
      while (!whileStarting && !turnedOn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      m_lidar->setRV7ModeEx(0b011);
      m_lidar->saveCurrenBiasCmd(0.5);
      uint8_t bits = 0;
      m_lidar->getRV7ModeEx(bits);
      m_lidar->turnOff();  // as the acquisition's own stop may do at the same time
      running = false;
      commandsDone = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!(acquisitionDone && commandsDone)) {
      // Threads that never end cannot be joined; end the run with the reason instead.
      if (timer.elapsed() > 60000)
        qFatal("acquisition %s, commands %s after 60 s", acquisitionDone ? "ended" : "hangs",
               commandsDone ? "ended" : "hang");
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    acquisition.join();
    commands.join();
    // The device is still answering: the link was left in order.
    uint8_t bits = 0;
    QVERIFY(m_lidar->getRV7ModeEx(bits));
    QCOMPARE(int(bits), 0b011);
    QCOMPARE(int(m_emulator->moduleBiasTenths(0)), 5);
  }

  // After a hang-up the driver reconnects on its own; the callback registered before the driver
  // was created reports the reconnection, and scans flow again.
  void reconnectionCallbacksAfterHangUp() {
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    LaserScan scan;
    bool flag;
    QVERIFY(m_lidar->doProcessSimple(scan, flag));
    m_emulator->hangUpFor(300);
    // The reconnection lasts at least its first half-second back-off.
    QTRY_VERIFY_WITH_TIMEOUT(m_lidar->isReconnecting(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->sawStates({1, 0}), 15000);
    QVERIFY(!m_lidar->isReconnecting());
    {
      std::lock_guard<std::mutex> g(m_recorder->lock);
      QCOMPARE(m_recorder->autoConnectStates.front(), 1);
      QCOMPARE(m_recorder->autoConnectStates.back(), 0);
    }
    bool scanned = false;
    for (int i = 0; i < 5 && !scanned; ++i) scanned = m_lidar->doProcessSimple(scan, flag);
    QVERIFY(scanned);
    QCOMPARE(scan.pointCount, 160);
  }

  // A device whose answers to the start are lost while it is silent, and whose silence ends
  // within the reply window of the reconnection's last restart: the scans it streams after that
  // start are the recovery, without a new connect. The last attempt says that it is the last.
  void silenceEndingWithinTheLastRestartRecovers() {
    const kvlidar::BackoffPolicy policy;
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    LaserScan scan;
    bool flag;
    QVERIFY(m_lidar->doProcessSimple(scan, flag));
    m_emulator->setReplyFault(0x63, rv7emu::ReplyFault::Lost);
    m_emulator->silenceFor(3600 * 1000);
    const int attemptsMs = lastAttemptDeadlineMs(policy);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->sawStates({kvlidar::AutoConnectLastAttempt}), attemptsMs);
    const int starts = m_emulator->commandCount(0x63);
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->commandCount(0x63) > starts, 10000);
    m_emulator->silenceFor(0);
    bool scanned = false;
    for (int i = 0; i < 10 && !scanned; ++i) scanned = m_lidar->doProcessSimple(scan, flag);
    QVERIFY(scanned);
    QVERIFY(!m_lidar->isReconnecting());
    std::lock_guard<std::mutex> g(m_recorder->lock);
    const std::vector<int> &states = m_recorder->autoConnectStates;
    QString text;
    for (int state : states) text += QString::number(state) + QLatin1Char(' ');
    QVERIFY2(std::find(states.begin(), states.end(), int(kvlidar::AutoConnectGaveUp)) == states.end(), qPrintable(text));
    QVERIFY2(states.size() >= 2 && states[states.size() - 2] == kvlidar::AutoConnectLastAttempt &&
                 states.back() == kvlidar::AutoConnectDone,
             qPrintable(text));
  }

  // Regression: a silence of about 34 to 36 s needed a Connect click although the device
  // streamed again before the program stopped: the scan thread ended when the driver gave up,
  // and what came between then and the stop was never read. The front class also read as not
  // reconnecting during the last attempt. The device's answers to the start are lost while it is
  // silent, and it streams again right after the give-up.
  void silenceEndingAfterTheGiveUpIsTakenBack() {
    std::unique_ptr<AcquisitionLoop> loop = scanThenFallSilent();
    QVERIFY(loop);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->sawStates({kvlidar::AutoConnectLastAttempt}),
                             lastAttemptDeadlineMs(kvlidar::BackoffPolicy()));
    QVERIFY(m_lidar->isReconnecting());
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->sawStates({kvlidar::AutoConnectGaveUp}), 10000);
    QVERIFY(!m_lidar->isReconnecting());
    m_emulator->silenceFor(0);
    const int before = loop->scans();
    QTRY_VERIFY_WITH_TIMEOUT(loop->scans() >= before + 5 || loop->ended(), 10000);
    QVERIFY2(!loop->ended(), "the acquisition ended");
    loop.reset();
    std::lock_guard<std::mutex> g(m_recorder->lock);
    const std::vector<int> &states = m_recorder->autoConnectStates;
    QString text;
    for (int state : states) text += QString::number(state) + QLatin1Char(' ');
    QVERIFY2(states.size() >= 3 && states[states.size() - 3] == kvlidar::AutoConnectLastAttempt &&
                 states[states.size() - 2] == kvlidar::AutoConnectGaveUp && states.back() == kvlidar::AutoConnectDone,
             qPrintable(text));
  }

  // Regression: a silence that ended shortly before the program stopped the device still needed
  // a Connect: the stop went out a few milliseconds after the first scans, and the device was
  // said to be back at the moment it was stopped. After the give-up the stream is read for as
  // long as after a restart (the RV7 scan loop's two waits of 2000 ms), and only then is the
  // device stopped. A device that answers its starts and sends nothing ends its silence in the
  // last half second before that stop, or just after it: either it is back without a click, or
  // it is stopped, and never both. A row whose first packet the machine's load moved across the
  // stop does not show its case and is skipped.
  void silenceEndingAroundTheStop_data() {
    QTest::addColumn<int>("fromStopMs");
    QTest::addColumn<bool>("back");
    QTest::newRow("in the last half second before the stop") << -300 << true;
    QTest::newRow("just after the stop") << 400 << false;
  }
  void silenceEndingAroundTheStop() {
    QFETCH(int, fromStopMs);
    QFETCH(bool, back);
    constexpr int64_t kStreamPatienceNs = 4000 * 1000000LL;
    constexpr int64_t kMarginNs = 100 * 1000000LL;
    if (m_lidar->initialize() != 0 || !m_lidar->turnOn()) QFAIL("the RV7 did not start");
    std::unique_ptr<AcquisitionLoop> loop = std::make_unique<AcquisitionLoop>(*m_lidar);
    QTRY_VERIFY_WITH_TIMEOUT(loop->scans() > 0, 10000);
    m_emulator->silenceFor(3600 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->gaveUpNs >= 0, lastAttemptDeadlineMs(kvlidar::BackoffPolicy()));
    const int64_t stopNs = m_recorder->gaveUpNs + kStreamPatienceNs;
    const int64_t silenceEndNs = stopNs + int64_t(fromStopMs) * 1000000LL;
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::max<int64_t>(0, silenceEndNs - steadyNowNs())));
    m_emulator->silenceFor(0);
    const int64_t endedNs = steadyNowNs();
    const int before = loop->scans();
    QTRY_VERIFY_WITH_TIMEOUT(loop->scans() >= before + 5 || loop->ended(), 15000);
    const int64_t firstPacketNs = m_packetClock->firstAfter(endedNs);
    if (back && endedNs > stopNs - kMarginNs)
      QSKIP(qPrintable(QStringLiteral("the silence ended %1 ms from the stop").arg(double(endedNs - stopNs) / 1e6)));
    QVERIFY2(firstPacketNs > 0 || !back, "the device was stopped before its silence ended");
    if (back ? firstPacketNs > stopNs - kMarginNs : (firstPacketNs > 0 && firstPacketNs < stopNs + kMarginNs))
      QSKIP(qPrintable(QStringLiteral("the first packet came %1 ms from the stop").arg(double(firstPacketNs - stopNs) / 1e6)));
    if (!back) QTRY_VERIFY_WITH_TIMEOUT(loop->ended(), 10000);
    QCOMPARE(loop->ended(), !back);
    loop.reset();
    std::lock_guard<std::mutex> g(m_recorder->lock);
    const std::vector<int> &states = m_recorder->autoConnectStates;
    QString text;
    for (int state : states) text += QString::number(state) + QLatin1Char(' ');
    const auto gaveUp = std::find(states.begin(), states.end(), int(kvlidar::AutoConnectGaveUp));
    QVERIFY2(gaveUp != states.end(), qPrintable(text));
    const std::vector<int> after(gaveUp + 1, states.end());
    QVERIFY2(after == (back ? std::vector<int>{kvlidar::AutoConnectDone} : std::vector<int>{}), qPrintable(text));
  }

  // Regression: a stop during a silence was followed by "reconnecting" and "gave up", both
  // reported after turnOff() was called: the scan loop's last read timed out under the stop and
  // a reconnection began anyway, or one under way that waited for an unanswered start said it
  // gave up. Whenever the stop comes in the silence, the states end before it: while the read
  // after the first time-out waits, while the answer to a restart is waited for, and while the
  // device given up is listened to. turnOff joins the scan thread: nothing can come after it.
  void turnedOffDuringASilenceReportsNothingAfterIt_data() {
    QTest::addColumn<QString>("moment");
    QTest::newRow("the read after the first time-out") << "read";
    QTest::newRow("waiting for the restart's answer") << "restart";
    QTest::newRow("listening after the give-up") << "listen";
  }
  void turnedOffDuringASilenceReportsNothingAfterIt() {
    QFETCH(QString, moment);
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    LaserScan scan;
    bool flag;
    QVERIFY(m_lidar->doProcessSimple(scan, flag));
    FdCapture stderrCapture(2);
    m_emulator->setReplyFault(0x63, rv7emu::ReplyFault::Lost);
    const int starts = m_emulator->commandCount(0x63);
    m_emulator->silenceFor(3600 * 1000);
    const std::function<bool()> reached = silenceMoment(
        moment.toStdString(), stderrCapture,
        [&] { return m_recorder->sawStates({1}) && m_emulator->commandCount(0x63) > starts; },
        [&] { return m_recorder->sawStates({kvlidar::AutoConnectGaveUp}); });
    QVERIFY2(waitUntil(reached, lastAttemptDeadlineMs(kvlidar::BackoffPolicy())), qPrintable(moment));
    std::vector<int> before;
    {
      std::lock_guard<std::mutex> g(m_recorder->lock);
      before = m_recorder->autoConnectStates;
    }
    QVERIFY(m_lidar->turnOff());
    std::lock_guard<std::mutex> g(m_recorder->lock);
    QCOMPARE(m_recorder->autoConnectStates, before);
  }

  // A device that stays silent is still given up, and the acquisition ends by itself once the
  // driver has read the stream for a while after it said so.
  void silenceThatNeverEndsEndsTheAcquisition() {
    std::unique_ptr<AcquisitionLoop> loop = scanThenFallSilent();
    QVERIFY(loop);
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder->sawStates({kvlidar::AutoConnectGaveUp}),
                             lastAttemptDeadlineMs(kvlidar::BackoffPolicy()));
    QVERIFY(!loop->ended());
    QTRY_VERIFY_WITH_TIMEOUT(loop->ended(), 10000);
    QVERIFY(m_lidar->turnOff());
  }

  // The acquisition ended, then the device was unplugged and plugged in again while the driver
  // kept its port open: the next connect reaches the device, not the dead channel.
  void connectAfterAnOutageReachesTheDevice() {
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    LaserScan scan;
    bool flag;
    QVERIFY(m_lidar->doProcessSimple(scan, flag));
    QVERIFY(m_lidar->turnOff());
    m_emulator->hangUpFor(300);
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->present(), 5000);
    QCOMPARE(m_lidar->initialize(), 0);
    QCOMPARE(m_lidar->DescribeError(), std::string("No error"));
    QVERIFY(m_lidar->turnOn());
    bool scanned = false;
    for (int i = 0; i < 5 && !scanned; ++i) scanned = m_lidar->doProcessSimple(scan, flag);
    QVERIFY(scanned);
    QCOMPARE(scan.pointCount, 160);
  }

  // The program was killed while the device scanned, or another program left it scanning: the
  // first connect finds the device's identity behind its scan packets.
  void firstConnectToAScanningDeviceSucceeds() {
    rv7emu::Options options;
    options.linkPath = m_link;
    options.scanning = true;
    // Packets every 2 ms: several of them stand between a request and its reply.
    options.packetIntervalUs = 2000;
    QVERIFY(m_emulator->start(options));
    QTRY_VERIFY_WITH_TIMEOUT(m_emulator->packetsSent() >= 6, 5000);
    QCOMPARE(m_lidar->initialize(), 0);
    QCOMPARE(m_recorder->identityCount(), size_t(1));
    QCOMPARE(int(m_lidar->firmwareMajor), 2);
    QVERIFY(m_lidar->turnOn());
    LaserScan scan;
    bool flag;
    bool scanned = false;
    for (int i = 0; i < 5 && !scanned; ++i) scanned = m_lidar->doProcessSimple(scan, flag);
    QVERIFY(scanned);
    QCOMPARE(scan.pointCount, 160);
  }

  void turnOffAndDisconnectingLeaveNoThread() {
    // The diagnostic log starts its process-wide writer thread on first use; start it now so
    // that only the driver's threads are counted.
    SeLog::flush();
    SeLog::info("%s", "thread count baseline");
    const int before = threadCount();
    QCOMPARE(m_lidar->initialize(), 0);
    QVERIFY(m_lidar->turnOn());
    LaserScan scan;
    bool flag;
    QVERIFY(m_lidar->doProcessSimple(scan, flag));
    QVERIFY(threadCount() > before);
    QVERIFY(m_lidar->turnOff());
    QVERIFY(!m_lidar->scanning);
    QVERIFY(!m_lidar->doProcessSimple(scan, flag));
    m_lidar->disconnecting();
    QCOMPARE(threadCount(), before);
    QCOMPARE(m_lidar->DescribeError(), std::string());
    // A new driver comes up on the same object.
    QCOMPARE(m_lidar->initialize(), 0);
  }

 private:
  // The lidar scanning under an acquisition loop, then its device silent, its answers to the
  // start lost: the reconnection's starts are obeyed, but nothing tells the driver so.
  std::unique_ptr<AcquisitionLoop> scanThenFallSilent() {
    if (m_lidar->initialize() != 0 || !m_lidar->turnOn()) return nullptr;
    auto loop = std::make_unique<AcquisitionLoop>(*m_lidar);
    if (!waitUntil([&] { return loop->scans() > 0; }, 10000)) return nullptr;
    m_emulator->setReplyFault(0x63, rv7emu::ReplyFault::Lost);
    m_emulator->silenceFor(3600 * 1000);
    return loop;
  }

  void configureRv7(CKvLidar &lidar) {
    configureRv7Lidar(lidar, m_link);
    Recorder *recorder = m_recorder.get();
    if (!recorder) return;
    lidar.RegisterLIDARDriverLaserInfoCallback([recorder](device_info &i) { recorder->addIdentity(i); });
    lidar.RegisterLIDARDriverAutoConnectCallback([recorder](int s) { recorder->addState(s); });
    lidar.RegisterLIDARDriverPasringCallback([](int) {});
  }

  // Every sample of the scene comes back at X = raw distance ahead of the module (the geometry
  // keeps X), with the scene's intensity; samples without a return have range 0.
  void checkAgainstScene(const LaserScan &scan) {
    for (int i = 0; i < 160; ++i) {
      uint16_t raw = 0;
      uint8_t intensity = 0;
      m_emulator->sceneSample(scan.moduleIndex, i, raw, intensity);
      const ScanPoint &p = scan.points[size_t(i)];
      if (raw == 0) {
        QCOMPARE(p.range, 0.f);
        continue;
      }
      const double xMm = double(p.range) * std::cos(double(p.angle)) * 1000.0;
      QVERIFY2(std::fabs(xMm - raw) < 2.0,
               qPrintable(QStringLiteral("module %1 sample %2: x %3 mm, scene %4 mm")
                              .arg(scan.moduleIndex).arg(i).arg(xMm).arg(raw)));
      QCOMPARE(p.intensity, float(intensity));
      const double deg = double(p.angle) * 180.0 / M_PI;
      QVERIFY2(i < 80 ? deg > 300.0 : deg < 60.0, qPrintable(QString::number(deg)));
    }
  }

  TestEnvironment m_env;
  std::string m_link;
  std::unique_ptr<rv7emu::Emulator> m_emulator;
  std::unique_ptr<PacketClock> m_packetClock;
  std::unique_ptr<Recorder> m_recorder;
  std::unique_ptr<CKvLidar> m_lidar;
};

QTEST_GUILESS_MAIN(TestKvLidarDevice)
#include "test_kv_lidar_device.moc"
