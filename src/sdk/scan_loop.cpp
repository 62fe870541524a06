#include "scan_loop.h"

#include "driver_interface.h"
#include "level_loggers.h"

#include <cstdio>

namespace kvlidar {

ScanLoop::ScanLoop(DriverInterface &driver, std::atomic<bool> &scanning,
                   std::atomic<bool> &autoReconnect, Reconnection &reconnection)
    : m_driver(driver), m_scanning(scanning), m_autoReconnect(autoReconnect),
      m_reconnection(reconnection) {}

void ScanLoop::onGoodBatch() {
  if (m_timeouts > 0 && m_driver.debugOutput) levelLogger(LogError).error("lidar from timeout restore");
  m_reconnection.resetAfterGoodBatch();
  m_timeouts = 0;
}

void ScanLoop::onRestored() {
  // The reconnection ended on a good batch of the stream, and has started its counts afresh.
  if (m_driver.debugOutput) {
    const char *text = driverErrorText(m_driver.getDriverError());
    levelLogger(LogInfo).info("lidar from error[{}] restore", text);
    levelLogger(LogError).error("lidar from error[{}] restore", text);
  }
  m_driver.setDriverError(DriverNoError);
  m_timeouts = 0;
}

void ScanLoop::onToleratedTimeout() {
  const int count = ++m_timeouts;
  std::fprintf(stderr, "timout count: %d\n", count);
  std::fflush(stderr);
  if (m_driver.getDriverError() == DriverNoError) m_driver.setDriverError(DriverTimeout);
  if (m_driver.debugOutput) {
    const int32_t code = m_driver.getDriverError();
    if (code == DriverTimeout)
      levelLogger(LogError).error("timeout count: {}", count);
    else
      levelLogger(LogError).error("timeout count: {} {}", count, driverErrorText(code));
  }
}

int ScanLoop::run(ScanLoopSteps &steps, const ScanLoopOptions &options) {
  m_batch.resize(options.batchSize);
  m_timeouts = 0;
  m_reconnection.setStreamPatience(options.batchTimeoutMs, options.toleratedTimeouts + 1);
  while (m_scanning) {
    size_t count = m_batch.size();
    const int result = steps.readBatch(m_batch.data(), count, options.batchTimeoutMs);
    if (result == 0) {
      onGoodBatch();
      steps.goodBatch();
    } else if (!m_scanning) {
      // The read that failed was the last one a stop let finish: the device is not lost, it is
      // being stopped, and a reconnection now would only tell of an outage nobody has to wait for.
    } else if (result == -2 || m_timeouts >= options.toleratedTimeouts) {
      if (!m_autoReconnect) {
        std::fprintf(stderr, "exit scanning thread!!\n");
        std::fflush(stderr);
        m_scanning = false;
        return -2;
      }
      if (steps.reconnect(result) != 0) {
        m_scanning = false;
        // A fetch waiting for the next batch learns at once that none will come.
        m_driver.dataEvent.set();
        return -2;
      }
      onRestored();
      if (!m_scanning && !m_driver.singleChannel) steps.stopDevice();
      steps.reconnected();
    } else {
      steps.firstTimeout();
      onToleratedTimeout();
    }
    steps.publish(m_batch.data(), count);
  }
  return 0;
}

uint64_t queueDelayNs(size_t waitingBytes, uint32_t byteTimeNs, uint32_t pointTimeNs,
                      const StreamShape &shape) {
  const uint64_t n = waitingBytes;
  const uint64_t point = pointTimeNs;
  uint64_t delay = n * byteTimeNs;
  if (n > shape.headerBytes) delay += (n / shape.packetBytes) * shape.samplesPerPacket * point;
  const uint64_t rest = n % shape.packetBytes;
  if (rest > shape.headerBytes) delay += (rest - shape.headerBytes) / 2 * point;
  return delay;
}

}  // namespace kvlidar
