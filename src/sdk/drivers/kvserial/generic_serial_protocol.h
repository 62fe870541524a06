#pragma once
// The generic serial lidar protocol as the driver speaks it, as plain functions and small state
// machines that tests and benchmarks call directly: command frames, the reply header and its
// search, the replies a single-channel device sends inside its scan stream, the sample layouts
// and the checksum of scan packets, the stream CRC of protocol version 1, the angle step and the
// triangulation correction, and the sample timing of each model.
//
// Host to device:  A5 code                                  (no payload)
//                  A5 code|0x80 length payload... xor       (xor of every byte before it)
// Device to host:  A5 5A, 32-bit little-endian word (bits 0-29 data length, 30-31 mode), type,
//                  then the data.
// Scan packet:     AA 55 CT LSN FSA(16) LSA(16) CS(16) samples...; CT bit 0 marks the
//                  scan-start packet, angles carry 1/64 degree above a check bit.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "in_stream_replies.h"
#include "scan_records.h"

namespace kvlidar {
namespace kvserial {

constexpr uint8_t kCommandSync = 0xA5;
constexpr uint8_t kReplySync1 = 0xA5;
constexpr uint8_t kReplySync2 = 0x5A;
constexpr size_t kReplyHeaderSize = 7;
constexpr uint8_t kPacketSync1 = 0xAA;
constexpr uint8_t kPacketSync2 = 0x55;
constexpr size_t kPacketHeaderSize = 10;
constexpr size_t kMaxSampleSize = 4;
// LSN is one byte; the buffer holds any packet a device can announce.
constexpr size_t kPacketBufferSize = kPacketHeaderSize + 256 * kMaxSampleSize;
constexpr int kFullTurnQ6 = 23040;  // 360 degrees in 1/64 degree

enum Command : uint8_t {
  CmdStopFirst = 0x00,  // the stop sequence: 0x00, then 0x65
  CmdRaiseFrequencyFine = 0x09,
  CmdLowerFrequencyFine = 0x0A,
  CmdRaiseFrequency = 0x0B,
  CmdLowerFrequency = 0x0C,
  CmdGetFrequency = 0x0D,
  CmdEndTextMode = 0x40,
  CmdStartScan = 0x60,
  CmdForceStartScan = 0x61,
  CmdStopScan = 0x65,
  CmdReset = 0x80,
  CmdDeviceInfo = 0x90,
  CmdHealth = 0x92,
  CmdZeroOffset = 0x93,
  CmdTextC8 = 0xC8,
  CmdTextC9 = 0xC9,
  CmdTextCA = 0xCA,
  CmdTextCB = 0xCB,
  CmdSetSampleRate = 0xD0,
  CmdGetSampleRate = 0xD1,
  CmdSaveToMemory = 0xD6,
  CmdTextDA = 0xDA,
  CmdDebugOn = 0xF0,
  CmdEnterTextMode = 0xFA,
};

enum ReplyType : uint8_t {
  ReplyValue = 0x04,   // device information, frequency, sampling rate, zero offset
  ReplyHealth = 0x06,
  ReplyStart = 0x81,
};

// One command frame: the two-byte form, or the payload form when a payload and a non-zero
// length are given.
std::vector<uint8_t> buildCommandFrame(uint8_t code, const uint8_t *payload = nullptr,
                                       size_t length = 0);

// The 30-bit data length of a reply header (the mode bits dropped).
uint32_t replyLength(const uint8_t *header);

// Finds a reply header in the bytes of successive reads. The caller reads at most needed() bytes
// at a time, so a header always ends a read and no reply data behind it is consumed. An A5 that
// follows an A5 starts the header itself (A5 A5 5A is a header).
class ReplyHeaderScanner {
 public:
  // True once the header is complete; later bytes are ignored.
  bool feed(const uint8_t *bytes, size_t n);
  size_t needed() const { return kReplyHeaderSize - m_position; }
  bool complete() const { return m_position == kReplyHeaderSize; }
  const uint8_t *header() const { return m_header; }
  uint8_t type() const { return m_header[6]; }
  uint32_t length() const { return replyLength(m_header); }

 private:
  size_t m_position = 0;
  uint8_t m_header[kReplyHeaderSize] = {};
};

// The replies a single-channel device sends inside its stream are read by the sdk's
// InStreamReplyParser, which the RV7 driver shares.
using kvlidar::InStreamReplyParser;

// Intensity and distance of one sample of 2, 3 or 4 bytes.
struct Sample {
  uint16_t intensity = 0;
  uint16_t distance = 0;
};
Sample decodeSample(const uint8_t *bytes, uint32_t sampleSize);
// The sample's contribution to the packet checksum: the xor of its little-endian words (a
// 3-byte sample gives two words, its first byte alone and the other two).
uint16_t sampleChecksum(const uint8_t *bytes, uint32_t sampleSize);
// The checksum of a whole packet: 0x55AA, FSA, CT + LSN x 256, LSA and the samples.
uint16_t packetChecksum(const uint8_t *packet, uint32_t sampleSize);

// One step of the protocol-1 stream CRC (bit-reflected, polynomial 0x8C). A scan-start CT
// starts it afresh; every other CT continues it.
uint8_t streamCrcStep(uint8_t crc, uint8_t ct, bool startsRevolution);

// Angle step in 1/64 degree per sample for a packet (FSA and LSA in 1/64 degree); a packet
// that crosses 0 degrees gets a turn added; an LSA below its FSA otherwise keeps the last valid
// step. 'lastValidStep' is updated when the step is valid.
float angleStepQ6(int lsn, int fsaQ6, int lsaQ6, float &lastValidStep);

// The angle correction of the triangulation models, in 1/64 degree (0 without correction):
// model codes 13 and 21 use half the distance, other lidars of type 1 a quarter of it.
int correctionQ6(uint16_t distance, int modelCode, int lidarType);

// The angle word of a sample: i x step + FSA + correction, brought back into one turn, in
// 1/64 degree shifted left by one with the check bit set.
uint16_t angleWordOf(int sampleIndex, float stepQ6, int fsaQ6, int correction);

// Sample rate and point time the driver assumes for a device model (and sampling-rate code).
struct SampleTiming {
  uint32_t sampleRateHz;
  uint32_t pointTimeNs;
};
// True for the models whose timing depends on their sampling-rate code.
bool timingDependsOnRateCode(int modelCode);
SampleTiming sampleTimingFor(int modelCode, int rateCode);

}  // namespace kvserial
}  // namespace kvlidar
