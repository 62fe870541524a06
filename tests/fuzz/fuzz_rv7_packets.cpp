// RV7 scan packets through the packet reader. The input describes a byte stream: whole packets
// (address, length, payload; the target adds the sync bytes and the checksum, which one bit per
// packet breaks on purpose), wrong command bytes, overlong length fields and stray bytes. A model
// of the stream rules of its own (the header search, the checksum, the carried error) says what
// every node must be, and each node with a distance must re-encode to its raw sample: the raw
// distance is the X coordinate of the point the module saw.
//
// Input: flags (bit 0 intensity on, bit 1 calibration from the input, bit 2 mounting constants
// from the input), the calibration and constants when asked for, then records. Record kind byte:
// bits 0..1 = 0 or 1 packet, 2 stray bytes (count, bytes), 3 a bare header block (8 bytes as
// given); for packets bit 2 breaks the checksum, bit 3 takes a command byte from the input, bit 4
// gives the full length 322 instead of a length from the input.

#include "fuzz_input.h"
#include "rv7_protocol.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace kvlidar;

constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMaxPayloadFromInput = 400;

class BufferSource : public rv7::ByteSource {
 public:
  explicit BufferSource(const std::vector<uint8_t> &bytes) : m_bytes(bytes) {}
  // As a channel that has received the whole stream: a wait for more than is left times out.
  int waitForBytes(size_t n, uint32_t, size_t *available) override {
    *available = m_bytes.size() - m_position;
    return *available >= n && *available > 0 ? 0 : -1;
  }
  size_t read(uint8_t *buffer, size_t n) override {
    n = std::min(n, m_bytes.size() - m_position);
    std::copy(m_bytes.begin() + long(m_position), m_bytes.begin() + long(m_position + n), buffer);
    m_position += n;
    return n;
  }

 private:
  const std::vector<uint8_t> &m_bytes;
  size_t m_position = 0;
};

uint8_t sumOf(const std::vector<uint8_t> &bytes, size_t from, size_t to) {
  unsigned sum = 0;
  for (size_t i = from; i < to; ++i) sum += bytes[i];
  return uint8_t(sum);
}

void appendPacket(std::vector<uint8_t> &stream, uint8_t address, uint8_t command, uint16_t length,
                  const std::vector<uint8_t> &payload, bool breakChecksum) {
  const size_t start = stream.size();
  stream.insert(stream.end(), {0xA5, 0xA5, 0xA5, 0xA5, address, command, uint8_t(length & 0xFF),
                               uint8_t(length >> 8)});
  std::vector<uint8_t> data = payload;
  data.resize(length, 0);
  stream.insert(stream.end(), data.begin(), data.end());
  uint8_t checksum = sumOf(stream, start + 4, stream.size());
  if (breakChecksum) checksum = uint8_t(checksum + 1 + (length & 0x7F));
  stream.push_back(checksum);
}

// What a packet the model accepts carries.
struct ModelPacket {
  uint8_t address;
  uint16_t length;
  std::vector<uint8_t> payload;  // L bytes
  bool valid;
};

// Whether h[0..n) can still begin a header: A5 x4, any address, 0x63, a length that fits the
// packet buffer.
bool headerPrefix(const std::vector<uint8_t> &h) {
  for (size_t i = 0; i < h.size() && i < 4; ++i)
    if (h[i] != 0xA5) return false;
  if (h.size() > 5 && h[5] != 0x63) return false;
  if (h.size() == 8 && uint16_t(h[6] | (h[7] << 8)) > 322) return false;
  return true;
}

// The stream as the device's rules read it. The header is searched in reads of what it still
// lacks; after each byte the partial header is the longest run of bytes since the last packet
// that can still begin one, so a header starting inside a rejected one is found. A read that
// cannot be filled ends the stream, as does a payload (L bytes and the checksum) that is cut off.
std::vector<ModelPacket> modelPackets(const std::vector<uint8_t> &s) {
  std::vector<ModelPacket> packets;
  std::vector<uint8_t> h;
  size_t p = 0;
  for (;;) {
    const size_t lacking = 8 - h.size();
    if (s.size() - p < lacking) break;
    for (size_t k = 0; k < lacking; ++k) {
      h.push_back(s[p++]);
      while (!headerPrefix(h)) h.erase(h.begin());
    }
    if (h.size() < 8) continue;
    const uint16_t length = uint16_t(h[6] | (h[7] << 8));
    if (s.size() - p < size_t(length) + 1) break;  // the payload never arrives
    ModelPacket packet;
    packet.address = h[4];
    packet.length = length;
    packet.payload.assign(s.begin() + long(p), s.begin() + long(p + length));
    unsigned sum = h[4] + h[5] + h[6] + h[7];
    for (uint8_t b : packet.payload) sum += b;
    packet.valid = uint8_t(sum) == s[p + length];
    p += size_t(length) + 1;
    packets.push_back(std::move(packet));
    h.clear();
  }
  return packets;
}

uint16_t sampleWord(const ModelPacket &packet, int i) {
  const size_t at = 2 + 2 * size_t(i);  // two spare bytes lead the samples
  if (at + 2 > packet.payload.size()) return 0;
  return uint16_t(packet.payload[at] | (packet.payload[at + 1] << 8));
}

