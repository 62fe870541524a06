// Generic serial scan-stream parsing on one core: header search, checksum, node fill (angle
// step and correction included) and batch collection, from an in-memory stream of whole
// revolutions served as fast as the reader asks. Reports bytes/s (the MB/s figure) and nodes/s.
#include "generic_packet_reader.h"
#include "generic_serial_packets.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace kvlidar::kvserial;

namespace {

class LoopSource : public kvlidar::ByteSource {
 public:
  explicit LoopSource(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  int waitForBytes(size_t, uint32_t, size_t *available) override {
    *available = m_bytes.size() - m_pos;
    return 0;
  }
  size_t read(uint8_t *buffer, size_t n) override {
    n = std::min(n, m_bytes.size() - m_pos);
    std::copy_n(m_bytes.begin() + long(m_pos), n, buffer);
    m_pos += n;
    if (m_pos == m_bytes.size()) m_pos = 0;
    return n;
  }
  size_t available() override { return m_bytes.size() - m_pos; }
  uint64_t consumed = 0;

 private:
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
};

class QuietHost : public ReaderHost {
 public:
  int32_t driverError() override { return 0; }
  void setDriverError(int32_t) override {}
  void streamState(int32_t, bool) override {}
  uint32_t pointTimeNs() override { return 200000; }
};

// args: sample size (2, 3, 4), angle correction on (triangulation model 13) or off
void BM_GenericSerialParse(benchmark::State &state) {
  const int sampleSize = int(state.range(0));
  const bool corrected = state.range(1) != 0;
  std::vector<uint8_t> stream;
  for (int r = 0; r < 20; ++r) {
    const std::vector<uint8_t> one = gspackets::revolution(500, sampleSize, r);
    stream.insert(stream.end(), one.begin(), one.end());
  }
  const double bytesPerNode = double(stream.size()) / (20 * 500);
  LoopSource source(stream);
  QuietHost host;
  GenericPacketReader reader(host);
  ReaderSettings settings;
  settings.sampleSize = uint32_t(sampleSize);
  settings.modelCode = corrected ? 13 : 15;
  settings.noSecondLevel = !corrected;
  reader.configure(settings);
  std::vector<node_info> batch(128);
  int64_t nodes = 0;
  for (auto _ : state) {
    size_t count = batch.size();
    if (reader.readBatch(source, batch.data(), count, 1000) != 0) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(batch.data());
    nodes += int64_t(count);
  }
  state.SetItemsProcessed(nodes);
  state.SetBytesProcessed(int64_t(double(nodes) * bytesPerNode));
}
BENCHMARK(BM_GenericSerialParse)
    ->ArgNames({"sampleSize", "corrected"})
    ->Args({2, 0})
    ->Args({3, 1})
    ->Args({4, 0});

}  // namespace

BENCHMARK_MAIN();
