#include "network_lidar_driver.h"

#include "ActiveSocket.h"
#include "PassiveSocket.h"
#include "level_loggers.h"
#include "network_config.h"

#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kvlidar {

namespace {

// Revolution back-off of the network lidars: 100 ms more per attempt up to 10 s, 200 ms more per
// failed connect up to 5 s, 100 ms before the measurement is started again.
BackoffPolicy networkBackoff() {
  BackoffPolicy policy;
  policy.attemptStepMs = 100;
  policy.attemptCap = 100;
  policy.reopenStepMs = 200;
  policy.reopenCap = 25;
  policy.settleMs = 100;
  return policy;
}

// The scan thread waits up to a second before its first receive, so the data socket must hold
// a second of stream: a PLX sends some 160 datagrams a second, which overflow the system's
// default buffer within that second (the kernel caps the request at net.core.rmem_max, twice
// the default on a stock system, which still holds more than a second).
constexpr int kDataReceiveBufferBytes = 1 << 20;
// A time-out for the data socket's receive: a lidar that sends nothing for this long has stopped.
constexpr int32_t kDataReceiveTimeoutSec = 2;
constexpr int64_t kSleepSliceMs = 10;

bool hasLineEnd(const std::vector<uint8_t> &bytes) {
  return std::find(bytes.begin(), bytes.end(), uint8_t('\n')) != bytes.end();
}

}  // namespace

// The scan loop's and the reconnection's steps, as this driver takes them.
class NetworkLidarDriver::LoopSteps : public ScanLoopSteps, public ReconnectionSteps {
 public:
  LoopSteps(NetworkLidarDriver &driver, size_t batchSize) : m_driver(driver), m_listened(batchSize) {}

  int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) override {
    return m_driver.readBatch(nodes, count, timeoutMs);
  }
  int reconnect(int failure) override { return m_driver.m_reconnection.run(*this, failure); }
  void stopDevice() override { m_driver.stopMeasure(); }
  void firstTimeout() override { m_driver.onToleratedTimeout(); }
  void reconnected() override { m_driver.onReconnected(); }
  void publish(const node_info *nodes, size_t count) override {
    for (size_t i = 0; i < count; ++i)
      m_driver.m_revolution.add(nodes[i], [this](const node_info *revolution, size_t n) {
        m_driver.publishNodes(revolution, n);
      });
  }

  void report(int32_t state) override { m_driver.reportAutoConnect(state); }
  bool closeChannel(int) override { return m_driver.closeChannels(); }
  bool reopen() override {
    if (m_driver.m_announcePending) {
      m_driver.m_announcePending = false;
      if (m_driver.m_announceConnect) {
        std::printf("[checkAutoConnecting][connect]\n");
        std::fflush(stdout);
      }
    }
    return m_driver.connect(m_driver.lidarAddress().c_str(), m_driver.reconnectPort()) == 0;
  }
  bool connected() override { return m_driver.connected; }
  Restart restart(int &) override {
    return m_driver.startMeasureWithRetries() ? Restart::Started : Restart::NextAttempt;
  }
  bool listen(uint32_t timeoutMs) override {
    size_t count = m_listened.size();
    return m_driver.readBatch(m_listened.data(), count, timeoutMs) == 0 && count > 0;
  }

 private:
  NetworkLidarDriver &m_driver;
  std::vector<node_info> m_listened;  // what listen() reads is not published
};

NetworkLidarDriver::NetworkLidarDriver(const char *defaultAddress, uint16_t configPort, bool announceConnect)
    : m_commandSocket(std::make_unique<CActiveSocket>(CSimpleSocket::SocketTypeTcp)),
      m_dataSocket(std::make_unique<CPassiveSocket>(CSimpleSocket::SocketTypeUdp)),
      m_configPort(configPort),
      m_reconnection(scanning, autoReconnect, networkBackoff()),
      m_announceConnect(announceConnect) {
  port = defaultAddress;
  baudOrPort = 8000;
}

NetworkLidarDriver::~NetworkLidarDriver() {
  // The series' destructor has disconnected: the scan thread is joined and nothing calls into
  // the series' operations any more.
  autoReconnect = false;
  {
    ScopedLocker guard(m_dataSocketLock);
    m_dataSocket.reset();
  }
  ScopedLocker guard(connectionLock);
  m_commandSocket.reset();
}

