// Replots of one 800x800 scan view holding a 7200-point intensity-coloured scan, against a floor
// drawn with plain QPainter calls into the same image:
//
// - after a geometry change (a resize, a zoom step, a rotation step), when the grid must be drawn
//   again: the floor fills the background and replays the very circles, spokes, ticks, arcs and
//   labels the view drew at that geometry (recorded once through a paint engine of our own, and
//   mapped to device coordinates), then fills one 3x3 square per point in its colour;
// - for a new scan at an unchanged geometry: the floor is the same, without the grid.
//
// The floor knows every position and colour in advance and changes no painter state per point,
// so it is what any hand-written renderer must at least spend. Prints the medians, their ratios,
// and what three views fed at 15 Hz take of one core, measured on real widgets.

#include "intensity_symbol.h"
#include "plot.h"
#include "plot_window.h"
#include "polar_curve.h"
#include "polar_magnifier.h"
#include "scan_scene.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGridLayout>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

namespace {

constexpr int kPoints = 7200;
constexpr int kSidePx = 800;
constexpr int kOtherSidePx = 760;  // where a resize comes from
constexpr double kZoomStep = 0.9;  // one wheel step of the magnifier
constexpr int kViews = 3;
constexpr int kScanHz = 15;

// What the view's items drew, in device pixels, with the pen, brush and font they used.
struct Recorded {
  struct Ellipse {
    QRectF rect;
  };
  struct Lines {
    std::vector<QLineF> lines;
  };
  struct Polyline {
    QPolygonF points;
  };
  struct Path {
    QPainterPath path;
  };
  struct Text {
    QPointF baseline;
    QString text;
    QFont font;
  };
  struct Pixmap {
    QRectF target;
    QPixmap pixmap;
    QRectF source;
  };
  using Shape = std::variant<Ellipse, Lines, Polyline, Path, Text, Pixmap>;
  struct Op {
    QPen pen;
    QBrush brush;
    Shape shape;
  };
  std::vector<Op> ops;
  int count(size_t index) const {
    return static_cast<int>(std::count_if(ops.begin(), ops.end(), [&](const Op &op) { return op.shape.index() == index; }));
  }
};

// A paint engine that only writes down what it is asked to draw. The plot treats it like a
// printer: no grid cache, every item drawn in full.
class RecordingEngine : public QPaintEngine {
 public:
  explicit RecordingEngine(Recorded *out) : QPaintEngine(QPaintEngine::AllFeatures), m_out(out) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState &state) override {
    if (state.state() & DirtyPen) m_pen = state.pen();
    if (state.state() & DirtyBrush) m_brush = state.brush();
    if (state.state() & DirtyTransform) m_transform = state.transform();
  }
  void drawEllipse(const QRectF &rect) override {
    QPainterPath path;
    path.addEllipse(rect);
    if (m_transform.isIdentity() || m_transform.type() == QTransform::TxTranslate)
      add(Recorded::Ellipse{m_transform.mapRect(rect)});
    else
      add(Recorded::Path{m_transform.map(path)});
  }
  void drawEllipse(const QRect &rect) override { drawEllipse(QRectF(rect)); }
  void drawLines(const QLineF *lines, int count) override {
    Recorded::Lines l;
    for (int i = 0; i < count; ++i) l.lines.push_back(m_transform.map(lines[i]));
    add(std::move(l));
  }
  void drawLines(const QLine *lines, int count) override {
    for (int i = 0; i < count; ++i) {
      const QLineF line(lines[i]);
      drawLines(&line, 1);
    }
  }
  void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override {
    add(Recorded::Polyline{m_transform.map(QPolygonF(QVector<QPointF>(points, points + count)))});
  }
  void drawPolygon(const QPoint *points, int count, PolygonDrawMode mode) override {
    QVector<QPointF> f;
    for (int i = 0; i < count; ++i) f += QPointF(points[i]);
    drawPolygon(f.constData(), count, mode);
  }
  void drawPath(const QPainterPath &path) override { add(Recorded::Path{m_transform.map(path)}); }
  void drawTextItem(const QPointF &p, const QTextItem &item) override {
    add(Recorded::Text{m_transform.map(p), item.text(), item.font()});
  }
  void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &sr) override {
    add(Recorded::Pixmap{m_transform.mapRect(r), pm, sr});
  }
  void drawRects(const QRectF *, int) override {}  // only the background, which the floor fills itself

 private:
  void add(Recorded::Shape shape) { m_out->ops.push_back({m_pen, m_brush, std::move(shape)}); }
  Recorded *m_out;
  QPen m_pen;
  QBrush m_brush;
  QTransform m_transform;
};

