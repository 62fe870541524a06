#pragma once
// The yardstick of the benchmarks of per-point work: one sincos of each point's angle over a
// 7200-point scan, x and y written out, timed in turns with the work measured, on the same
// core in the same run. A cost given in sincos per point then says the same on a quiet machine
// and on a busy one, and on any processor.

#include "scan_records.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace sincos_floor {

constexpr int kFloorPoints = 7200;

// x and y of every point of the scan; the scan should hold kFloorPoints points.
class Floor {
 public:
  explicit Floor(const LaserScan &scan) : m_points(scan.points), m_xy(2 * scan.points.size()) {}

  void operator()() {
    double *xy = m_xy.data();
    for (size_t i = 0; i < m_points.size(); ++i) {
      const double r = m_points[i].range, angle = m_points[i].angle;
      xy[2 * i] = r * std::cos(angle);
      xy[2 * i + 1] = r * std::sin(angle);
    }
    benchmark::DoNotOptimize(xy);
    benchmark::ClobberMemory();
  }

 private:
  std::vector<ScanPoint> m_points;
  std::vector<double> m_xy;
};

struct Medians {
  double workUs;
  double floorUs;
  double perPoint() const { return workUs / floorUs; }  // sincos per point
};

// The work and the floor in turns, one of each per run and each going first every other time,
// so that a swing of the machine's load lands on both alike.
template <typename Work, typename FloorRun>
Medians pairedMedians(Work &&work, FloorRun &&floor, int runs) {
  std::vector<double> workUs, floorUs;
  auto time = [](auto &&f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    if (i % 2 == 0) {
      workUs.push_back(time(work));
      floorUs.push_back(time(floor));
    } else {
      floorUs.push_back(time(floor));
      workUs.push_back(time(work));
    }
  }
  auto median = [](std::vector<double> &us) {
    std::nth_element(us.begin(), us.begin() + us.size() / 2, us.end());
    return us[us.size() / 2];
  };
  return {median(workUs), median(floorUs)};
}

// One line per measured piece of work: its median, the floor's, and the ratio.
inline void print(const char *what, const Medians &m) {
  std::printf("%-44s %9.1f us, floor %7.1f us: %5.2f sincos per point\n", what, m.workUs, m.floorUs, m.perPoint());
}

// Pieces of work on one kFloorPoints-point scan, each timed against the floor over that scan and
// printed as it is done.
class Report {
 public:
  explicit Report(const LaserScan &scan) : m_floor(scan) {
    std::printf("\n%zu-point scan, timed in turns with one sincos per point (x and y written out):\n",
                scan.points.size());
  }

  template <typename Work>
  void line(const char *what, Work &&work) {
    print(what, pairedMedians(work, m_floor, kRuns));
  }

 private:
  static constexpr int kRuns = 1001;
  Floor m_floor;
};

}  // namespace sincos_floor