const char *NetworkLidarDriver::DescribeError(bool isTcp) {
  if (isTcp) {
    ScopedLocker guard(connectionLock);
    if (!m_commandSocket) return "NO Socket";
    // A failed open closes the socket, which clears its error: the open's reason is kept.
    if (m_commandError) return m_commandError;
    return m_commandSocket->DescribeError();
  }
  ScopedLocker guard(m_dataSocketLock);
  if (!m_dataSocket) return "NO Socket";
  if (m_dataError) return m_dataError;
  return m_dataSocket->DescribeError();
}

void NetworkLidarDriver::disconnect() {
  autoReconnect = false;
  stop();
  closeDataPort();
  closeCommandPort();
  connected = false;
}

std::string NetworkLidarDriver::getSDKVersion() { return "1.2.0"; }

bool NetworkLidarDriver::setIntensityEnabled(bool enabled) {
  intensityEnabled = enabled;
  m_intensity = enabled;
  return true;
}

net_config NetworkLidarDriver::cachedScanConfig() {
  std::lock_guard<std::mutex> guard(m_configLock);
  return cachedConfig;
}

int NetworkLidarDriver::getHealth(health_status &health, uint32_t) {
  stopScanThread();
  health.status = 0;
  health.errorCode = 0;
  return 0;
}

int NetworkLidarDriver::startScan(bool, uint32_t) {
  if (scanning) return 0;
  // A scan thread that ended by itself (the reconnection gave up) is joined first.
  stopScanThread();
  if (!startMeasure() && !startMeasure()) return -2;
  // A revolution left from the previous run must not be the first thing a fetch returns.
  clearPublishedNodes();
  return startScanThread(scanThread, &NetworkLidarDriver::scanThreadTrampoline, this, scanning) == 0 ? 0 : -2;
}

int NetworkLidarDriver::stop() {
  if (m_reconnection.reconnecting()) {
    autoReconnect = false;
    scanning = false;
  }
  stopScanThread();
  // A lidar this driver never reached has nothing to stop, and its address may still be the
  // factory default, which is nobody's to be sent to.
  if (m_reachedLidar && !stopMeasure()) stopMeasure();
  return 0;
}

int NetworkLidarDriver::fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  return fetchPublishedNodes(nodes, count, timeoutMs);
}

void NetworkLidarDriver::stopScanThread() { ::stopScanThread(scanThread, scanning, dataEvent); }

int NetworkLidarDriver::scanThreadTrampoline(void *self) {
  return static_cast<NetworkLidarDriver *>(self)->cacheScanData();
}

int NetworkLidarDriver::runScanLoop(const ScanLoopOptions &options) {
  m_reconnection.resetAfterGoodBatch();
  m_revolution.reset();
  LoopSteps steps(*this, options.batchSize);
  ScanLoop loop(*this, scanning, autoReconnect, m_reconnection);
  return loop.run(steps, options);
}

bool NetworkLidarDriver::sleepWhileScanning(int64_t ms) {
  const int64_t end = getTickMs() + ms;
  while (scanning) {
    const int64_t left = end - getTickMs();
    if (left <= 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kSleepSliceMs)));
  }
  return false;
}

// --- scan frequency and sample rate -----------------------------------------------------------

bool NetworkLidarDriver::readMotorRpm(int32_t &rpm) {
  if (!configPortConnect(lidarAddress(), m_configPort)) return false;
  std::string answer;
  if (!exchangeConfigValue("cfg.motor_rpm", nullptr, answer)) return false;
  rpm = netcfg::leadingInt(answer);
  return true;
}

int NetworkLidarDriver::getScanFrequency(scan_frequency &frequency, uint32_t) {
  int32_t rpm = 0;
  if (!readMotorRpm(rpm)) return -2;
  frequency.frequency = netcfg::frequencyFromRpm(rpm);
  return 0;
}

int NetworkLidarDriver::frequencyStep(int32_t deltaRpm, scan_frequency &frequency) {
  int32_t rpm = 0;
  if (!readMotorRpm(rpm)) return -2;
  const std::string wanted = std::to_string(int64_t(rpm) + deltaRpm);
  std::string answer;
  // Only the speed the device answered with is the speed it runs at.
  if (!exchangeConfigValue("cfg.motor_rpm", &wanted, answer)) return -2;
  const int32_t taken = netcfg::leadingInt(answer);
  updateCachedConfig([taken](net_config &config) { config.motor_rpm = taken; });
  frequency.frequency = netcfg::frequencyFromRpm(taken);
  return 0;
}

