// The RV7 driver end to end against the RV7 emulator over a real pseudo-terminal: every command
// with good, missing and bad answers, the scan stream with injected faults, time-outs and
// reconnection after the port hangs up.
#include "device_test_support.h"
#include "level_loggers.h"
#include "prompt_bound.h"
#include "pty_pair.h"
#include "rv7_emulator.h"
#include "rv7_lidar_driver.h"
#include "serial.h"
#include "test_environment.h"
#include "thread_helpers.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <thread>

using kvlidar::RV7LidarDriver;
using rv7emu::ReplyFault;

namespace {

// The driver under test; it also tells whether a published batch waits that nobody fetched.
class ObservedDriver : public RV7LidarDriver {
 public:
  // The scan thread ends before this part of the driver is gone.
  ~ObservedDriver() override {
    autoReconnect = false;
    ::stopScanThread(scanThread, scanning, dataEvent);
  }
  bool holdsAnUnfetchedBatch() {
    ScopedLocker guard(dataLock);
    return readyCount > 0;
  }
};

struct Batch {
  int module = -1;
  std::vector<node_info> nodes;
};

// Fetches batches until 'enough' says so or the time is up.
std::vector<Batch> fetchBatches(RV7LidarDriver &driver, int timeoutMs,
                                const std::function<bool(const std::vector<Batch> &)> &enough) {
  std::vector<Batch> batches;
  std::vector<node_info> buffer(kMaxNodesPerBatch);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs && !enough(batches)) {
    size_t count = buffer.size();
    if (driver.fetchScanNodes(buffer.data(), count, 200) != 0) continue;
    Batch batch;
    batch.module = buffer[0].moduleIndex;
    batch.nodes.assign(buffer.begin(), buffer.begin() + count);
    batches.push_back(batch);
  }
  return batches;
}

bool hasAllModules(const std::vector<Batch> &batches) {
  bool seen[3] = {};
  for (const Batch &b : batches)
    if (b.module >= 0 && b.module < 3) seen[b.module] = true;
  return seen[0] && seen[1] && seen[2];
}

QByteArray hex(const std::vector<uint8_t> &bytes) {
  return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size())).toHex();
}

enum class Op {
  Health,
  DeviceInfo,
  ModuleCount,
  Calibration,
  RaiseFrequency,
  LowerFrequencyFine,
  GetSampleRate,
  SetSampleRate,
  ZeroOffset,
  DebugOn,
  SetMode,
  SetModeEx,
  GetModeEx,
  SaveBias,
};

}  // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(ReplyFault)

class TestRv7Driver : public QObject {
  Q_OBJECT
  TestEnvironment m_env;
  std::unique_ptr<rv7emu::Emulator> m_emulatorHolder;
  rv7emu::Emulator *m_emu = nullptr;
  std::unique_ptr<ObservedDriver> m_driver;
  StateRecorder m_parsing;
  StateRecorder m_reconnect;

  std::string link() const { return (m_env.workDir() + "/ttyRV7").toStdString(); }

  void startScanning() {
    QCOMPARE(m_driver->startScan(false, 1000), 0);
    QVERIFY(m_driver->isScanning());
  }

 private slots:
  void init();
  void cleanup();

  void commands_data();
  void commands();
  void modeAndBiasFramesAreExact();
  void repliesAreFoundBehindScanPackets();
  void textCommands();
  void notConnected();
  void singleChannelAnswersWithoutAsking();
  void singleChannelCollectsTheDevicesAnswers();
  void noDataLineGivesTheTimeSinceTheLastGoodWait();
  void commandWaitsForTheMotorToStop();
  void scanDeliversEveryModuleWithTheScene();
  void forcedStartSendsTheStartCommand();
  void restartDoesNotHandOutAStaleBatch();
  void streamFaults_data();
  void streamFaults();
  void parsingStatesAreRateLimited();
  void silenceTimesOutAndRecovers();
  void hangUpReconnects();
  void stopDuringReconnectionIsPrompt();
  void reconnectionNeverTakesAnotherProgramsTerminal();
  void startedProgramsInheritNoTerminalOfTheEmulator();
  void withoutAutoReconnectTheThreadEnds();
};

void TestRv7Driver::init() {
  rv7emu::Options options;
  options.linkPath = link();
  // A fresh device for every test: modes, bias and frequency start from the device's defaults.
  m_emulatorHolder = std::make_unique<rv7emu::Emulator>();
  m_emu = m_emulatorHolder.get();
  QVERIFY(m_emu->start(options));
  m_driver = std::make_unique<ObservedDriver>();
  m_parsing.clear();
  m_reconnect.clear();
  m_driver->setParsingCallback([this](int s) { m_parsing.add(s); });
  m_driver->setAutoConnectCallback([this](int s) { m_reconnect.add(s); });
  QCOMPARE(m_driver->connect(link().c_str(), 230400), 0);
  QVERIFY(m_driver->isConnected());
}

