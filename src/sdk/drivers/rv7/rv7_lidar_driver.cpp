#include "rv7_lidar_driver.h"

#include "byte_source.h"
#include "channel_helpers.h"
#include "handover_trace.h"
#include "level_loggers.h"
#include "selog.h"
#include "serial.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <thread>

namespace kvlidar {

namespace {
constexpr const char *kVersion = "1.4.5";
constexpr uint32_t kScanPointTimeNs = 250000;  // 4000 samples per second
constexpr uint32_t kScanWaitMs = 2000;
// A stream state needs more than 100 ms since the last one; in whole milliseconds that is 101.
constexpr int64_t kParsingGateMs = 101;
// The start of the scan thread asks for more than a packet, so that it reads one whole packet.
constexpr size_t kStartBatchNodes = 200;

void sleepMs(int64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string hexText(const uint8_t *bytes, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0xF]);
  }
  return text;
}
}  // namespace

// The packet reader's view of the channel. Notes every wait that succeeds, for the "no data"
// diagnostic.
class RV7LidarDriver::ChannelSource : public ChannelByteSource {
 public:
  ChannelSource(ChannelDevice *channel, std::atomic<int64_t> &lastGoodWaitMs)
      : ChannelByteSource(channel), m_lastGoodWaitMs(lastGoodWaitMs) {}
  int waitForBytes(size_t n, uint32_t timeoutMs, size_t *available) override {
    const int result = ChannelByteSource::waitForBytes(n, timeoutMs, available);
    if (result == 0) m_lastGoodWaitMs = getTickMs();
    return result;
  }

 private:
  std::atomic<int64_t> &m_lastGoodWaitMs;
};

// Holds the data lock for one command exchange with no scan thread on the channel. The scan
// thread is stopped before the lock is taken, never while it is held: the thread takes the data
// lock itself to publish and, inside a reconnection, to restart the device, so a join under the
// lock would never end. Should another thread start scanning between the stop and the lock, that
// scan thread is stopped in turn. A nested exchange (the debug-on step of the bias save) finds
// the lock already held by its own thread; no scan thread can have started since, as starting
// one needs the lock.
class RV7LidarDriver::CommandLock {
 public:
  // 'flushFirst': drop what waits in the channel between the stop and the lock.
  CommandLock(RV7LidarDriver &driver, bool flushFirst) : m_driver(driver) {
    if (driver.dataLock.heldByCurrentThread()) {
      driver.dataLock.lock();
      return;
    }
    for (;;) {
      driver.stopScanThread();
      if (flushFirst && driver.connected) driver.flushInput();
      driver.dataLock.lock();
      if (!scanThreadActive(driver.scanThread)) return;
      driver.dataLock.unlock();
      flushFirst = true;  // the other scan thread's bytes are not a reply
    }
  }
  ~CommandLock() { m_driver.dataLock.unlock(); }
  CommandLock(const CommandLock &) = delete;
  CommandLock &operator=(const CommandLock &) = delete;

 private:
  RV7LidarDriver &m_driver;
};

// Turns what the packet reader finds into dumps, warnings and stream states.
class RV7LidarDriver::StreamListener : public rv7::PacketListener {
 public:
  explicit StreamListener(RV7LidarDriver &driver) : m_driver(driver) {}

  void headerByteRejected(int kind, uint8_t byte) override {
    std::string text;
    switch (kind) {
      case 0:
        levelLogger(LogInfo).info("{}", "[end]");
        if (m_driver.protocolVersion == 0) {
          levelLogger(LogWarn).warn("{}", "[end]");
          levelLogger(LogWarn).warn("[string]:{}", "");
        }
        return;
      case 1: text = fmt::format("[{:02x}][header error]", byte); break;
      case 2: text = fmt::format("[{:02x}][CT error]", byte); break;
      case 3: text = fmt::format("[{:02x}]", byte); break;
      default: text = fmt::format("{:02x}({:03.2f})", byte, 0.0); break;
    }
    levelLogger(LogInfo).info("{}", text);
    levelLogger(LogWarn).warn("{}", text);
  }

  void headerFault(HeaderFault fault, uint32_t value) override {
    if (!m_driver.parsingReporter.reportLimited(ParsingBadHeader)) return;
    switch (fault) {
      case FourthSyncByte:
        SeLog::warn("包类型错误 数据头第4标识[0x%02x]!=[0x%02x]", value, 0xA5);
        break;
      case CommandByte:
        SeLog::warn("包类型错误 命令字[0x%02x]!=[0x%02x]", value, 0x63);
        break;
      case LengthTooLong:
        SeLog::warn("包长度错误 [%u] > [%u]", value, rv7::kFullPacketLength);
        break;
      case NoHeaderInRead:
        SeLog::warn("包类型错误 未找到有效数据头");
        break;
    }
  }

  void packetAccepted(uint16_t length) override {
    std::printf("package_Sample_Num:%d recvPos:%d\n", length + 1, 8);
    std::fflush(stdout);
  }

  void checksumMismatch(uint8_t computed, uint8_t received) override {
    SeLog::warn("异常校验和 计算值[0x%02x] != [0x%02x]", computed, received);
    if (m_driver.m_firstPass) m_driver.parsingReporter.reportLimited(ParsingBadChecksum);
  }

