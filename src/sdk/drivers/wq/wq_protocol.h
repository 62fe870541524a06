#pragma once
// The WQ lidar's scan frames: one big-endian datagram of at most 2048 bytes each.
//   0 magic FF EE | 2 version nibbles 2 and 1 | 3 high nibble h: header of 4h + 4 bytes |
//   4 time value (32 bit) | 8 high nibble frame type (1: the frame ends a revolution), low nibble
//   per-point angle flag | 10 start angle, 1/100 degree | 12 point count | 14 end angle
//   header end: points of 4 bytes. Without the per-point flag: intensity (16 bit), distance
//   (16 bit); with it: intensity (8 bit), increment to the previous point in 1/100 degree
//   (8 bit), distance (16 bit).

#include "scan_records.h"

#include <cstddef>
#include <cstdint>

namespace kvlidar {
namespace wq {

constexpr size_t kMaxDatagramBytes = 2048;
// The header's own fields end here; a shorter header would overlap them with points.
constexpr size_t kMinHeaderBytes = 16;

struct FrameHeader {
  size_t headerBytes = 0;
  uint32_t timeValue = 0;
  bool perPointAngles = false;
  uint8_t frameType = 0;
  uint16_t startAngle = 0;  // 1/100 degree
  uint16_t pointCount = 0;
  uint16_t endAngle = 0;    // 1/100 degree
};

// Decodes one datagram of 'size' bytes: 0, or -1 for a wrong magic or version, a header or
// points beyond the datagram, or no points at all.
int decodeFrame(const uint8_t *datagram, size_t size, FrameHeader &header);

// Makes the nodes of one frame after the other: angles from the start angle in even steps up to
// the end angle (an end below the start wraps past 360), or by each point's own increment.
class NodeMaker {
 public:
  // The node of the next point of 'frame'; true when it was the frame's last point, after which
  // the next call starts on a new frame.
  bool next(const uint8_t *frame, const FrameHeader &header, node_info &node);
  // Point of the current frame that comes next; 0 between frames.
  uint16_t index() const { return m_index; }
  void reset() {
    m_index = 0;
    m_previousAngle = 0.f;
  }

 private:
  uint16_t m_index = 0;
  float m_previousAngle = 0.f;
};

}  // namespace wq
}  // namespace kvlidar
