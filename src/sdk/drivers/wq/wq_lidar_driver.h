#pragma once
// The WQ network lidar: configured, started and stopped with text lines on a TCP configuration
// connection (port 9000 by default), it sends big-endian scan frames over UDP to the data port
// it is configured for. connect reads the whole configuration and listens where the device
// sends; the scan thread collects nodes in batches and hands over one revolution at a time,
// reconnecting by itself after losing the lidar.

#include "network_lidar_driver.h"
#include "wq_protocol.h"

#include <cstdint>

namespace kvlidar {

class WQLidarDriver : public NetworkLidarDriver {
 public:
  // The front class passes its lidar type (2); it sets the type again after connect.
  explicit WQLidarDriver(int32_t type = 2);
  ~WQLidarDriver() override;

  int connect(const char *address, uint32_t dataPort) override;
  // No exchange: the series reports model code 200; the serial number stays as it was.
  int getDeviceInfo(device_info &info, uint32_t timeoutMs) override;
  // motor_en and laser_en written "1" (start) or "0" (stop); true when the device answered both.
  bool startMeasure() override;
  bool stopMeasure() override;

  static constexpr uint16_t kDefaultConfigPort = 9000;
  static constexpr uint8_t kModelCode = 200;

 protected:
  int cacheScanData() override;
  int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) override;
  void onToleratedTimeout() override { m_revolution.discard(); }
  void onReconnected() override { m_revolution.discard(); }

 private:
  bool writeEnables(const char *value);
  // Receives and decodes one frame: 0, -1 (none within the receive time-out, or not a frame),
  // -2 (no data socket).
  int readFrame();
  int nextNode(node_info &node);
  // Collects nodes up to the end of a revolution or a full array: 0, the failure of a frame,
  // or -2 when the time ran out (or not connected).
  int waitScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs);

  // Scan thread only.
  uint8_t m_frame[wq::kMaxDatagramBytes] = {};
  wq::FrameHeader m_header;
  wq::NodeMaker m_nodes;
};

}  // namespace kvlidar
