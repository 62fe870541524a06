// Replots of one 800x800 scan view holding a 7200-point intensity-coloured scan, against a floor:
// the same picture drawn the fastest plain way, by code that knows it in advance.
//
// - After a geometry change (a resize, a zoom step, a rotation step), when the grid must be drawn
//   again: the floor fills the background, replays through QPainter what the view's items below
//   the scan drew at that geometry (the grid's circles, spokes, ticks, arcs and labels), writes
//   one 3x3 square per point in its colour straight into the image's scan lines, then replays the
//   items above the scan (the reference line, the tracking ray) with their clips. The items are
//   recorded once through a paint engine of our own, in device coordinates.
// - For a new scan at an unchanged geometry: the floor copies the background and the items below
//   the scan from a picture it keeps (what any renderer keeps when only the scan changes), then
//   writes the squares and replays the items above, as above.
//
// The floor knows every square's place, clip and colour, and clears the vector registers' upper
// halves after Qt's fills as the view does, so that its squares never wait behind the AVX/SSE
// transition. Two checks say whether it is a floor at all, and make the benchmark fail when it is
// not: its pictures must equal the view's pixel for pixel, and writing its squares must cost no
// more than the view's own drawing of the scan's points. Prints the medians of the view and the
// floor timed in turns, their ratios, and what three views fed at 15 Hz take of one core,
// measured on real widgets.

#include "intensity_symbol.h"
#include "plot.h"
#include "plot_window.h"
#include "polar_curve.h"
#include "polar_magnifier.h"
#include "scan_scene.h"
#include "vector_state.h"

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

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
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
  // Lines or rectangles drawn in one call.
  template <typename T>
  struct Run {
    std::vector<T> items;
  };
  using Lines = Run<QLineF>;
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
  using Rects = Run<QRectF>;
  // A clip as the painter set it (a path or a region, combined by op), or clipping switched on or
  // off.
  struct Clip {
    std::variant<QPainterPath, QRegion, bool> clip;
    Qt::ClipOperation op;
  };
  using Shape = std::variant<Ellipse, Lines, Polyline, Path, Text, Pixmap, Rects, Clip>;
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
  void setOutput(Recorded *out) { m_out = out; }
  void updateState(const QPaintEngineState &state) override {
    if (state.state() & DirtyPen) m_pen = state.pen();
    if (state.state() & DirtyBrush) m_brush = state.brush();
    // A clip is given in the coordinates of the transform that comes with it.
    if (state.state() & DirtyTransform) m_transform = state.transform();
    if (state.state() & DirtyClipRegion) add(Recorded::Clip{m_transform.map(state.clipRegion()), state.clipOperation()});
    if (state.state() & DirtyClipPath) add(Recorded::Clip{m_transform.map(state.clipPath()), state.clipOperation()});
    if (state.state() & DirtyClipEnabled) add(Recorded::Clip{state.isClipEnabled(), Qt::NoClip});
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
  void drawLines(const QLineF *lines, int count) override { addRun<QLineF>(lines, count); }
  void drawLines(const QLine *lines, int count) override { addRun<QLineF>(lines, count); }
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
  void drawRects(const QRectF *rects, int count) override { addRun<QRectF>(rects, count); }
  void drawRects(const QRect *rects, int count) override { addRun<QRectF>(rects, count); }

 private:
  void add(Recorded::Shape shape) { m_out->ops.push_back({m_pen, m_brush, std::move(shape)}); }
  QLineF mapped(const QLineF &line) const { return m_transform.map(line); }
  QRectF mapped(const QRectF &rect) const { return m_transform.mapRect(rect); }
  template <typename T, typename Given>
  void addRun(const Given *items, int count) {
    Recorded::Run<T> run;
    for (int i = 0; i < count; ++i) run.items.push_back(mapped(T(items[i])));
    add(std::move(run));
  }
  Recorded *m_out;
  QPen m_pen;
  QBrush m_brush;
  QTransform m_transform;
};