void TestRv7Driver::cleanup() {
  m_driver.reset();
  m_emulatorHolder.reset();
  m_emu = nullptr;
}

void TestRv7Driver::commands_data() {
  QTest::addColumn<Op>("op");
  QTest::addColumn<ReplyFault>("fault");
  QTest::addColumn<int>("command");
  QTest::addColumn<int>("result");
  QTest::newRow("health") << Op::Health << ReplyFault::None << 0x92 << 0;
  QTest::newRow("health, no answer") << Op::Health << ReplyFault::Muted << 0x92 << -1;
  QTest::newRow("health, answered as 0x92") << Op::Health << ReplyFault::WrongCode << 0x06 << -2;
  QTest::newRow("identity") << Op::DeviceInfo << ReplyFault::None << 0x62 << 0;
  QTest::newRow("identity, no answer") << Op::DeviceInfo << ReplyFault::Muted << 0x62 << -1;
  QTest::newRow("module count") << Op::ModuleCount << ReplyFault::None << 0x60 << 0;
  QTest::newRow("module count, wrong command") << Op::ModuleCount << ReplyFault::WrongCode << 0x60 << -2;
  QTest::newRow("calibration") << Op::Calibration << ReplyFault::None << 0x61 << 0;
  QTest::newRow("calibration, bad checksum") << Op::Calibration << ReplyFault::BadCheck << 0x61 << -2;
  QTest::newRow("calibration, wrong length") << Op::Calibration << ReplyFault::WrongLength << 0x61 << -2;
  QTest::newRow("calibration, no answer") << Op::Calibration << ReplyFault::Muted << 0x61 << -1;
  QTest::newRow("raise frequency") << Op::RaiseFrequency << ReplyFault::None << 0x0B << 0;
  QTest::newRow("raise frequency, wrong length") << Op::RaiseFrequency << ReplyFault::WrongLength << 0x04 << -2;
  QTest::newRow("lower frequency fine") << Op::LowerFrequencyFine << ReplyFault::None << 0x0A << 0;
  QTest::newRow("lower frequency fine, no answer") << Op::LowerFrequencyFine << ReplyFault::Muted << 0x0A << -1;
  QTest::newRow("sample rate") << Op::GetSampleRate << ReplyFault::None << 0xD1 << 0;
  QTest::newRow("sample rate, wrong command") << Op::GetSampleRate << ReplyFault::WrongCode << 0x04 << -2;
  QTest::newRow("next sample rate") << Op::SetSampleRate << ReplyFault::None << 0xD0 << 0;
  QTest::newRow("zero offset") << Op::ZeroOffset << ReplyFault::None << 0x93 << 0;
  QTest::newRow("zero offset, no answer") << Op::ZeroOffset << ReplyFault::Muted << 0x93 << -1;
  QTest::newRow("debug on") << Op::DebugOn << ReplyFault::None << 0xF0 << 0;
  QTest::newRow("debug on, wrong command") << Op::DebugOn << ReplyFault::WrongCode << 0xF0 << -2;
  QTest::newRow("mode") << Op::SetMode << ReplyFault::None << 0x69 << 0;
  QTest::newRow("mode, no answer") << Op::SetMode << ReplyFault::Muted << 0x69 << -1;
  QTest::newRow("modes") << Op::SetModeEx << ReplyFault::None << 0x69 << 0;
  QTest::newRow("modes, wrong command") << Op::SetModeEx << ReplyFault::WrongCode << 0x69 << -1;
  QTest::newRow("mode query") << Op::GetModeEx << ReplyFault::None << 0x69 << 0;
  QTest::newRow("mode query, bad checksum") << Op::GetModeEx << ReplyFault::BadCheck << 0x69 << -2;
  QTest::newRow("mode query, length 2") << Op::GetModeEx << ReplyFault::WrongLength << 0x69 << -2;
  QTest::newRow("save bias") << Op::SaveBias << ReplyFault::None << 0xD9 << 0;
  QTest::newRow("save bias, wrong command") << Op::SaveBias << ReplyFault::WrongCode << 0xD9 << -2;
}

