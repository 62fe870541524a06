// RV7 scan-stream parsing on one core: header search, checksum and node fill (geometry
// included) from an in-memory byte stream of the three modules' packets, back to back.
// Reports bytes/s and nodes/s (items).
#include "rv7_protocol.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kvlidar::rv7;

namespace {

// Serves a fixed stream over and over, as fast as the reader asks.
class LoopSource : public kvlidar::ByteSource {
 public:
  explicit LoopSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  int waitForBytes(size_t, uint32_t, size_t *available) override {
    *available = m_bytes.size() - m_pos;
    return 0;
  }
  size_t read(uint8_t *buffer, size_t n) override {
    n = std::min(n, m_bytes.size() - m_pos);
    std::copy(m_bytes.begin() + m_pos, m_bytes.begin() + m_pos + n, buffer);
    m_pos += n;
    if (m_pos == m_bytes.size()) m_pos = 0;
    return n;
  }
  size_t available() override { return m_bytes.size() - m_pos; }

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
};

std::vector<uint8_t> stream(int packets) {
  std::vector<uint8_t> out;
  for (int p = 0; p < packets; ++p) {
    std::vector<uint8_t> payload = {0, 0};
    for (int i = 0; i < kSamplesPerPacket; ++i) {
      const uint16_t word = static_cast<uint16_t>((150 + (i * 7 + p) % 300) | (((i + p) % 128) << 9));
      payload.push_back(static_cast<uint8_t>(word & 0xFF));
      payload.push_back(static_cast<uint8_t>(word >> 8));
    }
    const std::vector<uint8_t> frame =
        buildFrame(static_cast<uint8_t>(1 << (p % 3)), CmdStartScan, payload.data(), kFullPacketLength);
    out.insert(out.end(), frame.begin(), frame.end());
  }
  return out;
}

void BM_Rv7ParseStream(benchmark::State &state) {
  LoopSource source(stream(300));
  PacketReader reader;
  for (ModuleCalibration &m : reader.geometry.modules) {
    m.valid = true;
    m.k0 = m.k1 = 0.0062;
    m.b0 = 0.1025;
    m.b1 = 0.4002;
  }
  reader.intensityEnabled = true;
  PacketListener listener;
  node_info node;
  int64_t nodes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSamplesPerPacket; ++i) {
      if (reader.next(source, node, 2000, listener) != 0) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(node);
    }
    nodes += kSamplesPerPacket;
  }
  state.SetItemsProcessed(nodes);
  state.SetBytesProcessed(nodes / kSamplesPerPacket * static_cast<int64_t>(kPacketBufferSize));
}
BENCHMARK(BM_Rv7ParseStream);

}  // namespace

BENCHMARK_MAIN();
