#include "generic_serial_driver_base.h"

#include "ActiveSocket.h"
#include "channel_helpers.h"
#include "handover_trace.h"
#include "level_loggers.h"
#include "serial.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kvlidar {

using namespace kvserial;

namespace {
constexpr const char *kVersion = "1.4.5";
constexpr uint8_t kTcpChannel = 1;
// Commands of a reconnection and the sampling-rate read of a start.
constexpr uint32_t kInternalTimeoutMs = 2000;
// The longest reply data a request waits for. A device may announce up to 2^30 bytes; waiting
// for all of them would hold the request while a stream trickles in.
constexpr uint32_t kMaxReplyWait = 1024;
constexpr size_t kScanBatchSize = 128;
constexpr uint32_t kScanBatchTimeoutMs = 1000;
constexpr uint32_t kStartBatchTimeoutMs = 2000;
// Models whose zero offset a reconnection reads again.
bool reportsZeroOffset(int32_t model) {
  switch (model) {
    case 9: case 14: case 15: case 16: case 19: case 100: case 101: case 102: return true;
    default: return false;
  }
}
// Zero offsets beyond a quarter turn's worth of hundredths (or 25 turns of quarter degrees)
// are not an offset a device can have.
constexpr int32_t kMaxZeroOffset = 36000;
}  // namespace

// The driver as its packet reader's host.
class GenericSerialDriverBase::Host : public ReaderHost {
 public:
  explicit Host(GenericSerialDriverBase &driver) : m_driver(driver) {}
  int32_t driverError() override { return m_driver.getDriverError(); }
  void setDriverError(int32_t code) override { m_driver.setDriverError(code); }
  void streamState(int32_t state, bool rateLimited) override {
    if (rateLimited)
      m_driver.parsingReporter.reportLimited(state);
    else
      m_driver.parsingReporter.report(state);
  }
  uint32_t pointTimeNs() override { return m_driver.pointTimeNs; }
  void strayByte(const uint8_t *buffer, size_t pos, size_t length) override {
    const bool caught = m_driver.repliesAlreadyCaught();
    if (m_driver.m_inStream.feed(buffer, pos, length) == 0 && caught)
      levelLogger(LogError).error("new lidar input....");
  }
  size_t nodesGathered() override { return m_driver.m_assembler.count(); }

 private:
  GenericSerialDriverBase &m_driver;
};

// The scan loop's view of the driver.
class GenericSerialDriverBase::LoopSteps : public ScanLoopSteps {
 public:
  explicit LoopSteps(GenericSerialDriverBase &driver) : m_driver(driver) {}
  int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) override {
    const int result = m_driver.readScanBatch(nodes, count, timeoutMs);
    // A batch ends at a scan-start node, which closes the revolution gathered before it.
    if (result == 0 && count > 0 && (nodes[count - 1].syncFlag & 1))
      handover_trace::mark(handover_trace::PacketRead);
    return result;
  }
  int reconnect(int failure) override;
  void stopDevice() override { m_driver.sendStopScan(); }
  void goodBatch() override { m_driver.m_inStream.clearCaught(); }
  void firstTimeout() override { m_driver.m_assembler.discard(); }
  void reconnected() override {
    m_driver.scanReader().setSettled(false);
    m_driver.m_assembler.restart();
    m_driver.scanReader().resetLossChecks();
  }
  void publish(const node_info *nodes, size_t count) override {
    GenericSerialDriverBase &d = m_driver;
    d.scanReader().setSettled(true);
    for (size_t i = 0; i < count; ++i) {
      d.m_assembler.add(nodes[i], [&d](const node_info *revolution, size_t n) {
        d.publishNodes(revolution, n);
        d.revolutionPublished(n);
      });
    }
    d.batchDone();
  }

 private:
  GenericSerialDriverBase &m_driver;
};

// The reconnection of the generic serial drivers.
class GenericSerialDriverBase::Steps : public SerialReconnectionSteps {
 public:
  explicit Steps(GenericSerialDriverBase &driver)
      : SerialReconnectionSteps(driver, driver.m_channel, driver.m_reconnection),
        m_driver(driver) {}

