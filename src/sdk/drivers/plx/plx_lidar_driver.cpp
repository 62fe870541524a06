/*
 * Drives one lidar over two channels: framed commands on a TCP connection, which the command
 * methods open through configPortConnect and close again after the exchange, and scan frames
 * arriving as pairs of UDP datagrams. connect has to run first: it stores the lidar address the
 * commands use, learns the field of view, writes a pending configuration and opens the data
 * socket. After that the scan thread enters at cacheScanData, and its loop pulls batches through
 * readBatch, readScanNodes and getScanData, where the halves are joined, decoded and converted to
 * nodes. The connected flag links both sides, since readBatch fails while it is false.
 */
#include "plx_lidar_driver.h"

#include "level_loggers.h"
#include "network_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kvlidar {

namespace {
constexpr const char *kDefaultAddress = "192.168.1.233";
// The socket's receive time-out bounds one datagram; a frame gets this long for both halves.
constexpr int64_t kFrameBudgetMs = 2000;
// The field of view of a lidar that does not say its own.
constexpr int32_t kWholeTurnStartDeg = 0;
constexpr int32_t kWholeTurnEndDeg = 360;

// Stops at the first zero byte, or takes the whole reply when there is none, so the result can be
// printed with %s. An empty reply yields a visible placeholder.
std::string replyText(const std::vector<uint8_t> &reply) {
  if (reply.empty()) return "(null)";
  const std::string text(reply.begin(), reply.end());
  return text.substr(0, text.find('\0'));
}
}  // namespace

// m_frameNodes gets its full size once, here, because readScanNodes uses it as scratch space for a
// whole frame whatever the caller's capacity.
PLXLidarDriver::PLXLidarDriver()
    : NetworkLidarDriver(kDefaultAddress, uint16_t(plx::kCommandPort), true), m_frameNodes(plx::kMaxFrameNodes) {
  intensityEnabled = false;
  singleChannel = false;
  lidarType = 2;
  pointTimeNs = 100000;
  m_startTime = int64_t(std::time(nullptr));
}

// Disconnecting here, and not only in the base destructor, ends the scan thread while this class's
// overrides and members such as m_assembler and m_frameNodes still exist.
PLXLidarDriver::~PLXLidarDriver() { disconnect(); }

void PLXLidarDriver::setHostAddress(const char *host, size_t length, int number) {
  // strnlen keeps the read within length, so host needs no terminator inside that range; a null
  // host becomes an empty text. With "host:8000" the cut below leaves "host", and a text without a
  // colon stays whole.
  std::string text(host ? host : "", host ? strnlen(host, length) : 0);
  // The model keeps the host as "address:port"; the port belongs to the start dialog.
  text = text.substr(0, text.find(':'));
  updateCachedConfig([&text](net_config &config) { netcfg::copyTextField(config.dataRecvIp, text); });
  m_hostNumber = number;
}

// Returns 0, or -2 when either the command connection or the data socket cannot be opened.
// connected stays false until the last step, so a failure on the way leaves the driver
// unconnected.
int PLXLidarDriver::connect(const char *address, uint32_t dataPort) {
  const std::string lidar = address ? address : "";
  setLidarAddress(lidar);
  connected = false;
  updateCachedConfig([dataPort](net_config &config) { config.dataRecvPort = int32_t(dataPort); });

  if (!configPortConnect(lidar, plx::kCommandPort)) {
    levelLogger(LogError).error("Failed to config TCP: {}", DescribeError(true));
    return -2;
  }
  // The front class keeps only the points inside the cached field of view, so the lidar's own
  // field must be known before the first scan. A lidar that does not know the keys scans the
  // whole turn.
  std::string fovStart, fovEnd;
  // Both keys are asked over the one connection opened above. Each has its own fallback, so a
  // lidar that answers only the start angle still gets 360 as its end.
  const bool haveStart = exchangeConfigValue("cfg.fov_start", nullptr, fovStart);
  const bool haveEnd = exchangeConfigValue("cfg.fov_end", nullptr, fovEnd);
  closeCommandPort();
  const int32_t start = haveStart ? netcfg::leadingInt(fovStart) : kWholeTurnStartDeg;
  const int32_t end = haveEnd ? netcfg::leadingInt(fovEnd) : kWholeTurnEndDeg;
  if (!haveStart) levelLogger(LogWarn).warn("Failed to config {}: field of view from {} degrees", "fov_start", start);
  if (!haveEnd) levelLogger(LogWarn).warn("Failed to config {}: field of view to {} degrees", "fov_end", end);
  updateCachedConfig([start, end](net_config &config) {
    config.fov_start = start;
    config.fov_end = end;
  });

  // Port 0 leaves the earlier reconnection port in place.
  if (dataPort != 0) setReconnectPort(dataPort);
  net_config pending;
  if (pendingConfig(pending)) setScanCfg(pending);

  const net_config config = cachedScanConfig();
  // The bounded length covers a field filled to its last byte without a terminator. An empty host
  // makes the data socket listen on every local address.
  const std::string host(config.dataRecvIp, strnlen(config.dataRecvIp, sizeof config.dataRecvIp));
  if (!openDataPort(host, uint32_t(config.dataRecvPort))) {
    levelLogger(LogError).error("Failed to listen UDP: {}", DescribeError(false));
    stopMeasure();
    return -2;
  }
  connected = true;
  return 0;
}

