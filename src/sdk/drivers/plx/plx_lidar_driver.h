#pragma once
// The PLX network lidar: framed commands and text configuration on TCP port 8080 of the lidar,
// scan frames as pairs of UDP datagrams to the host address. The scan thread converts one frame
// per pass and hands over one revolution at a time; it reconnects by itself after losing the
// lidar. Network parameters (host and lidar address, lidar port, serial number) are read, set,
// committed and reset on the command connection, from the GUI thread through the front class.

#include "network_lidar_driver.h"
#include "plx_protocol.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kvlidar {

class PLXLidarDriver : public NetworkLidarDriver {
 public:
  PLXLidarDriver();
  ~PLXLidarDriver() override;

  // Opens the command connection once (and reads the field of view; 0 to 360 degrees for a key
  // the lidar does not answer), then the data socket on the host address and 'dataPort'.
  int connect(const char *address, uint32_t dataPort) override;
  int getDeviceInfo(device_info &info, uint32_t timeoutMs) override;

  // The sets, the commit and the reset: 0 once the frame went out, -1 when the command
  // connection fails. Their replies are not tested (not every lidar sends one); the parameters
  // read back afterwards say what the lidar took.
  virtual int setLocalIP(const uint8_t address[4]);
  // 0, -1 when the command connection fails, -2 for no or a malformed reply (the out-parameter
  // then stays as it was).
  virtual int getLocalIP(uint8_t address[4]);
  virtual int getRemoteIP(uint8_t address[4]);
  virtual int setRemoteIP(const uint8_t address[4]);
  virtual int setRemotePort(uint16_t lidarPort);
  virtual int getRemotePort(uint16_t &lidarPort);
  virtual int setSN(const uint8_t serialNumber[16]);
  // Device information and the three parameters; a read that fails leaves its fields as they
  // were. 0, or the first failure.
  virtual int getPLXInfo(plx_info &info);
  // Lidar address, lidar port, host address and serial number, then the commit. 0, or the first
  // failure.
  virtual int setPLXInfo(const plx_info &info);
  virtual int commitConfig();
  // Back to the factory configuration, then the commit.
  virtual int resetLidarConfig();

  bool startMeasure() override;
  bool stopMeasure() override;

  // The host address the scan data go to (of an "address:port" text, the address; at most 15
  // characters), before connect. The number is kept but not used.
  void setHostAddress(const char *host, size_t length, int number);
  // Whole seconds since 1970 of the last start command.
  int64_t startTime() const { return m_startTime; }

 protected:
  int cacheScanData() override;
  int readBatch(node_info *nodes, size_t &count, uint32_t timeoutMs) override;

 private:
  // One framed command; false without a command socket (said on standard output).
  bool sendFrame(const std::string &frame, std::vector<uint8_t> &reply, bool textReply = false);
  int getParameter(uint8_t command, uint8_t dataLength, uint8_t *data);
  int setParameter(uint8_t command, const uint8_t *data, size_t count, const char *printName);
  bool measureCommand(uint8_t command, const char *printFormat);
  bool openDataPort(const std::string &hostAddress, uint32_t dataPort);
  // Receives and decodes one frame: 0, -1 (no frame within the receive time-out, or one that
  // does not fit), -2 (no data socket, or a wrong magic).
  int getScanData();
  int readScanNodes(node_info *nodes, size_t &count);

  std::atomic<int64_t> m_startTime{0};
  int m_hostNumber = 0;
  // Scan thread only.
  plx::FrameAssembler m_assembler;
  plx::FrameHeader m_header;
  plx::FrameConverter m_converter;
  std::vector<node_info> m_frameNodes;
};

}  // namespace kvlidar