  void begin(int failure) override {
    m_driver.scanReader().restartNonZeroCount();
    // The stream read after a restart or the give-up is a stream starting afresh, as it is
    // after the reconnection: its first gap is the outage, not a lost packet.
    m_driver.scanReader().setSettled(false);
    SerialReconnectionSteps::begin(failure);
  }

  Restart restart(int &failure) override {
    GenericSerialDriverBase &d = m_driver;
    Reconnection &reconnection = d.m_reconnection;
    device_info info;
    if (!d.singleChannel) {
      int result;
      {
        ScopedLocker guard(d.connectionLock);
        result = d.readDeviceInfo(info);
      }
      if (result != 0) {
        report(AutoConnectDeviceInfoNotRead);
        d.setDriverError(DriverDeviceNotFound);
        reconnection.sleep(1000);
        return Restart::NextAttempt;
      }
      d.reportLaserInfo(info);
      // Each step may take seconds; a stop meanwhile should not wait for the rest.
      if (!reconnection.mayGoOn()) return Restart::GiveUp;
    }

    const int32_t model = d.m_modelCode;
    if (reportsZeroOffset(model)) {
      zero_offset_record first, second;
      if (readOffset(first) != 0) return offsetNotRead();
      bool usable = true;
      if (first.angle < -kMaxZeroOffset || first.angle > kMaxZeroOffset) {
        if (readOffset(second) != 0) return offsetNotRead();
        if (second.angle != first.angle) {
          report(AutoConnectZeroOffsetUnstable);
          return Restart::NextAttempt;
        }
        // Read the same twice, but no device has such an offset: it is not passed on.
        report(AutoConnectZeroOffsetNotRead);
        usable = false;
      }
      if (usable) {
        const uint8_t major = uint8_t(info.firmwareVersion >> 8);
        const uint8_t minor = uint8_t(info.firmwareVersion & 0xFF);
        // Model 9 from firmware 2.x or x.8 on counts hundredths of a degree, the others quarters.
        const bool hundredths = model == 9 && (major > 1 || minor >= 8);
        d.reportZeroAngleOffset(hundredths ? float(first.angle) / 100.0f
                                           : float(first.angle) * 0.25f);
      }
    }

    if (!reconnection.mayGoOn()) return Restart::GiveUp;
    return startDevice(failure);
  }

 protected:
  int sendStart() override { return m_driver.sendStartScan(kInternalTimeoutMs); }
  int readBatch(uint32_t timeoutMs) override {
    size_t count = m_driver.m_startBatch.size();
    const int result = m_driver.readScanBatch(m_driver.m_startBatch.data(), count, timeoutMs);
    return result == 0 && count > 0 ? 0 : -1;
  }
  void motorOn() override { m_driver.startMotor(); }

 private:
  int readOffset(zero_offset_record &offset) {
    ScopedLocker guard(m_driver.connectionLock);
    return m_driver.readZeroOffset(offset);
  }
  Restart offsetNotRead() {
    report(AutoConnectZeroOffsetNotRead);
    m_driver.m_reconnection.sleep(1000);
    return Restart::NextAttempt;
  }

  GenericSerialDriverBase &m_driver;
};

int GenericSerialDriverBase::readScanBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  if (!connected) {
    count = 0;
    return -2;
  }
  ChannelByteSource source(m_channel.get());
  return scanReader().readBatch(source, nodes, count, timeoutMs);
}

int GenericSerialDriverBase::LoopSteps::reconnect(int failure) {
  Steps steps(m_driver);
  return m_driver.m_reconnection.run(steps, failure);
}

// ---------------------------------------------------------------------------------------------

GenericSerialDriverBase::GenericSerialDriverBase(uint8_t channelKind)
    : m_channelKind(channelKind),
      m_host(std::make_unique<Host>(*this)),
      m_reconnection(scanning, autoReconnect),
      m_scanLoop(*this, scanning, autoReconnect, m_reconnection),
      m_startBatch(kScanBatchSize) {
  baudOrPort = 230400;
  buildCrc8Table();
}

void GenericSerialDriverBase::endScanThread() {
  // The reconnection watches both flags, so the thread ends within one of its waits.
  scanning = false;
  autoReconnect = false;
  dataEvent.set();
  if (scanThread.handle && scanThread.handle->joinable()) scanThread.handle->join();
  scanThread.handle.reset();
}

