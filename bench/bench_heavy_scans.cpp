// The main window under heavy scans: revolutions of 7200 points at 15 Hz.
//
// BM_HeavySerialLidar: the generic serial emulator (in a child process, so that its CPU time is
// not counted) streams them over a pseudo-terminal to the program, which reads, converts and
// shows them as it does for a device.
// BM_ThreeHeavyViews: a feeder thread hands 7200-point scans of each of the three modules at
// 15 Hz to the window the way the acquisition task does, so all three views draw them.
//
// Figures per second of scanning: scans received (read by the task, or fed), crossed to the GUI
// thread, dropped at the hand-over (counted, as the view could not show them before newer ones),
// handled by the window's slot, drawn (paint events of the views' canvases); the program's CPU
// time; the GUI thread's responsiveness as the lateness of a 10 ms timer (median, p95, worst);
// the peak resident memory and how much it grew while scanning.
//
// The acquisition task prints every point to standard output; during the run that goes to
// /dev/null, so the figures hold the cost of formatting but not of a terminal.
#include "generic_serial_emulator.h"
#include "orvix_main_window.h"
#include "plot.h"
#include "plot_window.h"
#include "rv7_lidar_setup.h"

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench_support;

constexpr int kWarmUpMs = 3000;
constexpr int kMeasureMs = 10000;
constexpr int kPoints = 7200;
constexpr double kHz = 15.0;

// Resident set size now, in MB (from /proc/self/statm).
double residentMb() {
  long pages = 0, resident = 0;
  FILE *f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakResidentMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

// Counts the paint events of the watched canvases.
class PaintCounter : public QObject {
 public:
  int painted = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++painted;
    return false;
  }
};

// The lateness of a 10 ms timer on the GUI thread: how long an event waits there.
class Responsiveness {
 public:
  Responsiveness() {
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const int64_t now = steadyNs();
      m_lateMs.push_back(std::max<double>(0, (now - m_last) / 1e6 - 10.0));
      m_last = now;
    });
  }
  void start() {
    m_lateMs.clear();
    m_last = steadyNs();
    m_timer.start(10);
  }
  void stop() { m_timer.stop(); }
  const std::vector<double> &lateMs() const { return m_lateMs; }

 private:
  QTimer m_timer;
  int64_t m_last = 0;
  std::vector<double> m_lateMs;
};

QApplication &application(const std::string &dir) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir));
  static int argc = 1;
  static char name[] = "bench_heavy_scans";
  static char *argv[] = {name, nullptr};
  // Never destroyed: a static one would be, after Qt's own globals at exit, and crash there.
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

std::string benchDir() {
  const std::string dir = QDir::tempPath().toStdString() + "/bench_heavy_scans-" + std::to_string(getpid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// Sends the per-point trace of the acquisition task nowhere while it lives.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    m_saved = dup(1);
    m_null = open("/dev/null", O_WRONLY);
    dup2(m_null, 1);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(m_saved, 1);
    close(m_saved);
    close(m_null);
  }

 private:
  int m_saved = -1;
  int m_null = -1;
};

struct Figures {
  double received = 0, crossed = 0, dropped = 0, handled = 0, drawn = 0, cpu = 0, seconds = 1;
  std::vector<double> lateMs;
  double residentGrowthMb = 0;
};

void report(benchmark::State &state, const Figures &f) {
  state.counters["received_per_s"] = f.received / f.seconds;
  state.counters["crossed_per_s"] = f.crossed / f.seconds;
  state.counters["dropped_per_s"] = f.dropped / f.seconds;
  state.counters["handled_per_s"] = f.handled / f.seconds;
  state.counters["drawn_per_s"] = f.drawn / f.seconds;
  state.counters["cpu_per_s_of_scanning"] = f.cpu / f.seconds;
  state.counters["gui_late_median_ms"] = percentile(f.lateMs, 0.5);
  state.counters["gui_late_p95_ms"] = percentile(f.lateMs, 0.95);
  state.counters["gui_late_max_ms"] = f.lateMs.empty() ? 0 : *std::max_element(f.lateMs.begin(), f.lateMs.end());
  state.counters["peak_rss_mb"] = peakResidentMb();
  state.counters["rss_growth_mb"] = f.residentGrowthMb;
}

// A 7200-point scan of module m: a room, as a device would see it.
LaserScan heavyScan(int module) {
  LaserScan scan;
  scan.moduleIndex = module;
  scan.pointCount = kPoints;
  scan.points.resize(kPoints);
  scan.config.minAngle = 0;
  scan.config.maxAngle = float(2 * M_PI);
  scan.config.angleIncrement = float(2 * M_PI / kPoints);
  scan.config.scanTime = float(1.0 / kHz);
  scan.config.timeIncrement = float(1.0 / kHz / kPoints);
  scan.config.minRange = 0.05f;
  scan.config.maxRange = 30.0f;
  scan.scanFrequency = kHz;
  for (int i = 0; i < kPoints; ++i) {
    const double a = 2 * M_PI * i / kPoints;
    ScanPoint &p = scan.points[size_t(i)];
    p.angle = float(a);
    p.range = float(1.5 + 0.5 * std::fabs(std::cos(2 * a)) + 0.1 * module);
    p.intensity = float(60 + (i % 180));
  }
  return scan;
}

