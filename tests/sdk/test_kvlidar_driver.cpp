// The generic serial driver end to end against the generic serial emulator, over a real
// pseudo-terminal and over a loopback TCP connection: every request with good, spoiled and
// missing answers, the text commands, start and stop, revolutions with the emulator's scene in
// every sample layout, stream faults, time-outs, reconnection and random bytes in the stream.
#include "device_test_support.h"
#include "generic_serial_emulator.h"
#include "rv7_lidar_setup.h"
#include "kv_lidar.h"
#include "kvlidar_driver.h"
#include "lidar_setups.h"
#include "prompt_bound.h"
#include "reconnection.h"
#include "test_environment.h"
#include "thread_helpers.h"

#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <random>
#include <sstream>

using gsemu::ReplyFault;
using kvlidar::KVlidarDriver;

namespace {

constexpr uint32_t kShortTimeoutMs = 400;

// One revolution as the driver hands it over.
using Revolution = std::vector<node_info>;

std::vector<Revolution> fetchRevolutions(KVlidarDriver &driver, size_t wanted, int timeoutMs) {
  return fetchBatches(driver, wanted, timeoutMs);
}

// One of the next five fetches brings a scan.
bool scansWithinFiveFetches(CKvLidar &lidar) {
  LaserScan scan;
  bool flag = false;
  for (int i = 0; i < 5; ++i)
    if (lidar.doProcessSimple(scan, flag)) return true;
  return false;
}

double angleOf(const node_info &node) { return (node.angleWord >> 1) / 64.0; }

enum class Op { Health, DeviceInfo, Frequency, RaiseFrequency, LowerFrequencyFine, SampleRate, StepSampleRate, ZeroOffset };

// Runs one request; 'value' receives what it read.
int runRequest(KVlidarDriver &driver, Op op, int64_t &value, uint32_t timeoutMs) {
  int result = -99;
  switch (op) {
    case Op::Health: {
      health_status h;
      h.status = 0x77;
      result = driver.getHealth(h, timeoutMs);
      value = h.status | (h.errorCode << 8);
      break;
    }
    case Op::DeviceInfo: {
      device_info info;
      result = driver.getDeviceInfo(info, timeoutMs);
      value = info.model;
      break;
    }
    case Op::Frequency:
    case Op::RaiseFrequency:
    case Op::LowerFrequencyFine: {
      scan_frequency f;
      result = op == Op::Frequency        ? driver.getScanFrequency(f, timeoutMs)
               : op == Op::RaiseFrequency ? driver.raiseScanFrequency(f, timeoutMs)
                                          : driver.lowerScanFrequencyFine(f, timeoutMs);
      value = f.frequency;
      break;
    }
    case Op::SampleRate:
    case Op::StepSampleRate: {
      sample_rate_code code;
      result = op == Op::SampleRate ? driver.getSamplingRate(code, timeoutMs) : driver.setSamplingRate(code, timeoutMs);
      value = code.rate;
      break;
    }
    case Op::ZeroOffset: {
      zero_offset_record offset;
      result = driver.getZeroOffsetAngle(offset, timeoutMs);
      value = offset.angle;
      break;
    }
  }
  return result;
}

uint8_t codeOf(Op op) {
  switch (op) {
    case Op::Health: return 0x92;
    case Op::DeviceInfo: return 0x90;
    case Op::Frequency: return 0x0D;
    case Op::RaiseFrequency: return 0x0B;
    case Op::LowerFrequencyFine: return 0x0A;
    case Op::SampleRate: return 0xD1;
    case Op::StepSampleRate: return 0xD0;
    case Op::ZeroOffset: return 0x93;
  }
  return 0;
}

// The driver under test, with what its scan thread handed over in view: how many revolutions
// it published, and whether one waits that nobody fetched.
class ObservedDriver : public KVlidarDriver {
 public:
  using KVlidarDriver::KVlidarDriver;
  // As a series does: the scan thread ends before the part it calls into is gone.
  ~ObservedDriver() override { endScanThread(); }
  int published() const { return m_published; }
  bool holdsAnUnfetchedRevolution() {
    ScopedLocker guard(dataLock);
    return readyCount > 0;
  }

 protected:
  void revolutionPublished(size_t /*count*/) override { ++m_published; }

 private:
  std::atomic<int> m_published{0};
};

// A driver whose scan thread cannot start, as when the system has no thread left to give.
class ThreadlessDriver : public KVlidarDriver {
 protected:
  int createScanThread() override {
    scanning = false;
    return -2;
  }
};

}  // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(ReplyFault)
Q_DECLARE_METATYPE(QList<int>)

class TestKvlidarDriver : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<gsemu::Emulator> m_emu;
  std::unique_ptr<ObservedDriver> m_driver;
  StateRecorder m_parsing;
  StateRecorder m_reconnect;

  std::string link() const { return (m_env.workDir() + "/ttyKV").toStdString(); }

  // A fresh emulator with these options (on the test's link) and a driver connected to it.
  void bringUp(gsemu::Options options, uint8_t channelKind = 0) {
    m_driver.reset();
    m_emu = std::make_unique<gsemu::Emulator>();
    if (options.transport == gsemu::Transport::Pty) options.linkPath = link();
    QVERIFY(m_emu->start(options));
    m_driver = std::make_unique<ObservedDriver>(channelKind);
    m_parsing.clear();
    m_reconnect.clear();
    m_driver->setParsingCallback(m_parsing.callback());
    m_driver->setAutoConnectCallback(m_reconnect.callback());
    const std::string port = options.transport == gsemu::Transport::Tcp ? options.tcpAddress : link();
    const uint32_t number = options.transport == gsemu::Transport::Tcp ? m_emu->port() : 230400;
    QCOMPARE(m_driver->connect(port.c_str(), number), 0);
    m_driver->singleChannel = options.singleChannel;
  }
  void startScanning() {
    QCOMPARE(m_driver->startScan(false, 10000), 0);
    QVERIFY(m_driver->isScanning());
  }
  // The front class on a fresh emulator's serial link (bringUpForFrontClass), its reconnection
  // states recorded, scanning.
  void startScanningFrontClass(CKvLidar &lidar) {
    bringUpForFrontClass(lidar, false);
    m_reconnect.clear();
    lidar.RegisterLIDARDriverAutoConnectCallback(m_reconnect.callback());
    QCOMPARE(lidar.initialize(), 0);
    QVERIFY(lidar.turnOn());
  }
  // The front class started on a fresh emulator and read by an acquisition loop, which has had
  // its first scan; null when it did not get that far.
  std::unique_ptr<AcquisitionLoop> acquireFrontClass(CKvLidar &lidar) {
    startScanningFrontClass(lidar);
    if (QTest::currentTestFailed()) return nullptr;
    auto loop = std::make_unique<AcquisitionLoop>(lidar);
    if (!waitUntil([&] { return loop->scans() > 0; }, 10000)) return nullptr;
    return loop;
  }
  // A fresh emulator sending the time-of-flight model's 8 intensity bits, on the test's link or
  // on TCP, and the front class set up for it as the start dialog would.
  void bringUpForFrontClass(CKvLidar &lidar, bool tcp) {
    m_emu = std::make_unique<gsemu::Emulator>();
    gsemu::Options options;
    options.sampleSize = 4;
    options.intensityBits = 8;
    if (tcp)
      options.transport = gsemu::Transport::Tcp;
    else
      options.linkPath = link();
    QVERIFY(m_emu->start(options));
    configureTofLidar(lidar, tcp ? options.tcpAddress : link(), tcp ? m_emu->port() : 230400, tcp);
  }

 private slots:
  void initTestCase() { LogCapture::install(); }
  void cleanup() {
    m_driver.reset();
    m_emu.reset();
  }

  void connectStopsTheDeviceAndLeavesNothingElse();
  void connectToAMissingPortFails();
  void requests_data();
  void requests();
  void hugeReplyLengthWhileStreamingDoesNotHang();
  void deviceInfoDecidesTheSampleTimingOfTheNextStart();
  void singleChannelDeviceIsNeverAsked();
  void textCommandsCarryTheZeroAngleExchange();
  void textCommandsWithoutAnAnswer();
  void everythingNeedsAConnection();
  void startAndStopSendTheirCommands();
  void sampleSizeFollowsTheIntensityFlagAndLidarType_data();
  void sampleSizeFollowsTheIntensityFlagAndLidarType();
  void revolutionsFollowTheScene_data();
  void revolutionsFollowTheScene();
  void restartDoesNotHandOutAStaleRevolution();
  void streamFaultsAreReported();
  void protocolOneRevolutionsCarryTheirCrc();
  void lostPacketIsReportedOnceSettled();
  void randomBytesInTheStreamAreSurvived();
  void oneTimeoutIsTolerated();
  void silentDeviceIsReconnected();
  void hungUpPortIsReopenedWithBackoff();
  void stopDuringReconnectionEndsItButKeepsAutoReconnect();
  void stopDuringASilenceReportsNothingAfterIt_data();
  void stopDuringASilenceReportsNothingAfterIt();
  void frontClassTurnedOffDuringASilenceReportsNothingAfterIt_data();
  void frontClassTurnedOffDuringASilenceReportsNothingAfterIt();
  void withoutAutoReconnectTheThreadEnds();
  void reconnectionZeroOffset_data();
  void reconnectionZeroOffset();
  void reconnectionRetriesABadDeviceInformationReply();
  void debugOutputLogsTheStreamBounded();
  void motorIsSwitchedOffWhenTheThreadFailsToStart();
  void frontClassDeliversTheScene_data();
  void frontClassDeliversTheScene();
  void frontClassShowsTheDevicesTrueFrequency_data();
  void frontClassShowsTheDevicesTrueFrequency();
  void replyLongerThanItsDataInTheStatusStep_data();
  void replyLongerThanItsDataInTheStatusStep();
  void healthAnswerRefusesOnlyAnInternalError_data();
  void healthAnswerRefusesOnlyAnInternalError();
  void connectAfterAnOutageReachesTheDevice_data();
  void connectAfterAnOutageReachesTheDevice();
  void typeOneRoomDrawsSquare();
  void silenceEndingWithinTheLastRestartRecovers();
  void silenceEndingAfterTheGiveUpIsTakenBack_data();
  void silenceEndingAfterTheGiveUpIsTakenBack();
  void answeringSilentDeviceIsBackOnlyWithItsScans_data();
  void answeringSilentDeviceIsBackOnlyWithItsScans();
  void fetchEndingAsTheDeviceIsTakenBackLeavesTheRecoveryOn();
  void wrongModelTriedFirstDoesNotSpoilTheRightOne();
};