GenericSerialDriverBase::~GenericSerialDriverBase() {
  endScanThread();
  ScopedLocker guard(connectionLock);
  if (m_channel) {
    if (m_channel->isOpen()) {
      m_channel->flush();
      m_channel->close();
    }
    m_channel.reset();
  }
}

ReaderHost &GenericSerialDriverBase::readerHost() { return *m_host; }

void GenericSerialDriverBase::sleepMs(int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string GenericSerialDriverBase::getSDKVersion() { return kVersion; }

bool GenericSerialDriverBase::setIntensityEnabled(bool enabled) {
  intensityEnabled = enabled;
  // Taken on every call, so the sample size follows a lidar type set after the flag.
  m_sampleSize = sampleSizeFor(enabled, lidarType);
  return true;
}

const char *GenericSerialDriverBase::DescribeError(bool isTcp) {
  // A reconnection may delete and re-create the channel meanwhile.
  ScopedLocker guard(connectionLock);
  return m_channel ? m_channel->DescribeError(isTcp) : "";
}

// --- Connection ---

// A serial port no longer counts a device that hung up as open; a TCP connection stays open on
// this side after the device closed or reset it.
bool GenericSerialDriverBase::channelWorks() {
  if (!m_channel || !m_channel->isOpen()) return false;
  return m_channelKind != kTcpChannel || !static_cast<CSimpleSocket &>(*m_channel).PeerHasClosed();
}

int GenericSerialDriverBase::connect(const char *portOrAddress, uint32_t baudOrPortNumber) {
  ScopedLocker channelGuard(connectionLock);
  baudOrPort = baudOrPortNumber;
  port = portOrAddress ? portOrAddress : "";
  if (!m_channel) {
    if (m_channelKind == kTcpChannel) {
      m_channel = std::make_unique<CActiveSocket>(CSimpleSocket::SocketTypeTcp);
      m_channel->setAddress(port.c_str(), baudOrPort);
    } else {
      m_channel = makeDriverSerialPort(port, baudOrPort);
    }
  } else if (!channelWorks()) {
    // A dead channel (the device went away since) starts over from its address.
    m_channel->close();
  }
  {
    ScopedLocker dataGuard(dataLock);
    if (!m_channel->open()) {
      if (m_channelKind != kTcpChannel) setDriverError(serial::Serial::errorCode(-1));
      return -2;
    }
    connected = true;
  }
  if (stopsDeviceOnConnect()) sendStopScan();
  sleepMs(100);
  // The line starts low whatever the polarity; startMotor sets the level that runs the motor.
  if (connected) {
    m_channel->setDTR(false);
    m_motorOn = !dtrPolarity;
  }
  return 0;
}

void GenericSerialDriverBase::disconnect() {
  autoReconnect = false;
  if (!connected) return;
  stop();
  sleepMs(10);
  ScopedLocker guard(connectionLock);
  if (m_channel && m_channel->isOpen()) m_channel->close();
  connected = false;
}

// --- Frames ---

int GenericSerialDriverBase::sendData(const uint8_t *bytes, size_t count) {
  size_t done = 0;
  while (done < count) {
    const size_t written = m_channel ? m_channel->writeData(bytes + done, count - done) : 0;
    if (written == 0) return -2;
    done += written;
  }
  return 0;
}

int GenericSerialDriverBase::sendCommand(uint8_t code, const uint8_t *payload, size_t length) {
  if (!connected) return -2;
  const std::vector<uint8_t> frame = buildCommandFrame(code, payload, length);
  // A failed write is not reported here; the reply that does not come reports it.
  if (frame.size() == 2) {
    sendData(frame.data(), 2);
  } else {
    sendData(frame.data(), 2);
    if (connected) sendData(frame.data() + 2, 1);
    if (connected) sendData(frame.data() + 3, frame.size() - 4);
    if (connected) sendData(&frame.back(), 1);
  }
  return 0;
}

int GenericSerialDriverBase::readExact(uint8_t *buffer, size_t n) {
  if (!connected || !m_channel) return -2;
  return readExactly(*m_channel, buffer, n);
}

void GenericSerialDriverBase::dropWaiting() {
  if (m_channel) dropWaitingBytes(*m_channel);
}

void GenericSerialDriverBase::flushInput() {
  dropWaiting();
  sleepMs(20);
}

int GenericSerialDriverBase::waitReplyHeader(uint8_t *header, uint32_t timeoutMs) {
  ReplyHeaderScanner scanner;
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > int64_t(timeoutMs)) return -2;
    if (!connected || !m_channel) return -2;
    size_t available = 0;
    const int waited =
        m_channel->waitForBytes(scanner.needed(), uint32_t(timeoutMs - elapsed), &available);
    if (waited != 0) return waited;
    uint8_t bytes[kReplyHeaderSize];
    // Never more than the header still lacks, so the reply's data stays in the channel.
    const size_t got = m_channel->readData(bytes, std::min(std::max<size_t>(available, 1), scanner.needed()));
    if (got == 0 || !connected) return -2;
    if (scanner.feed(bytes, got)) {
      std::memcpy(header, scanner.header(), kReplyHeaderSize);
      return 0;
    }
  }
}