int NetworkLidarDriver::raiseScanFrequency(scan_frequency &frequency, uint32_t) { return frequencyStep(60, frequency); }
int NetworkLidarDriver::lowerScanFrequency(scan_frequency &frequency, uint32_t) { return frequencyStep(-60, frequency); }
int NetworkLidarDriver::raiseScanFrequencyFine(scan_frequency &frequency, uint32_t) { return frequencyStep(6, frequency); }
int NetworkLidarDriver::lowerScanFrequencyFine(scan_frequency &frequency, uint32_t) { return frequencyStep(-6, frequency); }

int NetworkLidarDriver::getSamplingRate(sample_rate_code &rate, uint32_t) {
  if (!configPortConnect(lidarAddress(), m_configPort)) return -2;
  std::string answer;
  exchangeConfigValue("cfg.laserScanFrequency", nullptr, answer);  // asked, but the code is fixed
  rate.rate = 3;
  return 0;
}

int NetworkLidarDriver::setSamplingRate(sample_rate_code &, uint32_t) { return -2; }
int NetworkLidarDriver::getZeroOffsetAngle(zero_offset_record &, uint32_t) { return -2; }
int NetworkLidarDriver::requestTextC9(std::string &, size_t &, size_t, uint32_t) { return -2; }
int NetworkLidarDriver::requestTextC8(std::string &, size_t &, size_t, uint32_t) { return -2; }
int NetworkLidarDriver::requestTextCA(std::string &, size_t &, size_t, uint32_t) { return -2; }
int NetworkLidarDriver::requestTextCB(std::string &, size_t &, size_t, uint32_t) { return -2; }
int NetworkLidarDriver::debugOn(std::string &, size_t &, size_t, uint32_t) { return 0; }
int NetworkLidarDriver::sendCommand40(uint32_t) { return 0; }
int NetworkLidarDriver::enterTextMode(std::string &, size_t &, size_t, uint32_t) { return 0; }
int NetworkLidarDriver::exitTextMode(std::string &, size_t &, size_t, uint32_t) { return 0; }
int NetworkLidarDriver::sendText(const std::string &, std::string &, size_t &, size_t, uint32_t) { return 0; }
int NetworkLidarDriver::saveToMemory(std::string &, size_t &, size_t, uint32_t) { return 0; }
int NetworkLidarDriver::sendCommandDA(std::string &, size_t &, size_t, uint32_t) { return 0; }

// --- configuration state ----------------------------------------------------------------------

std::string NetworkLidarDriver::lidarAddress() const {
  std::lock_guard<std::mutex> guard(m_configLock);
  return port;
}

void NetworkLidarDriver::setLidarAddress(const std::string &address) {
  std::lock_guard<std::mutex> guard(m_configLock);
  port = address;
}

uint32_t NetworkLidarDriver::reconnectPort() const {
  std::lock_guard<std::mutex> guard(m_configLock);
  return baudOrPort;
}

void NetworkLidarDriver::setReconnectPort(uint32_t number) {
  std::lock_guard<std::mutex> guard(m_configLock);
  baudOrPort = number;
}

void NetworkLidarDriver::updateCachedConfig(const std::function<void(net_config &)> &change) {
  std::lock_guard<std::mutex> guard(m_configLock);
  change(cachedConfig);
}

bool NetworkLidarDriver::pendingConfig(net_config &pending) const {
  std::lock_guard<std::mutex> guard(m_configLock);
  if (m_pendingConfigSet) pending = m_pendingConfig;
  return m_pendingConfigSet;
}

void NetworkLidarDriver::setPendingScanCfg(const net_config &config) {
  if (connected) return;
  std::lock_guard<std::mutex> guard(m_configLock);
  m_pendingConfig = config;
  m_pendingConfigSet = true;
}

// --- command connection -----------------------------------------------------------------------

bool NetworkLidarDriver::haveCommandSocket() const { return m_commandSocket != nullptr; }

