// A full replot of one 800x800 scan view (4800 intensity-coloured points, grid and axes) against
// the floor: the same 4800 coloured rectangles drawn with plain QPainter calls into the same
// image. Prints the medians and their ratio at the end.

#include "intensity_symbol.h"
#include "plot.h"
#include "polar_curve.h"
#include "scan_scene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPoints = 4800;
constexpr int kSidePx = 800;

struct Fixture {
  std::unique_ptr<Plot> plot;
  ScanScene scene;
  QImage image{kSidePx, kSidePx, QImage::Format_ARGB32_Premultiplied};
  QVector<QPointF> positions;
  QVector<QColor> colours;

  Fixture() {
    plot = std::make_unique<Plot>(nullptr, 7200);
    plot->resize(kSidePx, kSidePx);
    plot->layoutOverlays(false);
    RoomSpec room;
    room.count = kPoints;
    scene = roomScene(room);
    plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
    plot->updateLaserScan(scene.points, scene.intensities, true);
    for (int i = 0; i < kPoints; ++i) {
      const QPointF p = scene.points[i];
      positions += plot->canvas()->transform(QwtPointPolar(p.x() * 180.0 / M_PI, p.y()));
      colours += intensityColor(scene.intensities[i].y(), scene.minIntensity, scene.maxIntensity);
    }
  }

  void replot() {
    QPainter painter(&image);
    plot->drawCanvas(&painter, QRectF(image.rect()));
  }

  // What any hand-written renderer must at least do: background, then one coloured 2x2 square
  // with a 1 px outline per point.
  void floor() {
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(13, 34, 97));
    QPen pen(Qt::white, 0);
    pen.setJoinStyle(Qt::MiterJoin);
    for (int i = 0; i < kPoints; ++i) {
      pen.setColor(colours[i]);
      painter.setPen(pen);
      painter.setBrush(colours[i]);
      painter.drawRect(QRect(qRound(positions[i].x()) - 1, qRound(positions[i].y()) - 1, 2, 2));
    }
  }
};

Fixture *fixture = nullptr;

void BM_ScanViewReplot(benchmark::State &state) {
  for (auto _ : state) {
    fixture->replot();
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScanViewReplot)->Unit(benchmark::kMillisecond);

void BM_PlainQPainterFloor(benchmark::State &state) {
  for (auto _ : state) {
    fixture->floor();
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainQPainterFloor)->Unit(benchmark::kMillisecond);

template <typename F>
double medianMs(F &&f, int runs) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
  return ms[runs / 2];
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fixture f;
  fixture = &f;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const double replotMs = medianMs([&] { f.replot(); }, 301);
  const double floorMs = medianMs([&] { f.floor(); }, 301);
  std::printf("median replot %.3f ms, plain QPainter floor %.3f ms, ratio %.2f\n", replotMs, floorMs,
              replotMs / floorMs);
  fixture = nullptr;
  return 0;
}
