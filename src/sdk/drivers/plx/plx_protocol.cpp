/*
 * Builds the command frames, judges the replies to them and turns scan datagrams into nodes. Scan
 * data pass through three steps in order: the assembler joins two datagrams, decodeFrame checks
 * and unpacks the header, and convert reads the points that header announces. convert does no
 * bounds check of its own, so it needs a header that decodeFrame accepted for the same frame with
 * the same intensity flag. The assembler and the converter both keep state between calls, so
 * frames must be fed in arrival order.
 */
#include "plx_protocol.h"

#include <cmath>
#include <cstdio>

namespace kvlidar {
namespace plx {

namespace {
uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
}  // namespace

std::string getFrame(uint8_t command) { return std::string{char(0xA5), char(command)}; }

std::string setFrame(uint8_t command, const uint8_t *data, size_t count) {
  std::string frame{char(0xEE), char(0xFF), char(command)};
  frame += char(command == kSetSerialNumber ? 0x16 : uint8_t(count));
  frame.append(reinterpret_cast<const char *>(data), count);
  frame += char(0xFF);
  return frame;
}

bool replyFinished(const std::vector<uint8_t> &reply) {
  if (reply.empty()) return false;
  if (reply[0] != 0xEE || (reply.size() >= 2 && reply[1] != 0xFF)) return true;
  // Four bytes surround the data: with a length byte of 4 the reply is whole at 8 bytes. The end
  // byte is left to isReplyFrame.
  return reply.size() >= 3 && reply.size() >= size_t(reply[2]) + 4;
}

bool isReplyFrame(const std::vector<uint8_t> &reply, int dataLength) {
  if (reply.size() < 4 || reply[0] != 0xEE || reply[1] != 0xFF) return false;
  const size_t length = reply[2];
  if (dataLength >= 0 && length != size_t(dataLength)) return false;
  return reply.size() >= length + 4 && reply[length + 3] == 0xFF;
}

std::string replyBytesText(const std::vector<uint8_t> &reply) {
  std::string text;
  for (size_t i = 0; i < 8; ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x ", unsigned(i < reply.size() ? reply[i] : 0));
    text += byte;
  }
  return text;
}

int decodeFrame(const uint8_t *frame, bool intensity, FrameHeader &header) {
  if (le16(frame) != 0xFFEE) return -2;
  FrameHeader h;
  h.endsRevolution = (frame[4] & 0x80) != 0;
  h.frequencyHz = uint16_t(le16(frame + 2) / 100);
  h.pointCount = le16(frame + 6);
  h.startDeg = uint16_t(le16(frame + 8) / 100);
  h.endDeg = uint16_t(le16(frame + 10) / 100);
  // Keeps the span positive across zero: start 350 and end 10 become 350 to 370, so 21 points step
  // by 1 degree.
  if (h.endDeg < h.startDeg) h.endDeg = uint16_t(h.endDeg + 360);
  h.pointBytes = size_t(h.pointCount) * (intensity ? 4 : 2);
  if (kHeaderBytes + h.pointBytes > kFrameBytes) return -1;
  // One point (or none) spans no angle: no step to divide out.
  h.stepDeg = h.pointCount > 1 ? float(double(h.endDeg - h.startDeg) / double(h.pointCount - 1)) : 0.f;
  // Written only on success; after an error the caller's header is unchanged.
  header = h;
  return 0;
}

bool FrameAssembler::add(const uint8_t *datagram, size_t size) {
  if (size == kFirstHalfBytes) {
    if (m_haveFirst) ++m_dropped;  // the previous first half lost its partner
    std::copy(datagram, datagram + size, m_frame);
    m_haveFirst = true;
    return false;
  }
  if (size == kSecondHalfBytes && m_haveFirst) {
    std::copy(datagram, datagram + size, m_frame + kFirstHalfBytes);
    m_haveFirst = false;
    return true;
  }
  ++m_dropped;
  return false;
}

uint64_t FrameAssembler::takeDropped() {
  const uint64_t n = m_dropped;
  m_dropped = 0;
  return n;
}

// 90 degrees gives 5760, shifted to 11520. Angles below 360 stay under 46080, so the shift cannot
// overflow 16 bits.
uint16_t angleWord(float degrees) { return uint16_t(uint16_t(degrees * 64.0f) << 1); }

size_t FrameConverter::convert(const uint8_t *frame, const FrameHeader &header, bool intensity, node_info *out) {
  size_t n = 0;
  if (!header.endsRevolution)
    for (const node_info &node : m_carried) out[n++] = node;
  // Cleared even when the nodes were not used, so held-back points never outlive one frame.
  m_carried.clear();
  const size_t pointSize = intensity ? 4 : 2;
  for (size_t k = 0; k < header.pointCount; ++k) {
    float angle = float(k) * header.stepDeg + float(header.startDeg);
    const bool wrapped = angle >= 360.0f;
    if (wrapped) angle = std::fmod(angle, 360.0f);
    const uint8_t *point = frame + kHeaderBytes + k * pointSize;
    node_info node;
    node.syncFlag = 0;
    node.intensity = intensity ? le16(point + 2) : 0;
    node.angleWord = angleWord(angle);
    node.distance = le16(point);
    node.stamp = 0;
    node.scanFrequency = uint8_t(header.frequencyHz & 0xFF);
    node.debugValue = 0;
    node.debugIndex = 0;
    node.checksumError = 0;
    node.packetError = 0;
    node.moduleIndex = 0;
    // For 350 to 370 degrees in 21 points without intensity, the first ten go out and the eleven
    // from 0 to 10 degrees are held back.
    if (intensity || !wrapped) out[n++] = node;
    else m_carried.push_back(node);
  }
  if (n > 0) out[n - 1].syncFlag = header.endsRevolution ? 1 : 0;
  return n;
}

}  // namespace plx
}  // namespace kvlidar
