// Generic serial scan packets through the packet reader. The input describes a byte stream of
// whole packets (CT, LSN, FSA, LSA and the samples; the target adds AA 55 and the checksum, which
// one bit per packet breaks on purpose), stray bytes and bare header blocks. A model of the
// stream rules of its own (the header search with its one repeated AA, the angle check bits,
// packets without samples skipped, the checksum) says which packets the reader must hand out,
// and every node must carry its sample: the distance and intensity as sent, the angle from the
// packet's own angles.
//
// Input: flags (bits 0..1 sample size 2, 3, 4, 2; bit 2 protocol version 1; bit 3 no angle
// correction; bit 4 single channel), model code, lidar type, then records. Record kind byte:
// bits 0..1 = 0 or 1 packet (CT, LSN, FSA, LSA, samples), 2 stray bytes (count, bytes), 3 a bare
// header block (10 bytes as given); for packets bit 2 breaks the checksum.

#include "fuzz_streams.h"
#include "generic_packet_reader.h"
#include "reader_test_support.h"

#include <cmath>

namespace {

using namespace kvlidar;

constexpr int kTurnQ6 = 23040;

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

// The packet checksum as the device computes it: xor of the little-endian words of the header
// (sync, CT and LSN, the angles) and of every sample, a 3-byte sample as its first byte and a word.
uint16_t deviceChecksum(const std::vector<uint8_t> &packet, size_t sampleSize) {
  uint16_t check = 0x55AA;
  check ^= le16(&packet[2]);
  check ^= le16(&packet[4]);
  check ^= le16(&packet[6]);
  for (size_t at = 10; at + sampleSize <= packet.size(); at += sampleSize) {
    if (sampleSize == 3) {
      check ^= uint16_t(packet[at]);
      check ^= le16(&packet[at + 1]);
    } else {
      for (size_t w = 0; w < sampleSize; w += 2) check ^= le16(&packet[at + w]);
    }
  }
  return check;
}

struct ModelPacket {
  uint8_t ct = 0;
  int lsn = 0;
  int fsa = 0, lsa = 0;  // 1/64 degree
  double step = 0;       // 1/64 degree per sample
  bool valid = false;
  std::vector<uint8_t> samples;
};

// The reader's header rules, read back from the stream: AA, then 55 (one more AA may stand in
// between once per search), CT, LSN, the first angle with its check bit, the last angle with
// its check bit, the checksum. A search reads only what the header still lacks, so a read it
// cannot fill ends the stream; so do samples that never arrive.
std::vector<ModelPacket> modelPackets(const std::vector<uint8_t> &s, size_t sampleSize) {
  std::vector<ModelPacket> packets;
  size_t p = 0;
  double lastValidStep = 0;
  for (;;) {
    uint8_t h[10] = {};
    size_t position = 0;
    bool secondAa = false;
    bool ended = false;
    while (position < 10) {
      const size_t wanted = 10 - position;
      if (s.size() - p < wanted) {
        ended = true;
        break;
      }
      for (size_t k = 0; k < wanted; ++k) {
        const uint8_t b = s[p++];
        if (position == 0) {
          if (b == 0xAA) h[position++] = b;
        } else if (position == 1) {
          if (b == 0x55)
            h[position++] = b;
          else if (b == 0xAA && !secondAa)
            secondAa = true;
          else
            position = 0;
        } else if ((position == 4 || position == 6) && !(b & 1)) {
          position = 0;
        } else {
          h[position++] = b;
        }
      }
    }
    if (ended) break;
    ModelPacket packet;
    packet.ct = h[2];
    packet.lsn = h[3];
    packet.fsa = le16(h + 4) >> 1;
    packet.lsa = le16(h + 6) >> 1;
    if (packet.lsn > 1) {
      if (packet.lsa >= packet.fsa)
        lastValidStep = double(packet.lsa - packet.fsa) / (packet.lsn - 1);
      else if (packet.lsa < kTurnQ6 / 4 && packet.fsa > kTurnQ6 * 3 / 4)
        lastValidStep = double(packet.lsa - packet.fsa + kTurnQ6) / (packet.lsn - 1);
      packet.step = lastValidStep;
    }
    if (packet.lsn == 0) continue;
    const size_t bytes = size_t(packet.lsn) * sampleSize;
    if (s.size() - p < bytes) break;
    std::vector<uint8_t> whole(h, h + 10);
    whole.insert(whole.end(), s.begin() + long(p), s.begin() + long(p + bytes));
    packet.samples.assign(s.begin() + long(p), s.begin() + long(p + bytes));
    p += bytes;
    packet.valid = deviceChecksum(whole, sampleSize) == le16(h + 8);
    packets.push_back(std::move(packet));
  }
  return packets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const uint8_t flags = in.u8();
  kvserial::ReaderSettings settings;
  const uint32_t sizes[4] = {2, 3, 4, 2};
  settings.sampleSize = sizes[flags & 3];
  settings.protocolVersion = (flags & 4) ? 1 : 0;
  settings.noSecondLevel = flags & 8;
  settings.singleChannel = flags & 16;
  settings.modelCode = in.u8();
  settings.lidarType = in.u8();
  const size_t sampleSize = settings.sampleSize;

  const std::vector<uint8_t> stream = streamOfRecords(in, {}, 10, [&](uint8_t kind, std::vector<uint8_t> &out) {
    std::vector<uint8_t> packet = {0xAA, 0x55, in.u8(), in.u8()};
    const uint16_t fsa = in.u16(), lsa = in.u16();
    packet.insert(packet.end(), {uint8_t(fsa), uint8_t(fsa >> 8), uint8_t(lsa), uint8_t(lsa >> 8), 0, 0});
    std::vector<uint8_t> samples = in.bytes(packet[3] * sampleSize);
    samples.resize(packet[3] * sampleSize, 0);
    packet.insert(packet.end(), samples.begin(), samples.end());
    uint16_t check = deviceChecksum(packet, sampleSize);
    if (kind & 4) check = uint16_t(check ^ (1u << (kind >> 4)));
    packet[8] = uint8_t(check);
    packet[9] = uint8_t(check >> 8);
    out.insert(out.end(), packet.begin(), packet.end());
  });

  const std::vector<ModelPacket> expected = modelPackets(stream, sampleSize);
  MemorySource source(stream);
  RecordingHost host;
  kvserial::GenericPacketReader reader(host);
  reader.configure(settings);
  size_t packetIndex = 0;
  readToEnd(reader, source, [&](int sample, const node_info &node) {
    FUZZ_CHECK(packetIndex < expected.size());
    const ModelPacket &packet = expected[packetIndex];
    FUZZ_CHECK(sample < packet.lsn);
    FUZZ_CHECK(node.syncFlag == ((packet.ct & 1) && packet.valid ? 1 : 2));
    FUZZ_CHECK((node.angleWord & 1) == 1);
    if (!packet.valid) {
      FUZZ_CHECK(node.distance == 0 && node.angleWord == 1 && node.intensity == 10);
      if (sample == 0) FUZZ_CHECK(node.checksumError == 1);
    } else {
      const uint8_t *b = packet.samples.data() + size_t(sample) * sampleSize;
      uint16_t distance, intensity;
      if (sampleSize == 2) {
        distance = le16(b);
        intensity = distance & 3;
      } else if (sampleSize == 3) {
        intensity = uint16_t(b[0] | ((b[1] & 3) << 8));
        distance = uint16_t(le16(b + 1) & ~3u);
      } else {
        intensity = le16(b);
        distance = le16(b + 2);
      }
      FUZZ_CHECK(node.distance == distance && node.intensity == intensity);
      if (settings.noSecondLevel || distance == 0) {
        // The angle of sample i is FSA + i steps, brought back into the turn once.
        double a = packet.fsa + sample * packet.step;
        if (a > kTurnQ6) a -= kTurnQ6;
        const double got = node.angleWord >> 1;
        if (a >= 1 && a <= kTurnQ6 - 1) FUZZ_CHECK(std::fabs(got - std::floor(a)) <= 1.0);
      }
    }
    if (sample + 1 == packet.lsn) ++packetIndex;
  });
  FUZZ_CHECK(packetIndex == expected.size());
  return 0;
}