bool PLXLidarDriver::openDataPort(const std::string &hostAddress, uint32_t dataPort) {
  std::printf("[dataPortConnect] lidarIp:%s,localPort:%d\n", hostAddress.c_str(), int(dataPort));
  std::fflush(stdout);
  return dataPortConnect(hostAddress, dataPort);
}

// --- framed commands --------------------------------------------------------------------------

bool PLXLidarDriver::sendFrame(const std::string &frame, std::vector<uint8_t> &reply, bool textReply) {
  // Callers see the same false for a missing socket as for a failed send; in both cases reply must
  // not be taken as an answer.
  if (!haveCommandSocket()) {
    std::printf("socket tcp's status is wrong!");
    std::fflush(stdout);
    return false;
  }
  // A text reply has no end mark to wait for, so the first bytes to arrive finish it, while a
  // binary reply is collected until its frame is whole. A silent lidar costs the full
  // kReplyTimeoutMs either way.
  auto finished = [textReply](const std::vector<uint8_t> &bytes) {
    return textReply ? !bytes.empty() : plx::replyFinished(bytes);
  };
  return commandExchange(frame, reply, plx::kMaxReplyBytes, plx::kReplyTimeoutMs, finished);
}

// data must have room for dataLength bytes and is written only on success. The result is -1
// without a connection and -2 when no valid reply came.
int PLXLidarDriver::getParameter(uint8_t command, uint8_t dataLength, uint8_t *data) {
  if (!configPortConnect(lidarAddress(), plx::kCommandPort)) return -1;
  std::vector<uint8_t> reply;
  // A failed reply leaves the connection open; the next command reuses it.
  if (!sendFrame(plx::getFrame(command), reply) || !plx::isReplyFrame(reply, dataLength)) return -2;
  // The payload follows three leading bytes, and it is copied only after isReplyFrame has accepted
  // the reply for this length.
  std::memcpy(data, reply.data() + 3, dataLength);
  closeCommandPort();
  return 0;
}

// Only a connection that cannot be opened gives -1; 0 means the command was attempted, not that
// the lidar took the values. A null printName suppresses the reply print.
int PLXLidarDriver::setParameter(uint8_t command, const uint8_t *data, size_t count, const char *printName) {
  if (!configPortConnect(lidarAddress(), plx::kCommandPort)) return -1;
  std::vector<uint8_t> reply;
  sendFrame(plx::setFrame(command, data, count), reply);
  if (printName) {
    std::printf("[%s]result:%s\n", printName, plx::replyBytesText(reply).c_str());
    std::fflush(stdout);
  }
  // Lidars of this series do not all acknowledge a set: its reply proves nothing either way.
  // Whether the values were taken is seen by reading them back after the commit.
  closeCommandPort();
  return 0;
}

int PLXLidarDriver::getDeviceInfo(device_info &info, uint32_t) {
  // 0x13 is 19 bytes: three single-byte fields, then 16 bytes for the serial number.
  uint8_t data[0x13];
  const int result = getParameter(plx::kDeviceInfo, sizeof data, data);
  if (result != 0) return result;
  info.model = data[0];
  info.firmwareVersion = data[1];  // the lidar sends one byte: the minor version
  info.hardwareVersion = data[2];
  std::memcpy(info.serialNumber, data + 3, sizeof info.serialNumber);
  return 0;
}