void TestRv7Driver::commands() {
  QFETCH(Op, op);
  QFETCH(ReplyFault, fault);
  QFETCH(int, command);
  QFETCH(int, result);
  m_emu->setReplyFault(static_cast<uint8_t>(command), fault);
  const uint32_t timeoutMs = 300;
  int got = 99;
  switch (op) {
    case Op::Health: {
      health_status health;
      health.status = 9;
      got = m_driver->getHealth(health, timeoutMs);
      if (got == 0) QCOMPARE(int(health.status), 0);
      break;
    }
    case Op::DeviceInfo: {
      device_info info;
      got = m_driver->getDeviceInfo(info, timeoutMs);
      if (got == 0) {
        QCOMPARE(int(info.model), 50);
        QCOMPARE(int(info.firmwareVersion), 0x0207);
        QCOMPARE(int(info.hardwareVersion), 3);
        QCOMPARE(int(info.serialNumber[1]), 0);  // (1 * 7 + 3) % 10
        QCOMPARE(int(info.serialNumber[2]), 7);
      }
      break;
    }
    case Op::ModuleCount:
      got = m_driver->readModuleCount(timeoutMs);
      break;
    case Op::Calibration: {
      uint8_t record[10] = {};
      got = m_driver->readModuleCalibration(record, timeoutMs);
      for (int m = 0; m < 3; ++m) {
        const kvlidar::rv7::ModuleCalibration cal = m_driver->moduleCalibration(m);
        QCOMPARE(cal.valid, got == 0);
        if (got == 0) {
          QCOMPARE(int(cal.rawK0), 62);
          QCOMPARE(int(cal.rawB1), 4002);
        }
      }
      break;
    }
    case Op::RaiseFrequency: {
      scan_frequency f;
      got = m_driver->raiseScanFrequency(f, timeoutMs);
      if (got == 0) QCOMPARE(int(f.frequency), 2600);
      break;
    }
    case Op::LowerFrequencyFine: {
      scan_frequency f;
      got = m_driver->lowerScanFrequencyFine(f, timeoutMs);
      if (got == 0) QCOMPARE(int(f.frequency), 2490);
      break;
    }
    case Op::GetSampleRate: {
      sample_rate_code r;
      r.rate = 7;
      got = m_driver->getSamplingRate(r, timeoutMs);
      if (got == 0) QCOMPARE(int(r.rate), 0);
      break;
    }
    case Op::SetSampleRate: {
      sample_rate_code r;
      got = m_driver->setSamplingRate(r, timeoutMs);
      if (got == 0) QCOMPARE(int(r.rate), 1);
      break;
    }
    case Op::ZeroOffset: {
      zero_offset_record z;
      got = m_driver->getZeroOffsetAngle(z, timeoutMs);
      if (got == 0) QCOMPARE(z.angle, 720);
      break;
    }
    case Op::DebugOn: {
      std::string text;
      size_t count = 0;
      got = m_driver->debugOn(text, count, 13, timeoutMs);
      QCOMPARE(m_emu->commandCount(0xF0), 4);
      break;
    }
    case Op::SetMode:
      got = m_driver->setRV7Mode(2, 1);
      break;
    case Op::SetModeEx:
      got = m_driver->setRV7ModeEx(0b111);
      break;
    case Op::GetModeEx: {
      uint8_t bits = 0;
      got = m_driver->getRV7ModeEx(bits);
      if (got == 0) QCOMPARE(int(bits), 0);
      break;
    }
    case Op::SaveBias:
      got = m_driver->saveCurrentBias(0.5);
      break;
  }
  QCOMPARE(got, result);
  // After a failed exchange the link is still usable.
  m_emu->setReplyFault(static_cast<uint8_t>(command), ReplyFault::None);
  health_status health;
  QCOMPARE(m_driver->getHealth(health, 500), 0);
}

void TestRv7Driver::modeAndBiasFramesAreExact() {
  m_emu->clearReceived();
  QCOMPARE(m_driver->setRV7ModeEx(0b101), 0);
  std::vector<std::vector<uint8_t>> frames = m_emu->receivedFrames();
  QCOMPARE(int(frames.size()), 3);
  QCOMPARE(hex(frames[0]), QByteArray("a5a5a5a5016901000" "16c"));
  QCOMPARE(hex(frames[1]), QByteArray("a5a5a5a5026901000" "06c"));
  QCOMPARE(hex(frames[2]), QByteArray("a5a5a5a5046901000" "16f"));
  QCOMPARE(int(m_emu->moduleMode(0)), 1);
  QCOMPARE(int(m_emu->moduleMode(1)), 0);
  QCOMPARE(int(m_emu->moduleMode(2)), 1);

  uint8_t bits = 0;
  QCOMPARE(m_driver->getRV7ModeEx(bits), 0);
  QCOMPARE(int(bits), 0b101);

  // A module reporting a mode value wider than one bit only sets its own bit.
  QCOMPARE(m_driver->setRV7Mode(1, 0x06), 0);
  bits = 0;
  QCOMPARE(m_driver->getRV7ModeEx(bits), 0);
  QCOMPARE(int(bits), 0b100);

  m_emu->clearReceived();
  QCOMPARE(m_driver->saveCurrentBias(1.25), 0);
  frames = m_emu->receivedFrames();
  QVERIFY(!frames.empty());
  QCOMPARE(hex(frames.back()), QByteArray("a5a5a5a500d901000ce6"));
  QCOMPARE(int(m_emu->moduleBiasTenths(0)), 12);
  QCOMPARE(m_driver->saveCurrentBias(-0.35), 0);
  QCOMPARE(hex(m_emu->receivedFrames().back()), QByteArray("a5a5a5a500d90100fdd7"));
}

