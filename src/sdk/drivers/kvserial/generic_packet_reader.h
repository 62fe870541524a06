#pragma once
// The scan-packet reader of the generic serial protocol: finds packet headers in the stream,
// checks each packet (checksum, angle check bits, the protocol-1 stream CRC, lost packets) and
// hands out its samples one node per call, then gathers nodes into batches that end at a
// scan-start node. Plain code over a byte source, so tests and benchmarks drive it directly;
// the driver runs it on its scan thread.
//
// What the reader finds goes to its host: stream states, the driver error it sets and clears
// (a blocked device, a failed laser), and with debug output on the stray bytes that may hold a
// device's unasked replies.

#include "generic_serial_protocol.h"
#include "serial_debug_dump.h"
#include "serial_scan_reader.h"

#include <cstddef>
#include <cstdint>

namespace kvlidar {
namespace kvserial {

struct ReaderSettings {
  uint32_t sampleSize = 2;  // 2, 3 or 4 bytes
  int32_t protocolVersion = 0;
  bool singleChannel = false;
  bool noSecondLevel = false;  // no angle correction
  int32_t modelCode = -1;
  int32_t lidarType = 0;
  bool debug = false;
  uint32_t byteTimeNs = 0;
};

class GenericPacketReader : public SerialScanReader {
 public:
  explicit GenericPacketReader(ReaderHost &host);

  // Applied at the start of every scan thread; a packet half handed out stays.
  void configure(const ReaderSettings &settings);
  const ReaderSettings &settings() const { return m_settings; }

  // Produces the next node: 0, the channel wait's failure (-1, -2), or -2 when a header or the
  // samples did not arrive within the time-out. A packet is read when the sample index is 0.
  int next(ByteSource &source, node_info &node, uint32_t timeoutMs);
  // Collects nodes until 'count' are in, a scan-start node ends the batch (it is stamped with
  // the queue delay and the laser is checked), a read fails, or the time-out passes. 0 or the
  // failure; 'count' receives the nodes collected.
  int readBatch(ByteSource &source, node_info *nodes, size_t &count, uint32_t timeoutMs) override;

  // Most stream states wait until the stream has settled (the scan thread's first batch).
  bool settled() const { return m_settled; }
  void setSettled(bool settled) override { m_settled = settled; }
  // A start or reconnection: forget the lost-packet marks; the loss checks wait 5 s again.
  void resetLossChecks() override;
  // Starts counting non-zero samples for the laser check anew, from the next scan-start node on.
  void restartNonZeroCount() override;
  int sampleIndex() const { return m_sampleIndex; }

 private:
  enum class Take { Continue, Restart, Complete };
  int readPacket(ByteSource &source, node_info &node, uint32_t timeoutMs);
  int readHeader(ByteSource &source, node_info &node, int64_t startMs, uint32_t timeoutMs);
  Take takeHeaderByte(const uint8_t *bytes, size_t i, size_t n, node_info &node);
  void countStray(uint8_t byte);
  void watchForDeviceBlock(uint8_t byte);
  int readSamples(ByteSource &source, uint32_t timeoutMs);
  void produce(node_info &node);
  void runLossChecks();
  void checkLaserFailure();
  void report(int32_t state, bool rateLimited, bool onlyWhenSettled);
  void resetStreamCrc();

  ReaderHost &m_host;
  ReaderSettings m_settings;
  SerialDebugDump m_dump;

  // The packet being handed out: header and samples.
  uint8_t m_packet[kPacketBufferSize] = {};
  uint32_t m_packetSampleSize = 2;
  int m_sampleIndex = 0;
  int m_lsn = 0;
  bool m_checksumValid = false;
  int m_fsaQ6 = 0;
  int m_lsaQ6 = 0;
  float m_stepQ6 = 0;
  float m_lastValidStepQ6 = 0;
  uint8_t m_latestFrequency = 0;  // 0.1 Hz
  int m_previousLsaQ6 = 0;

  // Stream state across packets.
  size_t m_header = 0;         // header position of the current search
  bool m_aaRepeated = false;   // a second AA was taken once as the first byte
  int m_blockWatch = 0;        // 1 after a stray A5, 2 after A5 5A
  uint8_t m_runningCrc = 0x00;
  uint8_t m_receivedCrc = 0xFF;
  uint8_t m_packetsSinceStart = 0;
  size_t m_straysSincePacket = 0;
  uint8_t m_lastStray = 0;
  uint64_t m_straysEver = 0;
  bool m_errorSeen = false;
  uint8_t m_debugIndexCounter = 0;
  uint32_t m_nonZeroSamples = 0;
  // The laser check judges only revolutions read from their scan-start node on.
  bool m_wholeRevolution = false;
  bool m_settled = false;

  // Lost-packet checks.
  int m_zeroPacketFsaQ6 = 0;
  bool m_aboveZeroMark = false;
  bool m_belowZeroMark = false;
  int m_missedRevolutions = 0;
  int64_t m_lossClockMs = 0;
};

}  // namespace kvserial
}  // namespace kvlidar
