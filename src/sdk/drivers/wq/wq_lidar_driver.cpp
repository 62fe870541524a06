/*
 * Drives a lidar that is configured over TCP and sends its measurements as UDP datagrams. connect
 * fetches the device's configuration first, because that decides where the data socket listens.
 * While scanning, readBatch goes through waitScanNodes and nextNode to readFrame, which fills
 * m_frame and m_header; m_nodes then steps through that frame one node per call.
 */
#include "wq_lidar_driver.h"

#include "level_loggers.h"
#include "network_config.h"

#include <arpa/inet.h>

#include <cstring>
#include <vector>

namespace kvlidar {

namespace {
constexpr const char *kDefaultAddress = "192.168.0.11";
constexpr size_t kBatchNodes = 100;
constexpr uint32_t kBatchTimeoutMs = 2000;

// An address a socket can be bound to: dotted IPv4, neither "any" nor the broadcast address.
bool isBindableAddress(const char *text) {
  // inet_pton gives 1 only for well-formed dotted IPv4, so an empty or malformed text is refused.
  // The address is in network byte order, hence htonl on the constants.
  in_addr address{};
  if (::inet_pton(AF_INET, text, &address) != 1) return false;
  return address.s_addr != htonl(INADDR_ANY) && address.s_addr != htonl(INADDR_BROADCAST);
}
}  // namespace

WQLidarDriver::WQLidarDriver(int32_t type) : NetworkLidarDriver(kDefaultAddress, kDefaultConfigPort, false) {
  intensityEnabled = false;
  singleChannel = false;
  lidarType = type;
  // 50000 ns per point corresponds to 20,000 points a second.
  pointTimeNs = 50000;
}

// Done here, while m_frame and m_nodes still exist and virtual calls still reach this class; in
// the base destructor neither would hold.
WQLidarDriver::~WQLidarDriver() { disconnect(); }

int WQLidarDriver::connect(const char *address, uint32_t dataPort) {
  const std::string lidar = address ? address : "";
  setLidarAddress(lidar);
  connected = false;
  setReconnectPort(dataPort);

  if (!configPortConnect(lidar, m_configPort)) {
    levelLogger(LogError).error("Failed to config TCP: {}", DescribeError(true));
    return -2;
  }
  closeCommandPort();
  net_config config;
  if (!getScanCfg(config, std::string())) {
    levelLogger(LogError).error("Failed to get Scan Config: {}", DescribeError(true));
    return -2;
  }
  // The device sends where it is configured to; reconnections listen there as well.
  if (uint32_t(config.dataRecvPort) != dataPort) setReconnectPort(uint32_t(config.dataRecvPort));
  // A pending configuration is applied before the data socket opens, and config is then taken from
  // the cache so that the socket follows the updated address and port.
  net_config pending;
  if (pendingConfig(pending)) {
    setScanCfg(pending);
    config = cachedScanConfig();
  }

  // The data socket takes the address the device sends to, when it is one of this computer's;
  // otherwise (a broadcast, say) every address, and the sender check alone keeps other data out.
  bool listening = false;
  if (isBindableAddress(config.dataRecvIp)) listening = dataPortConnect(config.dataRecvIp, uint32_t(config.dataRecvPort));
  if (!listening) listening = dataPortConnect(std::string(), uint32_t(config.dataRecvPort));
  if (!listening) {
    levelLogger(LogError).error("Failed to listen UDP: {}", DescribeError(false));
    // With no socket to receive the data, motor and laser are switched off before giving up.
    stopMeasure();
    return -2;
  }
  connected = true;
  return 0;
}

// Answers without contacting the device, and writes only these three fields.
int WQLidarDriver::getDeviceInfo(device_info &info, uint32_t) {
  info.model = kModelCode;
  info.firmwareVersion = 0;
  info.hardwareVersion = 0;
  return 0;
}

// Both writes share one connection. Their results are kept apart so that a failed motor write does
// not skip the laser write, as chaining the calls with && would.
bool WQLidarDriver::writeEnables(const char *value) {
  if (!configPortConnect(lidarAddress(), m_configPort)) return false;
  const std::string text = value;
  std::string answer;
  // A write the device does not answer is not known to have been taken.
  const bool motor = exchangeConfigValue("cfg.motor_en", &text, answer);
  const bool laser = exchangeConfigValue("cfg.laser_en", &text, answer);
  closeCommandPort();
  return motor && laser;
}

bool WQLidarDriver::startMeasure() { return writeEnables("1"); }
bool WQLidarDriver::stopMeasure() { return writeEnables("0"); }

int WQLidarDriver::readFrame() {
  const int32_t got = receiveDatagram(m_frame, sizeof m_frame);
  if (got < 0) return got;
  if (wq::decodeFrame(m_frame, size_t(got), m_header) != 0) {
    countDroppedDatagrams(1);
    return -1;
  }
  return 0;
}

// A new datagram is read only once the current frame is used up, so m_frame and m_header must stay
// unchanged until the index is back at 0. A failed read leaves the index there, and the next call
// tries another datagram.
int WQLidarDriver::nextNode(node_info &node) {
  if (m_nodes.index() == 0) {
    const int result = readFrame();
    if (result != 0) return result;
  }
  m_nodes.next(m_frame, m_header, node);
  return 0;
}

// Ends with 0 at a scan-start node or when the buffer is full, and with -2 when time runs out
// first; count then still tells how many nodes were stored. The time is checked between nodes, not
// during a receive.
int WQLidarDriver::waitScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  if (!connected) {
    count = 0;
    return -2;
  }
  const int64_t start = getTickMs();
  size_t i = 0;
  while (uint32_t(getTickMs() - start) <= timeoutMs && i < count) {
    node_info node;
    const int result = nextNode(node);
    if (result != 0) {
      count = i;
      return result;
    }
    nodes[i++] = node;
    if (node.syncFlag & 1) {
      count = i;
      return 0;
    }
  }
  // A full buffer counts as success even if the time ran out with its last node; count already
  // equals i.
  if (i >= count) return 0;
  count = i;
  return -2;
}

int WQLidarDriver::readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  return waitScanNodes(nodes, count, timeoutMs);
}

int WQLidarDriver::cacheScanData() {
  m_nodes.reset();
  std::vector<node_info> dropped(kBatchNodes);
  size_t count = dropped.size();
  // The first batch after the reset is thrown away and its result ignored, so a time-out here does
  // not keep the scan loop from starting.
  waitScanNodes(dropped.data(), count, kBatchTimeoutMs);
  ScanLoopOptions options;
  options.batchSize = kBatchNodes;
  options.batchTimeoutMs = kBatchTimeoutMs;
  options.toleratedTimeouts = 2;
  return runScanLoop(options);
}

}  // namespace kvlidar