class RecordingDevice : public QPaintDevice {
 public:
  RecordingDevice(QSize size, Recorded *out) : m_size(size), m_engine(out) {}
  QPaintEngine *paintEngine() const override { return &m_engine; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    // Fonts and the plot's geometry must come out as in the image the view paints into.
    static const QImage reference(1, 1, QImage::Format_ARGB32_Premultiplied);
    switch (metric) {
      case PdmWidth:
        return m_size.width();
      case PdmHeight:
        return m_size.height();
      case PdmWidthMM:
        return m_size.width() * 254 / (reference.logicalDpiX() * 10);
      case PdmHeightMM:
        return m_size.height() * 254 / (reference.logicalDpiY() * 10);
      case PdmNumColors:
        return INT_MAX;
      case PdmDepth:
        return 32;
      case PdmDpiX:
      case PdmPhysicalDpiX:
        return reference.logicalDpiX();
      case PdmDpiY:
      case PdmPhysicalDpiY:
        return reference.logicalDpiY();
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
    }
    return 0;
  }

 private:
  QSize m_size;
  mutable RecordingEngine m_engine;
};

// The view in one state, and that state's floor.
struct Frame {
  Recorded grid;
  QSize size;
  std::vector<QRect> squares;  // one 3x3 square per point, as the 2x2 symbol with its outline covers
  std::vector<QColor> colours;
};

struct Fixture {
  std::unique_ptr<Plot> plot;
  ScanScene scene;
  QImage image{kSidePx, kSidePx, QImage::Format_ARGB32_Premultiplied};
  QImage otherImage{kOtherSidePx, kOtherSidePx, QImage::Format_ARGB32_Premultiplied};

  Fixture() {
    plot = std::make_unique<Plot>(nullptr, PlotWindow::kScanCapacity);
    plot->resize(kSidePx, kSidePx);
    plot->layoutOverlays(false);
    RoomSpec room;
    room.count = kPoints;
    scene = roomScene(room);
    plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
    plot->updateLaserScan(scene.points, scene.intensities, true);
    // Something on the small curves, as while a user tracks a point.
    plot->updateMouseTracking(scene.points[kPoints / 3].x(), scene.points[kPoints / 3].y(), 60.0, kPoints / 3);
    plot->baseLine(120.0);
  }

  QImage &imageFor(QSize size) { return size.width() == kSidePx ? image : otherImage; }

  void replot() {
    QImage &target = imageFor(plot->size());
    QPainter painter(&target);
    plot->drawCanvas(&painter, QRectF(target.rect()));
  }

  // Records the current state of the view as a floor frame.
  Frame record() {
    Frame frame;
    frame.size = plot->size();
    PolarCurve *scan = plot->curve(QStringLiteral("scan"));
    scan->setVisible(false);
    {
      RecordingDevice device(frame.size, &frame.grid);
      QPainter painter(&device);
      plot->drawCanvas(&painter, QRectF(QPointF(0, 0), QSizeF(frame.size)));
    }
    scan->setVisible(true);
    for (int i = 0; i < kPoints; ++i) {
      const QPointF p = scene.points[i];
      const QPointF pos = plot->canvas()->transform(QwtPointPolar(p.x() * 180.0 / M_PI, p.y()));
      frame.squares.push_back(QRect(qRound(pos.x()) - 1, qRound(pos.y()) - 1, 3, 3));
      frame.colours.push_back(intensityColor(scene.intensities[i].y(), scene.minIntensity, scene.maxIntensity));
    }
    return frame;
  }