// A device left scanning (by another program, or by one killed while it scanned) streams before
// it is asked anything: each reply comes behind scan packets, which no request takes for its own.
void TestRv7Driver::repliesAreFoundBehindScanPackets() {
  m_driver.reset();
  rv7emu::Options options;
  options.linkPath = link();
  options.scanning = true;
  // Packets every 2 ms: several of them stand between a request and its reply.
  options.packetIntervalUs = 2000;
  QVERIFY(m_emu->start(options));
  m_driver = std::make_unique<ObservedDriver>();
  QCOMPARE(m_driver->connect(link().c_str(), 230400), 0);
  QVERIFY(waitUntil([&] { return m_emu->packetsSent() >= 6; }, 5000));

  device_info info;
  QCOMPARE(m_driver->getDeviceInfo(info, 1000), 0);
  QCOMPARE(int(info.firmwareVersion), 0x0207);
  QCOMPARE(int(info.serialNumber[2]), 7);
  health_status health;
  health.status = 9;
  QCOMPARE(m_driver->getHealth(health, 1000), 0);
  QCOMPARE(int(health.status), 0);
  zero_offset_record zero;
  QCOMPARE(m_driver->getZeroOffsetAngle(zero, 1000), 0);
  QCOMPARE(zero.angle, 720);
  uint8_t record[10] = {};
  QCOMPARE(m_driver->readModuleCalibration(record, 1000), 0);
  QVERIFY(m_driver->moduleCalibration(2).valid);
  uint8_t bits = 0;
  QCOMPARE(m_driver->getRV7ModeEx(bits), 0);
  // None of these stops the device; the packets went on arriving between the replies.
  QVERIFY(m_emu->streaming());
  const uint64_t sent = m_emu->packetsSent();
  QVERIFY(waitUntil([&] { return m_emu->packetsSent() > sent; }, 2000));
  QCOMPARE(m_driver->sendStopScan(1000), 0);
  QVERIFY(!m_emu->streaming());
}

void TestRv7Driver::textCommands() {
  std::string text = "old";
  size_t count = 99;
  QCOMPARE(m_driver->requestTextC9(text, count, 5, 500), 0);
  QCOMPARE(QString::fromStdString(text), QString("RV7 C9 firmware 2.7\r\n"));
  QCOMPARE(count, text.size());

  m_emu->setReplyFault(0xCA, ReplyFault::Muted);
  QCOMPARE(m_driver->requestTextCA(text, count, 5, 200), 1);
  QVERIFY(text.empty());
  QCOMPARE(count, size_t(0));

  QCOMPARE(m_driver->saveToMemory(text, count, 5, 500), 0);
  QVERIFY(QString::fromStdString(text).contains("Save"));
  QCOMPARE(m_emu->commandCount(0xD6), 2);

  m_emu->setReplyFault(0xFA, ReplyFault::Muted);
  QCOMPARE(m_driver->enterTextMode(text, count, 5, 200), -1);
  QVERIFY(text.empty());

  QCOMPARE(m_driver->exitTextMode(text, count, 20, 500), 0);
  QCOMPARE(QString::fromStdString(text), QString("Exit text mode: OK\r\n"));
  const std::vector<std::string> texts = m_emu->receivedTexts();
  QVERIFY(!texts.empty());
  QCOMPARE(QString::fromStdString(texts.back()), QString("G\r\n"));

  QCOMPARE(m_driver->sendCommand40(500), 0);
  QCOMPARE(m_driver->sendCommandDA(text, count, 4, 500), 0);
  QVERIFY(QString::fromStdString(text).startsWith("DA"));
}