void TestKvlidarDriver::connectStopsTheDeviceAndLeavesNothingElse() {
  KVlidarDriver fresh;
  QCOMPARE(QString(fresh.DescribeError(false)), QString());
  QCOMPARE(fresh.getSDKVersion(), std::string("1.4.5"));
  bringUp({});
  QVERIFY(waitUntil([&] { return m_emu->receivedCommands().size() >= 2; }, 2000));
  QCOMPARE(m_emu->receivedCommands(), (std::vector<uint8_t>{0x00, 0x65}));
  QVERIFY(m_driver->isConnected());
  QVERIFY(!m_driver->motorRunning());  // the line is low after connect: motor off at polarity 1

  // Connected again on the same channel: only the stop commands once more.
  m_emu->clearReceived();
  QCOMPARE(m_driver->connect(link().c_str(), 230400), 0);
  QVERIFY(waitUntil([&] { return m_emu->receivedCommands().size() >= 2; }, 2000));
  QCOMPARE(m_emu->receivedCommands(), (std::vector<uint8_t>{0x00, 0x65}));

  m_driver->disconnect();
  QVERIFY(!m_driver->isConnected());
  QCOMPARE(m_driver->startScan(false, 500), -2);
}

void TestKvlidarDriver::connectToAMissingPortFails() {
  KVlidarDriver driver;
  const std::string missing = (m_env.workDir() + "/no-such-tty").toStdString();
  QCOMPARE(driver.connect(missing.c_str(), 230400), -2);
  QCOMPARE(driver.getDriverError(), int32_t(kvlidar::DriverDeviceNotFound));
  QVERIFY(!driver.isConnected());
  // Disconnecting a driver that never connected still switches auto-reconnect off.
  driver.disconnect();

  // Nothing listens on this loopback port.
  KVlidarDriver tcp(1);
  QCOMPARE(tcp.connect("127.0.0.2", 9), -2);
  QCOMPARE(tcp.getDriverError(), 0);  // a TCP failure sets no error
}

void TestKvlidarDriver::requests_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<ReplyFault>("fault");
  QTest::addColumn<int>("result");
  QTest::addColumn<qlonglong>("value");
  // Emulator defaults: health 0, model 15, 10.00 Hz (answered 10.40 Hz, as a device of protocol
  // version 0 answers), rate code 0, zero offset 720.
  QTest::newRow("health") << Op::Health << ReplyFault::None << 0 << 0ll;
  QTest::newRow("device information") << Op::DeviceInfo << ReplyFault::None << 0 << 15ll;
  QTest::newRow("frequency") << Op::Frequency << ReplyFault::None << 0 << 1040ll;
  QTest::newRow("frequency +1 Hz") << Op::RaiseFrequency << ReplyFault::None << 0 << 1140ll;
  QTest::newRow("frequency -0.1 Hz") << Op::LowerFrequencyFine << ReplyFault::None << 0 << 1030ll;
  QTest::newRow("sampling rate") << Op::SampleRate << ReplyFault::None << 0 << 0ll;
  QTest::newRow("next sampling rate") << Op::StepSampleRate << ReplyFault::None << 0 << 1ll;
  QTest::newRow("zero offset") << Op::ZeroOffset << ReplyFault::None << 0 << 720ll;
  // A lone A5 before the header was the fault: the search dropped the real header after it.
  QTest::newRow("replyHeaderAfterAStrayA5IsFound") << Op::Frequency << ReplyFault::StraySync << 0 << 1040ll;
  QTest::newRow("garbage before the header") << Op::DeviceInfo << ReplyFault::Garbage << 0 << 15ll;
  QTest::newRow("no answer") << Op::Health << ReplyFault::Muted << -1 << -1ll;
  QTest::newRow("wrong type") << Op::ZeroOffset << ReplyFault::WrongCode << -2 << -1ll;
  QTest::newRow("frequency of length 5") << Op::Frequency << ReplyFault::WrongLength << -2 << -1ll;
  QTest::newRow("rate code of length 2") << Op::SampleRate << ReplyFault::WrongLength << -2 << -1ll;
  // A longer health or zero-offset answer is taken; only its record is read.
  QTest::newRow("health of length 4") << Op::Health << ReplyFault::WrongLength << 0 << 0ll;
  QTest::newRow("zero offset of length 5") << Op::ZeroOffset << ReplyFault::WrongLength << 0 << 720ll;
  QTest::newRow("announced 2^30 bytes that never come") << Op::DeviceInfo << ReplyFault::Overlong << -2 << -1ll;
  QTest::newRow("health announcing 2^30 bytes") << Op::Health << ReplyFault::Overlong << -2 << -1ll;
}

void TestKvlidarDriver::requests() {
  QFETCH(Op, op);
  QFETCH(ReplyFault, fault);
  QFETCH(int, result);
  QFETCH(qlonglong, value);
  bringUp({});
  m_emu->setReplyFault(codeOf(op), fault);
  int64_t got = -1;
  QCOMPARE(runRequest(*m_driver, op, got, kShortTimeoutMs), result);
  if (result == 0) QCOMPARE(qlonglong(got), value);

  // Whatever the spoiled answer left behind does not spoil the next request.
  m_emu->setReplyFault(codeOf(op), ReplyFault::None);
  scan_frequency f;
  QCOMPARE(m_driver->getScanFrequency(f, 1000), 0);
  QVERIFY(f.frequency >= 1030 && f.frequency <= 1140);
}

void TestKvlidarDriver::hugeReplyLengthWhileStreamingDoesNotHang() {
  // A request stops the scan thread but not the device; with a length of 2^30 the wait for the
  // whole reply never ended while the stream kept trickling in.
  bringUp({});
  startScanning();
  m_emu->setReplyFault(0x90, ReplyFault::Overlong);
  QElapsedTimer timer;
  timer.start();
  device_info info;
  QCOMPARE(m_driver->getDeviceInfo(info, 1500), 0);
  QVERIFY2(timer.elapsed() < 10000, "the request waited for the announced length");
  QCOMPARE(info.model, uint8_t(15));
  QCOMPARE(info.serialNumber[3], uint8_t(4));
  QVERIFY(!m_driver->isScanning());  // a request ends the scan thread
  m_emu->setReplyFault(0x90, ReplyFault::None);
  health_status health;
  QCOMPARE(m_driver->getHealth(health, 1000), 0);
}

void TestKvlidarDriver::deviceInfoDecidesTheSampleTimingOfTheNextStart() {
  gsemu::Options options;
  options.identity.model = 8;
  options.sampleRateCode = 1;
  bringUp(options);
  startScanning();  // the model is not known yet
  QCOMPARE(m_driver->sampleRateHz(), 4000u);
  QCOMPARE(m_driver->pointTimeNs.load(), 250000u);
  QCOMPARE(m_emu->commandCount(0xD1), 0);

  device_info info;
  QCOMPARE(m_driver->getDeviceInfo(info, 1000), 0);
  QCOMPARE(m_driver->modelCode(), 8);
  m_emu->clearReceived();
  startScanning();  // model 8: the sampling-rate code is read first, then it decides
  QCOMPARE(m_emu->commandCount(0xD1), 1);
  QCOMPARE(m_driver->samplingRateCode(), 1);
  QCOMPARE(m_driver->sampleRateHz(), 6000u);
  QCOMPARE(m_driver->pointTimeNs.load(), 166666u);
}

void TestKvlidarDriver::singleChannelDeviceIsNeverAsked() {
  gsemu::Options options;
  options.singleChannel = true;
  options.identity.model = 9;
  bringUp(options);
  device_info info;
  QCOMPARE(m_driver->getDeviceInfo(info, 500), 0);
  QCOMPARE(info.model, uint8_t(12));  // nothing caught yet
  health_status health;
  health.status = 9;
  QCOMPARE(m_driver->getHealth(health, 500), 0);
  QCOMPARE(health.status, uint8_t(0));
  QCOMPARE(m_emu->commandCount(0x90) + m_emu->commandCount(0x92), 0);

  // Its identity comes unasked in the stream when it is started. What it streamed before the
  // stop is read away first (a wait that meets a scan packet ends without dropping anything).
  m_driver->stop();
  for (int i = 0; i < 50 && m_driver->waitInStreamReplies(200) == -1; ++i) {
  }
  QCOMPARE(m_driver->sendCommand(0x60), 0);
  QCOMPARE(m_driver->waitInStreamReplies(2000), -2);
  QCOMPARE(m_driver->getDeviceInfo(info, 500), 0);
  QCOMPARE(info.model, uint8_t(9));

  // A start is sent and not waited for (a start that waited for an answer would wait the whole
  // minute); revolutions follow.
  QElapsedTimer timer;
  timer.start();
  m_emu->clearReceived();
  QCOMPARE(m_driver->startScan(false, kLongTimeoutMs), 0);
  QVERIFY(m_driver->isScanning());
  QVERIFY(timer.elapsed() < kPromptOnALoadedMachineMs);
  QCOMPARE(m_emu->commandCount(0x60), 1);
  QCOMPARE(fetchRevolutions(*m_driver, 2, 8000).size(), size_t(2));
}