[[noreturn]] void runGenericSerialEmulator(const std::string &link, std::atomic<bool> *stop) {
  gsemu::Options options;
  options.linkPath = link;
  options.sampleSize = 4;
  options.intensityBits = 8;
  options.sampleRateHz = uint32_t(kPoints * kHz);
  options.frequencyCentiHz = uint32_t(kHz * 100);
  // 108000 samples of 4 bytes a second and their headers: about 4.6 Mbaud; the line is paced.
  options.baudRate = 6000000;
  gsemu::Emulator emulator;
  if (!emulator.start(options)) _exit(1);
  for (int i = 0; i < 1200 && !stop->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  emulator.stop();
  _exit(0);
}

// The front class set up as the start dialog does for a time-of-flight model of the generic
// serial protocol with 8 intensity bits, 108000 samples per second.
void configureHeavyLidar(CKvLidar &lidar, const std::string &port) {
  const LidarModel model = tofLidarModel(int(kPoints * kHz / 1000));
  applyLidarModel(lidar, model, port, model.baudrate);
  applyScanOptions(lidar, model);
}

// What the window does with its scans while it runs: paints of the watched views' canvases,
// scans its slot handled, and the gate's counts, over one measured stretch of the event loop.
class WindowWatch {
 public:
  WindowWatch(OrvixMainWindow &window, int views) : m_window(window) {
    for (int m = 0; m < views; ++m) window.plotWindow(m)->plot->canvas()->installEventFilter(&m_paints);
    QObject::connect(&window, &OrvixMainWindow::lidarScanDataSender, &m_probe, [this](const LaserScan &) { ++m_handled; });
  }
  // Runs the event loop for the measured stretch and fills f (all but 'received').
  void measure(Figures &f) {
    const uint64_t crossed0 = m_window.liveScans().crossed(), dropped0 = m_window.liveScans().dropped();
    const int handled0 = m_handled, painted0 = m_paints.painted;
    const double resident0 = residentMb();
    m_gui.start();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runEventLoopFor(kMeasureMs);
    f.cpu = cpuSeconds() - cpu0;
    f.seconds = wall.nsecsElapsed() / 1e9;
    m_gui.stop();
    f.crossed = double(m_window.liveScans().crossed() - crossed0);
    f.dropped = double(m_window.liveScans().dropped() - dropped0);
    f.handled = m_handled - handled0;
    f.drawn = m_paints.painted - painted0;
    f.residentGrowthMb = residentMb() - resident0;
    f.lateMs = m_gui.lateMs();
  }

 private:
  OrvixMainWindow &m_window;
  PaintCounter m_paints;
  QObject m_probe;
  int m_handled = 0;
  Responsiveness m_gui;
};

}  // namespace

static void BM_HeavySerialLidar(benchmark::State &state) {
  const std::string dir = benchDir();
  const std::string link = dir + "/kv-port";
  void *memory = mmap(nullptr, sizeof(std::atomic<bool>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    state.SkipWithError("no shared memory");
    return;
  }
  auto *stop = new (memory) std::atomic<bool>(false);
  const pid_t child = fork();
  if (child == 0) runGenericSerialEmulator(link, stop);
  for (int i = 0; i < 200 && access(link.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  application(dir);
  Figures f;
  {
    QuietStdout quiet;
    OrvixMainWindow window;
    configureHeavyLidar(window.lidarRef(), link);
    window.resize(1280, 800);
    window.show();
    WindowWatch watch(window, 1);
    for (auto _ : state) {
      window.connectTask();
      runEventLoopFor(kWarmUpMs);
      watch.measure(f);
      f.received = f.crossed + f.dropped;
      window.disconnectTask();
    }
  }
  stop->store(true);
  int status = 0;
  waitpid(child, &status, 0);
  munmap(memory, sizeof(std::atomic<bool>));
  report(state, f);
}
BENCHMARK(BM_HeavySerialLidar)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_ThreeHeavyViews(benchmark::State &state) {
  const std::string dir = benchDir();
  application(dir);
  Figures f;
  {
    OrvixMainWindow window;
    window.resize(1280, 800);
    for (int m = 0; m < 3; ++m) window.plotWindow(m)->show();
    window.show();
    WindowWatch watch(window, 3);
    const LaserScan scans[3] = {heavyScan(0), heavyScan(1), heavyScan(2)};
    for (auto _ : state) {
      std::atomic<bool> feeding{true};
      std::atomic<int> fed{0};
      std::atomic<bool> counting{false};
      // Three modules at 15 Hz each, their scans spread evenly: one scan every 1/45 s.
      std::thread feeder([&] {
        const int64_t periodNs = int64_t(1e9 / (3 * kHz));
        int64_t due = steadyNs();
        for (int i = 0; feeding.load(); ++i) {
          window.postLiveScan(scans[i % 3]);
          if (counting.load()) fed.fetch_add(1);
          due += periodNs;
          const int64_t wait = due - steadyNs();
          if (wait > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        }
      });
      runEventLoopFor(kWarmUpMs);
      counting.store(true);
      watch.measure(f);
      counting.store(false);
      f.received = fed.load();
      feeding.store(false);
      feeder.join();
      runEventLoopFor(200);
    }
  }
  report(state, f);
}
BENCHMARK(BM_ThreeHeavyViews)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
