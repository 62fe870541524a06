// Single-point sensor packets through their reader. The input describes a byte stream of whole
// packets (AA 55 and 40 readings; the sensor sends no checksum), broken headers and stray bytes.
// A model of the stream rules of its own says which packets the reader must find: AA, then 55;
// any other byte after AA, another AA too, drops both. Each packet must come out as 40 nodes at
// angle 0 with the median of its readings, the 40th the scan-start node.
//
// Input: records. Record kind byte: bits 0..1 = 0 or 1 packet (40 readings, missing ones 0),
// 2 stray bytes (count, bytes), 3 AA and one byte as given.

#include "fuzz_streams.h"
#include "reader_test_support.h"
#include "single_point_reader.h"

#include <algorithm>

namespace {

using namespace kvlidar;

// Readings of each packet the rules find, in stream order. A search reads only what the header
// still lacks, so a read it cannot fill ends the stream, as do readings that never arrive.
std::vector<std::vector<uint16_t>> modelPackets(const std::vector<uint8_t> &s) {
  std::vector<std::vector<uint16_t>> packets;
  size_t p = 0;
  for (;;) {
    int position = 0;
    bool ended = false;
    while (position < 2) {
      const size_t wanted = size_t(2 - position);
      if (s.size() - p < wanted) {
        ended = true;
        break;
      }
      for (size_t k = 0; k < wanted; ++k) {
        const uint8_t b = s[p++];
        if (position == 0)
          position = b == 0xAA ? 1 : 0;
        else
          position = b == 0x55 ? 2 : 0;
      }
    }
    if (ended || s.size() - p < 80) break;
    std::vector<uint16_t> readings;
    for (int i = 0; i < 40; ++i) readings.push_back(uint16_t(s[p + 2 * size_t(i)] | (s[p + 2 * size_t(i) + 1] << 8)));
    p += 80;
    packets.push_back(readings);
  }
  return packets;
}

uint16_t median(std::vector<uint16_t> readings) {
  std::sort(readings.begin(), readings.end());
  return uint16_t((uint32_t(readings[19]) + readings[20]) / 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  const std::vector<uint8_t> stream = streamOfRecords(in, {0xAA}, 1, [&](uint8_t, std::vector<uint8_t> &out) {
    out.push_back(0xAA);
    out.push_back(0x55);
    std::vector<uint8_t> readings = in.bytes(80);
    readings.resize(80, 0);
    out.insert(out.end(), readings.begin(), readings.end());
  });

  const std::vector<std::vector<uint16_t>> expected = modelPackets(stream);
  MemorySource source(stream);
  RecordingHost host;
  single_point::SinglePointReader reader(host);
  size_t packetIndex = 0;
  readToEnd(reader, source, [&](int sample, const node_info &node) {
    FUZZ_CHECK(packetIndex < expected.size());
    FUZZ_CHECK(node.distance == median(expected[packetIndex]));
    FUZZ_CHECK(node.angleWord == 1 && node.intensity == 10);
    FUZZ_CHECK(node.syncFlag == (sample == 39 ? 1 : 2));
    if (sample == 39) ++packetIndex;
  });
  FUZZ_CHECK(packetIndex == expected.size());
  return 0;
}