class RecordingDevice : public QPaintDevice {
 public:
  RecordingDevice(QSize size, Recorded *out) : m_size(size), m_engine(out) {}
  QPaintEngine *paintEngine() const override { return &m_engine; }
  void setOutput(Recorded *out) { m_engine.setOutput(out); }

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

// One point's square, as the 2x2 symbol with its outline covers it, clipped to the image.
struct Square {
  qsizetype first;  // the top left pixel's index in the image's pixels
  int width, height;
  QRgb colour;
};

// The view in one state, and that state's floor.
struct Frame {
  Recorded under;  // the items the view draws below the scan: the grid
  Recorded over;   // and above it: the reference line, the tracking ray
  QSize size;
  std::vector<Square> squares;  // in the scan's order, so that overlaps come out as in the view
  // For new scans at this state: the background and the items below the scan as the floor drew
  // them, kept, as any renderer keeps what a scan does not change.
  QImage kept;
};

// Replays what the view's items drew, with the same pens, brushes, fonts and clips.
void replay(QPainter &painter, const Recorded &recorded) {
  const QPen *pen = nullptr;
  const QBrush *brush = nullptr;
  for (const Recorded::Op &op : recorded.ops) {
    if (!pen || op.pen != *pen) painter.setPen(*(pen = &op.pen));
    if (!brush || op.brush != *brush) painter.setBrush(*(brush = &op.brush));
    std::visit(
        [&](const auto &shape) {
          using T = std::decay_t<decltype(shape)>;
          if constexpr (std::is_same_v<T, Recorded::Ellipse>) {
            painter.drawEllipse(shape.rect);
          } else if constexpr (std::is_same_v<T, Recorded::Lines>) {
            painter.drawLines(shape.items.data(), static_cast<int>(shape.items.size()));
          } else if constexpr (std::is_same_v<T, Recorded::Polyline>) {
            painter.drawPolyline(shape.points);
          } else if constexpr (std::is_same_v<T, Recorded::Path>) {
            painter.drawPath(shape.path);
          } else if constexpr (std::is_same_v<T, Recorded::Text>) {
            if (painter.font() != shape.font) painter.setFont(shape.font);
            painter.drawText(shape.baseline, shape.text);
          } else if constexpr (std::is_same_v<T, Recorded::Pixmap>) {
            painter.drawPixmap(shape.target, shape.pixmap, shape.source);
          } else if constexpr (std::is_same_v<T, Recorded::Rects>) {
            painter.drawRects(shape.items.data(), static_cast<int>(shape.items.size()));
          } else if (const auto *path = std::get_if<QPainterPath>(&shape.clip)) {
            painter.setClipPath(*path, shape.op);
          } else if (const auto *region = std::get_if<QRegion>(&shape.clip)) {
            painter.setClipRegion(*region, shape.op);
          } else {
            painter.setClipping(std::get<bool>(shape.clip));
          }
        },
        op.shape);
  }
}

// Qt's fills leave the vector registers' upper halves in use; the floor clears them after each,
// as the view does, or its squares pay for the transition.
void writeSquares(QImage &target, const std::vector<Square> &squares) {
  clearUpperVectorState();
  // A painter may be painting on the image, as on the view's: the very buffer it paints into.
  auto *bits = reinterpret_cast<QRgb *>(const_cast<uchar *>(target.constBits()));
  const qsizetype stride = target.bytesPerLine() / static_cast<int>(sizeof(QRgb));
  for (const Square &square : squares) {
    QRgb *row = bits + square.first;
    if (square.width == 3 && square.height == 3) {
      row[0] = row[1] = row[2] = square.colour;
      row += stride;
      row[0] = row[1] = row[2] = square.colour;
      row += stride;
      row[0] = row[1] = row[2] = square.colour;
      continue;
    }
    for (int y = 0; y < square.height; ++y, row += stride)
      for (int x = 0; x < square.width; ++x) row[x] = square.colour;
  }
}

struct Fixture {
  std::unique_ptr<Plot> plot;
  ScanScene scene;
  QImage image{kSidePx, kSidePx, QImage::Format_ARGB32_Premultiplied};
  QImage otherImage{kOtherSidePx, kOtherSidePx, QImage::Format_ARGB32_Premultiplied};
  QRgb background = 0;