  void floor(const Frame &frame, bool withGrid) {
    QImage &target = imageFor(frame.size);
    QPainter painter(&target);
    painter.fillRect(target.rect(), QColor(13, 34, 97));
    if (withGrid) {
      const QPen *pen = nullptr;
      const QBrush *brush = nullptr;
      for (const Recorded::Op &op : frame.grid.ops) {
        if (!pen || op.pen != *pen) painter.setPen(*(pen = &op.pen));
        if (!brush || op.brush != *brush) painter.setBrush(*(brush = &op.brush));
        std::visit(
            [&](const auto &shape) {
              using T = std::decay_t<decltype(shape)>;
              if constexpr (std::is_same_v<T, Recorded::Ellipse>) {
                painter.drawEllipse(shape.rect);
              } else if constexpr (std::is_same_v<T, Recorded::Lines>) {
                painter.drawLines(shape.lines.data(), static_cast<int>(shape.lines.size()));
              } else if constexpr (std::is_same_v<T, Recorded::Polyline>) {
                painter.drawPolyline(shape.points);
              } else if constexpr (std::is_same_v<T, Recorded::Path>) {
                painter.drawPath(shape.path);
              } else if constexpr (std::is_same_v<T, Recorded::Text>) {
                if (painter.font() != shape.font) painter.setFont(shape.font);
                painter.drawText(shape.baseline, shape.text);
              } else {
                painter.drawPixmap(shape.target, shape.pixmap, shape.source);
              }
            },
            op.shape);
      }
    }
    for (size_t i = 0; i < frame.squares.size(); ++i) painter.fillRect(frame.squares[i], frame.colours[i]);
  }
};

Fixture *fixture = nullptr;

// One geometry change between two states A and B of the view, timed together with the replot
// it causes, alternately A -> B and B -> A.
struct Change {
  const char *name;
  std::function<void(bool toB)> apply;
  Frame floorA, floorB;
};
std::vector<Change> changes;

// Every change starts from the whole view at 800x800.
void resetGeometry() {
  fixture->plot->resize(kSidePx, kSidePx);
  fixture->plot->unzoom();
}

void setupChanges() {
  Plot &plot = *fixture->plot;
  changes.push_back({"resize",
                     [&plot](bool toB) {
                       const int side = toB ? kOtherSidePx : kSidePx;
                       plot.resize(side, side);
                     },
                     {},
                     {}});
  changes.push_back({"zoom step",
                     [&plot](bool toB) {
                       // Zoomed in onto the room's far wall; one wheel step further in and back.
                       const ZoomState from{QwtPointPolar(30.0, 200.0), toB ? 0.5 : 0.5 * kZoomStep};
                       const ZoomState next = PolarMagnifier::stepZoom(from, toB ? kZoomStep : 1.0 / kZoomStep);
                       plot.zoom(next.pos, next.factor);
                     },
                     {},
                     {}});
  changes.push_back({"rotation step",
                     [&plot](bool toB) { toB ? plot.rotate() : plot.ClockwiseRotate(); },
                     {},
                     {}});
  for (Change &change : changes) {
    change.apply(false);
    change.floorA = fixture->record();
    change.apply(true);
    change.floorB = fixture->record();
    resetGeometry();
  }
}