  void headerWaitFailed(int result, size_t available) override {
    const int64_t now = getTickMs();
    if (result == -2) {
      m_driver.parsingReporter.reportLimited(ParsingPortOffline);
      if (m_driver.debugOutput) {
        levelLogger(LogWarn).warn("serial is offline[error]");
        levelLogger(LogError).error("serial is offline[error]");
      }
    } else {
      m_driver.parsingReporter.reportLimited(ParsingNoData);
      if (m_driver.debugOutput) {
        const int64_t sinceMs = now - m_driver.m_lastGoodWaitMs;
        levelLogger(LogWarn).warn("serial no data, exist {} size [{}]ms [error]", available,
                                  sinceMs);
        levelLogger(LogError).error("serial no data, exist {} size [{}]ms [error]", available,
                                    sinceMs);
      }
    }
  }

 private:
  RV7LidarDriver &m_driver;
};

// The scan loop's view of the driver: a batch is one module packet, and every pass publishes the
// stored packet of the module last read (also after a time-out or a reconnection).
class RV7LidarDriver::LoopSteps : public ScanLoopSteps {
 public:
  explicit LoopSteps(RV7LidarDriver &driver) : m_driver(driver) {}
  int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) override {
    return m_driver.waitScanNodes(nodes, count, timeoutMs);
  }
  int reconnect(int failure) override;
  void stopDevice() override { m_driver.sendStopScan(2000); }
  void goodBatch() override { m_driver.m_inStream.clearCaught(); }
  void reconnected() override { m_driver.m_firstPass = false; }
  void publish(const node_info *, size_t) override { m_driver.publishStoredPacket(); }

 private:
  RV7LidarDriver &m_driver;
};

// The RV7's reconnection: the port is closed and deleted, opened again, and the device told to
// scan once more.
class RV7LidarDriver::ReconnectSteps : public SerialReconnectionSteps {
 public:
  explicit ReconnectSteps(RV7LidarDriver &driver)
      : SerialReconnectionSteps(driver, driver.m_channel, driver.m_reconnection),
        m_driver(driver) {}

  void begin(int failure) override {
    // The stream read after a restart or the give-up starts afresh, as after the reconnection.
    m_driver.m_firstPass = false;
    SerialReconnectionSteps::begin(failure);
  }

 protected:
  int sendStart() override {
    const int started = m_driver.sendStartScan(false, 2000);
    // The new port came up with the motor line low; switch the motor on again.
    if (started == 0 && m_driver.m_channel) m_driver.m_channel->setDTR(m_driver.dtrPolarity);
    return started;
  }
  int readBatch(uint32_t timeoutMs) override {
    // A whole packet is stored for the scan loop's next publication.
    size_t count = m_driver.m_startBatch.size();
    const int result = m_driver.waitScanNodes(m_driver.m_startBatch.data(), count, timeoutMs);
    return result == 0 && count > 0 ? 0 : -1;
  }
  void motorOn() override {
    ScopedLocker guard(m_driver.connectionLock);
    if (m_driver.m_channel) m_driver.m_channel->setDTR(m_driver.dtrPolarity);
  }

 private:
  RV7LidarDriver &m_driver;
};

int RV7LidarDriver::LoopSteps::reconnect(int failure) {
  ReconnectSteps steps(m_driver);
  return m_driver.m_reconnection.run(steps, failure);
}

RV7LidarDriver::RV7LidarDriver(uint8_t /*channelKind*/)
    : DriverInterface(kParsingGateMs),
      m_reconnection(scanning, autoReconnect),
      m_scanLoop(*this, scanning, autoReconnect, m_reconnection),
      m_startBatch(kStartBatchNodes) {
  baudOrPort = 230400;
  buildCrc8Table();
  // The address-0 slot exists from the start, as the device never sends from address 0.
  m_packetStore[0] = {};
}

RV7LidarDriver::~RV7LidarDriver() {
  // The reconnection watches both flags, so the thread ends within one of its waits.
  scanning = false;
  autoReconnect = false;
  dataEvent.set();
  joinScanThread(scanThread);
  ScopedLocker guard(connectionLock);
  if (m_channel) {
    if (m_channel->isOpen()) {
      m_channel->flush();
      m_channel->close();
    }
    m_channel.reset();
  }
  m_angleLock.release();
}

// --- Simple contract operations ---

const char *RV7LidarDriver::DescribeError(bool isTcp) {
  // A reconnection may delete and re-create the channel meanwhile.
  ScopedLocker guard(connectionLock);
  return m_channel ? m_channel->DescribeError(isTcp) : "";
}

std::string RV7LidarDriver::getSDKVersion() { return kVersion; }
// The serial port no longer counts a device that hung up as open.
bool RV7LidarDriver::channelWorks() { return m_channel && m_channel->isOpen(); }

bool RV7LidarDriver::setIntensityEnabled(bool enabled) {
  // The reader's buffers always hold a full packet, so only the flag changes.
  if (enabled != intensityEnabled) intensityEnabled = enabled;
  return true;
}