int PLXLidarDriver::setLocalIP(const uint8_t address[4]) {
  return setParameter(plx::kSetLocalIp, address, 4, nullptr);
}
int PLXLidarDriver::getLocalIP(uint8_t address[4]) { return getParameter(plx::kGetLocalIp, 4, address); }
int PLXLidarDriver::getRemoteIP(uint8_t address[4]) { return getParameter(plx::kGetRemoteIp, 4, address); }
int PLXLidarDriver::setRemoteIP(const uint8_t address[4]) {
  return setParameter(plx::kSetRemoteIp, address, 4, nullptr);
}

int PLXLidarDriver::setRemotePort(uint16_t lidarPort) {
  // Port 8000 is 0x1F40 and goes out as 0x40, 0x1F; getRemotePort reassembles it in the same
  // order.
  const uint8_t bytes[2] = {uint8_t(lidarPort & 0xFF), uint8_t(lidarPort >> 8)};  // low byte first
  return setParameter(plx::kSetRemotePort, bytes, 2, nullptr);
}

int PLXLidarDriver::getRemotePort(uint16_t &lidarPort) {
  uint8_t bytes[2];
  const int result = getParameter(plx::kGetRemotePort, 2, bytes);
  if (result == 0) lidarPort = uint16_t(bytes[0] | (bytes[1] << 8));
  return result;
}

int PLXLidarDriver::setSN(const uint8_t serialNumber[16]) {
  return setParameter(plx::kSetSerialNumber, serialNumber, 16, "setSN");
}

int PLXLidarDriver::commitConfig() {
  if (!configPortConnect(lidarAddress(), plx::kCommandPort)) return -1;
  std::vector<uint8_t> reply;
  sendFrame(plx::getFrame(plx::kCommitConfig), reply);  // not acknowledged by every lidar
  closeCommandPort();
  return 0;
}

// The result is that of the closing commit, which opens its own connection once the reset's has
// been closed.
int PLXLidarDriver::resetLidarConfig() {
  if (!configPortConnect(lidarAddress(), plx::kCommandPort)) return -1;
  std::vector<uint8_t> reply;
  sendFrame(plx::getFrame(plx::kResetConfig), reply);
  std::printf("[resetLidarConfig]result:%s\n", plx::replyBytesText(reply).c_str());
  std::fflush(stdout);
  closeCommandPort();
  return commitConfig();
}

// Goes on after a failed query and returns the first nonzero result: -2 from the identity followed
// by -1 from the port gives -2. Fields whose query failed keep what the caller had in them, so
// info should be initialised beforehand.
int PLXLidarDriver::getPLXInfo(plx_info &info) {
  int first = 0;
  auto note = [&first](int result) {
    if (first == 0) first = result;
  };
  device_info device;
  const int identity = getDeviceInfo(device, 2000);
  if (identity == 0) {
    info.model = device.model;
    std::memcpy(info.serialNumber, device.serialNumber, sizeof info.serialNumber);
    info.firmwareVersion = uint8_t(device.firmwareVersion & 0xFF);
    info.hardwareVersion = device.hardwareVersion;
  }
  note(identity);
  note(getLocalIP(info.localIp));
  note(getRemoteIP(info.remoteIp));
  note(getRemotePort(info.port));
  return first;
}

// The commit comes last so that it follows every value written before it. A failed step does not
// end the sequence; the first nonzero result is returned at the end.
int PLXLidarDriver::setPLXInfo(const plx_info &info) {
  int first = 0;
  auto note = [&first](int result) {
    if (first == 0) first = result;
  };
  note(setRemoteIP(info.remoteIp));
  note(setRemotePort(info.port));
  note(setLocalIP(info.localIp));
  std::printf("[PLXLidarDriver][setPLXInfo] SN:");
  for (uint8_t byte : info.serialNumber) std::printf("%d ", int(byte));
  std::printf("\n");
  std::fflush(stdout);
  const int serial = setSN(info.serialNumber);
  std::printf(serial == 0 ? "setSN success\n" : "setSN failed\n");
  std::fflush(stdout);
  note(serial);
  note(commitConfig());
  return first;
}

