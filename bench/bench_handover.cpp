// Cost of the hand-over primitives on the scan path: copying a LaserScan (each queued signal
// copies it) and one auto-reset event round trip between two threads.
#include "scan_records.h"
#include "thread_helpers.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

static void BM_LaserScanCopy(benchmark::State &state) {
  LaserScan scan;
  scan.points.resize(size_t(state.range(0)));
  scan.pointCount = int32_t(state.range(0));
  for (auto _ : state) {
    LaserScan copy = scan;
    benchmark::DoNotOptimize(copy.points.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LaserScanCopy)->Arg(160)->Arg(7200);

static void BM_EventPingPong(benchmark::State &state) {
  AutoResetEvent ping, pong;
  std::atomic<bool> done{false};
  std::thread echo([&] {
    while (true) {
      ping.wait(kWaitForever);
      if (done) break;
      pong.set();
    }
  });
  for (auto _ : state) {
    ping.set();
    pong.wait(kWaitForever);
  }
  done = true;
  ping.set();
  echo.join();
}
BENCHMARK(BM_EventPingPong);

BENCHMARK_MAIN();
