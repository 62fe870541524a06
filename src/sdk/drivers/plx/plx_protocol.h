#pragma once
// The PLX lidar's framed commands and scan frames, as plain functions and two small scan-thread
// classes the driver feeds.
//
// Commands travel on the TCP command connection (port 8080 of the lidar):
//   get frame   A5 <command>
//   set frame   EE FF <command> <length> <data> FF
//   reply frame EE FF <length> <data> FF
// Scan frames are 2048 bytes, little-endian, sent as two datagrams of 1472 and 576 bytes:
//   0 magic EE FF | 2 frequency, Hz x 100 | 4 flags (bit 7 of byte 4: the frame ends a
//   revolution) | 6 point count | 8 start angle and 10 end angle, 1/100 degree | 12 stamp |
//   16 spare | 20 points: distance (16 bit) and, with intensity, intensity (16 bit)

#include "scan_records.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvlidar {
namespace plx {

constexpr uint32_t kCommandPort = 8080;
constexpr size_t kMaxReplyBytes = 100;
constexpr uint32_t kReplyTimeoutMs = 500;

constexpr size_t kFrameBytes = 2048;
constexpr size_t kFirstHalfBytes = 1472;
constexpr size_t kSecondHalfBytes = kFrameBytes - kFirstHalfBytes;  // 576
constexpr size_t kHeaderBytes = 20;
// Carry-over from the previous frame plus this frame's points, at most.
constexpr size_t kMaxFrameNodes = 2 * ((kFrameBytes - kHeaderBytes) / 2);

enum Command : uint8_t {
  kDeviceInfo = 0x10,
  kSetRemoteIp = 0x12,
  kGetRemoteIp = 0x13,
  kSetLocalIp = 0x14,
  kGetLocalIp = 0x15,
  kSetRemotePort = 0x16,
  kGetRemotePort = 0x17,
  kResetConfig = 0x19,
  kSetSerialNumber = 0x25,
  kStartMeasure = 0x60,
  kStopMeasure = 0x61,
  kCommitConfig = 0xD5,
};

// A5 <command>.
std::string getFrame(uint8_t command);
// EE FF <command> <length> <data> FF. The serial number's frame carries the length byte 0x16
// with its 16 bytes: the device expects it so.
std::string setFrame(uint8_t command, const uint8_t *data, size_t count);

// True once 'reply' holds a whole reply frame, or bytes that cannot start one (then nothing
// more is worth waiting for).
bool replyFinished(const std::vector<uint8_t> &reply);
// A reply frame: EE FF, the length byte (equal to 'dataLength' unless that is negative), that
// many data bytes and the end byte FF.
bool isReplyFrame(const std::vector<uint8_t> &reply, int dataLength = -1);
// The first eight reply bytes as "%02x " each, missing ones as 00.
std::string replyBytesText(const std::vector<uint8_t> &reply);

struct FrameHeader {
  uint16_t frequencyHz = 0;  // the frequency field / 100
  uint16_t pointCount = 0;
  uint16_t startDeg = 0;     // whole degrees
  uint16_t endDeg = 0;       // whole degrees; 360 more than the field when below the start
  float stepDeg = 0.f;
  bool endsRevolution = false;
  size_t pointBytes = 0;
};

// Decodes a frame's header: 0, -2 for a wrong magic, -1 for a point count that does not fit the
// frame (more than 507 points with intensity, 1014 without).
int decodeFrame(const uint8_t *frame, bool intensity, FrameHeader &header);

// Pairs the two datagrams of a frame by their sizes: a frame starts with a 1472-byte datagram
// and ends with the 576-byte one that follows it. A second half without its first, a first half
// followed by another first half, and datagrams of any other size are dropped and counted.
class FrameAssembler {
 public:
  // Takes one datagram; true when it completed a frame (frame() then holds it).
  bool add(const uint8_t *datagram, size_t size);
  bool waitingForSecondHalf() const { return m_haveFirst; }
  const uint8_t *frame() const { return m_frame; }
  // Datagrams dropped since the last call.
  uint64_t takeDropped();

 private:
  uint8_t m_frame[kFrameBytes] = {};
  bool m_haveFirst = false;
  uint64_t m_dropped = 0;
};

// Turns frames into nodes: angles in even steps from the start to the end angle, 360 taken off
// those at or past it. Without intensity those wrapped points belong to the next revolution:
// they are held back and lead the next frame's nodes, unless that frame ends a revolution.
class FrameConverter {
 public:
  FrameConverter() { m_carried.reserve(kMaxFrameNodes); }
  // Writes the frame's nodes (at most kMaxFrameNodes) and returns their number; the last one
  // carries the end-of-revolution flag in its sync flags.
  size_t convert(const uint8_t *frame, const FrameHeader &header, bool intensity, node_info *out);
  void reset() { m_carried.clear(); }

 private:
  std::vector<node_info> m_carried;
};

// The angle word of a node: 1/64 degree, truncated, shifted left by one.
uint16_t angleWord(float degrees);

}  // namespace plx
}  // namespace kvlidar