rv7::ModuleCalibration RV7LidarDriver::moduleCalibration(int index) {
  ScopedLocker guard(m_angleLock);
  if (index < 0 || index >= rv7::kModuleCount) return rv7::ModuleCalibration();
  return m_geometry.modules[index];
}

void RV7LidarDriver::setRV7Bias(double biasDeg) {
  ScopedLocker guard(m_angleLock);
  m_geometry.modules[0].biasDeg = biasDeg;
}

void RV7LidarDriver::getRV7Bias(double &biasDeg) {
  ScopedLocker guard(m_angleLock);
  biasDeg = m_geometry.modules[0].biasDeg;
}

void RV7LidarDriver::setRV7AngleParms(double d0, double d1, double tiltDeg) {
  ScopedLocker guard(m_angleLock);
  m_geometry.d0 = d0;
  m_geometry.d1 = d1;
  m_geometry.tiltDeg = tiltDeg;
}

void RV7LidarDriver::getRV7AngleParms(double &d0, double &d1, double &tiltDeg) {
  ScopedLocker guard(m_angleLock);
  d0 = m_geometry.d0;
  d1 = m_geometry.d1;
  tiltDeg = m_geometry.tiltDeg;
}

void RV7LidarDriver::refreshGeometry() {
  // One copy per packet: a concurrent change of the constants never tears a packet.
  ScopedLocker guard(m_angleLock);
  m_reader.geometry = m_geometry;
  m_reader.intensityEnabled = intensityEnabled;
}

// --- Connection ---

int RV7LidarDriver::connect(const char *portName, uint32_t baudRate) {
  ScopedLocker connectionGuard(connectionLock);
  baudOrPort = baudRate;
  port = portName ? portName : "";
  // A channel that still works is left alone (its motor line stays as it is). One whose device
  // hung up since is opened again below: the serial port reopens its path.
  if (connected && m_channel && m_channel->isOpen()) return 0;
  if (!m_channel) m_channel = makeDriverSerialPort(port, baudRate);
  bool opened;
  {
    ScopedLocker dataGuard(dataLock);
    opened = m_channel->open();
    if (!opened) {
      setDriverError(serial::Serial::errorCode(-1));
      SeLog::error("打开串口[%s:%u]失败: %s", port.c_str(), baudOrPort, m_channel->DescribeError());
      return -2;
    }
    connected = true;
    SeLog::info("打开串口[%s:%u]成功", port.c_str(), baudOrPort);
  }
  sleepMs(10);
  // The line starts low; startMotor sets the level that switches the motor on.
  if (connected) m_channel->setDTR(false);
  return 0;
}

void RV7LidarDriver::disconnect() {
  autoReconnect = false;
  if (!connected) return;
  stop();
  sleepMs(10);
  ScopedLocker guard(connectionLock);
  if (m_channel && m_channel->isOpen()) {
    m_channel->close();
    SeLog::info("关闭串口");
  }
  connected = false;
}

int RV7LidarDriver::startScan(bool force, uint32_t timeoutMs) {
  if (!connected) return -2;
  if (scanning) return 0;
  stop();
  pointTimeNs = kScanPointTimeNs;
  m_byteTimeNs = m_channel ? m_channel->getByteTime() : 0;

  if (connected) flushInput();
  readModuleCount(300);
  uint8_t record[10];
  readModuleCalibration(record, 300);
  if (connected) flushInput();

  int result;
  {
    ScopedLocker guard(dataLock);
    result = sendStartScan(force, timeoutMs);
    if (result != 0) return result;
    // A batch left from the previous run must not be the first thing a fetch returns.
    clearPublishedNodes();
    result = startScanThread(scanThread, &RV7LidarDriver::scanThreadTrampoline, this, scanning);
  }
  startMotor();
  return result;
}

int RV7LidarDriver::stop() {
  if (m_reconnection.reconnecting()) {
    // The reconnection sees these at its next check (its sleeps check every few ms).
    autoReconnect = false;
    scanning = false;
  }
  stopScanThread();
  sendStopScan(2000);
  if (connected) flushInput();
  stopMotor();
  return 0;
}

int RV7LidarDriver::fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  return fetchPublishedNodes(nodes, count, timeoutMs);
}

void RV7LidarDriver::stopScanThread() { ::stopScanThread(scanThread, scanning, dataEvent); }

// The motor needs half a second to spin up or down. The data lock is held meanwhile, so that no
// command or publication reaches a device whose motor is still changing speed.
int RV7LidarDriver::startMotor() {
  ScopedLocker guard(dataLock);
  if (connected && m_channel) m_channel->setDTR(dtrPolarity);
  sleepMs(500);
  return 0;
}

int RV7LidarDriver::stopMotor() {
  ScopedLocker guard(dataLock);
  if (connected && m_channel) m_channel->setDTR(!dtrPolarity);
  sleepMs(500);
  return 0;
}

// --- Frame primitives ---

int RV7LidarDriver::sendCommand(uint8_t command, const uint8_t *data, uint16_t length,
                                uint8_t address) {
  if (!connected) return -2;
  const std::vector<uint8_t> frame = rv7::buildFrame(address, command, data, length);
  return sendData(frame.data(), frame.size());
}

