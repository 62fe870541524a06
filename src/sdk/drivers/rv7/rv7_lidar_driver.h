#pragma once
// The RV7 driver: one serial link to a device with three measuring modules (addresses 1, 2, 4).
// The scan thread reads the modules' packets, keeps the last packet of each module and publishes
// one module's 160 nodes per batch (never the first packet a module sends after the driver was
// created). It reconnects by itself after losing the port, with a growing back-off.
//
// Commands run on the caller's thread. Each stops the scan thread first and holds the data lock
// for its whole exchange, so a command never shares the link with the scan thread or another
// command; the caller starts scanning again when it wants scan data.
//
// Lock order: the connection lock before the data lock. The scan thread is only ever joined with
// neither held, as it takes both itself (publication, and the restart inside a reconnection).

#include "driver_interface.h"
#include "in_stream_replies.h"
#include "reconnection.h"
#include "rv7_protocol.h"
#include "scan_loop.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>

class ChannelDevice;

namespace kvlidar {

class RV7LidarDriver : public DriverInterface {
 public:
  // The flag is the front class's channel kind; the RV7 always talks over a serial port.
  explicit RV7LidarDriver(uint8_t channelKind = 0);
  ~RV7LidarDriver() override;

  int connect(const char *portName, uint32_t baudRate) override;
  const char *DescribeError(bool isTcp) override;
  void disconnect() override;
  std::string getSDKVersion() override;
  bool setIntensityEnabled(bool enabled) override;

  int getHealth(health_status &health, uint32_t timeoutMs) override;
  int getDeviceInfo(device_info &info, uint32_t timeoutMs) override;
  int startScan(bool force, uint32_t timeoutMs) override;
  int stop() override;
  int fetchScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs) override;