// True says that the command connection could be opened; the lidar's reply is only printed.
// printFormat must hold exactly one %s.
bool PLXLidarDriver::measureCommand(uint8_t command, const char *printFormat) {
  if (!configPortConnect(lidarAddress(), plx::kCommandPort)) return false;
  std::vector<uint8_t> reply;
  sendFrame(plx::getFrame(command), reply, true);
  std::printf(printFormat, replyText(reply).c_str());
  std::fflush(stdout);
  if (command == plx::kStartMeasure) m_startTime = int64_t(std::time(nullptr));
  closeCommandPort();
  return true;
}

bool PLXLidarDriver::startMeasure() { return measureCommand(plx::kStartMeasure, "[startMeasure][recv data]:%s\n"); }
bool PLXLidarDriver::stopMeasure() { return measureCommand(plx::kStopMeasure, "[stopMeasure][recv data]:%s\n"); }

// --- scan frames ------------------------------------------------------------------------------

int PLXLidarDriver::getScanData() {
  uint8_t datagram[plx::kFrameBytes + 1];  // one byte more: an oversized datagram shows its size
  // This deadline is checked only after a datagram that completes no frame; silence is ended by
  // the receive time-out instead.
  const int64_t deadline = getTickMs() + kFrameBudgetMs;
  for (;;) {
    const int32_t got = receiveDatagram(datagram, sizeof datagram);
    if (got == -2) return -2;
    if (got < 0) {
      if (m_assembler.waitingForSecondHalf())
        std::printf("[getScanData] [get %d size] failed! \n", int(plx::kSecondHalfBytes));
      else
        std::printf("[getScanData] [get 1472 size] failed! \n");
      std::fflush(stdout);
      return -1;
    }
    const bool complete = m_assembler.add(datagram, size_t(got));
    // Collected on every pass, so halves thrown away are counted even when no frame is completed
    // in the end.
    countDroppedDatagrams(m_assembler.takeDropped());
    if (complete) break;
    // Datagrams that never pair up are no frame, however fast they come.
    if (getTickMs() > deadline) return -1;
  }
  const int decoded = plx::decodeFrame(m_assembler.frame(), m_intensity, m_header);
  // A frame consists of two datagrams, so rejecting one loses both. The -1 then reaches the scan
  // loop looking like a time-out.
  if (decoded == -1) countDroppedDatagrams(2);
  return decoded;
}

// count carries the capacity of nodes in and the number written out; it is 0 after a failure.
int PLXLidarDriver::readScanNodes(node_info *nodes, size_t &count) {
  const int result = getScanData();
  if (result != 0) {
    std::printf("getScanData failed\n");
    std::fflush(stdout);
    count = 0;
    return result;
  }
  // With room for the largest frame the nodes are written straight to the caller. A smaller buffer
  // goes through m_frameNodes and is cut: with capacity 100 and a frame of 300 nodes, the first
  // 100 are returned and the other 200 are lost.
  if (count >= plx::kMaxFrameNodes) {
    count = m_converter.convert(m_assembler.frame(), m_header, m_intensity, nodes);
    return 0;
  }
  const size_t n = m_converter.convert(m_assembler.frame(), m_header, m_intensity, m_frameNodes.data());
  count = std::min(count, n);
  std::copy(m_frameNodes.begin(), m_frameNodes.begin() + long(count), nodes);
  return 0;
}

// The time-out argument is unused, as waiting is bounded by the socket's receive time-out and the
// frame budget. Being unconnected counts as a failure (-2), not as a time-out.
int PLXLidarDriver::readBatch(node_info *nodes, size_t &count, uint32_t) {
  if (!connected) {
    count = 0;
    return -2;
  }
  return readScanNodes(nodes, count);
}

int PLXLidarDriver::cacheScanData() {
  // The lidar needs a moment after the start command; the data socket holds what it sends
  // meanwhile.
  if (!sleepWhileScanning(1000)) return 0;
  // Has to precede the first conversion, so that nothing kept from an earlier scan enters this
  // one.
  m_converter.reset();
  if (connected) {
    // Reads one frame and discards it, ignoring its result. The count equals kMaxFrameNodes, so
    // readScanNodes converts directly into m_frameNodes and never copies the buffer onto itself.
    size_t dropped = m_frameNodes.size();
    readScanNodes(m_frameNodes.data(), dropped);
  }
  ScanLoopOptions options;
  // One batch has room for the largest frame, which spares readBatch the scratch copy and the cut.
  options.batchSize = plx::kMaxFrameNodes;
  options.batchTimeoutMs = 2000;
  options.toleratedTimeouts = 2;
  return runScanLoop(options);
}

}  // namespace kvlidar
