#pragma once
// The packet reader of the QBN single-point sensors: finds AA 55, reads the 40 readings behind
// it and hands out 40 nodes per packet, all at angle 0 with the packet's median distance; the
// 40th is the packet's scan-start node. Plain code over a byte source, driven by the driver's
// scan thread (and by tests directly).

#include "serial_debug_dump.h"
#include "serial_scan_reader.h"

#include <cstddef>
#include <cstdint>

namespace kvlidar {
namespace single_point {

constexpr int kReadingsPerPacket = 40;
constexpr size_t kHeaderSize = 2;
constexpr size_t kPacketSize = kHeaderSize + 2 * kReadingsPerPacket;  // 82 bytes

// The median of 40 readings: the mean of the 20th and 21st smallest, rounded down.
uint16_t medianOf(const uint16_t *readings);

struct ReaderSettings {
  int32_t protocolVersion = 0;
  bool debug = false;
  uint32_t byteTimeNs = 0;
};

class SinglePointReader : public kvserial::SerialScanReader {
 public:
  explicit SinglePointReader(kvserial::ReaderHost &host);

  void configure(const ReaderSettings &settings);
  // The next node: 0, the failed wait's result, or -2 when the header or the readings did not
  // arrive within the time-out. A failure leaves the sample index at 0: the packet is lost whole.
  int next(ByteSource &source, node_info &node, uint32_t timeoutMs);
  // Nodes up to and including the packet's 40th; a time-out gives -2 even with nodes collected.
  int readBatch(ByteSource &source, node_info *nodes, size_t &count, uint32_t timeoutMs) override;
  void setSettled(bool settled) override { m_settled = settled; }

  int sampleIndex() const { return m_sampleIndex; }
  uint16_t medianDistance() const { return m_median; }
  uint64_t strayBytes() const { return m_strayBytes; }

 private:
  int readHeader(ByteSource &source, uint32_t timeoutMs);
  int readReadings(ByteSource &source, uint32_t timeoutMs);

  kvserial::ReaderHost &m_host;
  ReaderSettings m_settings;
  kvserial::SerialDebugDump m_dump;
  bool m_settled = false;

  uint8_t m_packet[kPacketSize] = {};
  int m_sampleIndex = 0;
  uint16_t m_runningChecksum = 0;
  uint16_t m_pending = 0;
  uint16_t m_median = 0;
  uint64_t m_strayBytes = 0;  // since the reader was made
};

}  // namespace single_point
}  // namespace kvlidar
