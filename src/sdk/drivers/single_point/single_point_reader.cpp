/*
 * Turns a serial byte stream into nodes that all carry the median of their packet. readBatch calls
 * next until a scan-start node or a full buffer ends the batch. Only at sample index 0 does next
 * touch the source, running readHeader and then readReadings into m_packet; the other 39 calls
 * reuse m_median. Header and readings must be read in that order, as the header search leaves the
 * source at the first reading.
 */
#include "single_point_reader.h"

#include "driver_interface.h"
#include "generic_serial_protocol.h"
#include "thread_helpers.h"

#include <algorithm>
#include <cstdio>

namespace kvlidar {
namespace single_point {

using kvserial::readWithin;
using kvserial::StateHeaderError;

// Works on a copy, so the caller's order survives. nth_element puts the 21st smallest at index 20
// with nothing larger before it, so the maximum of the first 20 entries is the 20th smallest.
// Middle values 1000 and 1003 give 2003 / 2 = 1001.
uint16_t medianOf(const uint16_t *readings) {
  uint16_t sorted[kReadingsPerPacket];
  std::copy(readings, readings + kReadingsPerPacket, sorted);
  std::nth_element(sorted, sorted + kReadingsPerPacket / 2, sorted + kReadingsPerPacket);
  const uint16_t upper = sorted[kReadingsPerPacket / 2];
  const uint16_t lower = *std::max_element(sorted, sorted + kReadingsPerPacket / 2);
  // Summed in 32 bits: two readings near 65535 overflow 16.
  return static_cast<uint16_t>((uint32_t(lower) + uint32_t(upper)) / 2);
}

SinglePointReader::SinglePointReader(kvserial::ReaderHost &host)
    : m_host(host), m_dump(kvserial::SerialDebugDump::Style::SinglePoint) {}

void SinglePointReader::configure(const ReaderSettings &settings) {
  m_settings = settings;
  m_dump.setProtocolVersion(settings.protocolVersion);
}

// Stray bytes do not extend the time-out, which covers the whole search. Each read asks for no
// more than the missing header bytes: after 12 AA the next read takes one byte, so no reading is
// swallowed.
int SinglePointReader::readHeader(ByteSource &source, uint32_t timeoutMs) {
  const int64_t start = getTickMs();
  int64_t lastDataMs = start;
  size_t position = 0;  // 0: looking for AA, 1: looking for 55
  const bool debug = m_settings.debug;
  while (position < kHeaderSize) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > int64_t(timeoutMs)) return -2;
    size_t available = 0;
    const size_t wanted = kHeaderSize - position;
    const int waited = source.waitForBytes(wanted, uint32_t(timeoutMs - elapsed), &available);
    if (waited != 0) {
      kvserial::reportChannelWaitFailure(m_host, debug, waited, available, lastDataMs);
      return waited;
    }
    uint8_t bytes[kHeaderSize];
    // At least one byte is requested even when the wait reports none available; the upper bound
    // also keeps the read inside bytes.
    const size_t got = source.read(bytes, std::min(std::max<size_t>(available, 1), wanted));
    if (got == 0) return -2;
    lastDataMs = getTickMs();
    for (size_t i = 0; i < got && position < kHeaderSize; ++i) {
      const uint8_t b = bytes[i];
      if (position == 0) {
        if (b == kvserial::kPacketSync1) {
          if (debug) m_dump.packetStart(b, m_strayBytes);
          m_packet[position++] = b;
        } else {
          ++m_strayBytes;
          if (debug) {
            m_dump.strayByte(b);
            m_host.strayByte(bytes, i, got);
          }
        }
        continue;
      }
      // The seed is the two sync bytes AA 55 taken as one low-byte-first word.
      m_runningChecksum = 0x55AA;
      if (b == kvserial::kPacketSync2) {
        // A complete header proves that data flows again, so the blocked state is cleared; other
        // driver errors stay.
        if (m_host.driverError() == DriverDeviceBlock) m_host.setDriverError(DriverNoError);
        if (debug) m_dump.plain(b);
        m_packet[position++] = b;
      } else {
        // This sensor takes no second AA as a new start: the search resumes behind it.
        if (debug) m_dump.headerError(b, "header error");
        if (m_settled) m_host.streamState(StateHeaderError, true);
        position = 0;
      }
    }
  }
  return 0;
}

