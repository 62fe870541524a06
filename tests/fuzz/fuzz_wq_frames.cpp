// WQ scan datagrams through the frame decoder and the node maker. The input is a run of
// datagrams of any size up to the largest one, with the magic and version set or left as given.
// A model of the layout of its own says which datagrams decode (magic FF EE, version 2.1, a header
// of 4h + 4 bytes no shorter than its own fields, at least one point, every point inside the
// datagram); every decoded frame must give one node per point with the point's distance and
// intensity, at an angle within the turn, the last one marking the revolution's end by the frame
// type.
//
// Input: records: kind byte (bit 0 writes magic and version), size (u16 % 2049), the bytes.

#include "fuzz_input.h"
#include "wq_protocol.h"

#include <algorithm>

namespace {

using namespace kvlidar;

uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  wq::NodeMaker maker;
  int datagrams = 0;
  while (!in.empty() && datagrams++ < 64) {
    const uint8_t kind = in.u8();
    const size_t length = in.u16() % (wq::kMaxDatagramBytes + 1);
    std::vector<uint8_t> datagram = in.bytes(length);
    datagram.resize(length, 0);
    if ((kind & 1) && length >= 3) datagram[0] = 0xFF, datagram[1] = 0xEE, datagram[2] = 0x21;

    const uint8_t *d = datagram.data();
    bool valid = length >= 16 && be16(d) == 0xFFEE && d[2] == 0x21;
    const size_t headerBytes = valid ? 4u * (d[3] >> 4) + 4u : 0;
    const uint16_t count = valid ? be16(d + 12) : 0;
    valid = valid && headerBytes >= 16 && count > 0 && headerBytes + 4u * count <= length;

    wq::FrameHeader header;
    const int decoded = wq::decodeFrame(d, length, header);
    FUZZ_CHECK((decoded == 0) == valid);
    if (!valid) continue;
    FUZZ_CHECK(header.headerBytes == headerBytes && header.pointCount == count);
    const bool perPoint = (d[8] & 0x0F) != 0;
    for (uint16_t i = 0; i < count; ++i) {
      FUZZ_CHECK(maker.index() == i);
      node_info node;
      const bool last = maker.next(d, header, node);
      FUZZ_CHECK(last == (i + 1 == count));
      const uint8_t *point = d + headerBytes + 4u * i;
      const uint32_t raw = perPoint ? point[0] : be16(point);
      FUZZ_CHECK(node.distance == be16(point + 2));
      FUZZ_CHECK(node.intensity == std::min<uint32_t>(raw * 4, 0xFFFF));
      FUZZ_CHECK((node.angleWord >> 1) <= 360 * 64);
      FUZZ_CHECK(node.syncFlag == (last && (d[8] >> 4) == 1 ? 1 : 2));
    }
    FUZZ_CHECK(maker.index() == 0);
  }
  return 0;
}
