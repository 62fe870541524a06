// Cost of one line extraction. "Room": a full revolution of a 6 m x 4 m room with 3 mm jitter,
// seen from off its centre, at 360 to 7200 points. "Wall": one straight wall of n points, where
// a single seed grows over the whole scan: with running sums each growth step costs the same,
// so the time must grow linearly with n (the reported complexity), not with n squared.
#include "line_extractor.h"
#include "room_geometry.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Lists {
  std::vector<double> angles, ranges, x, y;
  std::vector<int32_t> indices;
  void add(double px, double py) {
    double angle = std::atan2(py, px);
    if (angle < 0) angle += 2 * kPi;
    indices.push_back(int32_t(indices.size()));
    angles.push_back(angle);
    ranges.push_back(std::hypot(px, py));
    x.push_back(px);
    y.push_back(py);
  }
};

Lists room(int n) {
  std::mt19937 rng{uint32_t(n)};
  std::normal_distribution<double> jitterM(0.0, 0.003);
  const double left = -4.0, right = 2.0, bottom = -2.5, top = 1.5;
  Lists lists;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * kPi * i / n;
    const double range = rangeToRoomWall(angle, left, right, bottom, top) + jitterM(rng);
    lists.add(range * std::cos(angle), range * std::sin(angle));
  }
  return lists;
}

Lists wall(int n) {
  Lists lists;
  for (int i = 0; i < n; ++i) lists.add(-0.5 * n * 0.005 + i * 0.005, 3.0);  // 5 mm apart
  return lists;
}

void run(benchmark::State &state, const Lists &lists) {
  LineExtractor extractor;
  extractor.setScanPoints(lists.angles, lists.indices, lists.ranges, lists.x, lists.y);
  std::vector<ExtractedLine> lines;
  for (auto _ : state) {
    extractor.extract(lines);
    benchmark::DoNotOptimize(lines.data());
  }
  state.counters["segments"] = double(lines.size());
  state.SetComplexityN(state.range(0));
}

void BM_ExtractRoom(benchmark::State &state) { run(state, room(int(state.range(0)))); }
void BM_ExtractOneWall(benchmark::State &state) { run(state, wall(int(state.range(0)))); }

}  // namespace

BENCHMARK(BM_ExtractRoom)->Arg(360)->Arg(1440)->Arg(4800)->Arg(7200)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_ExtractOneWall)->RangeMultiplier(4)->Range(1000, 64000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK_MAIN();