void TestKvlidarDriver::textCommandsCarryTheZeroAngleExchange() {
  bringUp({});
  std::string answer;
  size_t count = 0;
  m_emu->clearReceived();
  QCOMPARE(m_driver->debugOn(answer, count, 13, 2000), 0);
  QVERIFY2(answer.find("ON") != std::string::npos, answer.c_str());
  QCOMPARE(count, answer.size());
  QCOMPARE(m_emu->receivedCommands(), (std::vector<uint8_t>{0xF0, 0xF0, 0xF0, 0xF0}));

  QCOMPARE(m_driver->enterTextMode(answer, count, 20, 2000), 0);
  QVERIFY(m_emu->textMode());
  QCOMPARE(m_driver->sendText("E -240\r\n", answer, count, 20, 2000), 0);
  QCOMPARE(m_emu->zeroOffset(), -240);
  QCOMPARE(m_driver->exitTextMode(answer, count, 20, 2000), 0);
  QCOMPARE(m_emu->receivedTexts().back(), std::string("G\r\n"));
  QCOMPARE(m_driver->saveToMemory(answer, count, 20, 2000), 0);
  QVERIFY2(answer.find("Save") != std::string::npos, answer.c_str());
  QCOMPARE(m_emu->commandCount(0xD6), 2);
  QCOMPARE(m_driver->sendCommand40(2000), 0);
  QVERIFY(!m_emu->textMode());

  QCOMPARE(m_driver->requestTextC9(answer, count, 20, 2000), 0);
  QCOMPARE(answer.substr(0, 3), std::string("C9:"));
  QCOMPARE(m_driver->sendCommandDA(answer, count, 20, 2000), 0);
  QCOMPARE(answer.substr(0, 3), std::string("DA:"));
}

void TestKvlidarDriver::textCommandsWithoutAnAnswer() {
  bringUp({});
  std::string answer = "old";
  size_t count = 7;
  m_emu->setReplyFault(0xC8, ReplyFault::Muted);
  QCOMPARE(m_driver->requestTextC8(answer, count, 20, kShortTimeoutMs), 1);
  QCOMPARE(answer, std::string());
  QCOMPARE(count, size_t(0));
  m_emu->setReplyFault(0xFA, ReplyFault::Muted);
  QCOMPARE(m_driver->enterTextMode(answer, count, 20, kShortTimeoutMs), -1);
  m_emu->setReplyFault(0x40, ReplyFault::Muted);
  QCOMPARE(m_driver->sendCommand40(kShortTimeoutMs), -1);
  // Text outside text mode is not answered.
  QCOMPARE(m_driver->sendText("E 5\r\n", answer, count, 20, kShortTimeoutMs), -1);
  QCOMPARE(m_emu->zeroOffset(), 720);
}

void TestKvlidarDriver::everythingNeedsAConnection() {
  KVlidarDriver driver;
  health_status health;
  device_info info;
  scan_frequency frequency;
  sample_rate_code rate;
  zero_offset_record offset;
  std::string answer;
  size_t count = 0;
  const std::vector<std::function<int()>> operations = {
      [&] { return driver.getHealth(health, 100); },
      [&] { return driver.getDeviceInfo(info, 100); },
      [&] { return driver.startScan(false, 100); },
      [&] { return driver.getScanFrequency(frequency, 100); },
      [&] { return driver.raiseScanFrequencyFine(frequency, 100); },
      [&] { return driver.getSamplingRate(rate, 100); },
      [&] { return driver.setSamplingRate(rate, 100); },
      [&] { return driver.getZeroOffsetAngle(offset, 100); },
      [&] { return driver.requestTextCB(answer, count, 1, 100); },
      [&] { return driver.debugOn(answer, count, 1, 100); },
      [&] { return driver.sendCommand40(100); },
      [&] { return driver.sendText("G\r\n", answer, count, 1, 100); },
      [&] { return driver.saveToMemory(answer, count, 1, 100); },
      [&] { return driver.sendStopScan(); },
      [&] { return driver.resetDevice(); },
  };
  for (size_t i = 0; i < operations.size(); ++i) QCOMPARE(operations[i](), -2);
  QCOMPARE(driver.stop(), 0);
  size_t n = 10;
  node_info nodes[10];
  QCOMPARE(driver.fetchScanNodes(nodes, n, 50), -1);
  QCOMPARE(n, size_t(0));
}

void TestKvlidarDriver::startAndStopSendTheirCommands() {
  bringUp({});
  m_emu->clearReceived();
  QCOMPARE(m_driver->startScan(true, 1000), 0);
  QVERIFY(m_driver->isScanning());
  QVERIFY(m_driver->motorRunning());
  std::vector<uint8_t> sent = m_emu->receivedCommands();
  // The stop commands of a fresh start, then the forced start.
  QCOMPARE(sent, (std::vector<uint8_t>{0x00, 0x65, 0x61}));

  m_emu->clearReceived();
  QCOMPARE(m_driver->startScan(false, 1000), 0);  // already scanning: nothing is sent
  QVERIFY(m_emu->receivedCommands().empty());

  QCOMPARE(m_driver->stop(), 0);
  QVERIFY(!m_driver->isScanning());
  QVERIFY(!m_driver->motorRunning());
  QVERIFY(waitUntil([&] { return m_emu->receivedCommands().size() >= 2; }, 2000));
  QCOMPARE(m_emu->receivedCommands(), (std::vector<uint8_t>{0x00, 0x65}));
  QVERIFY(!m_emu->streaming());

  // A start the device refuses to acknowledge fails, and nothing scans.
  m_emu->setReplyFault(0x60, ReplyFault::WrongCode);
  QCOMPARE(m_driver->startScan(false, 500), -2);
  QVERIFY(!m_driver->isScanning());
}

void TestKvlidarDriver::sampleSizeFollowsTheIntensityFlagAndLidarType_data() {
  QTest::addColumn<bool>("intensity");
  QTest::addColumn<int>("lidarType");
  QTest::addColumn<uint>("sampleSize");
  QTest::newRow("no intensity") << false << 0 << 2u;
  QTest::newRow("triangulation with intensity") << true << 1 << 3u;
  QTest::newRow("time of flight with intensity") << true << 0 << 4u;
}

void TestKvlidarDriver::sampleSizeFollowsTheIntensityFlagAndLidarType() {
  QFETCH(bool, intensity);
  QFETCH(int, lidarType);
  QFETCH(uint, sampleSize);
  KVlidarDriver driver;
  driver.lidarType = lidarType;
  QVERIFY(driver.setIntensityEnabled(intensity));
  QCOMPARE(driver.sampleSize(), sampleSize);
  // Regression: the size followed only a change of the flag, so a lidar type set after it was
  // ignored and the packet buffer no longer matched the samples.
  driver.lidarType = lidarType == 0 ? 1 : 0;
  driver.setIntensityEnabled(intensity);
  QCOMPARE(driver.sampleSize(), intensity ? (lidarType == 0 ? 3u : 4u) : 2u);
  driver.setIntensityEnabled(false);
  QCOMPARE(driver.sampleSize(), 2u);
}

void TestKvlidarDriver::revolutionsFollowTheScene_data() {
  QTest::addColumn<int>("sampleSize");
  QTest::addColumn<int>("intensityBits");
  QTest::addColumn<int>("lidarType");
  QTest::addColumn<int>("unitsPerMm");
  QTest::addColumn<bool>("tcp");
  QTest::newRow("no intensity") << 2 << 0 << 0 << 1 << false;
  QTest::newRow("8 intensity bits in a 16-bit word") << 4 << 8 << 0 << 1 << false;
  QTest::newRow("10 intensity bits, quarter millimetres") << 3 << 10 << 1 << 4 << false;
  QTest::newRow("over TCP") << 4 << 8 << 0 << 1 << true;
}

