/*
 * Decodes a lidar's byte stream into scan nodes, one sample at a time. readBatch collects nodes
 * until the array is full or a scan-start node ends the revolution; next reads a new packet only
 * when the previous one is used up, and produce turns one sample of the stored packet into a node.
 * The header goes byte by byte through a small state machine that starts over on a bad mark.
 * Packet, sample index, error marks and CRC live on between calls, so a packet may span two
 * batches. Faults in the stream are reported to the host and marked on nodes, while channel
 * failures end the call.
 */
#include "generic_packet_reader.h"

#include "driver_interface.h"
#include "level_loggers.h"
#include "scan_loop.h"
#include "thread_helpers.h"

#include <algorithm>
#include <cmath>

namespace kvlidar {
namespace kvserial {

namespace {
// The loss checks wait this long after a start or reconnection, while the motor settles.
constexpr int64_t kLossCheckDelayMs = 5000;
constexpr uint8_t kBlockMark = 0x05;

// Low byte first: the bytes 34 12 give 0x1234.
inline uint16_t word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

GenericPacketReader::GenericPacketReader(ReaderHost &host)
    : m_host(host), m_dump(SerialDebugDump::Style::Generic) {
  resetLossChecks();
}

void GenericPacketReader::configure(const ReaderSettings &settings) {
  m_settings = settings;
  restartNonZeroCount();
  // The size scales the read behind the header, up to 255 samples of it, so a value out of range
  // falls back to 2.
  if (m_settings.sampleSize < 2 || m_settings.sampleSize > kMaxSampleSize) m_settings.sampleSize = 2;
  m_dump.setProtocolVersion(settings.protocolVersion);
}

// Also restarts the clock, which keeps both loss checks silent for the next kLossCheckDelayMs.
void GenericPacketReader::resetLossChecks() {
  m_aboveZeroMark = false;
  m_belowZeroMark = false;
  m_missedRevolutions = 0;
  m_lossClockMs = getTickMs();
}

// The two start values differ, so under protocol 1 a scan start reached without a fresh CRC byte
// before it is marked with packetError.
void GenericPacketReader::resetStreamCrc() {
  m_runningCrc = 0x00;
  m_receivedCrc = 0xFF;
}

void GenericPacketReader::report(int32_t state, bool rateLimited, bool onlyWhenSettled) {
  if (onlyWhenSettled && !m_settled) return;
  m_host.streamState(state, rateLimited);
}

int GenericPacketReader::next(ByteSource &source, node_info &node, uint32_t timeoutMs) {
  // Preset before any header is read, so that the marks a header puts on the packet's first
  // node stay.
  presetNode(node);
  // Index 0 means the stored packet is used up. A failed read leaves it at 0, so the next call
  // searches for a new header.
  if (m_sampleIndex == 0) {
    const int result = readPacket(source, node, timeoutMs);
    if (result != 0) return result;
  }
  produce(node);
  return 0;
}

// Packets without samples share one start time, so a run of them cannot stretch the header search
// beyond timeoutMs. The sample read is given the full timeoutMs again.
int GenericPacketReader::readPacket(ByteSource &source, node_info &node, uint32_t timeoutMs) {
  const int64_t start = getTickMs();
  for (;;) {
    int result = readHeader(source, node, start, timeoutMs);
    if (result != 0) return result;
    // Held per packet, because configure may change the setting while samples of this packet are
    // still to be handed out.
    m_packetSampleSize = m_settings.sampleSize;
    if (m_lsn == 0) {
      // A packet without samples has nothing to hand out; the search goes on behind it.
      if (m_settings.debug) {
        const uint16_t check = packetChecksum(m_packet, m_packetSampleSize);
        m_dump.packetEnd(check, check == word(m_packet + 8), m_packet[2] & 1, m_settled);
      }
      continue;
    }
    result = readSamples(source, timeoutMs);
    if (result != 0) return result;
    const uint16_t check = packetChecksum(m_packet, m_packetSampleSize);
    m_checksumValid = check == word(m_packet + 8);
    // A packet with a bad checksum still returns 0: its samples come out as nodes with distance 0,
    // and m_errorSeen carries the fault on to later nodes.
    if (!m_checksumValid) {
      m_errorSeen = true;
      report(StateChecksum, true, true);
      node.checksumError = 1;
    }
    if (m_settings.debug) m_dump.packetEnd(check, m_checksumValid, m_packet[2] & 1, m_settled);
    return 0;
  }
}

int GenericPacketReader::readHeader(ByteSource &source, node_info &node, int64_t startMs,
                                    uint32_t timeoutMs) {
  // A header cut short by a failed wait is given up here. The stray counters are left alone, so
  // bytes between packets add up across calls.
  m_header = 0;
  m_aaRepeated = false;
  m_blockWatch = 0;
  int64_t lastDataMs = startMs;
  uint8_t bytes[kPacketHeaderSize];
  while (m_header < kPacketHeaderSize) {
    const int64_t elapsed = getTickMs() - startMs;
    if (elapsed > int64_t(timeoutMs)) return -2;
    size_t available = 0;
    const size_t wanted = kPacketHeaderSize - m_header;
    const int waited = source.waitForBytes(wanted, uint32_t(timeoutMs - elapsed), &available);
    if (waited != 0) {
      reportChannelWaitFailure(m_host, m_settings.debug, waited, available, lastDataMs);
      return waited;
    }
    // Never asks for more than the header still lacks, so no sample byte is taken and the header
    // can only complete on the last byte of a read. A wait that succeeds but reports 0 bytes still
    // leads to a read of one.
    const size_t got = source.read(bytes, std::min(std::max<size_t>(available, 1), wanted));
    if (got == 0) return -2;
    lastDataMs = getTickMs();
    for (size_t i = 0; i < got; ++i) {
      if (takeHeaderByte(bytes, i, got, node) == Take::Complete) break;
    }
  }
  return 0;
}

void GenericPacketReader::countStray(uint8_t byte) {
  ++m_straysSincePacket;
  ++m_straysEver;
  m_lastStray = byte;
  // One byte between packets is allowed (protocol 1 puts its CRC there); more is a fault.
  if (m_straysSincePacket >= 2) {
    m_errorSeen = true;
    resetStreamCrc();
  }
}

// Once A5 5A has passed, the watch stays at 2 until the next readHeader, so the 05 need not follow
// directly.
void GenericPacketReader::watchForDeviceBlock(uint8_t byte) {
  // A blocked device answers A5 5A (a reply header) and then reports 05 in its stream.
  if (m_blockWatch == 2) {
    if (byte == kBlockMark) {
      m_host.setDriverError(DriverDeviceBlock);
      report(StateDeviceBlock, true, true);
    }
  } else if (byte == kReplySync1) {
    m_blockWatch = 1;
  } else if (m_blockWatch == 1 && byte == kReplySync2) {
    m_blockWatch = 2;
  } else {
    m_blockWatch = 0;
  }
}

// m_header is both the number of bytes stored and the state: each case checks the byte for that
// position. On Restart the rejected byte is dropped and the caller goes on with the next one.
GenericPacketReader::Take GenericPacketReader::takeHeaderByte(const uint8_t *bytes, size_t i,
                                                              size_t n, node_info &node) {
  const uint8_t b = bytes[i];
  const bool debug = m_settings.debug;
  switch (m_header) {
    case 0:
      if (b == kPacketSync1) {
        // Exactly one byte between packets is the CRC. It is kept until the type byte shows
        // whether a revolution ended.
        if (m_settings.protocolVersion == 1 && m_straysSincePacket == 1) {
          m_receivedCrc = m_lastStray;
          node.moduleIndex = m_lastStray;
        }
        if (debug) m_dump.packetStart(b, m_straysEver);
        m_packet[m_header++] = b;
      } else {
        countStray(b);
        // A single-channel device sends no replies, so there is no reply header to look for.
        if (!m_settings.singleChannel) watchForDeviceBlock(b);
        if (debug) {
          m_dump.strayByte(b);
          m_host.strayByte(bytes, i, n);
        }
      }
      return Take::Continue;
    case 1:
      if (b == kPacketSync2) {
        // A complete sync pair shows that the device is streaming again, which ends a block
        // reported earlier.
        if (m_host.driverError() == DriverDeviceBlock) m_host.setDriverError(DriverNoError);
        m_straysSincePacket = 0;
        if (debug) m_dump.plain(b);
        // One repeat of the first sync byte per header search is accepted, the later one counting
        // as the start; a second repeat is a header error.
        m_packet[m_header++] = b;
      } else if (b == kPacketSync1 && !m_aaRepeated) {
        m_aaRepeated = true;
        if (debug) m_dump.packetStart(b, m_straysEver);
      } else {
        m_errorSeen = true;
        countStray(b);
        report(StateHeaderError, true, true);
        if (debug) m_dump.headerError(b, "header error");
        m_header = 0;
        return Take::Restart;
      }
      return Take::Continue;
    case 2:
      m_packet[m_header++] = b;
      // Bit 0 marks a scan start and the upper seven bits hold the frequency in tenths of a hertz:
      // 0x65 is a start with 50, or 5.0 Hz.
      if (b & 1) {
        m_packetsSinceStart = 0;
        m_latestFrequency = static_cast<uint8_t>(b >> 1);
        // The running CRC covers the type bytes since the previous scan start, so it must be
        // compared before this byte restarts it.
        if (m_settings.protocolVersion == 1 && m_runningCrc != m_receivedCrc) node.packetError = 1;
        m_receivedCrc = 0xFF;
        m_runningCrc = streamCrcStep(0, b, true);
        if (debug) {
          if (b >> 1)
            m_dump.frequency(b, (b >> 1) / 10.0);
          else
            m_dump.plain(b);
        }
      } else {
        ++m_packetsSinceStart;
        m_runningCrc = streamCrcStep(m_runningCrc, b, false);
        if (debug) m_dump.plain(b);
      }
      return Take::Continue;
    case 3:
      m_packet[m_header++] = b;
      m_lsn = b;
      if (debug) m_dump.bracketed(b);
      return Take::Continue;
    case 4:
    case 6:
      // The low byte of either angle must have bit 0 set, a check bit that is shifted out later.
      if (!(b & 1)) {
        m_errorSeen = true;
        const bool first = m_header == 4;
        report(first ? StateFirstAngleBit : StateLastAngleBit, true, false);
        if (debug) m_dump.headerError(b, first ? "first sample error" : "last sample angle error");
        m_header = 0;
        return Take::Restart;
      }
      m_packet[m_header++] = b;
      if (debug) m_dump.plain(b);
      return Take::Continue;
    case 5:
      m_packet[m_header++] = b;
      // Degrees times 64 after the check bit is dropped: the bytes 01 2D give 0x2D01, shifted to
      // 5760, which is 90 degrees.
      m_fsaQ6 = word(m_packet + 4) >> 1;
      if (debug) m_dump.angle(b, m_fsaQ6 / 64.0);
      return Take::Continue;
    case 7:
      m_packet[m_header++] = b;
      m_lsaQ6 = word(m_packet + 6) >> 1;
      m_stepQ6 = angleStepQ6(m_lsn, m_fsaQ6, m_lsaQ6, m_lastValidStepQ6);
      if (debug) m_dump.angle(b, m_lsaQ6 / 64.0);
      return Take::Continue;
    default:
      m_packet[m_header++] = b;
      if (debug) m_dump.bracketed(b);
      return m_header == kPacketHeaderSize ? Take::Complete : Take::Continue;
  }
}

int GenericPacketReader::readSamples(ByteSource &source, uint32_t timeoutMs) {
  uint8_t *samples = m_packet + kPacketHeaderSize;
  return readWithin(source, samples, size_t(m_lsn) * m_packetSampleSize, timeoutMs,
                    [&](size_t first, size_t count) {
                      if (m_settings.debug)
                        for (size_t k = 0; k < count; ++k) m_dump.plain(samples[first + k]);
                    });
}

// The start bit belongs to the packet, so each sample of a valid start packet gets syncFlag 1 and
// ends a batch in readBatch. A start packet with a bad checksum keeps 2 and the batch runs on into
// the next revolution.
void GenericPacketReader::produce(node_info &node) {
  const uint8_t ct = m_packet[2];
  const bool scanStart = ct & 1;
  const int i = m_sampleIndex;

  node.syncFlag = 2;
  if (scanStart) {
    m_debugIndexCounter = 0;
    if (m_checksumValid) {
      node.syncFlag = 1;
      node.scanFrequency = static_cast<uint8_t>(ct >> 1);
      node.debugValue = static_cast<uint8_t>(ct >> 1);
      node.debugIndex = 0;
      // A fault seen since the last valid scan start is passed on once here and cleared. Until
      // then the nodes of ordinary packets carry checksumError.
      if (m_errorSeen) {
        node.packetError = 1;
        m_errorSeen = false;
      }
    }
  } else if (m_errorSeen) {
    node.checksumError = 1;
    node.debugIndex = 0xFF;
    m_debugIndexCounter = 0xFF;
    resetStreamCrc();
    m_packetsSinceStart = 0xFF;
  } else if (i == 0) {
    node.debugIndex = ++m_debugIndexCounter;
    node.debugValue = static_cast<uint8_t>(ct >> 1);
  }

  if (!m_checksumValid) {
    node.syncFlag = 2;
    node.intensity = 10;
    node.angleWord = 1;
    node.distance = 0;
    node.scanFrequency = 0;
  } else {
    const uint8_t *bytes = m_packet + kPacketHeaderSize + size_t(i) * m_packetSampleSize;
    const Sample sample = decodeSample(bytes, m_packetSampleSize);
    // In two-byte samples the lowest two bits do not count as a reading: 3 is still zero, 4 is
    // not.
    const bool nonZero = m_packetSampleSize == 2 ? word(bytes) > 3 : sample.distance != 0;
    if (nonZero) ++m_nonZeroSamples;
    if (i == 0 && m_settled && getTickMs() - m_lossClockMs > kLossCheckDelayMs) runLossChecks();
    const int correction = sample.distance != 0 && !m_settings.noSecondLevel
                               ? correctionQ6(sample.distance, m_settings.modelCode,
                                              m_settings.lidarType)
                               : 0;
    node.intensity = sample.intensity;
    node.distance = sample.distance;
    node.angleWord = angleWordOf(i, m_stepQ6, m_fsaQ6, correction);
  }

  // Must follow the loss checks, which compare this packet's first angle with the last angle of
  // the packet before.
  m_previousLsaQ6 = m_lsaQ6;
  if (++m_sampleIndex >= m_lsn) {
    m_sampleIndex = 0;
    m_checksumValid = false;
    // A valid start packet proves that the zero packet arrived, so the count of missed revolutions
    // begins again from its angle.
    if (node.syncFlag == 1) {
      m_missedRevolutions = 0;
      m_aboveZeroMark = false;
      m_belowZeroMark = false;
      m_zeroPacketFsaQ6 = m_fsaQ6;
    }
  }
}

void GenericPacketReader::runLossChecks() {
  const double stepDeg = m_stepQ6 / 64.0;
  // The allowed gap is 3.5 steps but at least 3.5 degrees: a step of 0.5 allows 3.5, a step of 2
  // allows 7.
  const double threshold = stepDeg >= 1.0 ? 3.5 * stepDeg : 3.5;
  double gap = (m_fsaQ6 - m_previousLsaQ6) / 64.0;
  // Takes the short way round the circle: from 359 to 1 degree is -358, which becomes 2.
  if (gap > 180) gap -= 360;
  if (gap < -180) gap += 360;
  if (std::fabs(gap) > threshold) {
    report(StatePacketGap, false, false);
    if (m_settings.debug)
      levelLogger(LogError).error("Packet is loss: {}°, {}Hz", gap, m_latestFrequency / 10.0);
  }

  // Angles above the last zero packet's and then below it mean a turn went by without a start.
  // With zero at 10 degrees, 200 and then 5 count as one miss; 5 and then 200 do not, since the
  // first rise clears the lower mark.
  if (m_fsaQ6 > m_zeroPacketFsaQ6) {
    if (!m_aboveZeroMark) {
      m_aboveZeroMark = true;
      m_belowZeroMark = false;
    }
  } else if (m_fsaQ6 < m_zeroPacketFsaQ6) {
    m_belowZeroMark = true;
  }
  if (m_aboveZeroMark && m_belowZeroMark) {
    m_aboveZeroMark = false;
    m_belowZeroMark = false;
    // A start packet slightly below the old mark also counts as one miss, but produce clears it
    // with that packet's last sample, so one alone is not reported.
    if (++m_missedRevolutions >= 2) {
      report(StateZeroPacketLost, false, false);
      if (m_settings.debug)
        levelLogger(LogError).error("Zero Packet is loss: {}, {}Hz", m_host.nodesGathered(),
                                    m_latestFrequency / 10.0);
    }
  }
}

void GenericPacketReader::restartNonZeroCount() {
  m_nonZeroSamples = 0;
  m_wholeRevolution = false;
}

void GenericPacketReader::checkLaserFailure() {
  // A stream joined in the middle of a turn: the samples counted are not a whole revolution.
  if (!m_wholeRevolution) {
    m_wholeRevolution = true;
    m_nonZeroSamples = 0;
    return;
  }
  if (m_nonZeroSamples < 2) {
    // Sets the laser error only when no other stands, and below clears only that one, so a
    // different error code is never overwritten here.
    if (m_host.driverError() == DriverNoError) m_host.setDriverError(DriverLaserFailure);
    if (m_settings.protocolVersion == 0) report(StateLaserFailure, true, false);
  } else if (m_host.driverError() == DriverLaserFailure) {
    m_host.setDriverError(DriverNoError);
  }
  m_nonZeroSamples = 0;
}

// On entry count is the room in nodes, on return the nodes filled, also when the result is a
// failure. If time runs out between two nodes the last result is still 0, so a partial batch
// returns as success; with no room the result is -2.
int GenericPacketReader::readBatch(ByteSource &source, node_info *nodes, size_t &count,
                                   uint32_t timeoutMs) {
  const size_t wanted = count;
  size_t taken = 0;
  int last = -2;  // no packet call made
  const int64_t start = getTickMs();
  for (;;) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > int64_t(timeoutMs) || taken >= wanted) break;
    node_info node;
    last = next(source, node, uint32_t(timeoutMs - elapsed));
    if (last != 0) break;
    nodes[taken++] = node;
    // A scan-start node ends the batch even when it also fills it, so it always carries its
    // delay and the laser is checked once per revolution.
    if (node.syncFlag & 1) {
      nodes[taken - 1].stamp =
          queueDelayNs(source.available(), m_settings.byteTimeNs, m_host.pointTimeNs(), kQueueDelayShape);
      count = taken;
      checkLaserFailure();
      return 0;
    }
    if (taken == wanted) {
      count = taken;
      return 0;
    }
  }
  count = taken;
  return last;
}

}  // namespace kvserial
}  // namespace kvlidar
