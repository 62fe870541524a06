#include "driver_interface.h"

#include "handover_trace.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kvlidar {

const char *driverErrorText(int32_t code) {
  static const char *const kTexts[] = {
      "No error",
      "Device is not found",
      "Device is not permission",
      "Device is already open",
      "Parity is error",
      "Framing is error",
      "Break Condition is error",
      "Error writing to device",
      "Error reading from device",
      "Device disappeared from the system",
      "unsupported operation",
      "unknown error",
      "Operation timed out",
      "Device is not open",
      "Device Block",
      "Device Failed",
      "Device Tremble",
      "Laser Failure",
  };
  constexpr int32_t kCount = static_cast<int32_t>(sizeof(kTexts) / sizeof(kTexts[0]));
  if (code < 0 || code >= kCount) return "Unknown error";
  return kTexts[code];
}

std::string lidarModelName(int32_t code) {
  struct Entry {
    int32_t code;
    const char *name;
  };
  static const Entry kModels[] = {
      {1, "KX31"},    {2, "KX52"},  {3, "KX33"},  {4, "KX64"},   {5, "KX75"},   {6, "KX86"},
      {7, "K9MAX"},   {8, "L3MAX"}, {9, "KX97"},  {10, "KX18"},  {11, "KX65"},  {12, "KX29"},
      {13, "KX71"},   {14, "KX41"}, {15, "KX42"}, {16, "KX43"},  {17, "KX44"},  {18, "KX45"},
      {19, "KX46"},   {20, "KX47"}, {21, "KX48"}, {50, "RV7"},   {100, "WR21"}, {101, "WR43"},
      {102, "WR65"},  {200, "KX49"},
  };
  for (const Entry &entry : kModels) {
    if (entry.code == code) return entry.name;
  }
  return "unkown";
}

DriverInterface::DriverInterface() : DriverInterface(100) {}

DriverInterface::DriverInterface(int64_t parsingIntervalMs)
    : publishedNodes(kMaxNodesPerBatch), parsingReporter(parsingCallback, parsingIntervalMs) {
  cachedConfig.motor_rpm = 1200;
  cachedConfig.laserScanFrequency = 50;
  cachedConfig.correction_angle = 20640;
  cachedConfig.correction_distance = 6144;
}

DriverInterface::~DriverInterface() {
  // A derived driver has already stopped its scan thread and closed its channel; nobody holds
  // or waits on these locks any more.
  autoConnectCallback = nullptr;
  zeroAngleOffsetCallback = nullptr;
  laserInfoCallback = nullptr;
  parsingCallback = nullptr;
  errorLock.release();
  connectionLock.release();
  dataLock.release();
}

void DriverInterface::setAutoConnectCallback(AutoConnectCallback callback) {
  autoConnectCallback = std::move(callback);
}
void DriverInterface::setZeroAngleOffsetCallback(ZeroAngleOffsetCallback callback) {
  zeroAngleOffsetCallback = std::move(callback);
}
void DriverInterface::setLaserInfoCallback(LaserInfoCallback callback) {
  laserInfoCallback = std::move(callback);
}
void DriverInterface::setParsingCallback(ParsingCallback callback) {
  parsingCallback = std::move(callback);
}

bool DriverInterface::isScanning() { return scanning; }
bool DriverInterface::isConnected() {
  // While a connect or a reconnection holds the channel, the flag stands.
  ScopedLocker guard(connectionLock, 0);
  if (!guard.locked()) return connected;
  return connected && channelWorks();
}

bool DriverInterface::setAutoReconnect(bool enabled) {
  autoReconnect = enabled;
  return true;
}

net_config DriverInterface::cachedScanConfig() { return cachedConfig; }

void DriverInterface::setDriverError(int32_t code) {
  ScopedLocker guard(errorLock);
  driverError = code;
}

int32_t DriverInterface::getDriverError() {
  ScopedLocker guard(errorLock);
  return driverError;
}

void DriverInterface::publishNodes(const node_info *nodes, size_t count) {
  count = std::min(count, publishedNodes.size());
  {
    ScopedLocker guard(dataLock);
    if (!guard.locked()) return;
    std::copy(nodes, nodes + count, publishedNodes.begin());
    readyCount = count;
  }
  // Stamped before the signal, which the woken fetch may answer with its own stamp before this
  // thread runs on; signalled after the lock is released so that the fetch does not block on it.
  handover_trace::mark(handover_trace::Published);
  dataEvent.set();
}

int DriverInterface::fetchPublishedNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) {
  const int64_t start = getTickMs();
  for (;;) {
    uint32_t leftMs = timeoutMs;
    if (timeoutMs != kWaitForever) {
      const int64_t elapsed = getTickMs() - start;
      leftMs = elapsed >= int64_t(timeoutMs) ? 0 : uint32_t(int64_t(timeoutMs) - elapsed);
    }
    const int waited = dataEvent.wait(leftMs);
    if (waited == -1) {
      count = 0;
      return -1;
    }
    if (waited != 0) {
      count = 0;
      return -2;
    }
    ScopedLocker guard(dataLock);
    if (!guard.locked()) {
      count = 0;
      return -2;
    }
    if (readyCount == 0) {
      // The event is also set by stopScanThread to wake a waiting fetch: then scanning is off
      // and nothing comes. While the scan thread runs, an empty wake-up is a publication that
      // the previous fetch already took (it copied the batch between the publisher's unlock and
      // its signal); the next batch is still to come.
      if (scanning) continue;
      return -2;
    }
    const size_t copied = std::min(count, readyCount);
    std::copy(publishedNodes.begin(), publishedNodes.begin() + copied, nodes);
    count = copied;
    readyCount = 0;
    handover_trace::mark(handover_trace::Fetched);
    return 0;
  }
}

void DriverInterface::clearPublishedNodes() {
  ScopedLocker guard(dataLock);
  readyCount = 0;
  dataEvent.reset();
}

void DriverInterface::reportAutoConnect(int32_t state) {
  if (!scanning || !autoReconnect) return;
  if (autoConnectCallback) autoConnectCallback(state);
}

void DriverInterface::reportLaserInfo(const device_info &info) {
  if (laserInfoCallback) laserInfoCallback(info);
}

void DriverInterface::reportZeroAngleOffset(float offsetDeg) {
  if (zeroAngleOffsetCallback) zeroAngleOffsetCallback(offsetDeg);
}
}  // namespace kvlidar
