// Cost of drawing the charts: a range-chart replot (fit the axes, draw) with 10^4, 10^5 and a full
// history of points, and one intensity-chart update plus replot for the intensity track of
// one scan (101 samples around the tracked angle; 7200, a whole dense scan, for comparison).
// Runs on the offscreen platform.
#include "data_plot.h"
#include "qcustomplot_form.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <qcustomplot.h>

#include <cmath>

static void BM_RangeChartReplot(benchmark::State &state) {
  const int points = int(state.range(0));
  DataPlot chart;
  chart.resize(643, 313);
  chart.show();
  const double start = 1.7e9;  // seconds since 1970, like the live stamps
  for (int i = 0; i < points; ++i) chart.onUpdateData(start + i * 0.1, 1500 + 8 * std::sin(i / 90.0) + (i % 13) * 0.5);
  for (auto _ : state) {
    chart.replotData();
    chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
  }
  state.counters["points"] = chart.plot()->graph(0)->dataCount();
}
BENCHMARK(BM_RangeChartReplot)->Arg(10000)->Arg(100000)->Arg(DataPlot::kDefaultHistoryLimit)->Unit(benchmark::kMillisecond);

// One live value: statistics, label, history and the replot it leads to.
static void BM_RangeChartAddAndReplot(benchmark::State &state) {
  const int points = int(state.range(0));
  DataPlot chart;
  chart.resize(643, 313);
  chart.show();
  double stamp = 1.7e9;
  for (int i = 0; i < points; ++i) chart.onUpdateData(stamp += 0.1, 1500 + (i % 13) * 0.5);
  for (auto _ : state) {
    chart.onAddData(stamp += 0.1, 1500);
    chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_RangeChartAddAndReplot)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

static void BM_IntensityChartUpdateAndReplot(benchmark::State &state) {
  const int samples = int(state.range(0));
  QcustomPlotForm chart;
  chart.resize(643, 313);
  chart.show();
  QVector<double> track(samples);
  int scan = 0;
  for (auto _ : state) {
    for (int i = 0; i < samples; ++i) track[i] = 120 + 90 * std::exp(-std::pow((i - samples / 2) / 14.0, 2)) + (i + scan) % 7;
    ++scan;
    chart.onIntensityData(track, 8, 0);
    chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
  }
}
BENCHMARK(BM_IntensityChartUpdateAndReplot)->Arg(101)->Arg(7200)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