void TestRv7Driver::notConnected() {
  RV7LidarDriver fresh;
  QCOMPARE(QString(fresh.DescribeError(true)), QString());
  QCOMPARE(QString::fromStdString(fresh.getSDKVersion()), QString("1.4.5"));
  health_status health;
  device_info info;
  scan_frequency frequency;
  std::string text;
  size_t count = 0;
  uint8_t bits = 0;
  QCOMPARE(fresh.getHealth(health, 100), -2);
  QCOMPARE(fresh.getDeviceInfo(info, 100), -2);
  QCOMPARE(fresh.getScanFrequency(frequency, 100), -2);
  QCOMPARE(fresh.raiseScanFrequency(frequency, 100), -2);
  QCOMPARE(fresh.startScan(false, 100), -2);
  QCOMPARE(fresh.requestTextC8(text, count, 1, 100), -2);
  QCOMPARE(fresh.exitTextMode(text, count, 1, 100), -2);
  QCOMPARE(fresh.setRV7ModeEx(1), -2);
  QCOMPARE(fresh.getRV7ModeEx(bits), -2);
  QCOMPARE(fresh.saveCurrentBias(1.0), -2);
  node_info nodes[4];
  count = 4;
  QCOMPARE(fresh.fetchScanNodes(nodes, count, 50), -1);
  QCOMPARE(count, size_t(0));

  // A port that cannot be opened reports the port's error.
  QCOMPARE(fresh.connect("/nonexistent/ttyRV7", 230400), -2);
  QCOMPARE(fresh.getDriverError(), 1);
  QVERIFY(!fresh.isConnected());
}

void TestRv7Driver::singleChannelAnswersWithoutAsking() {
  // A device that only sends is never asked; before it has said anything the driver reports
  // the RV7 with zero versions and a good health.
  m_driver->singleChannel = true;
  m_emu->clearReceived();
  device_info info;
  info.firmwareVersion = 0x1234;
  health_status health;
  health.status = 5;
  QCOMPARE(m_driver->getDeviceInfo(info, 300), 0);
  QCOMPARE(int(info.model), 50);
  QCOMPARE(int(info.firmwareVersion), 0);
  QCOMPARE(m_driver->getHealth(health, 300), 0);
  QCOMPARE(int(health.status), 0);
  QCOMPARE(m_driver->readModuleCount(300), 0);
  QVERIFY(m_emu->receivedFrames().empty());
}

// A send-only device announces its health and identity when it starts; the scan thread collects
// them while the caller asks for them from its own thread.
void TestRv7Driver::singleChannelCollectsTheDevicesAnswers() {
  m_driver.reset();
  rv7emu::Options options;
  options.linkPath = link();
  options.singleChannel = true;
  QVERIFY(m_emu->start(options));
  m_driver = std::make_unique<ObservedDriver>();
  QCOMPARE(m_driver->connect(link().c_str(), 230400), 0);
  m_driver->singleChannel = true;
  // No scan packet yet: the first good packet would clear the collected answers.
  m_emu->silenceFor(6000);
  QCOMPARE(m_driver->startScan(false, 1000), 0);
  device_info info;
  QVERIFY(waitUntil([&] {
    m_driver->getDeviceInfo(info, 100);
    return info.firmwareVersion != 0;
  }, 4000));
  QCOMPARE(int(info.model), 50);
  QCOMPARE(int(info.firmwareVersion), 0x0207);
  QCOMPARE(int(info.hardwareVersion), 3);
  for (int i = 0; i < 16; ++i) QCOMPARE(int(info.serialNumber[i]), (i * 3 + 1) % 10);
  health_status health;
  QCOMPARE(m_driver->getHealth(health, 100), 0);
  QCOMPARE(int(health.status), 0);
  QCOMPARE(int(health.errorCode), 0x0102);
  QCOMPARE(m_driver->stop(), 0);
}

// With debug output on, a wait that finds no data logs how long the stream has been silent:
// the time since the last wait that succeeded, across consecutive failed waits.
void TestRv7Driver::noDataLineGivesTheTimeSinceTheLastGoodWait() {
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
  sink->set_pattern("%v");
  auto logger = std::make_shared<spdlog::logger>("capture", sink);
  levelLoggers.assign(6, logger);
  m_driver->debugOutput = true;
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  m_emu->silenceFor(6000);
  std::vector<int> silentMs;
  const bool two = waitUntil([&] {
    silentMs.clear();
    for (const std::string &line : sink->last_formatted()) {
      int ms = -1;
      if (std::sscanf(line.c_str(), "serial no data, exist %*d size [%d]ms", &ms) == 1) silentMs.push_back(ms);
    }
    return silentMs.size() >= 4;  // two waits, each logged on two loggers
  }, 10000);
  m_driver->stop();
  levelLoggers.clear();
  QVERIFY(two);
  // Each wait lasts the scan thread's 2000 ms; the second line counts from before the first.
  QVERIFY2(silentMs[0] >= 1900, qPrintable(QString::number(silentMs[0])));
  QVERIFY2(silentMs[2] >= silentMs[0] + 1900, qPrintable(QString("%1 then %2").arg(silentMs[0]).arg(silentMs[2])));
}