bool NetworkLidarDriver::configPortConnect(const std::string &address, uint32_t number) {
  ScopedLocker guard(connectionLock);
  if (!m_commandSocket) return false;
  CActiveSocket &socket = *m_commandSocket;
  if (socket.IsSocketValid()) {
    if (!socket.PeerHasClosed()) return true;
    socket.Close();
  }
  auto fail = [&](const char *text) {
    m_commandError = text;
    socket.Close();
    return false;
  };
  if (!netcfg::isUsablePort(number)) return fail(CSimpleSocket::DescribeErrorText(CSimpleSocket::SocketInvalidPort));
  if (!socket.Initialize()) return fail(socket.DescribeError());
  socket.SetNonblocking();
  if (m_announceConnect) {
    std::printf("[configPortConnect] lidarIP:%s,lidarPort:%d\n", address.c_str(), int(number));
    std::fflush(stdout);
  }
  if (!socket.Open(address.c_str(), uint16_t(number))) return fail(socket.DescribeError());
  m_commandError = nullptr;
  m_reachedLidar = true;
  socket.SetReceiveTimeout(2, 0);
  socket.SetSendTimeout(2, 0);
  socket.SetBlocking();
  const std::string peer = socket.GetServerAddr();
  {
    std::lock_guard<std::mutex> config(m_configLock);
    m_peerAddress = peer;
  }
  return socket.IsSocketValid();
}

