// The main window while the RV7 emulator streams its three modules: the program's CPU use per
// second of scanning, and the time from a scan packet's last byte on the pseudo-terminal to its
// scan reaching the window's slot on the GUI thread.
//
// The emulator runs in a child process so that its own CPU time is not counted; it reports the
// steady-clock time of each packet's last written byte through shared memory. CLOCK_MONOTONIC is
// one clock for the whole machine, so the two processes' stamps compare directly.
//
// The acquisition task prints every point to standard output; during the run that goes to
// /dev/null, so the figures hold the cost of formatting but not of a terminal.
#include "orvix_main_window.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWarmUpMs = 2000;
constexpr int kMeasureMs = 10000;
constexpr size_t kMaxStamps = 1 << 15;

struct PacketStamp {
  uint8_t address;
  int64_t steadyNs;
};

// Shared between the emulator's process and the program's.
struct SharedStamps {
  std::atomic<uint64_t> count{0};
  std::atomic<bool> stop{false};
  PacketStamp stamps[kMaxStamps];
};

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

[[noreturn]] void runEmulator(SharedStamps *shared, const std::string &link) {
  rv7emu::Options options;
  options.linkPath = link;
  options.packetWritten = [shared](uint8_t address, int64_t ns) {
    const uint64_t i = shared->count.load(std::memory_order_relaxed);
    if (i >= kMaxStamps) return;
    shared->stamps[i] = {address, ns};
    shared->count.store(i + 1, std::memory_order_release);
  };
  rv7emu::Emulator emulator;
  if (!emulator.start(options)) _exit(1);
  for (int i = 0; i < 1200 && !shared->stop.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  emulator.stop();
  _exit(0);
}

// Stamps the start of every queued call the window receives. A scan's queued call to the window
// is followed at once by the probe's (both are posted by one emission), so the probe reads the
// start of the window's own slot here.
class MetaCallStamp : public QObject {
 public:
  int64_t lastStartNs = 0;
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::MetaCall) lastStartNs = steadyNs();
    return false;
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t i = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[i];
}

}  // namespace

static void BM_MainWindowScan(benchmark::State &state) {
  const std::string dir = QDir::tempPath().toStdString() + "/bench_main_window_scan-" + std::to_string(getpid());
  ::mkdir(dir.c_str(), 0700);
  const std::string link = dir + "/rv7-port";

  void *memory = mmap(nullptr, sizeof(SharedStamps), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    state.SkipWithError("no shared memory");
    return;
  }
  auto *shared = new (memory) SharedStamps;
  const pid_t child = fork();
  if (child == 0) runEmulator(shared, link);
  for (int i = 0; i < 200 && access(link.c_str(), F_OK) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));

  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir));
  static int argc = 1;
  static char name[] = "bench_main_window_scan";
  static char *argv[] = {name, nullptr};
  QApplication app(argc, argv);

  // The per-point trace goes nowhere while the program runs.
  std::fflush(stdout);
  const int savedStdout = dup(1);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, 1);

  std::vector<double> arrivalMs;
  std::vector<double> handledMs;
  double cpuPerSecond = 0;
  int scans = 0;
  {
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), link);
    window.resize(1280, 800);
    window.show();
    MetaCallStamp stamp;
    window.installEventFilter(&stamp);
    QObject probe;
    bool measuring = false;
    struct Arrival {
      int module;
      int64_t startNs;
      int64_t doneNs;
    };
    std::vector<Arrival> arrivals;
    QObject::connect(&window, &OrvixMainWindow::lidarScanDataSender, &probe, [&](LaserScan scan) {
      if (measuring) arrivals.push_back({scan.moduleIndex, stamp.lastStartNs, steadyNs()});
    });

    for (auto _ : state) {
      window.connectTask();
      QTest::qWait(kWarmUpMs);
      measuring = true;
      const double cpuBefore = cpuSeconds();
      QElapsedTimer wall;
      wall.start();
      QTest::qWait(kMeasureMs);
      cpuPerSecond = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
      measuring = false;
      window.disconnectTask();
    }
    scans = int(arrivals.size());

    const uint64_t stampCount = std::min<uint64_t>(shared->count.load(std::memory_order_acquire), kMaxStamps);
    for (const Arrival &a : arrivals) {
      const uint8_t address = a.module == 0 ? 1 : uint8_t(2 * a.module);
      // The latest packet of that module written before the scan arrived: a module sends one
      // packet every 120 ms, far longer than the hand-over takes.
      int64_t written = 0;
      for (uint64_t i = 0; i < stampCount; ++i)
        if (shared->stamps[i].address == address && shared->stamps[i].steadyNs <= a.startNs)
          written = shared->stamps[i].steadyNs;
      if (written == 0) continue;
      arrivalMs.push_back((a.startNs - written) / 1e6);
      handledMs.push_back((a.doneNs - written) / 1e6);
    }
  }
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  close(devNull);

  shared->stop.store(true);
  int status = 0;
  waitpid(child, &status, 0);
  munmap(memory, sizeof(SharedStamps));

  state.counters["scans_per_s"] = scans / (kMeasureMs / 1000.0);
  state.counters["cpu_per_s_of_scanning"] = cpuPerSecond;
  state.counters["arrival_median_ms"] = percentile(arrivalMs, 0.5);
  state.counters["arrival_p95_ms"] = percentile(arrivalMs, 0.95);
  state.counters["handled_median_ms"] = percentile(handledMs, 0.5);
  state.counters["handled_p95_ms"] = percentile(handledMs, 0.95);
}
BENCHMARK(BM_MainWindowScan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
