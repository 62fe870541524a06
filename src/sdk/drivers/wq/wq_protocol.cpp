#include "wq_protocol.h"

#include <algorithm>

namespace kvlidar {
namespace wq {

namespace {
uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t *p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The increment of even steps in 1/100 degree (whole hundredths, as the device counts them).
uint32_t evenStep(const FrameHeader &h) {
  if (h.pointCount < 2) return 0;  // one point spans no angle
  // An end below the start means the frame crosses 0 degrees.
  const uint32_t span = h.endAngle >= h.startAngle ? uint32_t(h.endAngle - h.startAngle)
                                                   : uint32_t(h.endAngle) + 36000u - h.startAngle;
  return span / uint32_t(h.pointCount - 1);
}
}  // namespace

int decodeFrame(const uint8_t *datagram, size_t size, FrameHeader &header) {
  if (size < kMinHeaderBytes) return -1;
  if (be16(datagram) != 0xFFEE) return -1;
  if ((datagram[2] >> 4) != 2 || (datagram[2] & 0x0F) != 1) return -1;
  FrameHeader h;
  h.headerBytes = 4u * (datagram[3] >> 4) + 4u;
  if (h.headerBytes < kMinHeaderBytes) return -1;
  h.timeValue = be32(datagram + 4);
  h.perPointAngles = (datagram[8] & 0x0F) != 0;
  h.frameType = uint8_t(datagram[8] >> 4);
  h.startAngle = be16(datagram + 10);
  h.pointCount = be16(datagram + 12);
  h.endAngle = be16(datagram + 14);
  if (h.pointCount == 0) return -1;
  if (h.headerBytes + 4u * size_t(h.pointCount) > size) return -1;
  header = h;
  return 0;
}

bool NodeMaker::next(const uint8_t *frame, const FrameHeader &header, node_info &node) {
  const uint8_t *point = frame + header.headerBytes + 4u * size_t(m_index);
  float angle;
  if (m_index == 0) {
    angle = float(header.startAngle) / 100.0f;
    while (angle > 360.0f) angle -= 360.0f;
  } else {
    const uint32_t step = header.perPointAngles ? point[1] : evenStep(header);
    angle = m_previousAngle + float(step) / 100.0f;
    while (angle > 360.0f) angle -= 360.0f;
    while (angle < 0.0f) angle += 360.0f;
  }
  const uint32_t rawIntensity = header.perPointAngles ? point[0] : be16(point);
  node = node_info();
  node.syncFlag = 2;
  // Four times the device's value, held at the top of the 16 bits rather than wrapped to a dim one.
  node.intensity = uint16_t(std::min<uint32_t>(rawIntensity * 4u, 0xFFFF));
  node.angleWord = uint16_t(uint16_t(angle * 64.0f) << 1);
  node.distance = be16(point + 2);
  // The time value is the device's clock, not a delay since the data left it: the hand-over
  // carries no delay rather than a wrong one.
  node.stamp = 0;
  node.scanFrequency = 0;
  node.debugValue = 0xFF;
  node.debugIndex = 0xFF;
  node.moduleIndex = 0;
  m_previousAngle = angle;
  ++m_index;
  if (m_index < header.pointCount) return false;
  node.syncFlag = header.frameType == 1 ? 1 : 2;
  reset();
  return true;
}

}  // namespace wq
}  // namespace kvlidar