void NetworkLidarDriver::closeCommandPort() {
  ScopedLocker guard(connectionLock);
  if (!m_commandSocket || !m_commandSocket->IsSocketValid()) return;
  if (!m_commandSocket->Close())
    levelLogger(LogWarn).warn("Failed to close cmd socket: {}", m_commandSocket->DescribeError());
  // The lidar needs a moment to let the connection go before the next one opens.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

bool NetworkLidarDriver::commandExchange(const std::string &request, std::vector<uint8_t> &reply, size_t maxBytes,
                                         uint32_t timeoutMs,
                                         const std::function<bool(const std::vector<uint8_t> &)> &complete) {
  reply.clear();
  ScopedLocker guard(connectionLock);
  if (!guard.locked() || !m_commandSocket || !m_commandSocket->IsSocketValid()) return false;
  CActiveSocket &socket = *m_commandSocket;
  // Whatever is queued now answers an earlier request (one that timed out, or a device that
  // answered twice); taken for this answer it would shift every later one.
  socket.flush();
  const int32_t sent = socket.Send(reinterpret_cast<const uint8_t *>(request.data()), request.size());
  if (sent != int32_t(request.size())) {
    socket.Close();  // a connection that takes no request is dead: the next operation opens anew
    return false;
  }
  std::vector<uint8_t> buffer(maxBytes);
  const int64_t deadline = getTickMs() + timeoutMs;
  // Readability, not writability: a connected socket is always writable, and an answer may
  // arrive in pieces.
  while (reply.size() < maxBytes && !complete(reply)) {
    const int64_t left = deadline - getTickMs();
    if (left <= 0) break;
    size_t waiting = 0;
    const int waited = socket.WaitForData(1, uint32_t(left), &waiting);
    if (waited == -2) {
      socket.Close();  // the lidar closed the connection
      break;
    }
    if (waited != 0) break;
    const int32_t got = socket.Receive(int32_t(maxBytes - reply.size()), buffer.data());
    if (got <= 0) break;
    reply.insert(reply.end(), buffer.begin(), buffer.begin() + got);
  }
  return true;
}

bool NetworkLidarDriver::exchangeConfigValue(const std::string &key, const std::string *value, std::string &answer) {
  const std::string name = netcfg::wireName(key);
  std::vector<uint8_t> reply;
  if (!commandExchange(netcfg::requestLine(name, value), reply, netcfg::kMaxAnswerBytes, netcfg::kAnswerTimeoutMs,
                       hasLineEnd))
    return false;
  const auto end = std::find(reply.begin(), reply.end(), uint8_t('\n'));
  if (end == reply.end()) return false;
  std::string line(reply.begin(), end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return netcfg::parseAnswer(line, name, answer);
}

bool NetworkLidarDriver::getScanCfg(net_config &config, const std::string &address) {
  if (!address.empty()) setLidarAddress(address);
  if (!configPortConnect(lidarAddress(), m_configPort)) {
    config = cachedScanConfig();
    levelLogger(LogError).error("Failed to get Scan Config: {} in getScanCfg", DescribeError(true));
    return false;
  }
  net_config read = cachedScanConfig();
  bool complete = true;
  for (const netcfg::ConfigKey &key : netcfg::kConfigKeys) {
    std::string value;
    bool answered = exchangeConfigValue(key.key, nullptr, value);
    // A port outside 1..65535 names no port: the data socket could not listen on it.
    if (answered && key.number == &net_config::dataRecvPort && !netcfg::isUsablePort(netcfg::leadingInt(value)))
      answered = false;
    if (!answered) {
      levelLogger(LogWarn).warn("Failed to config {}", netcfg::wireName(key.key));
      if (key.required) complete = false;
      else read.*key.number = key.fallback;
      continue;
    }
    if (key.number) read.*key.number = netcfg::leadingInt(value);
    else netcfg::copyTextField(read.*key.text, value);
  }
  if (complete) {
    updateCachedConfig([&read](net_config &cached) { cached = read; });
    config = read;
  }
  closeCommandPort();
  return complete;
}

void NetworkLidarDriver::setScanCfg(const net_config &pending) {
  if (!configPortConnect(lidarAddress(), m_configPort)) return;
  const net_config cached = cachedScanConfig();
  const std::pair<const char *, int32_t net_config::*> numbers[] = {
      {"motor_rpm", &net_config::motor_rpm},
      {"fov_start", &net_config::fov_start},
      {"fov_end", &net_config::fov_end},
      {"dataRecvPort", &net_config::dataRecvPort},
  };
  for (const auto &field : numbers) {
    if (pending.*field.second == cached.*field.second) continue;
    const std::string value = std::to_string(pending.*field.second);
    std::string answer;
    if (!exchangeConfigValue(std::string("config.") + field.first, &value, answer)) continue;
    const int32_t taken = netcfg::leadingInt(answer);
    if (field.second == &net_config::dataRecvPort && !netcfg::isUsablePort(taken)) continue;
    updateCachedConfig([&](net_config &config) { config.*field.second = taken; });
  }
  if (std::strncmp(pending.dataRecvIp, cached.dataRecvIp, sizeof pending.dataRecvIp) != 0) {
    const std::string value(pending.dataRecvIp, strnlen(pending.dataRecvIp, sizeof pending.dataRecvIp));
    std::string answer;
    if (exchangeConfigValue("config.dataRecvIp", &value, answer))
      updateCachedConfig([&](net_config &config) { netcfg::copyTextField(config.dataRecvIp, answer); });
  }
  closeCommandPort();
}

// --- data socket ------------------------------------------------------------------------------

bool NetworkLidarDriver::dataPortConnect(const std::string &bindAddress, uint32_t number) {
  std::string peer;
  {
    std::lock_guard<std::mutex> guard(m_configLock);
    peer = m_peerAddress;
  }
  ScopedLocker guard(m_dataSocketLock);
  if (!m_dataSocket) return false;
  CPassiveSocket &socket = *m_dataSocket;
  if (socket.IsSocketValid()) return true;
  if (!netcfg::isUsablePort(number)) {
    m_dataError = CSimpleSocket::DescribeErrorText(CSimpleSocket::SocketInvalidPort);
    return false;
  }
  m_dataError = nullptr;
  if (!socket.Initialize()) return false;
  const int size = kDataReceiveBufferBytes;
  ::setsockopt(socket.GetSocketDescriptor(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  if (!socket.Listen(bindAddress.empty() ? nullptr : bindAddress.c_str(), uint16_t(number), 30000)) return false;
  socket.SetReceiveTimeout(kDataReceiveTimeoutSec, 0);
  // Scan data come from the lidar alone; anything else on this port is not its data.
  if (!peer.empty()) socket.SetPeerFilter(peer.c_str());
  return socket.IsSocketValid();
}

void NetworkLidarDriver::closeDataPort() {
  ScopedLocker guard(m_dataSocketLock);
  if (m_dataSocket && m_dataSocket->IsSocketValid()) m_dataSocket->Close();
}

int32_t NetworkLidarDriver::receiveDatagram(uint8_t *buffer, size_t size) {
  ScopedLocker guard(m_dataSocketLock);
  if (!m_dataSocket || !m_dataSocket->IsSocketValid()) return -2;
  const int32_t got = m_dataSocket->Receive(int32_t(size), buffer);
  return got < 0 ? -1 : got;
}

// --- reconnection -----------------------------------------------------------------------------

bool NetworkLidarDriver::closeChannels() {
  closeCommandPort();
  ScopedLocker guard(m_dataSocketLock);
  if (!m_dataSocket) return false;
  if (m_dataSocket->IsSocketValid()) m_dataSocket->Close();
  m_announcePending = true;
  return true;
}

bool NetworkLidarDriver::startMeasureWithRetries() {
  // Two tries, and when both fail the same pair once more.
  return startMeasure() || startMeasure() || startMeasure() || startMeasure();
}

}  // namespace kvlidar