int GenericSerialDriverBase::waitStartReply(uint32_t timeoutMs) {
  uint8_t header[kReplyHeaderSize];
  const int result = waitReplyHeader(header, timeoutMs);
  if (result != 0) return result;
  if (header[6] != ReplyStart || replyLength(header) <= 4) return -2;
  return 0;
}

// --- Requests ---

int GenericSerialDriverBase::request(const Exchange &exchange, uint8_t *record, size_t recordSize,
                                     uint32_t timeoutMs, bool stopThread) {
  if (!connected) return -2;
  if (stopThread) stopScanThread();
  flushInput();
  ScopedLocker guard(dataLock);
  int result = sendCommand(exchange.code);
  if (result != 0) return result;
  uint8_t header[kReplyHeaderSize];
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t left = int64_t(timeoutMs) - (getTickMs() - start);
    result = waitReplyHeader(header, uint32_t(std::max<int64_t>(left, 0)));
    if (result != 0) return result;
    if (header[6] == exchange.type) break;
    // The answer to an earlier request that came after its wait ended (a health answer late
    // behind its 300 ms, say) stands before this one's: it is dropped, data and all.
    if (!isRequestAnswerType(header[6]) || !dropReplyData(replyLength(header), uint32_t(std::max<int64_t>(left, 0))))
      return -2;
  }
  const uint32_t length = replyLength(header);
  if (exchange.exactLength ? length != exchange.minLength : length < exchange.minLength) return -2;
  // A failed wait for the announced data is a failed request, whatever the channel said.
  if (!m_channel || waitForQueuedBytes(*m_channel, std::min(length, kMaxReplyWait), timeoutMs) != 0)
    return -2;
  if (readExact(record, recordSize) != 0) return -2;
  // What the device announced beyond the record would otherwise be read as the next reply.
  if (length > recordSize) dropWaiting();
  return 0;
}

bool GenericSerialDriverBase::isRequestAnswerType(uint8_t type) {
  return type == ReplyValue || type == ReplyHealth || type == ReplyStart;
}

bool GenericSerialDriverBase::dropReplyData(uint32_t length, uint32_t timeoutMs) {
  const size_t n = std::min(length, kMaxReplyWait);
  if (!m_channel || waitForQueuedBytes(*m_channel, n, timeoutMs) != 0) return false;
  std::vector<uint8_t> data(n);
  return readExact(data.data(), n) == 0;
}

int GenericSerialDriverBase::getHealth(health_status &health, uint32_t timeoutMs) {
  if (!connected) return -2;
  if (singleChannel) {
    parsingReporter.restartClock();
    if (!m_inStream.caughtHealth(health)) health = health_status();
    return 0;
  }
  uint8_t data[sizeof(health_status)];
  const int result = request({CmdHealth, ReplyHealth, 3, false}, data, sizeof data, timeoutMs, true);
  if (result == 0) std::memcpy(&health, data, sizeof data);
  return result;
}