  Fixture() {
    plot = std::make_unique<Plot>(nullptr, PlotWindow::kScanCapacity);
    plot->resize(kSidePx, kSidePx);
    plot->layoutOverlays(false);
    background = plot->plotBackground().color().rgba();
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

  // The view's own drawing of the scan's points alone, as its replot draws that item, over
  // whatever the image holds.
  void drawScanPoints() {
    QImage &target = imageFor(plot->size());
    const QRectF canvasRect(target.rect());
    const QRectF pr = plot->plotRect(canvasRect);
    const double radiusPx = pr.width() / 2.0;
    QPainter painter(&target);
    painter.setClipRect(canvasRect);
    clearUpperVectorState();
    plot->curve(QStringLiteral("scan"))
        ->draw(&painter, plot->scaleMap(PolarPlot::ScaleAzimuth, radiusPx),
               plot->scaleMap(PolarPlot::ScaleRadius, radiusPx), pr.center(), radiusPx, canvasRect);
  }

  // Records the current state of the view as a floor frame: each item but the scan drawn as
  // the view draws it when it cannot keep a grid (printing), the scan as its squares.
  Frame record() {
    Frame frame;
    frame.size = plot->size();
    const QRectF canvasRect(QPointF(0, 0), QSizeF(frame.size));
    const QRectF pr = plot->plotRect(canvasRect);
    const double radiusPx = pr.width() / 2.0;
    const QwtScaleMap azimuthMap = plot->scaleMap(PolarPlot::ScaleAzimuth, radiusPx);
    const QwtScaleMap radialMap = plot->scaleMap(PolarPlot::ScaleRadius, radiusPx);
    const PolarItem *scan = plot->curve(QStringLiteral("scan"));
    {
      RecordingDevice device(frame.size, &frame.under);
      QPainter painter(&device);
      for (const PolarItem *item : plot->itemList()) {
        if (item == scan) {
          device.setOutput(&frame.over);
          continue;
        }
        if (!item->isVisible()) continue;
        painter.save();
        painter.setClipRect(canvasRect);
        item->draw(&painter, azimuthMap, radialMap, pr.center(), radiusPx, canvasRect);
        painter.restore();
      }
    }
    const QImage &target = imageFor(frame.size);
    const qsizetype stride = target.bytesPerLine() / static_cast<int>(sizeof(QRgb));
    for (int i = 0; i < kPoints; ++i) {
      const QPointF p = scene.points[i];
      const QPointF pos = plot->canvas()->transform(QwtPointPolar(p.x() * 180.0 / M_PI, p.y()));
      const QRect square = QRect(qRound(pos.x()) - 1, qRound(pos.y()) - 1, 3, 3) & target.rect();
      if (square.isEmpty()) continue;
      const QRgb colour = intensityColor(scene.intensities[i].y(), scene.minIntensity, scene.maxIntensity).rgba();
      frame.squares.push_back({square.top() * stride + square.left(), square.width(), square.height(), colour});
    }
    return frame;
  }

  // Keeps what a new scan at the frame's state does not change.
  void keep(Frame &frame) {
    frame.kept = QImage(frame.size, QImage::Format_ARGB32_Premultiplied);
    frame.kept.fill(background);
    QPainter painter(&frame.kept);
    replay(painter, frame.under);
  }

  // The floor after a geometry change: everything drawn.
  void floor(const Frame &frame) {
    QImage &target = imageFor(frame.size);
    target.fill(background);
    clearUpperVectorState();
    QPainter painter(&target);
    replay(painter, frame.under);
    writeSquares(target, frame.squares);
    replay(painter, frame.over);
  }

  // The floor for a new scan: what the scan does not change copied from the kept picture.
  void floorForScan(const Frame &frame) {
    QImage &target = imageFor(frame.size);
    std::memcpy(target.bits(), frame.kept.constBits(), static_cast<size_t>(frame.kept.sizeInBytes()));
    writeSquares(target, frame.squares);
    QPainter painter(&target);
    replay(painter, frame.over);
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

// A rotation step turns the view from where it is, so a change's turns go A, B, A, ... from the
// view as it starts (which is state B of the rotation) and end at B again.
void endChange(Change &change, bool atB) {
  if (!atB) change.apply(true);
  resetGeometry();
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
    endChange(change, true);
  }
  // New scans are drawn at the first change's first state, the view as it starts.
  fixture->keep(changes[0].floorA);
}

void BM_ReplotAfterChange(benchmark::State &state) {
  Change &change = changes[state.range(0)];
  state.SetLabel(change.name);
  bool toB = false;
  for (auto _ : state) {
    change.apply(toB);
    fixture->replot();
    toB = !toB;
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  endChange(change, toB);  // toB: the last turn went to A
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ReplotAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_FloorAfterChange(benchmark::State &state) {
  Change &change = changes[state.range(0)];
  state.SetLabel(change.name);
  bool toB = false;
  for (auto _ : state) {
    fixture->floor(toB ? change.floorB : change.floorA);
    toB = !toB;
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_FloorAfterChange)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One drawing after another at the view's starting state.
template <typename Draw>
void timeAtStart(benchmark::State &state, Draw draw) {
  for (auto _ : state) {
    draw(changes[0].floorA);
    benchmark::DoNotOptimize(fixture->image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// A new scan, nothing else changed: what the view costs 15 times a second per module.
void BM_ScanReplot(benchmark::State &state) {
  timeAtStart(state, [](const Frame &) {
    fixture->plot->updateLaserScan(fixture->scene.points, fixture->scene.intensities, true);
    fixture->replot();
  });
}
BENCHMARK(BM_ScanReplot)->Unit(benchmark::kMillisecond);

void BM_ScanFloor(benchmark::State &state) {
  timeAtStart(state, [](const Frame &frame) { fixture->floorForScan(frame); });
}
BENCHMARK(BM_ScanFloor)->Unit(benchmark::kMillisecond);

// The scan's points alone, by the view and by the floor: the floor must not be the slower.
void BM_ScanPoints(benchmark::State &state) {
  timeAtStart(state, [](const Frame &) { fixture->drawScanPoints(); });
}
BENCHMARK(BM_ScanPoints)->Unit(benchmark::kMillisecond);

void BM_FloorSquares(benchmark::State &state) {
  timeAtStart(state, [](const Frame &frame) { writeSquares(fixture->image, frame.squares); });
}
BENCHMARK(BM_FloorSquares)->Unit(benchmark::kMillisecond);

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

// Figures taken on a shared machine mean little without the processors they ran on and the load
// around them.
void printMachine(const char *when) {
  QStringList processors;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0)
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &set)) processors += QString::number(cpu);
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("%s: on processors %s, load average %.2f %.2f %.2f\n", when, qPrintable(processors.join(',')), load[0],
              load[1], load[2]);
}

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  printMachine("at the start");
  Fixture f;
  fixture = &f;
  setupChanges();
  const Frame &start = changes[0].floorA;
  auto count = [&](size_t shape) { return start.under.count(shape) + start.over.count(shape); };
  std::printf("floor at 800x800: %d circles, %d line runs, %d paths, %d polylines, %d labels, %d pixmaps, %d clips, "
              "%d points\n",
              count(0), count(1), count(3), count(2), count(4), count(5), count(7), kPoints);
  int status = 0;
  // The floor must draw the very picture the view draws, or it measures something else.
  int differing = 0;
  auto compare = [&](const std::function<void()> &view, const std::function<void()> &floor) {
    view();
    const QImage drawn = f.imageFor(f.plot->size()).copy();
    floor();
    const QImage &floorDrawn = f.imageFor(f.plot->size());
    for (int y = 0; y < drawn.height(); ++y) {
      const auto *a = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
      const auto *b = reinterpret_cast<const QRgb *>(floorDrawn.constScanLine(y));
      for (int x = 0; x < drawn.width(); ++x) differing += a[x] != b[x];
    }
  };
  for (Change &change : changes) {
    for (bool toB : {false, true}) {
      compare(
          [&] {
            change.apply(toB);
            f.replot();
          },
          [&] { f.floor(toB ? change.floorB : change.floorA); });
    }
    endChange(change, true);
  }
  compare([&] { f.replot(); }, [&] { f.floorForScan(start); });
  std::printf("pixels where the floor's pictures differ from the view's, in all %d states: %d\n",
              2 * static_cast<int>(changes.size()) + 1, differing);
  if (differing != 0) {
    std::printf("NOT A FLOOR: the floor draws another picture than the view\n");
    status = 1;
  }

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();

  constexpr int kRuns = 301;
  // The view pays for what the floor knows in advance: where each point lands and its colour.
  // Writing the squares must still cost the floor no more than the view's whole drawing of them.
  const Medians points =
      pairedMedians([&](int) { f.drawScanPoints(); }, [&](int) { writeSquares(f.image, start.squares); }, kRuns);
  std::printf("the %d points alone at 800x800: median view drawing %.3f ms, floor's squares %.3f ms, ratio %.2f\n",
              kPoints, points.viewMs, points.floorMs, points.viewMs / points.floorMs);
  if (points.floorMs > points.viewMs) {
    std::printf("NOT A FLOOR: the floor's squares are slower than the view's own drawing of the points\n");
    status = 1;
  }
  for (Change &change : changes) {
    // Both draw the state of turn i, so each image sees the same sizes in the same order.
    const Medians m = pairedMedians(
        [&](int i) {
          change.apply(i % 2 == 1);
          f.replot();
        },
        [&](int i) { f.floor(i % 2 == 1 ? change.floorB : change.floorA); }, kRuns);
    endChange(change, (kRuns - 1) % 2 == 1);
    std::printf("after a %s: median replot %.3f ms, floor %.3f ms, ratio %.2f\n", change.name, m.viewMs, m.floorMs,
                m.viewMs / m.floorMs);
  }
  const Medians scan = pairedMedians(
      [&](int) {
        f.plot->updateLaserScan(f.scene.points, f.scene.intensities, true);
        f.replot();
      },
      [&](int) { f.floorForScan(start); }, kRuns);
  const double scanMs = scan.viewMs;
  std::printf("new %d-point scan: median replot %.3f ms, floor %.3f ms, ratio %.2f\n", kPoints, scanMs,
              scan.floorMs, scanMs / scan.floorMs);
  std::printf("three views at %d Hz, drawing alone: %.1f %% of one core\n", kScanHz, 100.0 * kViews * kScanHz * scanMs / 1000.0);
  const double share = threeViewsCpuShare(5.0);
  std::printf("three views at %d Hz, whole process on real widgets: %.1f %% of one core\n", kScanHz, 100.0 * share);
  printMachine("at the end");
  fixture = nullptr;
  return status;
}