void TestKvlidarDriver::revolutionsFollowTheScene() {
  QFETCH(int, sampleSize);
  QFETCH(int, intensityBits);
  QFETCH(int, lidarType);
  QFETCH(int, unitsPerMm);
  QFETCH(bool, tcp);
  gsemu::Options options;
  options.sampleSize = sampleSize;
  options.intensityBits = intensityBits;
  options.distanceUnitsPerMm = unitsPerMm;
  options.lidarType = lidarType;
  options.correctsAngles = true;  // a triangulation device that sends true angles
  if (tcp) options.transport = gsemu::Transport::Tcp;
  bringUp(options, tcp ? 1 : 0);
  m_driver->lidarType = lidarType;
  m_driver->noSecondLevel = true;  // the scene has no triangulation offsets to correct
  m_driver->setIntensityEnabled(sampleSize != 2);
  QCOMPARE(int(m_driver->sampleSize()), sampleSize);
  startScanning();

  const std::vector<Revolution> revolutions = fetchRevolutions(*m_driver, 3, 10000);
  QCOMPARE(revolutions.size(), size_t(3));
  const int expected = m_emu->samplesPerRevolution();  // 500 at 5 kHz and 10 Hz
  for (const Revolution &r : revolutions) {
    QCOMPARE(int(r.size()), expected);
    const node_info &first = r.front();
    QCOMPARE(first.syncFlag, uint8_t(1));
    // 10 Hz, which a time-of-flight device tells 3 Hz low.
    QCOMPARE(first.scanFrequency, uint8_t(lidarType == 0 ? 70 : 100));
    // A queue delay, not a time of day. The first turns may wait behind the motor's start-up,
    // which holds the data lock for 500 ms.
    QVERIFY2(first.stamp < 1000000000ull, qPrintable(QString::number(first.stamp)));
    QCOMPARE(first.moduleIndex, uint8_t(0xFF));
    int checked = 0;
    for (size_t i = 1; i < r.size(); ++i) {
      const node_info &node = r[i];
      QCOMPARE(node.syncFlag, uint8_t(2));
      QCOMPARE(node.checksumError, uint8_t(0));
      const double angle = angleOf(node);
      // Angles rise through the turn, 0.72 degrees apart.
      QVERIFY(std::fabs(angle - i * 360.0 / expected) < 0.2);
      if (std::fabs(angle - 170) < 1 || std::fabs(angle - 190) < 1) continue;  // target edges
      double distanceMm;
      int intensity;
      gsemu::Emulator::sceneAt(angle, distanceMm, intensity);
      const double unitMm = sampleSize == 3 ? 4.0 / unitsPerMm : 1.0 / unitsPerMm;  // 3-byte: low bits carry intensity
      QVERIFY2(std::fabs(node.distance / double(unitsPerMm) - distanceMm) <= distanceMm * 0.01 + unitMm,
               qPrintable(QString("%1 deg: %2 for %3 mm").arg(angle).arg(node.distance).arg(distanceMm)));
      if (sampleSize == 4) QVERIFY(std::abs(int(node.intensity >> 8) - intensity) <= 8);
      if (sampleSize == 3) QVERIFY(std::abs(int(node.intensity >> 2) - intensity) <= 8);
      ++checked;
    }
    QVERIFY(checked > expected / 2);
  }
  // The target panel at 180 degrees, 1 m away.
  const Revolution &r = revolutions.back();
  const node_info &target = r[size_t(expected / 2)];
  QVERIFY(std::fabs(angleOf(target) - 180) < 0.5);
  QVERIFY(std::abs(int(target.distance / unitsPerMm) - 1000) <= 2);
}

void TestKvlidarDriver::restartDoesNotHandOutAStaleRevolution() {
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  // One more is published while nobody fetches; then the driver is stopped and started again.
  QVERIFY(waitUntil([&] { return m_driver->holdsAnUnfetchedRevolution(); }, 5000));
  QCOMPARE(m_driver->stop(), 0);
  m_emu->silenceFor(100000);
  startScanning();
  size_t count = kMaxNodesPerBatch;
  std::vector<node_info> nodes(count);
  QCOMPARE(m_driver->fetchScanNodes(nodes.data(), count, 300), -1);
}

void TestKvlidarDriver::streamFaultsAreReported() {
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));

  m_emu->injectBadChecksum(1);
  QVERIFY(waitUntil([&] { return m_parsing.contains(6); }, 5000));
  bool markedNodes = false;
  for (const Revolution &r : fetchRevolutions(*m_driver, 3, 5000))
    for (const node_info &n : r)
      markedNodes |= n.checksumError == 1 && n.angleWord == 1 && n.intensity == 10;
  QVERIFY(markedNodes || m_parsing.contains(6));

  // A blocked device: its reply header and then 05 among the stray bytes.
  QThread::msleep(150);  // past the rate limit
  m_emu->injectStrayBytes({0xA5, 0x5A, 0x01, 0x05});
  QVERIFY(waitUntil([&] { return m_parsing.contains(7); }, 5000));
  QCOMPARE(m_driver->getDriverError(), 0);  // cleared by the next good header

  // A revolution in which the laser saw nothing.
  QThread::msleep(150);
  m_emu->injectWeakRevolution(1);
  QVERIFY(waitUntil([&] { return m_parsing.contains(8); }, 5000));
  QVERIFY(waitUntil([&] { return m_driver->getDriverError() == 0; }, 5000));  // the next one clears it
  QVERIFY(m_driver->isScanning());
  QCOMPARE(m_reconnect.states(), std::vector<int>{});
}

void TestKvlidarDriver::protocolOneRevolutionsCarryTheirCrc() {
  gsemu::Options options;
  options.protocolVersion = 1;
  bringUp(options);
  m_driver->protocolVersion = 1;
  startScanning();
  std::vector<Revolution> revolutions = fetchRevolutions(*m_driver, 4, 8000);
  QCOMPARE(revolutions.size(), size_t(4));
  // The first may have been joined in the middle; the later ones check out.
  for (size_t i = 1; i < revolutions.size(); ++i) {
    QCOMPARE(revolutions[i][0].packetError, uint8_t(0));
    QVERIFY(revolutions[i][0].moduleIndex != 0xFF);  // the CRC byte
  }
  // A packet lost on the way leaves the device's CRC wrong for the driver.
  m_emu->injectAngleGap(1);
  bool flagged = false;
  for (const Revolution &r : fetchRevolutions(*m_driver, 4, 8000)) flagged |= r[0].packetError == 1;
  QVERIFY(flagged);
}

void TestKvlidarDriver::lostPacketIsReportedOnceSettled() {
  bringUp({});
  m_parsing.clear();  // its clock starts before the driver's settling does
  startScanning();
  // A packet left out of every revolution from the start on: nothing is reported while the motor
  // settles, for the first 5 s, and the first gap after that is. What shows it is the order of
  // events, whatever the machine's pace: the first revolution with a gap is through before any
  // report, and the report comes at least 5 s after a clock started ahead of the driver's.
  bool firstGapThrough = false;
  bool reportedBeforeFirstGap = false;
  int publishedAtGap = m_driver->published();
  m_emu->injectAngleGap(1);
  QVERIFY(waitUntil([&] {
    if (m_driver->published() >= publishedAtGap + 2) {  // the revolution with the gap is through
      if (!firstGapThrough) reportedBeforeFirstGap = m_parsing.contains(11);
      firstGapThrough = true;
      publishedAtGap = m_driver->published();
      m_emu->injectAngleGap(1);
    }
    return m_parsing.contains(11);
  }, 20000));
  QVERIFY(firstGapThrough);
  QVERIFY2(!reportedBeforeFirstGap, "the gap was reported while the motor settled");
  QVERIFY2(m_parsing.timeOf(11) >= 5000, qPrintable(QString::number(m_parsing.timeOf(11))));
  QVERIFY(m_driver->isScanning());
}

void TestKvlidarDriver::randomBytesInTheStreamAreSurvived() {
  bringUp({});
  startScanning();
  std::mt19937 random(4711);
  for (int burst = 0; burst < 20; ++burst) {
    std::vector<uint8_t> noise(100 + random() % 900);
    for (uint8_t &b : noise) b = uint8_t(random());
    m_emu->injectRaw(noise);
    QThread::msleep(30);
  }
  // Revolutions keep coming once the noise has passed.
  const int publishedAfterNoise = m_driver->published();
  QVERIFY(waitUntil([&] { return m_driver->published() >= publishedAfterNoise + 2; }, 10000));
  const std::vector<Revolution> after = fetchRevolutions(*m_driver, 3, 10000);
  QCOMPARE(after.size(), size_t(3));
  QCOMPARE(int(after.back().size()), m_emu->samplesPerRevolution());
  QVERIFY(m_driver->isScanning());
}

void TestKvlidarDriver::oneTimeoutIsTolerated() {
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  FdCapture stderrCapture(2);
  m_emu->silenceFor(1400);
  QVERIFY(waitUntil([&] { return m_driver->getDriverError() == kvlidar::DriverTimeout; }, 4000));
  QCOMPARE(fetchRevolutions(*m_driver, 2, 6000).size(), size_t(2));
  const std::string text = stderrCapture.text();
  QVERIFY2(text.find("timout count: 1\n") != std::string::npos, text.c_str());
  // No reconnection; the time-out error stays until something clears it.
  QCOMPARE(m_reconnect.states(), std::vector<int>{});
}

void TestKvlidarDriver::silentDeviceIsReconnected() {
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  std::vector<int32_t> errors;
  m_emu->silenceFor(3500);
  QVERIFY(waitUntil([&] {
    const int32_t e = m_driver->getDriverError();
    if (errors.empty() || errors.back() != e) errors.push_back(e);
    return m_reconnect.contains(0);
  }, 20000));
  // The port was closed with nothing waiting: the device failed.
  QVERIFY(std::find(errors.begin(), errors.end(), int32_t(kvlidar::DriverDeviceFailed)) != errors.end());
  QCOMPARE(m_reconnect.states().front(), 1);
  QVERIFY(!fetchRevolutions(*m_driver, 2, 10000).empty());
  QVERIFY(waitUntil([&] { return m_driver->getDriverError() == 0; }, 5000));
}