int RV7LidarDriver::sendData(const uint8_t *bytes, size_t count) {
  if (!m_channel || !m_channel->isOpen() || !bytes || count == 0) return -2;
  const size_t written = m_channel->writeData(bytes, count);
  SeLog::debug("发送数据：%s", hexText(bytes, count).c_str());
  if (written < count) {
    SeLog::error("发送数据失败");
    return -2;
  }
  return 0;
}

int RV7LidarDriver::readExact(uint8_t *buffer, size_t n) {
  return m_channel ? readExactly(*m_channel, buffer, n) : -2;
}

void RV7LidarDriver::flushInput() {
  {
    // Under the data lock: a flush must not drop the reply another thread's command waits for.
    ScopedLocker guard(dataLock);
    if (m_channel) dropWaitingBytes(*m_channel);
  }
  sleepMs(10);
}

int RV7LidarDriver::waitHeader(uint8_t *header, int expectedCommand, uint32_t timeoutMs) {
  // The scanner takes any header, so that a scan packet is known by its length and stepped
  // over whole; the expected command is checked once a header is complete.
  rv7::ReplyHeaderScanner scanner;
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > static_cast<int64_t>(timeoutMs)) return -2;
    if (!connected || !m_channel) return -2;
    size_t available = 0;
    const int waited = m_channel->waitForBytes(
        scanner.needed(), static_cast<uint32_t>(timeoutMs - elapsed), &available);
    if (waited != 0) return waited;
    uint8_t bytes[rv7::kHeaderSize];
    // Never more than the header still lacks, so the reply's data stays in the channel.
    const size_t got = m_channel->readData(bytes, std::min(available, scanner.needed()));
    if (got == 0 || !connected) return -2;
    if (!scanner.feed(bytes, got)) continue;
    if (rv7::isScanPacketHeader(scanner.header())) {
      // A device that is still scanning (another program left it on, or the stop has not
      // reached it yet) sends its packets ahead of the reply; none of them is the reply.
      const int64_t spent = getTickMs() - start;
      const uint32_t left = spent >= int64_t(timeoutMs) ? 0 : uint32_t(int64_t(timeoutMs) - spent);
      const size_t body = size_t(scanner.length()) + 1;
      if (dropBytes(body, left) < body) return -2;
    } else if (expectedCommand < 0 || scanner.command() == uint8_t(expectedCommand)) {
      std::copy(scanner.header(), scanner.header() + rv7::kHeaderSize, header);
      return 0;
    }
    scanner = rv7::ReplyHeaderScanner();
  }
}

int RV7LidarDriver::waitReplyHeader(uint8_t *header, uint32_t timeoutMs) {
  return waitHeader(header, -1, timeoutMs);
}

int RV7LidarDriver::waitReplyHeaderFor(uint8_t *header, uint8_t command, uint32_t timeoutMs) {
  return waitHeader(header, command, timeoutMs);
}

void RV7LidarDriver::discardReplyBody(const uint8_t *header, uint32_t timeoutMs) {
  dropBytes(static_cast<size_t>(header[6] | (header[7] << 8)) + 1, timeoutMs);
}

size_t RV7LidarDriver::dropBytes(size_t n, uint32_t timeoutMs) {
  size_t available = 0;
  waitData(n, timeoutMs, &available);
  uint8_t scratch[64];
  const size_t came = std::min(n, available);
  size_t dropped = 0;
  while (dropped < came) {
    const size_t want = std::min(came - dropped, sizeof scratch);
    const size_t got = m_channel ? m_channel->readData(scratch, want) : 0;
    if (got == 0) break;
    dropped += got;
  }
  return dropped;
}

int RV7LidarDriver::waitData(size_t n, uint32_t timeoutMs, size_t *available) {
  size_t ignored = 0;
  if (!available) available = &ignored;
  *available = 0;
  if (!m_channel) return -2;
  if (n == 0) {
    *available = m_channel->available();
    return 0;
  }
  return m_channel->waitForBytes(n, timeoutMs, available);
}

// --- Requests with a framed reply ---

int RV7LidarDriver::request(uint8_t command, const ReplySpec &reply, uint8_t *out,
                            uint32_t timeoutMs) {
  if (!connected) return -2;
  CommandLock guard(*this, true);
  int result = sendCommand(command, nullptr, 0, 0);
  if (result != 0) return result;
  uint8_t header[rv7::kHeaderSize];
  result = waitReplyHeader(header, timeoutMs);
  if (result != 0) return result;
  const uint16_t length = static_cast<uint16_t>(header[6] | (header[7] << 8));
  if (header[5] != reply.command) return -2;
  if (reply.exactLength ? length != reply.minLength : length < reply.minLength) return -2;
  const size_t waitFor = reply.waitWholeLength ? length : reply.readBytes;
  if (waitFor > 0 && waitData(waitFor, timeoutMs, nullptr) != 0) return -2;
  if (reply.readBytes > 0 && connected) {
    if (readExact(out, reply.readBytes) != 0) return -2;
  }
  return 0;
}