int GenericSerialDriverBase::getDeviceInfo(device_info &info, uint32_t timeoutMs) {
  if (!connected) return -2;
  if (singleChannel) {
    if (!m_inStream.caughtInfo(info)) {
      // What a single-channel device that said nothing is taken for.
      info.model = 12;
      info.firmwareVersion = 0;
      info.hardwareVersion = 0;
    }
    return 0;
  }
  uint8_t data[sizeof(device_info)];
  const int result = request({CmdDeviceInfo, ReplyValue, 20, false}, data, sizeof data, timeoutMs, true);
  if (result != 0) return result;
  std::memcpy(&info, data, sizeof data);
  m_modelCode = info.model;
  return 0;
}

int GenericSerialDriverBase::readDeviceInfo(device_info &info) {
  uint8_t data[sizeof(device_info)];
  const int result =
      request({CmdDeviceInfo, ReplyValue, 20, false}, data, sizeof data, kInternalTimeoutMs, false);
  if (result != 0) return result;
  std::memcpy(&info, data, sizeof data);
  m_modelCode = info.model;
  return 0;
}

int GenericSerialDriverBase::readZeroOffset(zero_offset_record &offset) {
  uint8_t data[4];
  const int result =
      request({CmdZeroOffset, ReplyValue, 4, false}, data, sizeof data, kInternalTimeoutMs, false);
  if (result == 0) std::memcpy(&offset.angle, data, sizeof data);
  return result;
}

int GenericSerialDriverBase::frequencyRequest(uint8_t code, scan_frequency &frequency,
                                              uint32_t timeoutMs) {
  uint8_t data[4];
  const int result = request({code, ReplyValue, 4, true}, data, sizeof data, timeoutMs, true);
  if (result == 0) std::memcpy(&frequency.frequency, data, sizeof data);
  return result;
}

int GenericSerialDriverBase::getScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(CmdGetFrequency, frequency, timeoutMs);
}
int GenericSerialDriverBase::raiseScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(CmdRaiseFrequency, frequency, timeoutMs);
}
int GenericSerialDriverBase::lowerScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(CmdLowerFrequency, frequency, timeoutMs);
}
int GenericSerialDriverBase::raiseScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(CmdRaiseFrequencyFine, frequency, timeoutMs);
}
int GenericSerialDriverBase::lowerScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) {
  return frequencyRequest(CmdLowerFrequencyFine, frequency, timeoutMs);
}

int GenericSerialDriverBase::getSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) {
  const int result = request({CmdGetSampleRate, ReplyValue, 1, true}, &rate.rate, 1, timeoutMs, true);
  if (result == 0) m_samplingRateCode = rate.rate;
  return result;
}

int GenericSerialDriverBase::setSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) {
  return request({CmdSetSampleRate, ReplyValue, 1, true}, &rate.rate, 1, timeoutMs, true);
}

int GenericSerialDriverBase::getZeroOffsetAngle(zero_offset_record &offset, uint32_t timeoutMs) {
  uint8_t data[4];
  const int result = request({CmdZeroOffset, ReplyValue, 4, false}, data, sizeof data, timeoutMs, true);
  if (result == 0) std::memcpy(&offset.angle, data, sizeof data);
  return result;
}

// --- Text mode ---

void GenericSerialDriverBase::collectAnswer(std::string &answer, size_t &count) {
  // Everything the channel holds now: the answer, and whatever the device sent with it.
  if (m_channel) {
    uint8_t buffer[512];
    for (size_t waiting = m_channel->available(); waiting > 0;) {
      const size_t got = m_channel->readData(buffer, std::min(waiting, sizeof buffer));
      if (got == 0) break;
      answer.append(reinterpret_cast<const char *>(buffer), got);
      waiting -= std::min(got, waiting);
    }
  }
  count = answer.size();
}

