/*
 * Turns raw bytes of the serial protocol into values and back, without touching a channel or
 * holding any global state. A command is framed for sending, and a reply header is collected byte
 * by byte across reads before its length is decoded. For a scan packet the checksum, the samples,
 * the angle step, the correction and the final angle word are separate steps that the caller
 * chains. What must survive between calls lives with the caller: the scanner object, the running
 * CRC and the last valid angle step.
 */
#include "generic_serial_protocol.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kvlidar {
namespace kvserial {

std::vector<uint8_t> buildCommandFrame(uint8_t code, const uint8_t *payload, size_t length) {
  if (!payload || length == 0) return {kCommandSync, code};
  // The length travels in one byte.
  length = std::min<size_t>(length, 255);
  std::vector<uint8_t> frame;
  frame.reserve(length + 4);
  frame.push_back(kCommandSync);
  // Bit 7 announces a payload; a code that already has it, such as 0x90, goes out unchanged.
  frame.push_back(static_cast<uint8_t>(code | 0x80));
  frame.push_back(static_cast<uint8_t>(length));
  frame.insert(frame.end(), payload, payload + length);
  uint8_t check = 0;
  // Runs before the check byte is appended, so it covers sync, code, length and payload: A5 89 01
  // 01 gives 2C.
  for (uint8_t byte : frame) check ^= byte;
  frame.push_back(check);
  return frame;
}

uint32_t replyLength(const uint8_t *header) {
  return uint32_t(header[2]) | uint32_t(header[3]) << 8 | uint32_t(header[4]) << 16 |
         uint32_t(header[5] & 0x3F) << 24;
}

// Progress is kept between calls and never reset after completion, so each header needs a fresh
// scanner.
bool ReplyHeaderScanner::feed(const uint8_t *bytes, size_t n) {
  for (size_t i = 0; i < n && m_position < kReplyHeaderSize; ++i) {
    const uint8_t b = bytes[i];
    if (m_position == 0) {
      if (b == kReplySync1) m_header[m_position++] = b;
    } else if (m_position == 1) {
      if (b == kReplySync2)
        m_header[m_position++] = b;
      else if (b != kReplySync1)
        m_position = 0;  // an A5 stays the first byte of the header it may begin
    } else {
      m_header[m_position++] = b;
    }
  }
  return complete();
}

// --- Scan packets ---

namespace {
inline uint16_t word(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

Sample decodeSample(const uint8_t *bytes, uint32_t sampleSize) {
  Sample sample;
  switch (sampleSize) {
    case 3:
      // 10-bit intensity: the first byte and the low two bits of the second; the distance
      // keeps the rest of the second and third bytes.
      sample.intensity = static_cast<uint16_t>(bytes[0] + (bytes[1] & 3) * 256);
      // Clearing the two intensity bits keeps the distance's scale: bytes 10 07 20 give intensity
      // 784 and distance 0x2004.
      sample.distance = static_cast<uint16_t>(word(bytes + 1) & 0xFFFC);
      break;
    case 4:
      sample.intensity = word(bytes);
      sample.distance = word(bytes + 2);
      break;
    default:
      // Unlike the 3-byte layout, the distance keeps the two bits that also serve as intensity.
      sample.distance = word(bytes);
      sample.intensity = static_cast<uint16_t>(sample.distance & 3);
      break;
  }
  return sample;
}

uint16_t sampleChecksum(const uint8_t *bytes, uint32_t sampleSize) {
  switch (sampleSize) {
    case 3: return static_cast<uint16_t>(bytes[0] ^ word(bytes + 1));
    case 4: return static_cast<uint16_t>(word(bytes) ^ word(bytes + 2));
    default: return word(bytes);
  }
}

// The packet must hold 10 + LSN x sampleSize bytes. The received checksum at offset 8 is left out
// of the xor.
uint16_t packetChecksum(const uint8_t *packet, uint32_t sampleSize) {
  const int lsn = packet[3];
  uint16_t check = static_cast<uint16_t>(0x55AA ^ word(packet + 4) ^ word(packet + 2) ^
                                         word(packet + 6));
  for (int i = 0; i < lsn; ++i)
    check ^= sampleChecksum(packet + kPacketHeaderSize + size_t(i) * sampleSize, sampleSize);
  return check;
}

uint8_t streamCrcStep(uint8_t crc, uint8_t ct, bool startsRevolution) {
  crc = startsRevolution ? ct : static_cast<uint8_t>(crc ^ ct);
  for (int bit = 0; bit < 8; ++bit)
    crc = static_cast<uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
  return crc;
}

float angleStepQ6(int lsn, int fsaQ6, int lsaQ6, float &lastValidStep) {
  // A single sample has no gap to divide by; the remembered step stays untouched.
  if (lsn <= 1) return 0.0f;
  if (lsaQ6 >= fsaQ6) {
    lastValidStep = float(lsaQ6 - fsaQ6) / float(lsn - 1);
    return lastValidStep;
  }
  // A packet across 0 degrees starts in the last quarter turn and ends in the first.
  if (lsaQ6 <= 5759 && fsaQ6 > 17280) {
    // With FSA 22720 (355 degrees), LSA 320 (5 degrees) and 41 samples, 640 / 40 gives a step of
    // 16, a quarter degree.
    lastValidStep = float(lsaQ6 - fsaQ6 + kFullTurnQ6) / float(lsn - 1);
    return lastValidStep;
  }
  return lastValidStep;
}

int correctionQ6(uint16_t distance, int modelCode, int lidarType) {
  // A zero distance would divide by zero below.
  if (distance == 0) return 0;
  double x;
  if (modelCode == 13 || modelCode == 21)
    x = distance / 2.0;
  else if (lidarType == 1)
    x = distance / 4.0;
  else
    return 0;
  // The device's optics: 155.3 and 21.8 are its baseline constants, and its firmware
  // converts with 3.1415, which the angles it reports are consistent with.
  const double radians = std::atan((155.3 - x) * 21.8 / 155.3 / x);
  // Negative once x exceeds 155.3, and truncated toward zero: distance 2000 on a type 1 lidar
  // gives x = 500 and -353, about -5.5 degrees.
  return static_cast<int>(radians * 180.0 / 3.1415 * 64.0);
}

uint16_t angleWordOf(int sampleIndex, float stepQ6, int fsaQ6, int correction) {
  float a = float(sampleIndex) * stepQ6 + float(fsaQ6) + float(correction);
  if (a < 0)
    a += kFullTurnQ6;
  else if (a > kFullTurnQ6)
    a -= kFullTurnQ6;
  // One turn is added or removed at most, so the sum must lie within a turn of the range. An angle
  // of exactly 23040 stays, giving 46081, which still fits 16 bits.
  return static_cast<uint16_t>(static_cast<int>(a) * 2 + 1);
}

// Must list the same models as the nested rate-code switches in sampleTimingFor.
bool timingDependsOnRateCode(int modelCode) {
  switch (modelCode) {
    case 5: case 7: case 8: case 13: case 20: case 21: case 100: case 101: case 102: return true;
    default: return false;
  }
}

// The point time is 10^9 / rate, rounded down (18000 Hz gives 55555 ns). A rate code without its
// own case, such as the driver's initial -1, takes the model's default.
SampleTiming sampleTimingFor(int modelCode, int rateCode) {
  switch (modelCode) {
    case 6: case 9: case 14: case 15: return {5000, 200000};
    case 10: return {10000, 100000};
    case 12: return {3000, 333333};
    case 19: return {9000, 111111};
    case 200: return {20000, 50000};
    case 13: case 21:
      switch (rateCode) {
        case 0: return {10000, 100000};
        case 1: return {16000, 62500};
        case 3: return {10000, 100000};
        default: return {18000, 55555};
      }
    case 8:
      switch (rateCode) {
        case 0: return {4000, 250000};
        case 1: return {6000, 166666};
        case 3: return {20000, 50000};
        default: return {9000, 111111};
      }
    case 5: case 7: case 20: case 100: case 101: case 102:
      switch (rateCode) {
        case 0: return {4000, 250000};
        case 1: return {8000, 125000};
        case 3: return {20000, 50000};
        default: return {9000, 111111};
      }
    default: return {4000, 250000};
  }
}

}  // namespace kvserial
}  // namespace kvlidar