void BM_ReplotAfterChange(benchmark::State &state) {
  Change &change = changes[state.range(0)];
  state.SetLabel(change.name);
  bool toB = true;
  for (auto _ : state) {
    change.apply(toB);
    fixture->replot();
    toB = !toB;
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  resetGeometry();
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReplotAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FloorAfterChange(benchmark::State &state) {
  Change &change = changes[state.range(0)];
  state.SetLabel(change.name);
  bool toB = true;
  for (auto _ : state) {
    fixture->floor(toB ? change.floorB : change.floorA, true);
    toB = !toB;
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FloorAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A new scan, nothing else changed: what the view costs 15 times a second per module.
void BM_ScanReplot(benchmark::State &state) {
  for (auto _ : state) {
    fixture->plot->updateLaserScan(fixture->scene.points, fixture->scene.intensities, true);
    fixture->replot();
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScanReplot)->Unit(benchmark::kMillisecond);

void BM_ScanFloor(benchmark::State &state) {
  const Frame &frame = changes[0].floorA;
  for (auto _ : state) {
    fixture->floor(frame, false);
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);

struct Medians {
  double viewMs;
  double floorMs;
};

// The view and its floor timed in turns, one of each per iteration and each going first every
// other time, so a swing of the machine's load lands on both alike rather than on whichever
// happened to be measured while it lasted.
template <typename View, typename Floor>
Medians pairedMedians(View &&view, Floor &&floor, int runs) {
  std::vector<double> viewMs, floorMs;
  auto time = [](auto &&f, int i) {
    const auto t0 = std::chrono::steady_clock::now();
    f(i);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (int i = 0; i < runs; ++i) {
    if (i % 4 < 2) {
      viewMs.push_back(time(view, i));
      floorMs.push_back(time(floor, i));
    } else {
      floorMs.push_back(time(floor, i));
      viewMs.push_back(time(view, i));
    }
  }
  auto median = [runs](std::vector<double> &ms) {
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[runs / 2];
  };
  return {median(viewMs), median(floorMs)};
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Three module views in one window, as the main window lays them out, each handed a 7200-point
// scan 15 times a second with the calls the scan handler makes; the event loop paints them. The
// CPU time of the whole process per second of wall time, idle loop included.
double threeViewsCpuShare(double seconds) {
  QWidget window;
  auto *grid = new QGridLayout(&window);
  PlotWindow *views[kViews];
  for (int i = 0; i < kViews; ++i) views[i] = new PlotWindow(&window);
  grid->addWidget(views[0], 0, 0);
  grid->addWidget(views[1], 0, 1);
  grid->addWidget(views[2], 1, 0, 1, 2);
  window.resize(1600, 1000);
  window.show();
  QCoreApplication::processEvents();
  const ScanScene &scene = fixture->scene;
  int scan = 0;
  auto feed = [&](int module) {
    Plot *plot = views[module]->plot;
    plot->updateRV7Info(QStringLiteral("模块%1").arg(module + 1));
    plot->clear();
    plot->setIntensityRange(scene.minIntensity, scene.maxIntensity);
    const int tracked = (scan * 7) % kPoints;
    plot->updateMouseTracking(scene.points[tracked].x(), scene.points[tracked].y(), scene.intensities[tracked].y(), tracked);
    plot->updateLaserScan(scene.points, scene.intensities, true);
    plot->updateScanFrequency(QStringLiteral("15.0(15.0)Hz"));
    plot->updateSampleRate(QStringLiteral("108.0(108.0)K"));
    plot->replot();
  };
  QTimer timer;
  timer.setTimerType(Qt::PreciseTimer);
  timer.setInterval(1000 / kScanHz);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    for (int module = 0; module < kViews; ++module) feed(module);
    ++scan;
  });
  timer.start();
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
  QElapsedTimer wall;
  const double cpuBefore = cpuSeconds();
  wall.start();
  loop.exec();
  const double share = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
  std::printf("three views: %d scans each in %.1f s\n", scan, wall.elapsed() / 1000.0);
  return share;
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Fixture f;
  fixture = &f;
  setupChanges();
  const Recorded &grid = changes[0].floorA.grid;
  std::printf("floor at 800x800: %d circles, %d line runs, %d paths, %d polylines, %d labels, %d pixmaps, %d points\n",
              grid.count(0), grid.count(1), grid.count(3), grid.count(2), grid.count(4), grid.count(5), kPoints);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  constexpr int kRuns = 301;
  for (Change &change : changes) {
    // Both draw the state of turn i, so each image sees the same sizes in the same order.
    const Medians m = pairedMedians(
        [&](int i) {
          change.apply(i % 2 == 0);
          f.replot();
        },
        [&](int i) { f.floor(i % 2 == 0 ? change.floorB : change.floorA, true); }, kRuns);
    resetGeometry();
    std::printf("after a %s: median replot %.3f ms, plain QPainter floor %.3f ms, ratio %.2f\n", change.name,
                m.viewMs, m.floorMs, m.viewMs / m.floorMs);
  }
  const Medians scan = pairedMedians(
      [&](int) {
        f.plot->updateLaserScan(f.scene.points, f.scene.intensities, true);
        f.replot();
      },
      [&](int) { f.floor(changes[0].floorA, false); }, kRuns);
  const double scanMs = scan.viewMs;
  std::printf("new %d-point scan: median replot %.3f ms, plain QPainter floor %.3f ms, ratio %.2f\n", kPoints, scanMs,
              scan.floorMs, scanMs / scan.floorMs);
  std::printf("three views at %d Hz, drawing alone: %.1f %% of one core\n", kScanHz, 100.0 * kViews * kScanHz * scanMs / 1000.0);
  const double share = threeViewsCpuShare(5.0);
  std::printf("three views at %d Hz, whole process on real widgets: %.1f %% of one core\n", kScanHz, 100.0 * share);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  fixture = nullptr;
  return 0;
}
