#pragma once
// The driver of the scanning lidars that speak the generic serial protocol, over a serial port
// or, for models whose channel flag says so, a TCP connection. The front class creates it for
// every model that is not an RV7, network or single-point model.
//
// The scan thread hands over one revolution per batch: from a scan-start node to the node
// before the next one, the first node carrying the queue delay, frequency and packet-error
// byte of the node that closed it.

#include "generic_packet_reader.h"
#include "generic_serial_driver_base.h"

namespace kvlidar {

class KVlidarDriver : public GenericSerialDriverBase {
 public:
  // channelKind 1 selects a TCP connection, any other value a serial port.
  explicit KVlidarDriver(uint8_t channelKind = 0);
  ~KVlidarDriver() override;

  // Stops a previous run, takes the sample timing, sends the start command (0x61 when forced,
  // else 0x60), checks its 0x81 reply (not for a single-channel device, which never answers),
  // starts the scan thread and the motor. The motor stays off when the thread cannot start.
  int startScan(bool force, uint32_t timeoutMs) override;

  const kvserial::GenericPacketReader &packetReader() const { return m_reader; }

 protected:
  kvserial::SerialScanReader &scanReader() override { return m_reader; }
  void prepareScanReader() override;
  bool stopsDeviceOnConnect() const override { return true; }
  uint32_t sampleSizeFor(bool intensity, int32_t lidarType) const override;
  uint8_t restartCommand() const override { return kvserial::CmdStartScan; }
  size_t inStreamChunk() const override { return 10; }

 private:
  kvserial::GenericPacketReader m_reader;
};

}  // namespace kvlidar