// Stopping switches the motor off and gives it half a second with the data lock held: a command
// from another thread reaches the device only after that.
void TestRv7Driver::commandWaitsForTheMotorToStop() {
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  m_emu->clearReceived();
  std::thread stopper([this] { m_driver->stop(); });
  QVERIFY(waitUntil([this] { return m_emu->commandCount(0x64) >= 1; }, 5000));
  // Well inside the motor step, however slowly the stopping thread got there.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  health_status health;
  const int result = m_driver->getHealth(health, 2000);
  stopper.join();
  QCOMPARE(result, 0);
  const std::vector<std::vector<uint8_t>> frames = m_emu->receivedFrames();
  const std::vector<int64_t> times = m_emu->receivedFrameTimesMs();
  int64_t stopAt = -1;
  int64_t healthAt = -1;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i][5] == 0x64 && stopAt < 0) stopAt = times[i];
    if (frames[i][5] == 0x92) healthAt = times[i];
  }
  QVERIFY(stopAt >= 0 && healthAt >= 0);
  QVERIFY2(healthAt - stopAt >= 500, qPrintable(QString::number(healthAt - stopAt)));
}

void TestRv7Driver::scanDeliversEveryModuleWithTheScene() {
  startScanning();
  const std::vector<Batch> batches = fetchBatches(*m_driver, 5000, hasAllModules);
  QVERIFY(hasAllModules(batches));

  int checked = 0;
  int targetHits[3] = {};
  for (const Batch &batch : batches) {
    QCOMPARE(int(batch.nodes.size()), 160);
    QCOMPARE(int(batch.nodes[0].debugIndex), 0);
    QCOMPARE(int(batch.nodes[159].syncFlag), 1);
    for (int i = 0; i < 160; ++i) {
      const node_info &n = batch.nodes[i];
      QCOMPARE(int(n.checksumError), 0);
      QVERIFY2(n.distance > 0, qPrintable(QString("module %1 sample %2").arg(batch.module).arg(i)));
      // Back to the scene: X ahead of the sensor, Y to the left.
      const double a = (n.angleWord >> 1) / 64.0 * M_PI / 180.0;
      const double x = n.distance * std::cos(a);
      const double y = n.distance * std::sin(a);
      // Each point lies on a wall, or on a target within the target's extent.
      const bool onTarget = (batch.module == 0 && std::abs(x - 250) < 3.0) ||
                            (batch.module == 2 && std::abs(x - 180) < 3.0);
      const double wall = batch.module == 0 ? 400 : batch.module == 1 ? 300 : 450;
      QVERIFY2(onTarget || std::abs(x - wall) < 3.0,
               qPrintable(QString("module %1 sample %2: x %3 y %4").arg(batch.module).arg(i).arg(x).arg(y)));
      if (onTarget) {
        ++targetHits[batch.module];
        if (batch.module == 0) QVERIFY(std::abs(y) <= 42);
        if (batch.module == 2) QVERIFY(y >= 18 && y <= 82);
      }
      ++checked;
    }
  }
  QVERIFY(checked >= 480);
  QVERIFY(targetHits[0] > 0);
  QCOMPARE(targetHits[1], 0);
  QVERIFY(targetHits[2] > 0);

  // The first packet of each module is withheld: never more batches than packets minus one.
  for (int m = 0; m < 3; ++m) {
    const int fromModule = static_cast<int>(std::count_if(
        batches.begin(), batches.end(), [m](const Batch &b) { return b.module == m; }));
    QVERIFY(fromModule <= int(m_emu->packetsSentBy(static_cast<uint8_t>(1 << m))) - 1);
  }

  // A smaller fetch gets the head of the batch.
  node_info nodes[100];
  size_t count = 100;
  QCOMPARE(m_driver->fetchScanNodes(nodes, count, 1000), 0);
  QCOMPARE(count, size_t(100));
  QVERIFY(nodes[0].moduleIndex <= 2);

  QCOMPARE(m_driver->stop(), 0);
  QVERIFY(!m_driver->isScanning());
  QVERIFY(waitUntil([this] { return !m_emu->streaming(); }, 1000));
}

void TestRv7Driver::forcedStartSendsTheStartCommand() {
  m_emu->clearReceived();
  QCOMPARE(m_driver->startScan(true, 1000), 0);
  QVERIFY(m_emu->streaming());
  QCOMPARE(m_emu->commandCount(0x63), 1);
  QCOMPARE(m_emu->commandCount(0x61), 1);  // the calibration read, not the start
  // Already scanning: nothing is sent.
  QCOMPARE(m_driver->startScan(true, 1000), 0);
  QCOMPARE(m_emu->commandCount(0x63), 1);
}