// Readings arrive in pieces of any size, so the parity of the position in the packet, not in the
// piece, tells low byte from high. m_pending holds a low byte until its partner comes, even in a
// later piece: 2C then 01 gives 1 * 256 + 44 = 300.
int SinglePointReader::readReadings(ByteSource &source, uint32_t timeoutMs) {
  uint8_t *readings = m_packet + kHeaderSize;
  return readWithin(source, readings, 2 * kReadingsPerPacket, timeoutMs, [&](size_t first, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      const size_t position = first + k;
      const uint8_t b = readings[position];
      if (position % 2 == 0) {
        m_pending = b;
      } else {
        m_pending = static_cast<uint16_t>(b * 256 + m_pending);
        // The sensor sends no checksum; the running one is a diagnostic, printed per reading
        // only while debug output is on (it would be 40 lines per packet on the console).
        m_runningChecksum ^= m_pending;
        if (m_settings.debug) {
          std::printf("CheckSumcak:%04x,pos:%d,Value8Tou16:%04x\n", m_runningChecksum, int(k), m_pending);
          std::fflush(stdout);
        }
      }
      if (m_settings.debug) m_dump.plain(b);
    }
  });
}

int SinglePointReader::next(ByteSource &source, node_info &node, uint32_t timeoutMs) {
  kvserial::presetNode(node);
  if (m_sampleIndex == 0) {
    int result = readHeader(source, timeoutMs);
    if (result == 0) result = readReadings(source, timeoutMs);
    if (result != 0) return result;
    uint16_t values[kReadingsPerPacket];
    for (int i = 0; i < kReadingsPerPacket; ++i)
      values[i] = static_cast<uint16_t>(m_packet[kHeaderSize + 2 * i] | (m_packet[kHeaderSize + 2 * i + 1] << 8));
    m_median = medianOf(values);
  }
  node.syncFlag = 2;
  node.intensity = 10;
  node.angleWord = 1;
  node.distance = m_median;
  node.stamp = 0;
  // The first 39 nodes keep flag 2, whose bit 0 is clear; the 40th gets flag 1, which ends a
  // batch, and the index wraps so that the next call reads a new packet.
  if (++m_sampleIndex >= kReadingsPerPacket) {
    m_sampleIndex = 0;
    node.syncFlag = 1;
  }
  return 0;
}

// On entry count is the room in nodes, on return the number written, also after a failure. Each
// call to next gets only what is left of the time-out. With less room than 40 the batch ends early
// with 0, and the following call continues in the same packet.
int SinglePointReader::readBatch(ByteSource &source, node_info *nodes, size_t &count, uint32_t timeoutMs) {
  const size_t room = count;
  size_t taken = 0;
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > int64_t(timeoutMs) || taken >= room) {
      count = taken;
      return -2;
    }
    node_info node;
    const int result = next(source, node, uint32_t(timeoutMs - elapsed));
    if (result != 0) {
      count = taken;
      return result;
    }
    nodes[taken++] = node;
    if (node.syncFlag & 1) {
      // Only the scan-start node gets a stamp, computed from the bytes still waiting behind its
      // packet; the others keep 0.
      nodes[taken - 1].stamp = queueDelayNs(source.available(), m_settings.byteTimeNs, m_host.pointTimeNs(),
                                            kvserial::kQueueDelayShape);
      count = taken;
      return 0;
    }
    if (taken == room) {
      count = taken;
      return 0;
    }
  }
}

}  // namespace single_point
}  // namespace kvlidar