void TestKvlidarDriver::hungUpPortIsReopenedWithBackoff() {
  bringUp({});
  std::vector<device_info> identities;
  std::mutex lock;
  m_driver->setLaserInfoCallback([&](device_info info) {
    std::lock_guard<std::mutex> guard(lock);
    identities.push_back(info);
  });
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  m_reconnect.clear();
  m_emu->hangUpFor(2500);
  QVERIFY(waitUntil([&] { return m_reconnect.contains(0); }, 30000));
  const std::vector<int> states = m_reconnect.states();
  QCOMPARE(states.front(), 1);
  QCOMPARE(states.back(), 0);
  QVERIFY(m_reconnect.count(2) >= 1);
  // Lower bounds only: the first reopen comes after 500 ms, failed reopens sleep 200, 400, ...
  const std::vector<qint64> times = m_reconnect.times();
  QVERIFY(times[1] - times[0] >= 500 + 200 - 20);
  if (states.size() > 3 && states[2] == 2) QVERIFY(times[2] - times[1] >= 400 - 20);
  {
    std::lock_guard<std::mutex> guard(lock);
    QCOMPARE(identities.size(), size_t(1));
    QCOMPARE(identities[0].model, uint8_t(15));
  }
  QVERIFY(m_driver->isConnected());
  QVERIFY(m_driver->motorRunning());
  QCOMPARE(fetchRevolutions(*m_driver, 2, 10000).size(), size_t(2));
  QVERIFY(waitUntil([&] { return m_driver->getDriverError() == 0; }, 5000));
}

void TestKvlidarDriver::stopDuringReconnectionEndsItButKeepsAutoReconnect() {
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  m_emu->hangUpFor(-1);
  QVERIFY(waitUntil([&] { return m_reconnect.count(2) >= 2; }, 20000));
  // The device stays away, so a stop that waited for the reconnection would wait for ever; that
  // each back-off is cut short is shown on the reconnection itself with a minute-long one.
  QVERIFY2(stopReturnsWithin(*m_driver, kPromptOnALoadedMachineMs, [&] { m_emu->reappear(); }),
           "stop waited for the reconnection");
  QVERIFY(!m_driver->isScanning());
  QVERIFY(!m_driver->reconnecting());
  QVERIFY(!m_reconnect.contains(0));

  // The next start after the device is back may reconnect again by itself.
  m_emu->reappear();
  QVERIFY(waitUntil([&] { return m_emu->present(); }, 2000));
  QVERIFY(waitUntil([&] { return m_driver->connect(link().c_str(), 230400) == 0; }, 5000));
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  m_reconnect.clear();
  m_emu->hangUpFor(1000);
  QVERIFY(waitUntil([&] { return m_reconnect.contains(0); }, 30000));
}

// Regression: a stop during a silence was followed by "reconnecting" and "gave up": the scan
// loop's last read timed out under the stop and a reconnection began anyway, told that it began
// and then that it gave up; a series' own step that failed under the stop was told too. Whenever
// the stop comes, nothing is reported once it was asked: while the read that would start the
// reconnection waits (the first time-out was tolerated), while a device that answers nothing is
// asked for its identity, while the stream of a device that answers its start is read, and while
// a device given up is listened to. The stop joins the scan thread: nothing can come after it.
void TestKvlidarDriver::stopDuringASilenceReportsNothingAfterIt_data() {
  QTest::addColumn<QString>("moment");
  // The device does not answer its identity request: the restart waits for that answer.
  QTest::addColumn<bool>("identityMuted");
  QTest::newRow("the read after the first time-out") << "read" << false;
  QTest::newRow("asking for the identity") << "restart" << true;
  QTest::newRow("reading the restarted stream") << "restart" << false;
  QTest::newRow("listening after the give-up") << "listen" << false;
}

void TestKvlidarDriver::stopDuringASilenceReportsNothingAfterIt() {
  QFETCH(QString, moment);
  QFETCH(bool, identityMuted);
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  FdCapture stderrCapture(2);
  if (identityMuted) m_emu->setReplyFault(0x90, ReplyFault::Muted);
  const int asked = m_emu->commandCount(0x90);
  const int started = m_emu->commandCount(0x60);
  m_emu->silenceFor(3600 * 1000);
  // Asked for its identity, or sent the start and answered it.
  const std::function<bool()> restarted = [&] {
    return identityMuted ? m_reconnect.contains(1) && m_emu->commandCount(0x90) > asked
                         : m_emu->commandCount(0x60) > started;
  };
  const std::function<bool()> reached = silenceMoment(moment.toStdString(), stderrCapture, restarted,
                                                      [&] { return m_reconnect.contains(kvlidar::AutoConnectGaveUp); });
  QVERIFY2(waitUntil(reached, lastAttemptDeadlineMs(kvlidar::BackoffPolicy())), qPrintable(moment));
  const std::vector<int> before = m_reconnect.states();
  QCOMPARE(m_driver->stop(), 0);
  QVERIFY(!m_driver->isScanning());
  QCOMPARE(m_reconnect.states(), before);
}

// The same through the front class: the states it relays end before turnOff() is called, at every
// moment of the silence.
void TestKvlidarDriver::frontClassTurnedOffDuringASilenceReportsNothingAfterIt_data() {
  QTest::addColumn<QString>("moment");
  QTest::newRow("the read after the first time-out") << "read";
  QTest::newRow("reconnecting, the restart sent") << "restart";
  QTest::newRow("listening after the give-up") << "listen";
}

void TestKvlidarDriver::frontClassTurnedOffDuringASilenceReportsNothingAfterIt() {
  QFETCH(QString, moment);
  CKvLidar lidar;
  startScanningFrontClass(lidar);
  LaserScan scan;
  bool flag = false;
  QVERIFY(lidar.doProcessSimple(scan, flag));
  FdCapture stderrCapture(2);
  const int started = m_emu->commandCount(0x60);
  m_emu->silenceFor(3600 * 1000);
  const std::function<bool()> reached = silenceMoment(
      moment.toStdString(), stderrCapture, [&] { return m_reconnect.contains(1) && m_emu->commandCount(0x60) > started; },
      [&] { return m_reconnect.contains(kvlidar::AutoConnectGaveUp); });
  QVERIFY2(waitUntil(reached, lastAttemptDeadlineMs(kvlidar::BackoffPolicy())), qPrintable(moment));
  const std::vector<int> before = m_reconnect.states();
  QVERIFY(lidar.turnOff());
  QCOMPARE(m_reconnect.states(), before);
  QVERIFY(!lidar.isReconnecting());
  QVERIFY(!lidar.isRecovering());
}

void TestKvlidarDriver::withoutAutoReconnectTheThreadEnds() {
  bringUp({});
  startScanning();
  m_driver->setAutoReconnect(false);
  FdCapture stderrCapture(2);
  m_emu->hangUpFor(-1);
  QVERIFY(waitUntil([&] { return !m_driver->isScanning(); }, 10000));
  const std::string text = stderrCapture.text();
  QVERIFY2(text.find("exit scanning thread!!\n") != std::string::npos, text.c_str());
  QCOMPARE(m_reconnect.states(), std::vector<int>{});
  // A revolution published before the end may still be waiting; after it nothing comes.
  size_t count = 16;
  node_info nodes[16];
  m_driver->fetchScanNodes(nodes, count, 200);
  count = 16;
  QCOMPARE(m_driver->fetchScanNodes(nodes, count, 500), -1);
}

void TestKvlidarDriver::reconnectionZeroOffset_data() {
  QTest::addColumn<int>("model");
  QTest::addColumn<int>("major");
  QTest::addColumn<int>("minor");
  QTest::addColumn<std::vector<int32_t>>("readings");
  QTest::addColumn<bool>("passedOn");
  QTest::addColumn<double>("degrees");
  QTest::addColumn<int>("state");  // besides 1 and 0; -99: none
  QTest::newRow("model 9, firmware 1.8: hundredths") << 9 << 1 << 8 << std::vector<int32_t>{250} << true << 2.5 << -99;
  QTest::newRow("model 9, firmware 1.7: quarters") << 9 << 1 << 7 << std::vector<int32_t>{250} << true << 62.5 << -99;
  QTest::newRow("model 15: quarters") << 15 << 2 << 0 << std::vector<int32_t>{720} << true << 180.0 << -99;
  QTest::newRow("zeroOffsetBeyond36000IsRejected") << 15 << 1 << 0 << std::vector<int32_t>{40000, 40000} << false
                                                  << 0.0 << 3;
  QTest::newRow("unstable offset starts over") << 15 << 1 << 0 << std::vector<int32_t>{40000, 39996, 720} << true
                                               << 180.0 << 4;
  QTest::newRow("model 10 has none") << 10 << 1 << 0 << std::vector<int32_t>{720} << false << 0.0 << -99;
}

void TestKvlidarDriver::reconnectionZeroOffset() {
  QFETCH(int, model);
  QFETCH(int, major);
  QFETCH(int, minor);
  QFETCH(std::vector<int32_t>, readings);
  QFETCH(bool, passedOn);
  QFETCH(double, degrees);
  QFETCH(int, state);
  gsemu::Options options;
  options.identity.model = uint8_t(model);
  options.identity.firmwareMajor = uint8_t(major);
  options.identity.firmwareMinor = uint8_t(minor);
  bringUp(options);
  std::mutex lock;
  std::vector<float> offsets;
  m_driver->setZeroAngleOffsetCallback([&](float value) {
    std::lock_guard<std::mutex> guard(lock);
    offsets.push_back(value);
  });
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  m_emu->setZeroOffsetReadings(readings);
  m_emu->hangUpFor(300);
  QVERIFY(waitUntil([&] { return m_reconnect.contains(0); }, 30000));
  if (state != -99) QVERIFY(m_reconnect.contains(state));
  std::lock_guard<std::mutex> guard(lock);
  QCOMPARE(!offsets.empty(), passedOn);
  if (passedOn) QCOMPARE(double(offsets.back()), degrees);
}