int GenericSerialDriverBase::textCommand(const TextCommand &command, const std::string *rawText,
                                         std::string &answer, size_t &count,
                                         size_t expectedLength, uint32_t timeoutMs) {
  if (!connected) return -2;
  answer.clear();
  count = 0;
  // The scan thread is stopped before the input is dropped: it reads the same channel and a
  // reconnection of its own may be replacing it.
  stopScanThread();
  flushInput();
  sleepMs(command.delayMs);
  ScopedLocker guard(dataLock);
  int sent = 0;
  if (rawText) {
    if (connected) sendData(reinterpret_cast<const uint8_t *>(rawText->data()), rawText->size());
  } else {
    for (int i = 0; i < command.sends; ++i) {
      sent = sendCommand(command.code);
      // debugOn gives up at the first failed send; saveToMemory reports only its last.
      if (sent != 0 && command.code == CmdDebugOn) return sent;
    }
    if (sent != 0) return sent;
  }
  sleepMs(command.pauseMs);
  size_t arrived = 0;
  const int waited = m_channel ? m_channel->waitForBytes(expectedLength, timeoutMs, &arrived) : -2;
  if (waited != 0) return command.failureIsOne ? 1 : waited;
  collectAnswer(answer, count);
  return 0;
}

int GenericSerialDriverBase::requestTextC8(std::string &answer, size_t &count, size_t expectedLength,
                                           uint32_t timeoutMs) {
  return textCommand({CmdTextC8, 1, 0, 0, true}, nullptr, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::requestTextC9(std::string &answer, size_t &count, size_t expectedLength,
                                           uint32_t timeoutMs) {
  return textCommand({CmdTextC9, 1, 0, 0, true}, nullptr, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::requestTextCA(std::string &answer, size_t &count, size_t expectedLength,
                                           uint32_t timeoutMs) {
  return textCommand({CmdTextCA, 1, 0, 0, true}, nullptr, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::requestTextCB(std::string &answer, size_t &count, size_t expectedLength,
                                           uint32_t timeoutMs) {
  return textCommand({CmdTextCB, 1, 0, 0, true}, nullptr, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::debugOn(std::string &answer, size_t &count, size_t expectedLength,
                                     uint32_t timeoutMs) {
  // The device switches only after four requests in a row.
  return textCommand({CmdDebugOn, 4, 10, 200, true}, nullptr, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::enterTextMode(std::string &answer, size_t &count, size_t expectedLength,
                                           uint32_t timeoutMs) {
  return textCommand({CmdEnterTextMode, 1, 50, 20, false}, nullptr, answer, count, expectedLength,
                     timeoutMs);
}
int GenericSerialDriverBase::saveToMemory(std::string &answer, size_t &count, size_t expectedLength,
                                          uint32_t timeoutMs) {
  // Sent twice: the device stores its settings only on the second one.
  return textCommand({CmdSaveToMemory, 2, 30, 200, false}, nullptr, answer, count, expectedLength,
                     timeoutMs);
}
int GenericSerialDriverBase::sendCommandDA(std::string &answer, size_t &count, size_t expectedLength,
                                           uint32_t timeoutMs) {
  return textCommand({CmdTextDA, 1, 20, 20, false}, nullptr, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::sendText(const std::string &text, std::string &answer, size_t &count,
                                      size_t expectedLength, uint32_t timeoutMs) {
  return textCommand({0, 0, 20, 20, false}, &text, answer, count, expectedLength, timeoutMs);
}
int GenericSerialDriverBase::exitTextMode(std::string &answer, size_t &count, size_t expectedLength,
                                          uint32_t timeoutMs) {
  return sendText("G\r\n", answer, count, expectedLength, timeoutMs);
}

int GenericSerialDriverBase::sendCommand40(uint32_t timeoutMs) {
  if (!connected) return -2;
  stopScanThread();
  flushInput();
  sleepMs(20);
  ScopedLocker guard(dataLock);
  sendCommand(CmdEndTextMode);
  // The device leaves text mode slowly; its one-byte answer comes after about a second.
  sleepMs(1000);
  size_t arrived = 0;
  const int waited = m_channel ? m_channel->waitForBytes(1, timeoutMs, &arrived) : -2;
  if (waited != 0) return waited;
  sleepMs(100);
  dropWaiting();
  return 0;
}

// --- Start, stop and motor ---

int GenericSerialDriverBase::sendStopScan() {
  if (!connected) return -2;
  ScopedLocker guard(dataLock);
  sendCommand(CmdStopFirst);
  sleepMs(5);
  sendCommand(CmdStopScan);
  sleepMs(5);
  return 0;
}

int GenericSerialDriverBase::resetDevice() {
  if (!connected) return -2;
  ScopedLocker guard(dataLock);
  return sendCommand(CmdReset);
}

int GenericSerialDriverBase::setMotor(bool on) {
  ScopedLocker guard(dataLock);
  if (connected && m_channel) {
    m_channel->setDTR(on ? dtrPolarity : !dtrPolarity);
    m_motorOn = on;
  }
  // The motor needs this long to spin up (or down) before the stream is worth reading.
  sleepMs(500);
  return 0;
}

int GenericSerialDriverBase::startMotor() { return setMotor(true); }
int GenericSerialDriverBase::stopMotor() { return setMotor(false); }

int GenericSerialDriverBase::sendStartScan(uint32_t timeoutMs) {
  if (!connected) return -2;
  sleepMs(10);
  {
    ScopedLocker guard(dataLock);
    int result = sendCommand(restartCommand());
    if (result != 0) return result;
    if (answersStart()) {
      result = waitStartReply(timeoutMs);
      if (result != 0) return result;
    }
  }
  startMotor();
  return 0;
}

int GenericSerialDriverBase::startThreadAndMotor(uint8_t command, bool awaitReply, uint32_t timeoutMs) {
  int result;
  {
    ScopedLocker guard(dataLock);
    result = sendCommand(command);
    if (result != 0) return result;
    if (awaitReply) {
      result = waitStartReply(timeoutMs);
      if (result != 0) return result;
    }
    result = createScanThread();
  }
  setMotor(result == 0);
  return result;
}

int GenericSerialDriverBase::stop() {
  // Ends a reconnection in progress as well: it goes on only while scanning is set.
  stopScanThread();
  sendStopScan();
  stopMotor();
  return 0;
}

void GenericSerialDriverBase::stopScanThread() { ::stopScanThread(scanThread, scanning, dataEvent); }

void GenericSerialDriverBase::updateSampleTiming() {
  m_byteTimeNs = m_channel ? m_channel->getByteTime() : 0;
  const int32_t model = m_modelCode;
  int32_t code = 0;
  if (timingDependsOnRateCode(model)) {
    code = m_samplingRateCode;
    if (code < 0) {
      sample_rate_code read;
      code = getSamplingRate(read, kInternalTimeoutMs) == 0 ? read.rate : 0;
    }
  }
  const SampleTiming timing = sampleTimingFor(model, code);
  pointTimeNs = timing.pointTimeNs;
  m_sampleRateHz = timing.sampleRateHz;
}

int GenericSerialDriverBase::fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  return fetchPublishedNodes(nodes, count, timeoutMs);
}

int GenericSerialDriverBase::createScanThread() {
  // A revolution left from the previous run must not be the first thing a fetch returns.
  clearPublishedNodes();
  return startScanThread(scanThread, &GenericSerialDriverBase::scanThreadTrampoline, this, scanning);
}

int GenericSerialDriverBase::scanThreadTrampoline(void *self) {
  return static_cast<GenericSerialDriverBase *>(self)->cacheScanData();
}

int GenericSerialDriverBase::waitInStreamReplies(uint32_t timeoutMs) {
  const int result = collectInStreamReplies(m_channel.get(), m_inStream, inStreamChunk(), timeoutMs);
  if (result != 0) return result;
  flushInput();
  return -2;
}

int GenericSerialDriverBase::cacheScanData() {
  m_assembler.reset();
  scanReader().setSettled(false);
  scanReader().resetLossChecks();
  prepareScanReader();
  if (debugOutput) {
    levelLogger(LogWarn).warn("###Start Scan###");
    levelLogger(LogTrace).trace("###Start Scan###");
  }
  if (singleChannel) waitInStreamReplies(2000);
  flushInput();
  LoopSteps steps(*this);
  // The first batch only brings the reader into step with the stream.
  size_t count = m_startBatch.size();
  steps.readBatch(m_startBatch.data(), count, kStartBatchTimeoutMs);

  scanReader().setSettled(false);
  m_reconnection.resetAfterGoodBatch();
  m_assembler.reset();
  parsingReporter.restartClock();
  scanReader().resetLossChecks();
  return m_scanLoop.run(steps, {kScanBatchSize, kScanBatchTimeoutMs});
}

}  // namespace kvlidar
