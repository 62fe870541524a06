// The scan handler's one pass over a scan (zero offset, intensity masking and range, tracking
// search) at the point counts of the RV7's packets, a revolution of 1440 and the handler's limit
// of 7200, in µs per scan: for a model without intensities, and for one with intensities, whose
// pass also gathers the intensity track around the tracked angle (50 samples a side). The
// counter per_point compares the counts.
//
// Then both passes over the 7200-point scan, timed in turns with one sincos of each of its
// points (x and y written out) in the same run, in sincos per point; the goal is at most 1.3.

#include "scan_frame.h"
#include "sincos_floor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

LaserScan roomScan(int n) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> jitter(-0.002f, 0.002f);
  LaserScan scan;
  for (int i = 0; i < n; ++i) {
    const double angle = 2.0 * M_PI * i / n;
    const double c = std::abs(std::cos(angle)), s = std::abs(std::sin(angle));
    const double range = std::min(c > 1e-9 ? 2.2 / c : 1e9, s > 1e-9 ? 3.0 / s : 1e9);
    scan.points.push_back({float(angle), float(range) + jitter(rng), float(i % 300)});
  }
  scan.pointCount = n;
  scan.config.angleIncrement = float(2.0 * M_PI / n);
  return scan;
}

// One scan through the pass as the handler runs it: the frames come from its pool, and the view
// keeps the previous scan's points (its series share the frame's vectors) until the next scan
// replaces them.
class ScanFramePass {
 public:
  ScanFramePass(const LaserScan &scan, int intensityHalfWindow) : m_scan(scan), m_halfWindow(intensityHalfWindow) {}

  void operator()() {
    // Version 1 takes the masking branch at every point; the tracked angle sits on the seam, so
    // the track's arc wraps.
    scan_frame::ScanFrame &frame = m_frames.take();
    scan_frame::buildScanFrame(m_scan, 6.25, 0.25, 1, 0.0f, m_halfWindow, frame);
    benchmark::DoNotOptimize(frame.tracked);
    m_shownRanges = frame.ranges;
    m_shownIntensities = frame.intensities;
  }

 private:
  const LaserScan &m_scan;
  const int m_halfWindow;
  scan_frame::ScanFramePool m_frames;
  QVector<QPointF> m_shownRanges;
  QVector<QPointF> m_shownIntensities;
};

void runScanFramePass(benchmark::State &state, int intensityHalfWindow) {
  const int n = int(state.range(0));
  const LaserScan scan = roomScan(n);
  ScanFramePass pass(scan, intensityHalfWindow);
  for (auto _ : state) pass();
  // Seconds of CPU per point, shown with its SI prefix (n for ns).
  state.counters["per_point"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ScanFramePass(benchmark::State &state) { runScanFramePass(state, scan_frame::kNoIntensityTrack); }
BENCHMARK(BM_ScanFramePass)->Arg(160)->Arg(1440)->Arg(7200)->Unit(benchmark::kMicrosecond);

void BM_ScanFramePassWithIntensityTrack(benchmark::State &state) { runScanFramePass(state, 50); }
BENCHMARK(BM_ScanFramePassWithIntensityTrack)->Arg(160)->Arg(1440)->Arg(7200)->Unit(benchmark::kMicrosecond);

void printAgainstFloor() {
  const LaserScan scan = roomScan(sincos_floor::kFloorPoints);
  sincos_floor::Report report(scan);
  ScanFramePass plain(scan, scan_frame::kNoIntensityTrack), withTrack(scan, 50);
  report.line("scan pass (goal at most 1.3)", plain);
  report.line("with the intensity track (goal at most 1.3)", withTrack);
}

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printAgainstFloor();
  return 0;
}