void TestKvlidarDriver::reconnectionRetriesABadDeviceInformationReply() {
  bringUp({});
  startScanning();
  QCOMPARE(fetchRevolutions(*m_driver, 1, 5000).size(), size_t(1));
  m_emu->setReplyFault(0x90, ReplyFault::WrongCode);
  m_emu->hangUpFor(300);
  QVERIFY(waitUntil([&] { return m_reconnect.contains(5); }, 30000));
  QVERIFY(waitUntil([&] { return m_driver->getDriverError() == kvlidar::DriverDeviceNotFound; }, 5000));
  QVERIFY(!m_reconnect.contains(0));
  m_emu->setReplyFault(0x90, ReplyFault::None);
  QVERIFY(waitUntil([&] { return m_reconnect.contains(0); }, 30000));
  QVERIFY(!fetchRevolutions(*m_driver, 1, 10000).empty());
}

void TestKvlidarDriver::debugOutputLogsTheStreamBounded() {
  LogCapture &log = LogCapture::install();
  bringUp({});
  m_driver->debugOutput = true;
  log.clear();
  startScanning();
  QVERIFY(waitUntil([&] { return log.count("[checksum error]") + log.count("[aa]55") > 20; }, 5000));
  QCOMPARE(log.count("###Start Scan###"), 2);  // on the warn and the trace logger
  // A device's text among the stray bytes is shown escaped; a long run of them stays bounded.
  m_emu->injectStrayBytes({'E', 'R', 'R', ' ', '4', '2', 0x07, '\r', '\n'});
  QVERIFY(waitUntil([&] { return log.count("[string]:") > 0; }, 5000));
  const std::string text = log.text();
  QVERIFY2(text.find("ERR 42\\x07\\x0d\\x0a") != std::string::npos, text.c_str());
  std::vector<uint8_t> run(20000, 0x31);
  const int publishedBeforeRun = m_driver->published();
  m_emu->injectStrayBytes(run);
  // The run came before the next packet: two revolutions later it has been read and logged.
  QVERIFY(waitUntil([&] { return m_driver->published() >= publishedBeforeRun + 2; }, 10000));
  size_t longest = 0;
  std::istringstream lines(log.text());
  for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
  QVERIFY2(longest < 5000, qPrintable(QString::number(longest)));
  m_driver->debugOutput = false;
}

void TestKvlidarDriver::motorIsSwitchedOffWhenTheThreadFailsToStart() {
  m_emu = std::make_unique<gsemu::Emulator>();
  gsemu::Options options;
  options.linkPath = link();
  QVERIFY(m_emu->start(options));
  ThreadlessDriver driver;
  QCOMPARE(driver.connect(link().c_str(), 230400), 0);
  QCOMPARE(driver.startScan(false, 1000), -2);
  QCOMPARE(m_emu->commandCount(0x60), 1);  // the device was started ...
  QVERIFY(!driver.isScanning());
  QVERIFY(!driver.motorRunning());  // ... but its motor does not run with nobody reading
}

void TestKvlidarDriver::frontClassDeliversTheScene_data() {
  QTest::addColumn<bool>("tcp");
  QTest::newRow("serial port") << false;
  QTest::newRow("TCP") << true;
}

