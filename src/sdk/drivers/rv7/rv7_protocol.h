#pragma once
// The RV7 serial protocol as the driver speaks it, as plain functions and small state machines
// that tests and benchmarks call directly: command frames, the reply-header search, the
// calibration and mode replies, the scan-packet reader with its node conversion, and the point
// geometry of the three measuring modules.
//
// Frame (both directions, little-endian): A5 A5 A5 A5, address, command, length N (16 bit),
// N data bytes, checksum = 8-bit sum of address, command, both length bytes and the data.
// Module addresses are 1, 2 and 4 (indexes 0, 1, 2 = address >> 1); 0 addresses all modules.

#include "byte_source.h"
#include "scan_loop.h"
#include "scan_records.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvlidar {
namespace rv7 {

constexpr uint8_t kSyncByte = 0xA5;
constexpr size_t kHeaderSize = 8;
constexpr uint16_t kFullPacketLength = 322;  // 2 spare bytes + 160 sample words
constexpr size_t kPacketBufferSize = 331;    // header + full payload + checksum
constexpr int kSamplesPerPacket = 160;
constexpr int kModuleCount = 3;

// Command bytes. Value replies (frequency, sample rate, zero offset) come back as command 4;
// the health request (0x92) is answered with command 6.
enum Command : uint8_t {
  CmdRaiseFrequencyFine = 0x09,
  CmdLowerFrequencyFine = 0x0A,
  CmdRaiseFrequency = 0x0B,
  CmdLowerFrequency = 0x0C,
  CmdValueReply = 0x04,
  CmdHealthReply = 0x06,
  CmdEndTextMode = 0x40,
  CmdModuleCount = 0x60,
  CmdCalibration = 0x61,
  CmdDeviceInfo = 0x62,
  CmdStartScan = 0x63,  // also the command byte of every scan packet
  CmdStopScan = 0x64,
  CmdMode = 0x69,
  CmdHealth = 0x92,
  CmdZeroOffset = 0x93,
  CmdTextC8 = 0xC8,
  CmdTextC9 = 0xC9,
  CmdTextCA = 0xCA,
  CmdTextCB = 0xCB,
  CmdSetSampleRate = 0xD0,
  CmdGetSampleRate = 0xD1,
  CmdSaveToMemory = 0xD6,
  CmdSaveBias = 0xD9,
  CmdTextDA = 0xDA,
  CmdDebugOn = 0xF0,
  CmdEnterTextMode = 0xFA,
};

// 8-bit sum of n bytes.
uint8_t byteSum(const uint8_t *bytes, size_t n);

// A complete frame: header, data and checksum (length + 9 bytes).
std::vector<uint8_t> buildFrame(uint8_t address, uint8_t command, const uint8_t *data = nullptr,
                                uint16_t length = 0);

// Module index of a module address (address >> 1, as the device numbers them).
inline int moduleIndexOf(uint8_t address) { return address >> 1; }

// Finds a reply header in the bytes of successive reads. A partial header carries over from one
// read to the next. The caller reads at most needed() bytes at a time, so a header always ends a
// read and no data byte behind it is consumed.
class ReplyHeaderScanner {
 public:
  // expectedCommand < 0 accepts any command byte; otherwise a header with another command byte
  // is thrown away and the search goes on.
  explicit ReplyHeaderScanner(int expectedCommand = -1) : m_expected(expectedCommand) {}

  // True once the header is complete; bytes after completion are ignored.
  bool feed(const uint8_t *bytes, size_t n);
  size_t needed() const { return kHeaderSize - m_position; }
  bool complete() const { return m_position == kHeaderSize; }

  uint8_t address() const { return m_header[4]; }
  uint8_t command() const { return m_header[5]; }
  uint16_t length() const { return static_cast<uint16_t>(m_header[6] | (m_header[7] << 8)); }
  const uint8_t *header() const { return m_header; }