void TestRv7Driver::restartDoesNotHandOutAStaleBatch() {
  startScanning();
  // Let batches be published without fetching them.
  QVERIFY(waitUntil([this] { return m_emu->packetsSent() >= 8 && m_driver->holdsAnUnfetchedBatch(); }, 5000));
  QCOMPARE(m_driver->stop(), 0);
  m_emu->silenceFor(5000);
  startScanning();
  node_info nodes[160];
  size_t count = 160;
  QCOMPARE(m_driver->fetchScanNodes(nodes, count, 300), -1);
  QCOMPARE(count, size_t(0));
}

void TestRv7Driver::streamFaults_data() {
  QTest::addColumn<int>("fault");
  QTest::addColumn<int>("state");
  QTest::newRow("bad checksum") << 0 << 6;
  QTest::newRow("bad header") << 1 << 3;
  QTest::newRow("stray bytes") << 2 << 3;
  QTest::newRow("overlong length") << 3 << 3;
  QTest::newRow("short length") << 4 << 0;
}

void TestRv7Driver::streamFaults() {
  QFETCH(int, fault);
  QFETCH(int, state);
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // past the 100 ms gate
  const int before = m_parsing.count(state);
  switch (fault) {
    case 0: m_emu->injectBadChecksum(1); break;
    case 1: m_emu->injectBadHeader(1); break;
    case 2: m_emu->injectStrayBytes(5); break;
    case 3: m_emu->injectLength(1000, 1); break;
    case 4: m_emu->injectLength(102, 3); break;
  }
  // The stream resynchronises: every module delivers good batches again.
  bool sawBad = false;
  bool sawShort = false;
  const std::vector<Batch> after = fetchBatches(*m_driver, 6000, [&](const std::vector<Batch> &b) {
    if (b.empty()) return false;
    const Batch &last = b.back();
    if (last.nodes[5].checksumError) sawBad = true;
    if (last.nodes[40].distance > 0 && last.nodes[100].distance == 0 && last.nodes[100].angleWord == 1)
      sawShort = true;
    std::vector<Batch> tail(b.begin() + std::min<size_t>(b.size(), 4), b.end());
    return hasAllModules(tail) && (fault != 0 || sawBad) && (fault != 4 || sawShort);
  });
  QVERIFY(after.size() > 4);
  if (state != 0) QVERIFY(m_parsing.count(state) > before);
  if (fault == 0) QVERIFY(sawBad);
  if (fault == 4) QVERIFY2(sawShort, "a short packet hands out no samples past its payload");
  QCOMPARE(m_driver->getDriverError(), 0);
}