void TestKvlidarDriver::frontClassDeliversTheScene() {
  QFETCH(bool, tcp);
  CKvLidar lidar;
  bringUpForFrontClass(lidar, tcp);
  QCOMPARE(lidar.initialize(), 0);
  QCOMPARE(lidar.deviceModel.load(), 15);
  QVERIFY(lidar.turnOn());

  LaserScan scan;
  bool flag = false;
  int good = 0;
  for (int i = 0; i < 6 && good < 3; ++i) {
    if (!lidar.doProcessSimple(scan, flag)) continue;
    ++good;
    QCOMPARE(scan.pointCount, int32_t(scan.points.size()));
    QCOMPARE(scan.pointCount, m_emu->samplesPerRevolution());
    QCOMPARE(scan.intensityBits, uint8_t(8));
    QVERIFY(scan.stamp > 0);
    for (const ScanPoint &point : scan.points) {
      const double degrees = point.angle * 180.0 / M_PI;
      if (std::fabs(degrees - 170) < 1 || std::fabs(degrees - 190) < 1) continue;
      double distanceMm;
      int intensity;
      gsemu::Emulator::sceneAt(degrees, distanceMm, intensity);
      QVERIFY2(std::fabs(point.range * 1000 - distanceMm) <= distanceMm * 0.01 + 1,
               qPrintable(QString("%1 deg: %2 m").arg(degrees).arg(point.range)));
      QVERIFY(std::fabs(point.intensity - intensity) <= 8);
    }
    // The target straight behind, 1 m away.
    const ScanPoint &target = scan.points[scan.points.size() / 2];
    QVERIFY(std::fabs(target.angle - M_PI) < 0.01);
    QVERIFY(std::fabs(target.range - 1.0f) < 0.003f);
  }
  QCOMPARE(good, 3);
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// The window shows a scan's frequency as "%1(%2)Hz": the revolution's length from the sample
// timing, and the frequency the device told in the scan-start byte; before it scans, the
// frequency the device answered. Each must be the device's true frequency, however a device of
// its type and protocol version tells it.
void TestKvlidarDriver::frontClassShowsTheDevicesTrueFrequency_data() {
  QTest::addColumn<int>("lidarType");
  QTest::addColumn<int>("protocol");
  QTest::addColumn<int>("model");
  QTest::addColumn<int>("firmwareMinor");  // of firmware 1.x
  QTest::addColumn<int>("centiHz");
  QTest::addColumn<bool>("tellable");
  // Regression: a 10 Hz time-of-flight device showed "10.01(13.00)Hz", and above 12.7 Hz the
  // scan-start byte overflowed (15 Hz read 5.2 Hz).
  QTest::newRow("time of flight, 10 Hz") << 0 << 0 << 15 << 8 << 1000 << true;
  QTest::newRow("time of flight, 15 Hz") << 0 << 0 << 15 << 8 << 1500 << true;
  QTest::newRow("time of flight, protocol 1, 15.5 Hz") << 0 << 1 << 15 << 8 << 1550 << true;
  QTest::newRow("early firmware of model 100 tells 10 Hz as it is") << 0 << 0 << 100 << 2 << 1000 << true;
  QTest::newRow("triangulation, 10 Hz") << 1 << 0 << 15 << 8 << 1000 << true;
  QTest::newRow("triangulation, protocol 1, 12.7 Hz") << 1 << 1 << 15 << 8 << 1270 << true;
  // Its 7-bit field holds no more: such a device is refused rather than sent wrong.
  QTest::newRow("triangulation, 15 Hz") << 1 << 0 << 15 << 8 << 1500 << false;
}

void TestKvlidarDriver::frontClassShowsTheDevicesTrueFrequency() {
  QFETCH(int, lidarType);
  QFETCH(int, protocol);
  QFETCH(int, model);
  QFETCH(int, firmwareMinor);
  QFETCH(int, centiHz);
  QFETCH(bool, tellable);
  m_emu = std::make_unique<gsemu::Emulator>();
  gsemu::Options options;
  options.linkPath = link();
  options.lidarType = lidarType;
  options.protocolVersion = protocol;
  options.identity.model = uint8_t(model);
  options.identity.firmwareMajor = 1;
  options.identity.firmwareMinor = uint8_t(firmwareMinor);
  options.frequencyCentiHz = uint32_t(centiHz);
  QCOMPARE(m_emu->start(options), tellable);
  if (!tellable) return;

  CKvLidar lidar;
  LidarModel lidarModel = tofLidarModel(5);  // 5000 samples a second, as the emulator's
  lidarModel.lidarType = lidarType;
  lidarModel.version = protocol;
  lidarModel.code = model;
  lidarModel.intensity = false;
  applyLidarModel(lidar, lidarModel, link(), 230400);
  applyScanOptions(lidar, lidarModel);
  const double hz = centiHz / 100.0;
  QCOMPARE(lidar.initialize(), 0);
  QVERIFY2(std::fabs(lidar.scanFrequency.load() - hz) < 0.01, qPrintable(QString::number(lidar.scanFrequency.load())));
  QVERIFY(lidar.turnOn());
  LaserScan scan;
  bool flag = false;
  int shown = 0;
  for (int i = 0; i < 8 && shown < 3; ++i) {
    if (!lidar.doProcessSimple(scan, flag) || scan.scanFrequency == 0) continue;
    ++shown;
    QVERIFY2(std::fabs(scan.scanFrequency - hz) < 0.051, qPrintable(QString::number(scan.scanFrequency)));
    // One revolution's samples less one, at the configured rate: a hair above the frequency.
    const double fromTiming = 1.0 / scan.config.scanTime;
    QVERIFY2(fromTiming >= hz * 0.995 && fromTiming <= hz * 1.01, qPrintable(QString::number(fromTiming)));
  }
  QCOMPARE(shown, 3);
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// The status step's replies announce 2^30 bytes and bring their usual few: the wait for the
// announced data fails (-2). A health answer so spoiled is only logged and the device is used;
// device information so spoiled fails the identity step (-1). A TCP connection's wait returns as
// soon as anything can be read, which took the short reply for a whole one.
void TestKvlidarDriver::replyLongerThanItsDataInTheStatusStep_data() {
  QTest::addColumn<bool>("tcp");
  QTest::addColumn<int>("command");
  QTest::addColumn<int>("result");
  QTest::newRow("health over the serial port") << false << 0x92 << 0;
  QTest::newRow("device information over the serial port") << false << 0x90 << CKvLidar::kInitializeNoIdentity;
  QTest::newRow("health over TCP") << true << 0x92 << 0;
  QTest::newRow("device information over TCP") << true << 0x90 << CKvLidar::kInitializeNoIdentity;
}

void TestKvlidarDriver::replyLongerThanItsDataInTheStatusStep() {
  QFETCH(bool, tcp);
  QFETCH(int, command);
  QFETCH(int, result);
  gsemu::Options options;
  if (tcp) options.transport = gsemu::Transport::Tcp;
  bringUp(options, tcp ? 1 : 0);
  m_emu->setReplyFault(uint8_t(command), ReplyFault::Overlong);
  int64_t value = -1;
  QCOMPARE(runRequest(*m_driver, command == 0x92 ? Op::Health : Op::DeviceInfo, value, kShortTimeoutMs), -2);
  m_driver.reset();

  CKvLidar lidar;
  configureTofLidar(lidar, tcp ? options.tcpAddress : link(), tcp ? m_emu->port() : 230400, tcp);
  QCOMPARE(lidar.initialize(), result);
  // Nothing of the spoiled reply is left to spoil the next exchange.
  m_emu->setReplyFault(uint8_t(command), ReplyFault::None);
  QCOMPARE(lidar.initialize(), 0);
  lidar.disconnecting();
}

// Regression: a health answer that came late or unreadable kept the device from being used, and
// the start dialog blamed its device information, which was never asked. The health is only
// logged; a device that reports an internal error (status 2: reboot it) is refused as such,
// without being asked who it is.
void TestKvlidarDriver::healthAnswerRefusesOnlyAnInternalError_data() {
  QTest::addColumn<QString>("health");
  QTest::addColumn<int>("result");
  QTest::newRow("400 ms late, the wait being 300 ms") << "late" << 0;
  QTest::newRow("announcing more than it sends") << "overlong" << 0;
  QTest::newRow("lost") << "lost" << 0;
  QTest::newRow("status 1") << "status 1" << 0;
  QTest::newRow("internal error, status 2") << "status 2" << CKvLidar::kInitializeDeviceFault;
}

void TestKvlidarDriver::healthAnswerRefusesOnlyAnInternalError() {
  QFETCH(QString, health);
  QFETCH(int, result);
  m_emu = std::make_unique<gsemu::Emulator>();
  gsemu::Options options;
  options.linkPath = link();
  options.sampleSize = 4;
  options.intensityBits = 8;
  if (health == "status 1") options.healthStatus = 1;
  if (health == "status 2") options.healthStatus = 2;
  QVERIFY(m_emu->start(options));
  if (health == "late") m_emu->setLateReply(0x92, 400);
  if (health == "overlong") m_emu->setReplyFault(0x92, ReplyFault::Overlong);
  if (health == "lost") m_emu->setReplyFault(0x92, ReplyFault::Lost);
  CKvLidar lidar;
  configureTofLidar(lidar, link(), 230400, false);
  QCOMPARE(lidar.initialize(), result);
  QCOMPARE(m_emu->commandCount(0x92), 1);
  if (result != 0) {
    QCOMPARE(m_emu->commandCount(0x90), 0);
    lidar.disconnecting();
    return;
  }
  QCOMPARE(lidar.deviceModel.load(), 15);
  QVERIFY(lidar.turnOn());
  LaserScan scan;
  bool flag = false;
  bool scanned = false;
  for (int i = 0; i < 5 && !scanned; ++i) scanned = lidar.doProcessSimple(scan, flag);
  QVERIFY(scanned);
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// The acquisition ended, then the device went away and came back while the driver kept its
// channel: the next initialize reaches the device instead of asking on the dead channel.
void TestKvlidarDriver::connectAfterAnOutageReachesTheDevice_data() {
  QTest::addColumn<bool>("tcp");
  QTest::newRow("serial port") << false;
  QTest::newRow("TCP") << true;
}

void TestKvlidarDriver::connectAfterAnOutageReachesTheDevice() {
  QFETCH(bool, tcp);
  CKvLidar lidar;
  bringUpForFrontClass(lidar, tcp);
  QCOMPARE(lidar.initialize(), 0);
  QVERIFY(lidar.turnOn());
  LaserScan scan;
  bool flag = false;
  QVERIFY(lidar.doProcessSimple(scan, flag) || lidar.doProcessSimple(scan, flag));
  QVERIFY(lidar.turnOff());
  // Bytes nobody reads any more stand in the channel in front of the device's going away.
  m_emu->injectRaw({0x11, 0x22, 0x33});
  QThread::msleep(100);

  m_emu->hangUpFor(300);
  QVERIFY(waitUntil([&] { return !m_emu->present(); }, 2000));
  QVERIFY(waitUntil([&] { return m_emu->present(); }, 5000));
  QCOMPARE(lidar.initialize(), 0);
  QVERIFY(lidar.turnOn());
  bool scanned = false;
  for (int i = 0; i < 5 && !scanned; ++i) scanned = lidar.doProcessSimple(scan, flag);
  QVERIFY(scanned);
  QCOMPARE(scan.pointCount, m_emu->samplesPerRevolution());
  lidar.disconnecting();
}

// The shipped triangulation model (single channel, type 1, protocol 1) against its emulator's
// command line: the room stands square to the axes, every wall point within a few millimetres of
// the scene at the angle the front class gives it. Regression: the emulator sent what the scene
// holds at its encoder angles, so the driver's angle correction, which undoes a triangulation
// head's parallax, turned the whole room by about 7 degrees.
void TestKvlidarDriver::typeOneRoomDrawsSquare() {
  const LidarModel model = shippedModel(QStringLiteral(SCANVALE_SOURCE_DIR "/resources/models/models.json"), 1);
  QCOMPARE(model.lidarName, QStringLiteral("KX31"));
  m_emu = std::make_unique<gsemu::Emulator>();
  gsemu::Options options;
  options.linkPath = link();
  options.singleChannel = true;
  options.lidarType = 1;
  options.protocolVersion = 1;
  options.sampleSize = 3;
  options.intensityBits = 6;
  options.distanceUnitsPerMm = 4;
  options.sampleRateHz = 5000;
  QVERIFY(m_emu->start(options));
  CKvLidar lidar;
  applyLidarModel(lidar, model, link(), 230400);
  applyScanOptions(lidar, model);
  QCOMPARE(lidar.initialize(), 0);
  QVERIFY(lidar.turnOn());

  LaserScan scan;
  bool flag = false;
  int good = 0;
  for (int i = 0; i < 10 && good < 3; ++i) {
    if (!lidar.doProcessSimple(scan, flag) || scan.points.size() < 100) continue;
    ++good;
    int walls = 0;
    for (const ScanPoint &point : scan.points) {
      const double degrees = point.angle * 180.0 / M_PI;
      double distanceMm;
      int intensity;
      gsemu::Emulator::sceneAt(degrees, distanceMm, intensity);
      // The target panel's edges are steps of a metre and more: a sample within one step of
      // them may stand on either side.
      if (std::fabs(degrees - 170) < 1 || std::fabs(degrees - 190) < 1 || point.range <= 0) continue;
      ++walls;
      QVERIFY2(std::fabs(point.range * 1000 - distanceMm) <= 4,
               qPrintable(QString("%1 deg: %2 mm, the scene has %3 mm").arg(degrees).arg(point.range * 1000).arg(distanceMm)));
    }
    QVERIFY2(walls > 400, qPrintable(QString::number(walls)));
  }
  QCOMPARE(good, 3);
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// A device that obeys its start but whose answer is lost, silent until the reconnection's last
// restart: its silence ends within that start's reply window, and the revolutions it then
// streams are the recovery, without a new connect. The last attempt says that it is the last.
void TestKvlidarDriver::silenceEndingWithinTheLastRestartRecovers() {
  const kvlidar::BackoffPolicy policy;
  CKvLidar lidar;
  startScanningFrontClass(lidar);
  if (QTest::currentTestFailed()) return;
  LaserScan scan;
  bool flag = false;
  bool scanned = false;
  for (int i = 0; i < 5 && !scanned; ++i) scanned = lidar.doProcessSimple(scan, flag);
  QVERIFY(scanned);
  m_emu->setReplyFault(0x60, ReplyFault::Lost);
  m_emu->silenceFor(3600 * 1000);
  const int attemptsMs = lastAttemptDeadlineMs(policy);
  QTRY_VERIFY_WITH_TIMEOUT(m_reconnect.contains(kvlidar::AutoConnectLastAttempt), attemptsMs);
  const int starts = m_emu->commandCount(0x60);
  QTRY_VERIFY_WITH_TIMEOUT(m_emu->commandCount(0x60) > starts, 10000);
  m_emu->silenceFor(0);
  scanned = false;
  for (int i = 0; i < 10 && !scanned; ++i) scanned = lidar.doProcessSimple(scan, flag);
  QVERIFY(scanned);
  const std::vector<int> states = m_reconnect.states();
  QString text;
  for (int state : states) text += QString::number(state) + QLatin1Char(' ');
  QVERIFY2(!m_reconnect.contains(kvlidar::AutoConnectGaveUp), qPrintable(text));
  QVERIFY2(states.size() >= 2 && states[states.size() - 2] == kvlidar::AutoConnectLastAttempt &&
               states.back() == kvlidar::AutoConnectDone,
           qPrintable(text));
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// Regression: a device that streamed again after the reconnection's last attempt had failed, but
// before the program stopped, needed a Connect: the scan thread ended when the driver gave up.
// Whatever comes before the stop is the recovery now. Silent until just after the give-up, the
// device either obeys its starts without their answers, or takes nothing at all (the stop sent
// at every reopen included), so that its last device-information request goes unanswered.
void TestKvlidarDriver::silenceEndingAfterTheGiveUpIsTakenBack_data() {
  QTest::addColumn<QList<int>>("commands");
  QTest::addColumn<ReplyFault>("fault");
  QTest::newRow("start answers lost") << QList<int>{0x60} << ReplyFault::Lost;
  QTest::newRow("deaf, device information unanswered") << QList<int>{0x00, 0x65, 0x90, 0x93, 0x60} << ReplyFault::Muted;
}

void TestKvlidarDriver::silenceEndingAfterTheGiveUpIsTakenBack() {
  QFETCH(QList<int>, commands);
  QFETCH(ReplyFault, fault);
  const kvlidar::BackoffPolicy policy;
  CKvLidar lidar;
  {
    const std::unique_ptr<AcquisitionLoop> loop = acquireFrontClass(lidar);
    QVERIFY(loop);
    for (int command : commands) m_emu->setReplyFault(uint8_t(command), fault);
    m_emu->silenceFor(3600 * 1000);
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnect.contains(kvlidar::AutoConnectLastAttempt), lastAttemptDeadlineMs(policy));
    QVERIFY(lidar.isReconnecting());
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnect.contains(kvlidar::AutoConnectGaveUp), 10000);
    QVERIFY(!lidar.isReconnecting());
    for (int command : commands) m_emu->setReplyFault(uint8_t(command), ReplyFault::None);
    m_emu->silenceFor(0);
    const int before = loop->scans();
    QTRY_VERIFY_WITH_TIMEOUT(loop->scans() >= before + 3 || loop->ended(), 10000);
    QVERIFY2(!loop->ended(), "the acquisition ended");
  }
  const std::vector<int> states = m_reconnect.states();
  QString text;
  for (int state : states) text += QString::number(state) + QLatin1Char(' ');
  QVERIFY2(states.size() >= 2 && states[states.size() - 2] == kvlidar::AutoConnectGaveUp &&
               states.back() == kvlidar::AutoConnectDone,
           qPrintable(text));
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// A device that answers every command but sends no scan (the emulator's silence): only the
// scans it sends again are a reconnection that succeeded. Until then the one reconnection goes on
// through its attempts without saying it succeeded; a silence that ends during it brings the
// scans back, and one that never ends is given up after as many restarts as the policy allows,
// whereupon the acquisition ends by itself.
void TestKvlidarDriver::answeringSilentDeviceIsBackOnlyWithItsScans_data() {
  QTest::addColumn<int>("silentRestarts");  // restarts after which the silence ends; 0: never
  QTest::newRow("silence ends after the third restart") << 3;
  QTest::newRow("silence never ends") << 0;
}

void TestKvlidarDriver::answeringSilentDeviceIsBackOnlyWithItsScans() {
  QFETCH(int, silentRestarts);
  const kvlidar::BackoffPolicy policy;
  CKvLidar lidar;
  std::unique_ptr<AcquisitionLoop> acquisition = acquireFrontClass(lidar);
  QVERIFY(acquisition);
  AcquisitionLoop &loop = *acquisition;
  m_reconnect.clear();
  const int startsBefore = m_emu->commandCount(0x60);
  m_emu->silenceFor(3600 * 1000);
  auto statesText = [this] {
    QString text;
    for (int state : m_reconnect.states()) text += QString::number(state) + QLatin1Char(' ');
    return text;
  };

  if (silentRestarts > 0) {
    QTRY_VERIFY_WITH_TIMEOUT(m_emu->commandCount(0x60) >= startsBefore + silentRestarts, lastAttemptDeadlineMs(policy));
    // Each restart was answered, yet nothing came: not one success, and still one reconnection.
    QVERIFY2(!m_reconnect.contains(kvlidar::AutoConnectDone), qPrintable(statesText()));
    QCOMPARE(m_reconnect.count(kvlidar::AutoConnectStarted), 1);
    QVERIFY(lidar.isReconnecting());
    QVERIFY(!loop.ended());
    m_emu->silenceFor(0);
    const int before = loop.scans();
    QTRY_VERIFY_WITH_TIMEOUT(loop.scans() >= before + 3 || loop.ended(), 10000);
    QVERIFY2(!loop.ended(), "the acquisition ended");
    const std::vector<int> states = m_reconnect.states();
    QVERIFY2(m_reconnect.count(kvlidar::AutoConnectDone) == 1 && states.back() == kvlidar::AutoConnectDone &&
                 !m_reconnect.contains(kvlidar::AutoConnectGaveUp),
             qPrintable(statesText()));
    QVERIFY(!lidar.isReconnecting());
  } else {
    QTRY_VERIFY_WITH_TIMEOUT(m_reconnect.contains(kvlidar::AutoConnectGaveUp), lastAttemptDeadlineMs(policy));
    // As many restarts as a device that answers nothing gets, and no word of success.
    QCOMPARE(m_emu->commandCount(0x60) - startsBefore, policy.reachedAttemptCap);
    QTRY_VERIFY_WITH_TIMEOUT(loop.ended(), 10000);
    QCOMPARE(m_reconnect.states(), (std::vector<int>{kvlidar::AutoConnectStarted, kvlidar::AutoConnectLastAttempt,
                                                     kvlidar::AutoConnectGaveUp}));
    QVERIFY(!lidar.isRecovering());
  }
  acquisition.reset();  // joined before the front class is stopped under it
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// The device comes back after the give-up, and its first batch is taken while a fetch that
// began after the give-up runs out: the fetch ends empty only after the driver said the device
// was back. The order is forced by holding the driver in its report of success until that fetch
// has ended. The outage goes on being recovered: the device streams, and the next fetches bring
// its scans, without a new start.
void TestKvlidarDriver::fetchEndingAsTheDeviceIsTakenBackLeavesTheRecoveryOn() {
  const kvlidar::BackoffPolicy policy;
  CKvLidar lidar;
  bringUpForFrontClass(lidar, false);
  m_reconnect.clear();
  std::mutex lock;
  std::condition_variable changed;
  bool gaveUp = false, fetchEnded = false, heldReportDone = false;
  lidar.RegisterLIDARDriverAutoConnectCallback([&](int32_t state) {
    m_reconnect.add(state);
    std::unique_lock<std::mutex> guard(lock);
    if (state == kvlidar::AutoConnectGaveUp) gaveUp = true;
    if (state == kvlidar::AutoConnectDone && gaveUp) {
      changed.wait_for(guard, std::chrono::seconds(10), [&] { return fetchEnded; });
      heldReportDone = true;
    }
    changed.notify_all();
  });
  QCOMPARE(lidar.initialize(), 0);
  QVERIFY(lidar.turnOn());
  QVERIFY(scansWithinFiveFetches(lidar));

  m_emu->silenceFor(3600 * 1000);
  QTRY_VERIFY_WITH_TIMEOUT(m_reconnect.contains(kvlidar::AutoConnectGaveUp), lastAttemptDeadlineMs(policy));
  bool fetched = true;
  std::thread fetch([&] {
    LaserScan late;
    bool lateFlag = false;
    fetched = lidar.doProcessSimple(late, lateFlag);
    std::lock_guard<std::mutex> guard(lock);
    fetchEnded = true;
    changed.notify_all();
  });
  m_emu->silenceFor(0);
  fetch.join();
  {
    std::unique_lock<std::mutex> guard(lock);
    QVERIFY(changed.wait_for(guard, std::chrono::seconds(15), [&] { return heldReportDone; }));
  }
  QVERIFY2(!fetched, "the fetch was not held up: the order was not forced");
  QVERIFY(lidar.isRecovering());
  QVERIFY(scansWithinFiveFetches(lidar));
  QVERIFY(lidar.turnOff());
  lidar.disconnecting();
}

// Regression: one try with the RV7 model on a generic serial device left a stray printable byte
// of the RV7's frames in the device, which then waited for a line feed and answered nothing, so
// that the right model failed to read the device's information until the device was restarted.
void TestKvlidarDriver::wrongModelTriedFirstDoesNotSpoilTheRightOne() {
  {
    CKvLidar wrong;
    bringUpForFrontClass(wrong, false);
    configureRv7Lidar(wrong, link());
    QVERIFY(wrong.initialize() != 0);
    wrong.disconnecting();
  }
  QVERIFY(m_emu->commandCount(0x90) == 0);
  CKvLidar right;
  configureTofLidar(right, link(), 230400, false);
  QCOMPARE(right.initialize(), 0);
  QVERIFY(m_emu->commandCount(0x90) > 0);
  QVERIFY(right.turnOn());
  QVERIFY(scansWithinFiveFetches(right));
  right.disconnecting();
}

QTEST_GUILESS_MAIN(TestKvlidarDriver)
#include "test_kvlidar_driver.moc"
