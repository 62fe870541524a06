// Conversion cost of one fetched batch into a LaserScan, as doProcessSimple pays it after each
// fetch: an RV7 module packet (160 nodes) and a full revolution of a fast lidar (7200 nodes).
// The scan is reused from call to call, as the acquisition loop reuses its LaserScan.
#include "scan_conversion.h"

#include <benchmark/benchmark.h>

#include <vector>

static void BM_ConvertBatch(benchmark::State &state) {
  const size_t n = size_t(state.range(0));
  std::vector<node_info> nodes(n);
  for (size_t i = 0; i < n; ++i) {
    node_info &node = nodes[i];
    const double deg = 360.0 * double(i) / double(n);
    node.angleWord = uint16_t((uint16_t(deg * 64) << 1) | 1);
    node.distance = uint16_t(500 + (i * 37) % 4000);
    node.intensity = uint16_t((i * 13) % 1024);
    node.debugIndex = uint8_t(i % 14);
    node.debugValue = uint8_t(i);
    node.moduleIndex = 0;
  }
  ScanConversionSettings settings;
  settings.lidarType = settings.modelLidarType = n == 160 ? 4 : 0;
  settings.byteSize = 8;
  settings.angleOffsetDeg = 1.5f;
  settings.reversion = true;
  settings.ignoreArray = {10.f, 20.f, 100.f, 110.f};
  settings.maxAngleDeg = 270.f;
  const BatchTiming timing{13000000000000000000ull, 250000, 250000ull * (n - 1)};
  LaserScan scan;
  for (auto _ : state) {
    scan_conversion::convertBatch(nodes.data(), n, settings, timing, scan);
    benchmark::DoNotOptimize(scan.points.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
  state.counters["ns_per_point"] = benchmark::Counter(
      double(state.iterations()) * double(n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConvertBatch)->Arg(160)->Arg(7200);

BENCHMARK_MAIN();
