// Cost of each scan filter and of the whole chain, per scan, at the RV7 packet size (160 points)
// and at two full-revolution sizes (1440, 7200). The scene is a rectangular room seen from off
// its centre, with millimetre jitter, a few dropped points and the occasional status value.
//
// Then each filter and the chain on the 7200-point scan, timed in turns with one sincos of each
// of its points (x and y written out) in the same run, and given in sincos per point. The goal
// for the whole chain is at most 3. A filter is handed the same scan over and over, as a lidar
// sends the same angles revolution after revolution; only the ranges of a real lidar differ.
#include "filter_chain.h"
#include "laser_fuse.h"
#include "noise_filter.h"
#include "ping_pang_filter.h"
#include "room_geometry.h"
#include "sincos_floor.h"
#include "sun_glass_filter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

LaserScan roomScan(int n) {
  std::mt19937 rng{uint32_t(n)};
  std::normal_distribution<double> jitterM(0.0, 0.003);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Walls of a 6 m x 4 m room; the sensor stands 1 m right of and 0.5 m above its centre.
  const double left = -4.0, right = 2.0, bottom = -2.5, top = 1.5;
  LaserScan scan;
  scan.config.minAngle = 0.f;
  scan.config.maxAngle = float(2 * kPi * (n - 1) / n);
  scan.config.angleIncrement = float(2 * kPi / n);
  scan.config.minRange = 0.05f;
  scan.config.maxRange = 30.f;
  scan.scanFrequency = 10.0;
  scan.intensityBits = 8;
  for (int i = 0; i < n; ++i) {
    const double angle = 2 * kPi * i / n;
    double range = rangeToRoomWall(angle, left, right, bottom, top) + jitterM(rng);
    const double roll = unit(rng);
    if (roll < 0.01) range = 0.0;
    else if (roll < 0.012) range = 16.0;
    scan.points.push_back({float(angle), float(range), float(40 + 200 * unit(rng))});
  }
  scan.pointCount = n;
  return scan;
}

template <class Filter>
void filterBench(benchmark::State &state, int mode) {
  const LaserScan scan = roomScan(int(state.range(0)));
  Filter filter;
  filter.setMode(mode);
  LaserScan out;
  for (auto _ : state) {
    filter.filter(scan, 0, 0, out);
    benchmark::DoNotOptimize(out.points.data());
  }
}

void BM_Noise(benchmark::State &state) { filterBench<NoiseFilter>(state, 0); }
void BM_Tail(benchmark::State &state) { filterBench<NoiseFilter>(state, 1); }
void BM_Glare(benchmark::State &state) { filterBench<SunGlassFilter>(state, 0); }
void BM_StatusCode(benchmark::State &state) { filterBench<PingPangFilter>(state, 0); }
void BM_Jitter(benchmark::State &state) { filterBench<LaserFuse>(state, 0); }

void BM_WholeChain(benchmark::State &state) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("bench.ini"), QSettings::IniFormat);
  FilterChain chain(settings);
  for (FilterInterface *filter : chain.filters()) chain.setEnabled(filter, true);
  const LaserScan scan = roomScan(int(state.range(0)));
  for (auto _ : state) {
    LaserScan out = chain.run(scan, 0, 0);
    benchmark::DoNotOptimize(out.points.data());
  }
}

}  // namespace

#define SCAN_SIZES ->Arg(160)->Arg(1440)->Arg(7200)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Noise) SCAN_SIZES;
BENCHMARK(BM_Tail) SCAN_SIZES;
BENCHMARK(BM_Glare) SCAN_SIZES;
BENCHMARK(BM_StatusCode) SCAN_SIZES;
BENCHMARK(BM_Jitter) SCAN_SIZES;
BENCHMARK(BM_WholeChain) SCAN_SIZES;

namespace {

// Each filter, and the chain with every filter on, against the floor.
void printAgainstFloor() {
  const LaserScan scan = roomScan(sincos_floor::kFloorPoints);
  sincos_floor::Report report(scan);
  NoiseFilter noise, tail;
  tail.setMode(1);
  SunGlassFilter glare;
  PingPangFilter status;
  LaserFuse jitter;
  const std::pair<const char *, FilterInterface *> filters[] = {
      {"noise", &noise}, {"tail", &tail}, {"glare", &glare}, {"status code", &status}, {"jitter", &jitter}};
  LaserScan out;
  for (const auto &[name, filter] : filters) {
    report.line(name, [&, filter = filter] {
      filter->filter(scan, 0, 0, out);
      benchmark::DoNotOptimize(out.points.data());
    });
  }
  QTemporaryDir dir;
  QSettings settings(dir.filePath("bench.ini"), QSettings::IniFormat);
  FilterChain chain(settings);
  for (FilterInterface *filter : chain.filters()) chain.setEnabled(filter, true);
  report.line("whole chain (goal at most 3)", [&] {
    LaserScan filtered = chain.run(scan, 0, 0);
    benchmark::DoNotOptimize(filtered.points.data());
  });
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);  // the filters translate their names
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  printAgainstFloor();
  return 0;
}