int RV7LidarDriver::getHealth(health_status &health, uint32_t timeoutMs) {
  parsingReporter.restartClock();
  if (singleChannel) {
    if (!m_inStream.caughtHealth(health)) health = health_status();
    return 0;
  }
  uint8_t data[3];
  // The health request (0x92) is answered with command 6.
  const int result = request(rv7::CmdHealth, {rv7::CmdHealthReply, 3, false, 3, true}, data,
                             timeoutMs);
  if (result != 0) return result;
  health.status = data[0];
  health.errorCode = static_cast<uint16_t>(data[1] | (data[2] << 8));
  return 0;
}

int RV7LidarDriver::getDeviceInfo(device_info &info, uint32_t timeoutMs) {
  if (singleChannel) {
    if (!m_inStream.caughtInfo(info)) {
      info.model = 50;
      info.firmwareVersion = 0;
      info.hardwareVersion = 0;
    }
    return 0;
  }
  uint8_t data[19];
  const int result = request(rv7::CmdDeviceInfo, {rv7::CmdDeviceInfo, 19, false, 19, true}, data,
                             timeoutMs);
  if (result != 0) return result;
  // The device reports its own model byte differently; to the program it is always the RV7.
  info.model = 50;
  info.hardwareVersion = data[0];
  info.firmwareVersion = static_cast<uint16_t>(data[1] * 256 + data[2]);
  std::copy(data + 3, data + 19, info.serialNumber);
  m_modelCode = 50;
  return 0;
}

int RV7LidarDriver::readModuleCount(uint32_t timeoutMs) {
  if (singleChannel) return 0;
  if (!connected) return -2;
  CommandLock guard(*this, true);
  int result = sendCommand(rv7::CmdModuleCount, nullptr, 0, 0);
  if (result != 0) return result;
  uint8_t header[rv7::kHeaderSize];
  result = waitReplyHeader(header, timeoutMs);
  if (result != 0) return result;
  if (header[5] != rv7::CmdModuleCount) return -2;
  // The device encodes the count in the address byte.
  std::printf("[KVLIDAR] Lidar module count %d", header[4] * 2 + 1);
  std::fflush(stdout);
  return 0;
}

int RV7LidarDriver::readModuleCalibration(uint8_t *record, uint32_t timeoutMs) {
  if (!connected) return -2;
  CommandLock guard(*this, true);
  int result = sendCommand(rv7::CmdCalibration, nullptr, 0, 0);
  if (result != 0) return result;
  for (int reply = 0; reply < 3; ++reply) {
    uint8_t header[rv7::kHeaderSize];
    result = waitReplyHeader(header, timeoutMs);
    if (result != 0) return result;
    const uint16_t length = static_cast<uint16_t>(header[6] | (header[7] << 8));
    if (header[5] != rv7::CmdCalibration || length <= 8) return -2;
    if (waitData(static_cast<size_t>(length) + 1, timeoutMs, nullptr) != 0) return -2;
    uint8_t bytes[10];
    if (readExact(bytes, sizeof bytes) != 0) return -2;
    if (record) std::copy(bytes, bytes + 10, record);
    rv7::ModuleCalibration calibration;
    const int module = rv7::parseCalibrationReply(header, bytes, calibration);
    if (module < 0) return -2;
    {
      ScopedLocker angleGuard(m_angleLock);
      m_geometry.modules[module] = calibration;
    }
    std::printf("%lf %lf %lf %lf %lf \n", calibration.k0, calibration.k1, calibration.b0,
                calibration.b1, calibration.biasDeg);
    std::fflush(stdout);
    sleepMs(5);
  }
  return 0;
}

int RV7LidarDriver::frequencyRequest(uint8_t command, scan_frequency &frequency,
                                     uint32_t timeoutMs) {
  uint8_t data[4];
  const int result = request(command, {rv7::CmdValueReply, 4, true, 4, false}, data, timeoutMs);
  if (result != 0) return result;
  frequency.frequency = static_cast<uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                              (static_cast<uint32_t>(data[3]) << 24));
  return 0;
}

int RV7LidarDriver::getScanFrequency(scan_frequency & /*frequency*/, uint32_t /*timeoutMs*/) {
  // The RV7 has no frequency query. Reporting success would hand the caller a record that was
  // never filled, so the request fails and the record is left as the caller had it.
  return -2;
}

int RV7LidarDriver::raiseScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(rv7::CmdRaiseFrequency, frequency, timeoutMs);
}
int RV7LidarDriver::lowerScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(rv7::CmdLowerFrequency, frequency, timeoutMs);
}
int RV7LidarDriver::raiseScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(rv7::CmdRaiseFrequencyFine, frequency, timeoutMs);
}
int RV7LidarDriver::lowerScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(rv7::CmdLowerFrequencyFine, frequency, timeoutMs);
}

int RV7LidarDriver::getSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) {
  uint8_t code = 0;
  const int result =
      request(rv7::CmdGetSampleRate, {rv7::CmdValueReply, 1, true, 1, false}, &code, timeoutMs);
  if (result != 0) return result;
  rate.rate = code;
  m_sampleRateCode = code;
  return 0;
}

int RV7LidarDriver::setSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) {
  uint8_t code = 0;
  const int result =
      request(rv7::CmdSetSampleRate, {rv7::CmdValueReply, 1, true, 1, false}, &code, timeoutMs);
  if (result != 0) return result;
  rate.rate = code;
  return 0;
}

