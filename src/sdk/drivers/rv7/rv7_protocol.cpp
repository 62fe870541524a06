#include "rv7_protocol.h"

#include "thread_helpers.h"

#include <algorithm>
#include <cmath>

namespace kvlidar {
namespace rv7 {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadPerDeg = kPi / 180.0;
constexpr double kDegPerRad = 180.0 / kPi;
constexpr uint16_t kHalfTurnWord = 23041;  // angle word of 180 degrees
constexpr size_t kSampleOffset = 10;       // header (8) + two spare bytes
}  // namespace

uint8_t byteSum(const uint8_t *bytes, size_t n) {
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

std::vector<uint8_t> buildFrame(uint8_t address, uint8_t command, const uint8_t *data,
                                uint16_t length) {
  std::vector<uint8_t> frame(static_cast<size_t>(length) + 9);
  frame[0] = frame[1] = frame[2] = frame[3] = kSyncByte;
  frame[4] = address;
  frame[5] = command;
  frame[6] = static_cast<uint8_t>(length & 0xFF);
  frame[7] = static_cast<uint8_t>(length >> 8);
  if (data && length) std::copy(data, data + length, frame.begin() + 8);
  frame[8 + length] = byteSum(frame.data() + 4, 4u + length);
  return frame;
}

bool ReplyHeaderScanner::feed(const uint8_t *bytes, size_t n) {
  for (size_t i = 0; i < n && m_position < kHeaderSize; ++i) {
    const uint8_t b = bytes[i];
    if (m_position < 4) {
      if (b == kSyncByte) {
        m_header[m_position++] = b;
      } else {
        // A broken sync run is dropped; the next A5 starts a new header.
        m_position = 0;
      }
      continue;
    }
    if (m_position == 5 && m_expected >= 0 && b != static_cast<uint8_t>(m_expected)) {
      m_position = 0;
      if (b == kSyncByte) m_header[m_position++] = b;
      continue;
    }
    m_header[m_position++] = b;
  }
  return complete();
}

bool isScanPacketHeader(const uint8_t *header) {
  const uint16_t length = static_cast<uint16_t>(header[6] | (header[7] << 8));
  return header[5] == CmdStartScan && header[4] != 0 && length >= 1 && length <= kFullPacketLength;
}

int parseCalibrationReply(const uint8_t *header, const uint8_t *record, ModuleCalibration &out) {
  const uint8_t address = header[4];
  const uint8_t command = header[5];
  const uint16_t length = static_cast<uint16_t>(header[6] | (header[7] << 8));
  if (command != CmdCalibration) return -1;
  // The device sends nine payload bytes; any other length would put the checksum outside the
  // record, and only the three real module addresses have a calibration.
  if (length != 9) return -1;
  if (address != 1 && address != 2 && address != 4) return -1;
  const uint8_t sum = static_cast<uint8_t>(address + command + header[6] + header[7] +
                                           byteSum(record, length));
  if (sum != record[9]) return -1;

  auto word = [record](int offset) {
    return static_cast<uint16_t>(record[offset] | (record[offset + 1] << 8));
  };
  ModuleCalibration calibration;
  calibration.rawK0 = word(0);
  calibration.rawB0 = word(2);
  calibration.rawK1 = word(4);
  calibration.rawB1 = word(6);
  calibration.rawBias = static_cast<int8_t>(record[8]);
  calibration.k0 = calibration.rawK0 / 10000.0;
  calibration.b0 = calibration.rawB0 / 10000.0;
  calibration.k1 = calibration.rawK1 / 10000.0;
  calibration.b1 = calibration.rawB1 / 10000.0;
  calibration.biasDeg = calibration.rawBias * 0.1;
  calibration.valid = true;
  out = calibration;
  return moduleIndexOf(address);
}

bool modeReplyChecksumOk(uint8_t address, uint8_t command, uint16_t length, uint8_t value,
                         uint8_t checksum) {
  const uint8_t sum =
      static_cast<uint8_t>(address + command + value + (length & 0xFF) + (length >> 8));
  return sum == checksum;
}

int8_t biasByteFor(double biasDeg) {
  double tenths = std::trunc(biasDeg * 10.0);
  if (!std::isfinite(tenths)) tenths = 0.0;
  tenths = std::max(-128.0, std::min(127.0, tenths));
  return static_cast<int8_t>(tenths);
}

bool sameGeometry(const Geometry &a, const Geometry &b, int module) {
  const ModuleCalibration &x = a.modules[module];
  const ModuleCalibration &y = b.modules[module];
  return a.d0 == b.d0 && a.d1 == b.d1 && a.tiltDeg == b.tiltDeg && x.valid == y.valid &&
         x.k0 == y.k0 && x.b0 == y.b0 && x.k1 == y.k1 && x.b1 == y.b1 && x.biasDeg == y.biasDeg;
}

bool computeModulePoint(const Geometry &geometry, int module, uint16_t rawDistance,
                        int sampleIndex, double &angleDeg, uint16_t &distanceMm) {
  if (module < 0 || module >= kModuleCount) return false;
  const ModuleCalibration &cal = geometry.modules[module];
  if (!cal.valid) return false;

  const bool firstHalf = sampleIndex <= 79;
  double u;
  double b;
  if (firstHalf) {
    u = (80 - sampleIndex) * cal.k0 - cal.b0;
    b = cal.b0;
  } else {
    u = (160 - sampleIndex) * cal.k1 - cal.b1;
    b = cal.b1;
  }
  // The device's coefficients come in two flavours: with b up to 1 the line gives a slope,
  // above 1 it gives degrees directly.
  if (!(b > 1.0)) u = std::atan(u) * kDegPerRad;
  const double thetaDeg = geometry.tiltDeg + cal.biasDeg;
  const double d = rawDistance;

  double x;
  double y;
  if (firstHalf) {
    const double a = (thetaDeg - u) * kRadPerDeg;
    const double c = (d - geometry.d0) / std::cos(a);
    x = geometry.d0 + c * std::cos(a);
    y = c * std::sin((u - thetaDeg) * kRadPerDeg) - geometry.d1;
  } else {
    const double a = (thetaDeg + u) * kRadPerDeg;
    const double c = (d - geometry.d0) / std::cos(a);
    x = geometry.d0 + c * std::cos(a);
    y = c * std::sin(a) + geometry.d1;
  }
  double angle = std::atan(y / x) * kDegPerRad;
  if (angle < 0) angle += 360.0;
  const double distance = std::sqrt(x * x + y * y);
  // A beam parallel to the sensor line (cos = 0) or a zero X gives infinities or NaN; such a
  // sample has no position and must not reach the integer fields.
  if (!std::isfinite(angle) || !std::isfinite(distance) || distance >= 65536.0) return false;
  angleDeg = angle;
  distanceMm = static_cast<uint16_t>(distance);
  return true;
}

uint16_t angleWordFor(double angleDeg) {
  const double v = angleDeg * 64.0;
  double whole;
  if (angleDeg < 0)
    whole = std::trunc(v + 23040.0);
  else if (v > 23040.0)
    whole = std::trunc(v - 23040.0);
  else
    whole = std::trunc(v);
  // The word keeps 16 bits, as the node field does.
  return static_cast<uint16_t>(static_cast<int64_t>(whole) * 2 + 1);
}

bool onValidHalfPlane(int sampleIndex, uint16_t angleWord) {
  return sampleIndex <= 79 ? angleWord > kHalfTurnWord : angleWord <= kHalfTurnWord;
}

int PacketReader::next(ByteSource &source, node_info &node, uint32_t timeoutMs,
                       PacketListener &listener) {
  if (m_sampleIndex == 0) {
    const int result = readPacket(source, timeoutMs, listener);
    if (result != 0) return result;
  }
  convertSample(node);
  return 0;
}

int PacketReader::feedHeaderByte(uint8_t b, int position, PacketListener &listener,
                                 bool &faultRaised) {
  switch (position) {
    case 0:
      if (b == kSyncByte) {
        m_packet[0] = b;
        return 1;
      }
      listener.headerByteRejected(0, b);
      return 0;
    case 1:
    case 2:
    case 3:
      if (b == kSyncByte) {
        m_packet[position] = b;
        return position + 1;
      }
      listener.headerByteRejected(position, b);
      if (position == 3) {
        listener.headerFault(PacketListener::FourthSyncByte, b);
        faultRaised = true;
      }
      // The byte is not A5, so no header starts at it or at the A5s before it.
      return 0;
    case 4:
      m_packet[4] = b;
      m_moduleAddress = b;
      return 5;
    case 5:
      if (b == CmdStartScan) {
        m_packet[5] = b;
        return 6;
      }
      listener.headerByteRejected(5, b);
      listener.headerFault(PacketListener::CommandByte, b);
      faultRaised = true;
      return resyncHeader(5, b);
    case 6:
      m_packet[6] = b;
      return 7;
    default: {
      m_packet[7] = b;
      const uint16_t length = static_cast<uint16_t>(m_packet[6] | (m_packet[7] << 8));
      // The packet buffer holds a full packet and no more; a longer length field is a corrupted
      // header, not a bigger packet.
      if (length > kFullPacketLength) {
        listener.headerFault(PacketListener::LengthTooLong, length);
        faultRaised = true;
        return resyncHeader(7, b);
      }
      return static_cast<int>(kHeaderSize);
    }
  }
}

int PacketReader::resyncHeader(int position, uint8_t rejected) {
  // A header may start inside the one just thrown away (a stray A5 before the real sync run):
  // search its bytes after the first again. Their faults were reported with the broken header.
  uint8_t again[kHeaderSize];
  int n = 0;
  for (int i = 1; i < position; ++i) again[n++] = m_packet[i];
  again[n++] = rejected;
  PacketListener silent;
  bool ignored = false;
  int restarted = 0;
  for (int i = 0; i < n; ++i) restarted = feedHeaderByte(again[i], restarted, silent, ignored);
  return restarted;
}

int PacketReader::readPacket(ByteSource &source, uint32_t timeoutMs, PacketListener &listener) {
  const int64_t start = getTickMs();
  // The header search carries a partial header from one read to the next, and each read takes
  // at most what the header still lacks: the stream is found again at the first byte where a
  // header starts, so stray bytes between packets cost no packet.
  int position = 0;
  while (position < static_cast<int>(kHeaderSize)) {
    const int64_t elapsed = getTickMs() - start;
    if (elapsed > static_cast<int64_t>(timeoutMs)) return -2;
    const size_t lacking = kHeaderSize - static_cast<size_t>(position);
    size_t available = 0;
    const int waited =
        source.waitForBytes(lacking, static_cast<uint32_t>(timeoutMs - elapsed), &available);
    if (waited != 0) {
      listener.headerWaitFailed(waited, available);
      return waited;
    }
    const size_t got = source.read(m_receive, std::min(available, lacking));
    bool rejected = false;
    bool faultRaised = false;
    for (size_t i = 0; i < got; ++i) {
      const int before = position;
      position = feedHeaderByte(m_receive[i], position, listener, faultRaised);
      if (position <= before) rejected = true;
    }
    // Bytes that belong to no header, reported once per read unless a header fault already was.
    if (rejected && !faultRaised) listener.headerFault(PacketListener::NoHeaderInRead, 0);
  }

  m_length = static_cast<uint16_t>(m_packet[6] | (m_packet[7] << 8));
  m_sum = static_cast<uint8_t>(m_packet[4] + m_packet[5] + m_packet[6] + m_packet[7]);
  listener.packetAccepted(m_length);

  // Payload and checksum, however the bytes arrive in reads.
  const size_t total = static_cast<size_t>(m_length) + 1;
  size_t received = 0;
  const int64_t payloadStart = getTickMs();
  while (received < total) {
    const int64_t elapsed = getTickMs() - payloadStart;
    if (elapsed > static_cast<int64_t>(timeoutMs)) return -2;
    const size_t missing = total - received;
    size_t available = 0;
    const int waited =
        source.waitForBytes(missing, static_cast<uint32_t>(timeoutMs - elapsed), &available);
    if (waited != 0) return waited;
    const size_t got =
        source.read(m_packet + kHeaderSize + received, std::min(available, missing));
    received += got;
  }
  preparePointTable(moduleIndexOf(m_moduleAddress) & 3);
  const uint8_t checksum = m_packet[kHeaderSize + m_length];
  m_sum = static_cast<uint8_t>(m_sum + byteSum(m_packet + kHeaderSize, m_length));
  if (m_sum == checksum) {
    m_packetValid = true;
  } else {
    m_packetValid = false;
    m_checksumErrorCarried = true;
    listener.checksumMismatch(m_sum, checksum);
  }
  return 0;
}

void PacketReader::preparePointTable(int module) {
  if (module >= kModuleCount) return;
  std::vector<PointEntry> &table = m_pointTable[module];
  if (table.empty() || !sameGeometry(m_tableGeometry[module], geometry, module)) {
    table.assign(kSamplesPerPacket * kRawDistances, PointEntry());
    m_tableGeometry[module] = geometry;
  }
}

void PacketReader::convertSample(node_info &node) {
  const int i = m_sampleIndex;
  node = node_info();
  node.syncFlag = 2;
  node.debugValue = 0xFF;
  node.debugIndex = 0xFF;
  node.moduleIndex = 0xFF;

  if (m_checksumErrorCarried) {
    node.checksumError = 1;
    m_debugCounter = 255;
  } else if (i == 0) {
    ++m_debugCounter;
  }
  if (m_packetValid) {
    m_checksumErrorCarried = false;
    node.debugIndex = static_cast<uint8_t>(m_debugCounter & 0xFF);
  }

  node.intensity = 10;
  node.stamp = 0;
  node.scanFrequency = 0;
  if (!m_packetValid) {
    node.angleWord = 1;
    node.distance = 0;
  } else {
    // A packet shorter than a full one has no word for the samples past its payload; they read
    // as "no return" rather than as whatever an earlier packet left in the buffer.
    const size_t offset = kSampleOffset + 2 * static_cast<size_t>(i);
    uint16_t word = 0;
    if (offset + 2 <= kHeaderSize + static_cast<size_t>(m_length))
      word = static_cast<uint16_t>(m_packet[offset] | (m_packet[offset + 1] << 8));
    const uint16_t raw = word & 0x1FF;
    if (intensityEnabled) node.intensity = static_cast<uint16_t>(word >> 9);
    if (raw == 0) {
      // No return: the word of angle 0 and no distance.
      node.angleWord = angleWordFor(0.0);
      node.distance = 0;
    } else {
      const int module = moduleIndexOf(m_moduleAddress) & 3;
      PointEntry entry;
      if (module < kModuleCount) {
        PointEntry &cached = m_pointTable[module][static_cast<size_t>(i) * kRawDistances + raw];
        if (cached.angleWord == 0) {
          double angleDeg = 0.0;
          uint16_t distance = 0;
          if (computeModulePoint(geometry, module, raw, i, angleDeg, distance)) {
            cached.angleWord = angleWordFor(angleDeg);
            cached.distance = onValidHalfPlane(i, cached.angleWord) ? distance : 0;
          } else {
            cached.angleWord = 1;
            cached.distance = 0;
          }
        }
        entry = cached;
      } else {
        entry.angleWord = 1;  // addresses 6 and 7 name no module
      }
      node.angleWord = entry.angleWord;
      node.distance = entry.distance;
    }
  }

  if (++m_sampleIndex >= kSamplesPerPacket) {
    m_sampleIndex = 0;
    node.syncFlag = 1;
    m_packetValid = false;
  }
}

}  // namespace rv7
}  // namespace kvlidar