struct CountingListener : rv7::PacketListener {
  int mismatches = 0;
  void checksumMismatch(uint8_t, uint8_t) override { ++mismatches; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.u8();
  rv7::PacketReader reader;
  reader.intensityEnabled = flags & 1;
  for (int m = 0; m < rv7::kModuleCount; ++m) {
    rv7::ModuleCalibration &cal = reader.geometry.modules[m];
    uint16_t k0 = 62, b0 = 1025, k1 = 62, b1 = 4002;  // the emulator's modules
    int8_t bias = 0;
    cal.valid = true;
    if (flags & 2) {
      cal.valid = in.flag();
      k0 = in.u16(), b0 = in.u16(), k1 = in.u16(), b1 = in.u16();
      bias = int8_t(in.u8());
    }
    cal.rawK0 = k0, cal.rawB0 = b0, cal.rawK1 = k1, cal.rawB1 = b1, cal.rawBias = bias;
    cal.k0 = k0 / 10000.0, cal.b0 = b0 / 10000.0, cal.k1 = k1 / 10000.0, cal.b1 = b1 / 10000.0;
    cal.biasDeg = bias * 0.1;
  }
  const bool ownMounting = flags & 4;
  if (ownMounting) {
    reader.geometry.d0 = in.mixedDouble(20.0);
    reader.geometry.d1 = in.mixedDouble(20.0);
    reader.geometry.tiltDeg = in.mixedDouble(90.0);
  }

  std::vector<uint8_t> stream;
  while (!in.empty() && stream.size() < 64 * 1024) {
    const uint8_t kind = in.u8();
    switch (kind & 3) {
      case 2: {
        const std::vector<uint8_t> stray = in.bytes(in.u8());
        stream.insert(stream.end(), stray.begin(), stray.end());
        break;
      }
      case 3: {
        const std::vector<uint8_t> block = in.bytes(8);
        stream.insert(stream.end(), block.begin(), block.end());
        break;
      }
      default: {
        const uint8_t command = (kind & 8) ? in.u8() : 0x63;
        const uint8_t address = in.u8();
        const uint16_t length = (kind & 16) ? 322 : in.u16();
        if (length > kMaxPayloadFromInput) {
          // A lying length field: only the header goes out.
          stream.insert(stream.end(), {0xA5, 0xA5, 0xA5, 0xA5, address, command,
                                       uint8_t(length & 0xFF), uint8_t(length >> 8)});
          break;
        }
        appendPacket(stream, address, command, length, in.bytes(length), kind & 4);
        break;
      }
    }
  }

  const std::vector<ModelPacket> expected = modelPackets(stream);
  BufferSource source(stream);
  CountingListener listener;
  size_t packetIndex = 0;
  bool carried = false;
  uint32_t counter = 0;
  int expectedMismatches = 0;
  const double angleStepRad = kPi / 180.0 / 64.0;
  for (;;) {
    node_info node;
    const int sample = reader.sampleIndex();
    const int result = reader.next(source, node, 1000, listener);
    if (result != 0) {
      FUZZ_CHECK(sample == 0 && reader.sampleIndex() == 0);
      FUZZ_CHECK(result == -1 || result == -2);
      break;
    }
    FUZZ_CHECK(packetIndex < expected.size());
    const ModelPacket &packet = expected[packetIndex];
    if (sample == 0 && !packet.valid) ++expectedMismatches;
    FUZZ_CHECK(node.syncFlag == (sample == 159 ? 1 : 2));
    FUZZ_CHECK(node.stamp == 0 && node.scanFrequency == 0 && node.packetError == 0);
    FUZZ_CHECK(node.moduleIndex == 0xFF && node.debugValue == 0xFF);
    FUZZ_CHECK((node.angleWord & 1) == 1);

    // The debug counter and the checksum error carried into the next packet.
    bool expectError = false;
    if (!packet.valid) carried = true;
    if (carried) {
      expectError = true;
      counter = 255;
    } else if (sample == 0) {
      ++counter;
    }
    uint8_t expectIndex = 0xFF;
    if (packet.valid) {
      carried = false;
      expectIndex = uint8_t(counter & 0xFF);
    }
    FUZZ_CHECK(node.checksumError == (expectError ? 1 : 0));
    FUZZ_CHECK(node.debugIndex == expectIndex);

    const uint16_t word = sampleWord(packet, sample);
    const uint16_t raw = word & 0x1FF;
    if (!packet.valid) {
      FUZZ_CHECK(node.angleWord == 1 && node.distance == 0 && node.intensity == 10);
    } else {
      FUZZ_CHECK(node.intensity == (reader.intensityEnabled ? word >> 9 : 10));
      const int module = (packet.address >> 1) & 3;
      if (raw == 0 || module == 3 || !reader.geometry.modules[module].valid) {
        FUZZ_CHECK(node.distance == 0);
      }
      if (raw == 0) FUZZ_CHECK(node.angleWord == 1);
      if (node.distance != 0) {
        const double angleRad = (node.angleWord >> 1) * angleStepRad;
        // Samples 0..79 look right of the axis, 80..159 left of it.
        FUZZ_CHECK(sample <= 79 ? node.angleWord > 23041 : node.angleWord <= 23041);
        if (!ownMounting) {
          // Back to the raw sample: X = distance * cos(angle) is the raw distance, up to the
          // truncation of the distance (1 mm) and of the angle (1/64 degree).
          const double x = node.distance * std::cos(angleRad);
          const double y = node.distance * std::sin(angleRad);
          const double tolerance = 1.5 + std::fabs(y) * angleStepRad * 1.01 + raw * 1e-9;
          FUZZ_CHECK(std::fabs(x - raw) <= tolerance);
        }
      }
    }
    if (sample == 159) ++packetIndex;
  }
  // Every packet the rules accept is handed out whole, and each bad checksum is reported once.
  FUZZ_CHECK(packetIndex == expected.size());
  FUZZ_CHECK(listener.mismatches == expectedMismatches);
  return 0;
}