  int getScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int raiseScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int lowerScanFrequency(scan_frequency &frequency, uint32_t timeoutMs) override;
  int raiseScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) override;
  int lowerScanFrequencyFine(scan_frequency &frequency, uint32_t timeoutMs) override;
  int getSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) override;
  int setSamplingRate(sample_rate_code &rate, uint32_t timeoutMs) override;
  int getZeroOffsetAngle(zero_offset_record &offset, uint32_t timeoutMs) override;

  int requestTextC9(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextC8(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextCA(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int requestTextCB(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int debugOn(std::string &answer, size_t &count, size_t expectedLength,
              uint32_t timeoutMs) override;
  int sendCommand40(uint32_t timeoutMs) override;
  int enterTextMode(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;
  int exitTextMode(std::string &answer, size_t &count, size_t expectedLength,
                   uint32_t timeoutMs) override;
  int sendText(const std::string &text, std::string &answer, size_t &count,
               size_t expectedLength, uint32_t timeoutMs) override;
  int saveToMemory(std::string &answer, size_t &count, size_t expectedLength,
                   uint32_t timeoutMs) override;
  int sendCommandDA(std::string &answer, size_t &count, size_t expectedLength,
                    uint32_t timeoutMs) override;

  // RV7-only operations.
  // Prints the module count the device reports.
  int readModuleCount(uint32_t timeoutMs);
  // Reads the three modules' calibration replies; 'record' receives the last one's 10 bytes.
  int readModuleCalibration(uint8_t *record, uint32_t timeoutMs);
  // Mode byte to one module address (1, 2 or 4).
  int setRV7Mode(uint8_t address, uint8_t mode);
  // Bit i of 'bits' is the mode of module i.
  int setRV7ModeEx(uint8_t bits);
  // ORs module i's mode into bit i of 'bits' (the caller clears it first).
  int getRV7ModeEx(uint8_t &bits);
  // Stores the bias (degrees, kept in tenths) in the device.
  int saveCurrentBias(double biasDeg);
  // Module 0's bias for the geometry; the device is not told.
  void setRV7Bias(double biasDeg);
  void getRV7Bias(double &biasDeg);
  // Mounting constants d0, d1 (mm) and tilt (degrees).
  void setRV7AngleParms(double d0, double d1, double tiltDeg);
  void getRV7AngleParms(double &d0, double &d1, double &tiltDeg);
  // The calibration the geometry uses for module index 0..2.
  rv7::ModuleCalibration moduleCalibration(int index);

  int sendStartScan(bool force, uint32_t timeoutMs);
  int sendStopScan(uint32_t timeoutMs);

 private:
  class ChannelSource;
  class StreamListener;
  class CommandLock;
  class LoopSteps;
  class ReconnectSteps;
  struct ReplySpec {
    uint8_t command;       // reply command byte
    uint16_t minLength;    // smallest accepted length field
    bool exactLength;      // the length must be minLength exactly
    size_t readBytes;      // data bytes the operation uses
    bool waitWholeLength;  // wait for the length field's bytes rather than readBytes
  };

  bool channelWorks() override;
  int sendCommand(uint8_t command, const uint8_t *data, uint16_t length, uint8_t address);
  int sendData(const uint8_t *bytes, size_t count);
  int readExact(uint8_t *buffer, size_t n);
  void flushInput();
  // The reply search of every command: scan packets met on the way are stepped over whole.
  int waitReplyHeader(uint8_t *header, uint32_t timeoutMs);
  int waitReplyHeaderFor(uint8_t *header, uint8_t command, uint32_t timeoutMs);
  int waitHeader(uint8_t *header, int expectedCommand, uint32_t timeoutMs);
  int waitData(size_t n, uint32_t timeoutMs, size_t *available);
  // Reads what follows a reply header (data and checksum), so that no byte of the reply is left
  // for the scan thread's packet search.
  void discardReplyBody(const uint8_t *header, uint32_t timeoutMs);
  // Waits up to timeoutMs for n bytes and reads and drops up to n of those that came: how many.
  size_t dropBytes(size_t n, uint32_t timeoutMs);
  int request(uint8_t command, const ReplySpec &reply, uint8_t *out, uint32_t timeoutMs);
  int frequencyRequest(uint8_t command, scan_frequency &frequency, uint32_t timeoutMs);
  int textRequest(uint8_t command, std::string &answer, size_t &count, size_t expectedLength,
                  uint32_t timeoutMs);
  int textCommand(uint8_t command, const std::string *rawText, std::string &answer,
                  size_t &count, size_t expectedLength, uint32_t timeoutMs);
  void collectText(std::string &answer, size_t &count, size_t reported);
  void stopDeviceScanning();

  void stopScanThread();
  int startMotor();
  int stopMotor();
  static int scanThreadTrampoline(void *self);
  int cacheScanData();
  int waitScanNodes(node_info *nodes, size_t &count, uint32_t timeoutMs);
  int waitScanPacket(node_info &node, uint32_t timeoutMs);
  void storeModulePacket(const node_info *nodes, size_t count);
  void publishStoredPacket();
  void refreshGeometry();

  std::unique_ptr<ChannelDevice> m_channel;
  rv7::PacketReader m_reader;
  MutexLocker m_angleLock;  // mounting constants and biases
  rv7::Geometry m_geometry;

  Reconnection m_reconnection;
  ScanLoop m_scanLoop;
  // When a channel wait last succeeded; the "no data" diagnostic gives the time since then.
  std::atomic<int64_t> m_lastGoodWaitMs{0};
  bool m_firstPass = false;
  uint32_t m_byteTimeNs = 0;
  uint8_t m_frameIndex = 0;  // no packet carries one
  // The last packet of each module address; a module's first packet only creates its slot.
  std::map<uint8_t, std::array<node_info, rv7::kSamplesPerPacket>> m_packetStore;
  bool m_stored = false;
  uint64_t m_lastPacketDelayNs = 0;
  std::vector<node_info> m_startBatch;  // the packet read when the scan thread starts

  int32_t m_sampleRateCode = -1;
  int32_t m_modelCode = -1;
  // A send-only device's answers, caught by the scan thread and read by the caller's thread.
  InStreamReplyParser m_inStream;
};

}  // namespace kvlidar