int RV7LidarDriver::getZeroOffsetAngle(zero_offset_record &offset, uint32_t timeoutMs) {
  uint8_t data[4];
  const int result =
      request(rv7::CmdZeroOffset, {rv7::CmdValueReply, 4, false, 4, true}, data, timeoutMs);
  if (result != 0) return result;
  offset.angle = static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                      (static_cast<uint32_t>(data[3]) << 24));
  return 0;
}

// --- Text commands ---

void RV7LidarDriver::collectText(std::string &answer, size_t &count, size_t reported) {
  const size_t waiting = m_channel ? m_channel->available() : 0;
  const size_t n = std::max(reported, waiting);
  std::string bytes = n && m_channel ? m_channel->readString(n) : std::string();
  answer += bytes;
  count = bytes.size();
}

int RV7LidarDriver::textRequest(uint8_t command, std::string &answer, size_t &count,
                                size_t expectedLength, uint32_t timeoutMs) {
  if (!connected) return -2;
  CommandLock guard(*this, true);
  answer.clear();
  count = 0;
  const int result = sendCommand(command, nullptr, 0, 0);
  if (result != 0) return result;
  size_t reported = 0;
  if (waitData(expectedLength, timeoutMs, &reported) != 0) return 1;
  collectText(answer, count, reported);
  return 0;
}