void TestRv7Driver::parsingStatesAreRateLimited() {
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  // A burst of bad headers and stray bytes for a second.
  for (int i = 0; i < 20; ++i) {
    m_emu->injectBadHeader(1);
    m_emu->injectStrayBytes(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::vector<qint64> times = m_parsing.times();
  QVERIFY(times.size() >= 3);
  for (size_t i = 1; i < times.size(); ++i)
    QVERIFY2(times[i] - times[i - 1] >= 100, qPrintable(QString::number(times[i] - times[i - 1])));
}

void TestRv7Driver::silenceTimesOutAndRecovers() {
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  m_emu->silenceFor(2500);
  QVERIFY(waitUntil([this] { return m_driver->getDriverError() == 12; }, 4000));
  QVERIFY(m_parsing.count(10) >= 1);
  const std::vector<Batch> after = fetchBatches(*m_driver, 4000, hasAllModules);
  QVERIFY(hasAllModules(after));
  QVERIFY(m_reconnect.states().empty());  // one time-out is not a reconnection
  QCOMPARE(m_driver->getDriverError(), 12);  // a plain time-out stays reported
}

void TestRv7Driver::hangUpReconnects() {
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  // Away until the driver has seen a reopen fail, however late a loaded machine lets it try.
  m_emu->hangUpFor(-1);
  QVERIFY(waitUntil([this] { return m_reconnect.count(2) >= 1; }, 15000));
  m_emu->reappear();
  QVERIFY(waitUntil([this] { return m_reconnect.count(0) == 1; }, 15000));
  const std::vector<int> states = m_reconnect.states();
  QStringList seen;
  for (int state : states) seen << QString::number(state);
  QVERIFY2(states.front() == 1 && states.back() == 0, qPrintable(seen.join(' ')));
  QVERIFY(m_driver->isConnected());
  QVERIFY(m_parsing.count(9) >= 1);
  const std::vector<Batch> after = fetchBatches(*m_driver, 5000, hasAllModules);
  QVERIFY(hasAllModules(after));
  QCOMPARE(m_driver->getDriverError(), 0);
  // The restart's reply is read whole: nothing of it stands before the first packet, which the
  // packet search would report as a bad header.
  QCOMPARE(m_parsing.count(3), 0);
}

void TestRv7Driver::stopDuringReconnectionIsPrompt() {
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  m_emu->hangUpFor(-1);
  // After the fourth failed reopen the driver sleeps a full second before the next. The four
  // take a few seconds; a loaded machine (the sanitizer runs) may take several times as long.
  QVERIFY(waitUntil([this] { return m_reconnect.count(2) >= 4; }, 30000));
  // The device stays away, so a stop that waited for the reconnection would wait for ever; that
  // each back-off is cut short is shown on the reconnection itself with a minute-long one.
  QVERIFY2(stopReturnsWithin(*m_driver, kPromptOnALoadedMachineMs, [this] { m_emu->reappear(); }),
           "stop waited for the reconnection");
  QVERIFY(!m_driver->isScanning());
  m_emu->reappear();
}

// While the device is away the system hands its slave number to the next terminal opened on the
// machine, here another program's port. The reconnecting driver must not open and lock that
// one: its owner would be refused with "Device is already open".
void TestRv7Driver::reconnectionNeverTakesAnotherProgramsTerminal() {
  startScanning();
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  const std::string oldSlave = m_emu->slavePath();
  m_emu->hangUpFor(-1);
  // Once a reopen has failed the driver holds nothing of the old terminal, so its number is free.
  QVERIFY(waitUntil([this] { return m_reconnect.count(2) >= 1; }, 15000));
  PtyPair other;
  QVERIFY(other.open());
  // Two more reopens; a driver that took the other terminal stops failing them.
  const int failedBefore = m_reconnect.count(2);
  (void)waitUntil([&] { return m_reconnect.count(2) >= failedBefore + 2; }, 15000);
  if (other.slavePath() != oldSlave)
    qInfo("the other terminal got %s, not the freed %s", other.slavePath().c_str(), oldSlave.c_str());
  serial::Serial owner(other.slavePath(), 230400);
  QVERIFY2(owner.isOpen(), owner.DescribeError());
  owner.close();
  // Whoever gets the number, the device's own path leads nowhere while it is away.
  struct stat linkStat {};
  QCOMPARE(::lstat(link().c_str(), &linkStat), -1);
  m_emu->reappear();
  QVERIFY(waitUntil([this] { return m_reconnect.count(0) == 1; }, 15000));
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 5000, hasAllModules)));
}

// A program a test starts (the program under test, xdotool) inherits nothing of the emulator's
// terminal: a copy of its master there would keep the terminal alive past a hang-up, and the
// driver would see silence instead.
void TestRv7Driver::startedProgramsInheritNoTerminalOfTheEmulator() {
  QProcess child;
  child.start(QStringLiteral("sleep"), {QStringLiteral("60")});
  QVERIFY(child.waitForStarted());
  const auto stopChild = qScopeGuard([&child] {
    child.kill();
    child.waitForFinished(5000);
  });
  const QString slave = QString::fromStdString(m_emu->slavePath());
  const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(child.processId()));
  QStringList inherited;
  for (const QString &entry : descriptors.entryList(QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFile::symLinkTarget(descriptors.filePath(entry));
    if (target == slave || target == QLatin1String("/dev/ptmx")) inherited << entry + " -> " + target;
  }
  QVERIFY2(inherited.isEmpty(), qPrintable(inherited.join(", ")));
}

void TestRv7Driver::withoutAutoReconnectTheThreadEnds() {
  startScanning();
  m_driver->setAutoReconnect(false);
  QVERIFY(hasAllModules(fetchBatches(*m_driver, 4000, hasAllModules)));
  m_emu->hangUpFor(500);
  QVERIFY(waitUntil([this] { return !m_driver->isScanning(); }, 5000));
  QVERIFY(m_reconnect.states().empty());
  // The driver keeps one batch: a packet that came between the last fetch and the hang-up may
  // still be there to take, and after it nothing comes.
  node_info nodes[160];
  size_t count = 160;
  int fetched = m_driver->fetchScanNodes(nodes, count, 200);
  if (fetched == 0) {
    count = 160;
    fetched = m_driver->fetchScanNodes(nodes, count, 200);
  }
  QCOMPARE(fetched, -1);
}

QTEST_GUILESS_MAIN(TestRv7Driver)
#include "test_rv7_driver.moc"
