#pragma once
// What the serial packet targets share: the byte stream built from input records, and the run of
// a reader over it to the stream's end.

#include "byte_source.h"
#include "fuzz_input.h"
#include "scan_records.h"

#include <cstdint>
#include <vector>

// Builds a stream of at most 64 KiB from records, one kind byte each: bits 0..1 = 2 give stray
// bytes (count, bytes), 3 a block of 'blockPrefix' and 'blockBytes' bytes as given; the other
// kinds are the target's packets, which 'packet(kind, stream)' appends.
template <class Packet>
std::vector<uint8_t> streamOfRecords(FuzzInput &in, const std::vector<uint8_t> &blockPrefix, size_t blockBytes,
                                     Packet &&packet) {
  std::vector<uint8_t> stream;
  while (!in.empty() && stream.size() < 64 * 1024) {
    const uint8_t kind = in.u8();
    if ((kind & 3) == 2) {
      const std::vector<uint8_t> stray = in.bytes(in.u8());
      stream.insert(stream.end(), stray.begin(), stray.end());
    } else if ((kind & 3) == 3) {
      stream.insert(stream.end(), blockPrefix.begin(), blockPrefix.end());
      const std::vector<uint8_t> block = in.bytes(blockBytes);
      stream.insert(stream.end(), block.begin(), block.end());
    } else {
      packet(kind, stream);
    }
  }
  return stream;
}

// Takes nodes until the reader fails, which it may only do between packets and with the failed
// wait's result; 'onNode(sampleIndex, node)' checks each.
template <class Reader, class OnNode>
void readToEnd(Reader &reader, kvlidar::ByteSource &source, OnNode &&onNode) {
  for (;;) {
    const int sample = reader.sampleIndex();
    node_info node;
    const int result = reader.next(source, node, 1000);
    if (result != 0) {
      FUZZ_CHECK(sample == 0 && reader.sampleIndex() == 0);
      FUZZ_CHECK(result == -1 || result == -2);
      return;
    }
    onNode(sample, node);
  }
}
