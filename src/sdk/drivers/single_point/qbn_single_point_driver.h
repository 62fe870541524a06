#pragma once
// The driver of the QBN single-point ranging sensors. They take the generic serial commands but
// measure one point: every packet of 40 readings becomes 40 nodes at angle 0 carrying the
// packet's median distance (millimetres). The front class creates it for single-point models,
// always on a serial port.
//
// Each hand-over holds 40 nodes: the previous packet's 40th node (the packet's scan-start node,
// which takes over the stamp of the new 40th) and the first 39 of the packet just read; the
// first hand-over comes with the third packet after the scan thread starts.

#include "generic_serial_driver_base.h"
#include "single_point_reader.h"

namespace kvlidar {

class QBNSinglePointDriver : public GenericSerialDriverBase {
 public:
  // channelKind 1 selects a TCP connection, any other value a serial port.
  explicit QBNSinglePointDriver(uint8_t channelKind = 0);
  ~QBNSinglePointDriver() override;

  // Takes the sample timing, drops what is waiting, sends 0x61 and starts the scan thread and
  // the motor; no reply is awaited and nothing is stopped first. The motor stays off when the
  // thread cannot start.
  int startScan(bool force, uint32_t timeoutMs) override;

  const single_point::SinglePointReader &packetReader() const { return m_reader; }

 protected:
  kvserial::SerialScanReader &scanReader() override { return m_reader; }
  void prepareScanReader() override;
  bool stopsDeviceOnConnect() const override { return false; }
  uint32_t sampleSizeFor(bool, int32_t) const override { return 2; }  // readings carry no intensity
  uint8_t restartCommand() const override { return kvserial::CmdForceStartScan; }
  // The sensor never answers a start, so a reconnection does not wait for it either.
  bool answersStart() const override { return false; }
  size_t inStreamChunk() const override { return 2; }
  bool repliesAlreadyCaught() const override;
  void revolutionPublished(size_t count) override;
  void batchDone() override;

 private:
  single_point::SinglePointReader m_reader;
};

}  // namespace kvlidar
