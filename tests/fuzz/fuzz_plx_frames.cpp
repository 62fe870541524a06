// PLX scan datagrams through the frame assembler, the header decoder and the node converter. The
// input is a run of datagrams: first halves (1472 bytes), second halves (576), whole frames as
// both, and datagrams of any size, with the frame magic set or left as given. Models of the
// rules of their own say which datagrams pair into frames, which frames decode and how many nodes
// each gives (points at or past 360 degrees held back for the next frame without intensity);
// every node must carry its point's distance and intensity, at an angle within the turn.
//
// Input: flags (bit 0 intensity), then records: kind byte (bits 0..1: 0 first half, 1 second
// half, 2 a datagram of u16 % 2100 bytes, 3 a whole frame; bit 2 writes the magic EE FF), the
// bytes.

#include "fuzz_input.h"
#include "plx_protocol.h"

#include <deque>

namespace {

using namespace kvlidar;

uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }

struct Expected {
  uint16_t distance, intensity;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const bool intensity = in.u8() & 1;
  const size_t pointSize = intensity ? 4 : 2;
  plx::FrameAssembler assembler;
  plx::FrameConverter converter;
  std::vector<node_info> nodes(plx::kMaxFrameNodes);
  std::vector<uint8_t> held;  // the model's first half waiting for its partner
  bool haveFirst = false;
  uint64_t dropped = 0;
  std::deque<Expected> carried;
  int datagrams = 0;
  while (!in.empty() && datagrams++ < 64) {
    const uint8_t kind = in.u8();
    std::vector<std::vector<uint8_t>> parts;
    switch (kind & 3) {
      case 0: parts.push_back(in.bytes(plx::kFirstHalfBytes)); parts.back().resize(plx::kFirstHalfBytes); break;
      case 1: parts.push_back(in.bytes(plx::kSecondHalfBytes)); parts.back().resize(plx::kSecondHalfBytes); break;
      case 2: parts.push_back(in.bytes(in.u16() % 2100)); break;
      default:
        parts.push_back(in.bytes(plx::kFirstHalfBytes));
        parts.back().resize(plx::kFirstHalfBytes);
        parts.push_back(in.bytes(plx::kSecondHalfBytes));
        parts.back().resize(plx::kSecondHalfBytes);
        break;
    }
    if ((kind & 4) && parts[0].size() >= 2) parts[0][0] = 0xEE, parts[0][1] = 0xFF;
    for (const std::vector<uint8_t> &datagram : parts) {
      // A frame is a first half followed at once by a second half; everything else is dropped.
      bool modelComplete = false;
      if (datagram.size() == plx::kFirstHalfBytes) {
        if (haveFirst) ++dropped;
        held = datagram;
        haveFirst = true;
      } else if (datagram.size() == plx::kSecondHalfBytes && haveFirst) {
        held.insert(held.end(), datagram.begin(), datagram.end());
        haveFirst = false;
        modelComplete = true;
      } else {
        ++dropped;
      }
      const bool complete = assembler.add(datagram.data(), datagram.size());
      FUZZ_CHECK(complete == modelComplete);
      FUZZ_CHECK(assembler.takeDropped() == dropped);
      dropped = 0;
      if (!complete) continue;
      const uint8_t *frame = assembler.frame();
      FUZZ_CHECK(std::equal(held.begin(), held.end(), frame));

      plx::FrameHeader header;
      const int decoded = plx::decodeFrame(frame, intensity, header);
      const uint16_t count = le16(frame + 6);
      if (le16(frame) != 0xFFEE) {
        FUZZ_CHECK(decoded == -2);
        continue;
      }
      if (20 + size_t(count) * pointSize > plx::kFrameBytes) {
        FUZZ_CHECK(decoded == -1);
        continue;
      }
      FUZZ_CHECK(decoded == 0 && header.pointCount == count);
      const bool ends = frame[4] & 0x80;
      FUZZ_CHECK(header.endsRevolution == ends);

      std::vector<Expected> expected;
      if (!ends) expected.assign(carried.begin(), carried.end());
      carried.clear();
      for (size_t k = 0; k < count; ++k) {
        const uint8_t *point = frame + 20 + k * pointSize;
        const Expected e{le16(point), uint16_t(intensity ? le16(point + 2) : 0)};
        const bool wrapped = float(k) * header.stepDeg + float(header.startDeg) >= 360.0f;
        if (intensity || !wrapped)
          expected.push_back(e);
        else
          carried.push_back(e);
      }
      const size_t n = converter.convert(frame, header, intensity, nodes.data());
      FUZZ_CHECK(n == expected.size() && n <= plx::kMaxFrameNodes);
      for (size_t i = 0; i < n; ++i) {
        FUZZ_CHECK(nodes[i].distance == expected[i].distance && nodes[i].intensity == expected[i].intensity);
        FUZZ_CHECK((nodes[i].angleWord >> 1) <= 360 * 64);
        FUZZ_CHECK(nodes[i].syncFlag == (i + 1 == n && ends ? 1 : 0));
      }
    }
  }
  return 0;
}