int RV7LidarDriver::requestTextC9(std::string &answer, size_t &count, size_t expectedLength,
                                  uint32_t timeoutMs) {
  return textRequest(rv7::CmdTextC9, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::requestTextC8(std::string &answer, size_t &count, size_t expectedLength,
                                  uint32_t timeoutMs) {
  return textRequest(rv7::CmdTextC8, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::requestTextCA(std::string &answer, size_t &count, size_t expectedLength,
                                  uint32_t timeoutMs) {
  return textRequest(rv7::CmdTextCA, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::requestTextCB(std::string &answer, size_t &count, size_t expectedLength,
                                  uint32_t timeoutMs) {
  return textRequest(rv7::CmdTextCB, answer, count, expectedLength, timeoutMs);
}

// One text exchange: a command frame, or the raw text when rawText is given. The device needs
// the pauses around the send to switch between its binary and text handling.
int RV7LidarDriver::textCommand(uint8_t command, const std::string *rawText, std::string &answer,
                                size_t &count, size_t expectedLength, uint32_t timeoutMs) {
  if (!connected) return -2;
  flushInput();
  int64_t before = 20;
  int64_t after = 20;
  if (!rawText && command == rv7::CmdEnterTextMode) before = 50;
  if (!rawText && command == rv7::CmdSaveToMemory) {
    before = 30;
    after = 200;
  }
  if (!rawText && command == rv7::CmdEndTextMode) after = 1000;
  sleepMs(before);
  CommandLock guard(*this, false);
  answer.clear();
  count = 0;
  int result = 0;
  if (rawText) {
    // The raw text is sent as it stands; its write result is not part of the answer.
    if (m_channel && !rawText->empty())
      m_channel->writeData(reinterpret_cast<const uint8_t *>(rawText->data()), rawText->size());
  } else {
    result = sendCommand(command, nullptr, 0, 0);
    // The device takes the save command only when it comes twice; the second send counts.
    if (command == rv7::CmdSaveToMemory) result = sendCommand(command, nullptr, 0, 0);
    if (result != 0) return result;
  }
  sleepMs(after);
  size_t reported = 0;
  const size_t waitFor = (!rawText && command == rv7::CmdEndTextMode) ? 1 : expectedLength;
  result = waitData(waitFor, timeoutMs, &reported);
  if (result != 0) return result;
  if (!rawText && command == rv7::CmdEndTextMode) {
    sleepMs(100);
    std::string ignored;
    size_t ignoredCount = 0;
    collectText(ignored, ignoredCount, 0);
    return 0;
  }
  collectText(answer, count, reported);
  return 0;
}

int RV7LidarDriver::enterTextMode(std::string &answer, size_t &count, size_t expectedLength,
                                  uint32_t timeoutMs) {
  return textCommand(rv7::CmdEnterTextMode, nullptr, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::saveToMemory(std::string &answer, size_t &count, size_t expectedLength,
                                 uint32_t timeoutMs) {
  return textCommand(rv7::CmdSaveToMemory, nullptr, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::sendCommandDA(std::string &answer, size_t &count, size_t expectedLength,
                                  uint32_t timeoutMs) {
  return textCommand(rv7::CmdTextDA, nullptr, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::sendCommand40(uint32_t timeoutMs) {
  std::string answer;
  size_t count = 0;
  return textCommand(rv7::CmdEndTextMode, nullptr, answer, count, 1, timeoutMs);
}
int RV7LidarDriver::sendText(const std::string &text, std::string &answer, size_t &count,
                             size_t expectedLength, uint32_t timeoutMs) {
  return textCommand(0, &text, answer, count, expectedLength, timeoutMs);
}
int RV7LidarDriver::exitTextMode(std::string &answer, size_t &count, size_t expectedLength,
                                 uint32_t timeoutMs) {
  if (!connected) return -2;
  return sendText("G\r\n", answer, count, expectedLength, timeoutMs);
}

int RV7LidarDriver::debugOn(std::string & /*answer*/, size_t & /*count*/,
                            size_t /*expectedLength*/, uint32_t timeoutMs) {
  if (!connected) return -2;
  flushInput();
  sleepMs(10);
  CommandLock guard(*this, false);
  // The device wants the request four times before it switches.
  for (int i = 0; i < 4; ++i) {
    const int result = sendCommand(rv7::CmdDebugOn, nullptr, 0, 0);
    if (result != 0) return result;
  }
  uint8_t header[rv7::kHeaderSize];
  const int result = waitReplyHeader(header, timeoutMs);
  if (result != 0) return result;
  if (header[5] != rv7::CmdDebugOn) return -2;
  sleepMs(10);
  return 0;
}

// --- Modes and bias ---

// The modules only take a mode or a bias while they do not scan. Called under a CommandLock, so
// the scan thread has already been stopped; the device is told to stop as well.
void RV7LidarDriver::stopDeviceScanning() {
  sendStopScan(2000);
  if (connected) flushInput();
}

int RV7LidarDriver::setRV7Mode(uint8_t address, uint8_t mode) {
  if (!connected) return -2;
  const bool wasScanning = scanning;
  CommandLock guard(*this, false);
  if (wasScanning) {
    sleepMs(10);
    sendStopScan(2000);
  }
  if (connected) flushInput();
  const int result = sendCommand(rv7::CmdMode, &mode, 1, address);
  if (result != 0) return result;
  uint8_t header[rv7::kHeaderSize];
  return waitReplyHeaderFor(header, rv7::CmdMode, 300);
}

int RV7LidarDriver::setRV7ModeEx(uint8_t bits) {
  if (!connected) {
    SeLog::error("串口未打开，无法设置RV7模式");
    return -2;
  }
  const bool wasScanning = scanning;
  CommandLock guard(*this, false);
  if (wasScanning) stopDeviceScanning();
  for (int i = 0; i < rv7::kModuleCount; ++i) {
    // Each module gets its own bit only.
    const uint8_t mode = (bits >> i) & 1;
    int result = sendCommand(rv7::CmdMode, &mode, 1, static_cast<uint8_t>(1 << i));
    if (result != 0) return result;
    uint8_t header[rv7::kHeaderSize];
    result = waitReplyHeaderFor(header, rv7::CmdMode, 500);
    if (result != 0) return result;
  }
  return 0;
}

int RV7LidarDriver::getRV7ModeEx(uint8_t &bits) {
  if (!connected) {
    SeLog::warn("%s 串口已关闭", "getRV7ModeEx");
    return -2;
  }
  const bool wasScanning = scanning;
  CommandLock guard(*this, false);
  if (wasScanning) stopDeviceScanning();
  for (int i = 0; i < rv7::kModuleCount; ++i) {
    const uint8_t query = 0xFF;
    const uint8_t address = static_cast<uint8_t>(1 << i);
    if (sendCommand(rv7::CmdMode, &query, 1, address) != 0) return -2;
    uint8_t header[rv7::kHeaderSize];
    if (waitReplyHeaderFor(header, rv7::CmdMode, 300) != 0) return -2;
    const uint16_t length = static_cast<uint16_t>(header[6] | (header[7] << 8));
    if (length != 1) return -2;
    if (waitData(2, 300, nullptr) != 0) return -2;
    uint8_t reply[2];
    if (readExact(reply, 2) != 0) return -2;
    if (!rv7::modeReplyChecksumOk(header[4], header[5], length, reply[0], reply[1])) return -2;
    // A module's answer may only set that module's bit.
    bits = static_cast<uint8_t>(bits | ((reply[0] & 1) << i));
  }
  return 0;
}

int RV7LidarDriver::saveCurrentBias(double biasDeg) {
  if (!connected) return -2;
  const bool wasScanning = scanning;
  CommandLock guard(*this, false);
  if (wasScanning) sleepMs(10);
  if (connected) flushInput();
  sendStopScan(2000);
  std::string answer;
  size_t count = 0;
  // Under the held lock: the data lock is re-entrant, and the debug-on step stops no thread.
  debugOn(answer, count, 0, 2000);
  const uint8_t value = static_cast<uint8_t>(rv7::biasByteFor(biasDeg));
  const int result = sendCommand(rv7::CmdSaveBias, &value, 1, 0);
  if (result != 0) return result;
  uint8_t header[rv7::kHeaderSize];
  const int waited = waitReplyHeader(header, 300);
  if (waited != 0) return waited;
  return header[5] == rv7::CmdSaveBias ? 0 : -2;
}

// --- Start and stop commands ---

int RV7LidarDriver::sendStartScan(bool /*force*/, uint32_t timeoutMs) {
  if (!connected) return -2;
  sleepMs(10);
  ScopedLocker guard(dataLock);
  // Forced or not, the device starts on 0x63; 0x61 would only ask for the calibration.
  int result = sendCommand(rv7::CmdStartScan, nullptr, 0, 0);
  if (result != 0) return result;
  if (singleChannel) return 0;
  uint8_t header[rv7::kHeaderSize];
  result = waitReplyHeader(header, timeoutMs);
  if (result != 0) return result;
  if (header[5] != rv7::CmdStartScan) return -2;
  // Inside a reconnection nothing flushes before the scan thread reads again: a checksum byte
  // left behind would stand in front of the first scan packet.
  discardReplyBody(header, timeoutMs);
  return 0;
}

int RV7LidarDriver::sendStopScan(uint32_t timeoutMs) {
  if (!connected) return -2;
  ScopedLocker guard(dataLock);
  int result = sendCommand(rv7::CmdStopScan, nullptr, 0, 0);
  if (result != 0) return result;
  uint8_t header[rv7::kHeaderSize];
  result = waitReplyHeader(header, timeoutMs);
  if (result != 0) return result;
  return header[5] == rv7::CmdStopScan ? 0 : -2;
}

// --- Scan thread ---

int RV7LidarDriver::scanThreadTrampoline(void *self) {
  return static_cast<RV7LidarDriver *>(self)->cacheScanData();
}

int RV7LidarDriver::waitScanPacket(node_info &node, uint32_t timeoutMs) {
  if (m_reader.sampleIndex() == 0) refreshGeometry();
  ChannelSource source(m_channel.get(), m_lastGoodWaitMs);
  StreamListener listener(*this);
  return m_reader.next(source, node, timeoutMs, listener);
}

int RV7LidarDriver::waitScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  if (!connected) {
    count = 0;
    return -2;
  }
  const size_t wanted = count;
  size_t collected = 0;
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > static_cast<int64_t>(timeoutMs) || collected >= wanted) {
      count = collected;
      return -2;
    }
    node_info node;
    const int result = waitScanPacket(node, static_cast<uint32_t>(timeoutMs - elapsed));
    if (result != 0) {
      count = collected;
      return result;
    }
    nodes[collected++] = node;
    // Sample 0 read the whole packet.
    if (m_reader.sampleIndex() == 1) handover_trace::mark(handover_trace::PacketRead);
    if (m_reader.sampleIndex() == 0) {
      const size_t waiting = m_channel ? m_channel->available() : 0;
      storeModulePacket(nodes + (collected >= 160 ? collected - 160 : 0),
                        std::min<size_t>(collected, 160));
      m_lastPacketDelayNs = queueDelayNs(waiting, m_byteTimeNs, pointTimeNs, rv7::kStreamShape);
      nodes[collected - 1].stamp = m_lastPacketDelayNs;
      count = collected;
      return 0;
    }
    if (collected >= wanted) {
      count = collected;
      return 0;
    }
  }
}

void RV7LidarDriver::storeModulePacket(const node_info *nodes, size_t count) {
  const uint8_t address = m_reader.moduleAddress();
  auto slot = m_packetStore.find(address);
  if (slot != m_packetStore.end()) {
    std::copy(nodes, nodes + std::min<size_t>(count, rv7::kSamplesPerPacket),
              slot->second.begin());
    m_stored = true;
  } else {
    // A module's first packet after the driver was created only makes room for it.
    m_packetStore[address] = {};
  }
  std::printf("add points, [sync:%d] [%u]\n", 0, m_frameIndex);
  std::fflush(stdout);
}

void RV7LidarDriver::publishStoredPacket() {
  const uint8_t address = m_reader.moduleAddress();
  std::printf("sync:%d,index:%d,moduleNum:%d\n", 0, m_frameIndex, address);
  std::fflush(stdout);
  m_firstPass = true;
  if (!m_stored) return;
  auto slot = m_packetStore.find(address);
  if (slot != m_packetStore.end()) {
    {
      ScopedLocker guard(dataLock);
      std::copy(slot->second.begin(), slot->second.end(), publishedNodes.begin());
      node_info &first = publishedNodes[0];
      const node_info &last = slot->second[rv7::kSamplesPerPacket - 1];
      first.stamp = m_lastPacketDelayNs;
      first.scanFrequency = last.scanFrequency;
      first.packetError = last.packetError;
      first.moduleIndex = static_cast<uint8_t>(rv7::moduleIndexOf(address));
      first.debugIndex = m_frameIndex;
      readyCount = rv7::kSamplesPerPacket;
    }
    // Stamped before the signal, which the woken fetch may answer with its own stamp first.
    handover_trace::mark(handover_trace::Published);
    dataEvent.set();
  }
  m_stored = false;
}

int RV7LidarDriver::cacheScanData() {
  m_firstPass = false;
  m_lastGoodWaitMs = getTickMs();
  if (debugOutput) {
    levelLogger(LogWarn).warn("###Start Scan###");
    levelLogger(LogTrace).trace("###Start Scan###");
  }
  if (singleChannel && collectInStreamReplies(m_channel.get(), m_inStream, 10, 2000) == 0)
    flushInput();
  if (connected) flushInput();
  // One whole packet, stored (a module's first only makes its slot); the result does not matter.
  size_t count = m_startBatch.size();
  waitScanNodes(m_startBatch.data(), count, kScanWaitMs);

  m_firstPass = false;
  m_reconnection.resetAfterGoodBatch();
  parsingReporter.restartClock();
  LoopSteps steps(*this);
  return m_scanLoop.run(steps, {rv7::kSamplesPerPacket, kScanWaitMs, 1});
}

}  // namespace kvlidar