 private:
  int m_expected;
  size_t m_position = 0;
  uint8_t m_header[kHeaderSize] = {};
};

// A scan packet's header: command 0x63 from a module (the start command's reply comes from
// address 0) with a length that fits a packet. Its length + 1 bytes of data and checksum follow.
bool isScanPacketHeader(const uint8_t *header);

// One module's calibration as the calibration reply carries it.
struct ModuleCalibration {
  bool valid = false;  // false until a good reply for the module arrived
  uint16_t rawK0 = 0, rawB0 = 0, rawK1 = 0, rawB1 = 0;
  int8_t rawBias = 0;  // tenths of a degree
  double k0 = 0, b0 = 0, k1 = 0, b1 = 0;  // raw / 10000
  double biasDeg = 0;
};

// Checks one calibration reply: its header and the record of 10 bytes behind it (k0, b0, k1, b1
// as 16-bit words, the bias as a signed byte, the checksum). Only module addresses 1, 2 and 4
// with the real payload length of 9 bytes are taken, so the checksum is never read from beyond
// the record. Returns the module index (0..2), or -1 when the reply is rejected.
int parseCalibrationReply(const uint8_t *header, const uint8_t *record, ModuleCalibration &out);

// The value byte of a mode-query reply is checked against the checksum that follows it.
bool modeReplyChecksumOk(uint8_t address, uint8_t command, uint16_t length, uint8_t value,
                         uint8_t checksum);

// The saved-bias data byte: tenths of a degree, truncated toward zero, as a signed byte.
// Values beyond what the byte holds are clamped rather than wrapped.
int8_t biasByteFor(double biasDeg);

// Mounting constants of the modules and the per-module calibration: everything the geometry
// needs, copied once per packet so that a concurrent change cannot tear a packet.
struct Geometry {
  double d0 = 1.22;      // mm, in the raw distance's unit
  double d1 = 5.315;     // mm
  double tiltDeg = 22.5;
  ModuleCalibration modules[kModuleCount];
};

// True when both give every sample the same position.
bool sameGeometry(const Geometry &a, const Geometry &b, int module);

// Polar angle and distance of one sample of module 'module'. False (nothing written) when the
// module has no calibration, the module index is not 0..2, or the result is not a finite angle
// and a distance that fits 16 bits.
bool computeModulePoint(const Geometry &geometry, int module, uint16_t rawDistance,
                        int sampleIndex, double &angleDeg, uint16_t &distanceMm);

// The node's angle word for an angle in degrees: bit 0 set, bits 1..15 the angle in 1/64 degree.
uint16_t angleWordFor(double angleDeg);

// Samples 0..79 must lie beyond 180 degrees, samples 80..159 at or below it; 23041 is the word
// of 180 degrees.
bool onValidHalfPlane(int sampleIndex, uint16_t angleWord);

// The stream as the queue delay of a finished packet (queueDelayNs) counts it: full packets of
// 160 samples, and the samples of a partial one behind its 8 header bytes.
constexpr StreamShape kStreamShape{kPacketBufferSize, kSamplesPerPacket, kHeaderSize};

// What the reader reports while it searches and checks; the driver turns these into log lines
// and parsing states. Every method has an empty default.
class PacketListener {
 public:
  enum HeaderFault {
    FourthSyncByte = 3,  // the fourth A5 was wrong
    CommandByte = 5,     // the command byte was not 0x63
    LengthTooLong = 6,   // the length field does not fit the packet buffer
    NoHeaderInRead = 7,  // a read held bytes that belong to no header
  };
  virtual ~PacketListener() = default;
  // Every rejected header byte (kinds 0..3 by header position, 5 for the command byte).
  virtual void headerByteRejected(int /*kind*/, uint8_t /*byte*/) {}
  virtual void headerFault(HeaderFault /*fault*/, uint32_t /*value*/) {}
  virtual void packetAccepted(uint16_t /*length*/) {}
  virtual void checksumMismatch(uint8_t /*computed*/, uint8_t /*received*/) {}
  // A channel wait failed while looking for a header (result -1 or -2).
  virtual void headerWaitFailed(int /*result*/, size_t /*available*/) {}
};

// Reads scan packets and hands out their 160 samples one node per call. Only sample 0 touches
// the byte source; the others are converted from the packet already read.
class PacketReader {
 public:
  // 0 when a node was produced; the failed wait's result (-1, -2); -2 when the header or the
  // payload did not arrive within timeoutMs. A failure leaves the sample index at 0.
  int next(ByteSource &source, node_info &node, uint32_t timeoutMs, PacketListener &listener);

  // Next sample to hand out; 0 means the next call reads a new packet.
  int sampleIndex() const { return m_sampleIndex; }
  uint8_t moduleAddress() const { return m_moduleAddress; }

  // Set by the owner between packets (at sample index 0).
  Geometry geometry;
  bool intensityEnabled = false;

 private:
  int readPacket(ByteSource &source, uint32_t timeoutMs, PacketListener &listener);
  // One step of the header search: the position after byte b (0..8; 8 = header complete).
  int feedHeaderByte(uint8_t b, int position, PacketListener &listener, bool &faultRaised);
  // The position after searching the rejected header's bytes (all but its first) again.
  int resyncHeader(int position, uint8_t rejected);
  void convertSample(node_info &node);
  void preparePointTable(int module);

  // The geometry of a sample depends only on the module, the sample index and the 9-bit raw
  // distance, so each module's results are kept in a table filled on first use (word 0 = not
  // computed yet; real words have bit 0 set) and dropped whenever the geometry changes.
  struct PointEntry {
    uint16_t angleWord = 0;
    uint16_t distance = 0;
  };
  static constexpr size_t kRawDistances = 512;
  std::vector<PointEntry> m_pointTable[kModuleCount];
  Geometry m_tableGeometry[kModuleCount];

  uint8_t m_packet[kPacketBufferSize] = {};
  uint8_t m_receive[kPacketBufferSize] = {};
  uint16_t m_length = 0;  // payload length of the packet in m_packet
  int m_sampleIndex = 0;
  uint8_t m_moduleAddress = 0;
  uint8_t m_sum = 0;
  bool m_packetValid = false;
  bool m_checksumErrorCarried = false;
  uint32_t m_debugCounter = 0;
};

}  // namespace rv7
}  // namespace kvlidar
