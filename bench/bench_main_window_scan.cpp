// The main window while the RV7 emulator streams its three modules: the program's CPU use per
// second of scanning, and the time from a scan packet's last byte on the pseudo-terminal to its
// scan reaching the window's slot on the GUI thread (arrival) and to the end of its handling.
//
// Floor: before the program connects, a plain blocking read on the terminal's other end takes
// the same stream for a few seconds; the time from a packet's last written byte to the read that
// completes it is the first hop of the same path, which nothing in the program can shorten.
//
// Trace: the hand-overs on the way (the driver's packet read, the publication, the front class's
// fetch and conversion, the task's emission, the slot's start and end) are stamped on the steady
// clock; for every scan that arrived each hop's share is the time from the stage before it, so
// that a scan's hops add up to its arrival and, with its handling, to its end. The means add up
// as well (the percentiles do not).
//
// The emulator runs in a child process so that its own CPU time is not counted; it reports the
// steady-clock time of each packet's last written byte through shared memory. CLOCK_MONOTONIC is
// one clock for the whole machine, so the two processes' stamps compare directly.
//
// The acquisition task prints every point to standard output; during the run that goes to
// /dev/null, so the figures hold the cost of formatting but not of a terminal.
#include "handover_trace.h"
#include "orvix_main_window.h"
#include "rv7_emulator.h"
#include "rv7_lidar_setup.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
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
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace bench_support;

constexpr int kWarmUpMs = 2000;
constexpr int kMeasureMs = 10000;
constexpr int kFloorMs = 4000;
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

// Every stamp of every hand-over stage, per stage in the order they were taken (each stage is
// reached on one thread at a time, so the order is the clock's). Each stage is stamped before
// the hand-over that wakes the next (a publication before its signal, the emulator's write
// before the write), so no stage's stamp follows the next stage's for the same scan.
struct TraceStamps {
  static constexpr size_t kMax = 1 << 16;
  std::atomic<size_t> count[handover_trace::StageCount] = {};
  int64_t ns[handover_trace::StageCount][kMax];
};
TraceStamps *g_trace = nullptr;

void traceSink(handover_trace::Stage stage, int64_t steadyNs) {
  const size_t i = g_trace->count[stage].fetch_add(1, std::memory_order_relaxed);
  if (i < TraceStamps::kMax) g_trace->ns[stage][i] = steadyNs;
}

// The latest stamp of 'stage' at or before t; 0 when there is none.
int64_t latestBefore(handover_trace::Stage stage, int64_t t) {
  const size_t n = std::min(g_trace->count[stage].load(), TraceStamps::kMax);
  const int64_t *begin = g_trace->ns[stage];
  const int64_t *it = std::upper_bound(begin, begin + n, t);
  return it == begin ? 0 : *(it - 1);
}

// Stamp i of 'stage'; 0 when there is none.
int64_t stampAt(handover_trace::Stage stage, size_t i) {
  return i < std::min(g_trace->count[stage].load(), TraceStamps::kMax) ? g_trace->ns[stage][i] : 0;
}

// The latest packet of 'address' written at or before t; 0 when there is none.
int64_t writtenBefore(const SharedStamps *shared, uint8_t address, int64_t t) {
  const uint64_t n = std::min<uint64_t>(shared->count.load(std::memory_order_acquire), kMaxStamps);
  int64_t written = 0;
  for (uint64_t i = 0; i < n; ++i)
    if (shared->stamps[i].address == address && shared->stamps[i].steadyNs <= t) written = shared->stamps[i].steadyNs;
  return written;
}

// The floor: a plain blocking reader on the link, started and stopped with the device's own
// frames. Returns, per packet read, the ms from its last written byte to the read that ended it.
std::vector<double> measureFloor(const SharedStamps *shared, const std::string &link) {
  std::vector<double> floorMs;
  const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return floorMs;
  termios tio{};
  ::tcgetattr(fd, &tio);
  ::cfmakeraw(&tio);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &tio);
  const uint8_t start[] = {0xA5, 0xA5, 0xA5, 0xA5, 0x00, 0x63, 0x00, 0x00, 0x63};
  const uint8_t stop[] = {0xA5, 0xA5, 0xA5, 0xA5, 0x00, 0x64, 0x00, 0x00, 0x64};
  if (::write(fd, start, sizeof start) != ssize_t(sizeof start)) {
    ::close(fd);
    return floorMs;
  }
  // Frames as they come: A5 A5 A5 A5, address, command, length, data, checksum.
  std::vector<uint8_t> pending;
  const int64_t end = steadyNs() + int64_t(kFloorMs) * 1000000;
  uint8_t buffer[4096];
  while (steadyNs() < end) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    const int64_t readNs = steadyNs();
    if (got <= 0) break;
    pending.insert(pending.end(), buffer, buffer + got);
    for (;;) {
      auto sync = std::search_n(pending.begin(), pending.end(), 4, uint8_t(0xA5));
      pending.erase(pending.begin(), sync);
      if (pending.size() < 8) break;
      const size_t length = size_t(pending[6] | (pending[7] << 8));
      if (pending.size() < length + 9) break;
      if (pending[5] == 0x63 && length == 322) {
        const int64_t written = writtenBefore(shared, pending[4], readNs);
        if (written > 0) floorMs.push_back((readNs - written) / 1e6);
      }
      pending.erase(pending.begin(), pending.begin() + long(length + 9));
    }
  }
  ::write(fd, stop, sizeof stop);
  ::close(fd);
  return floorMs;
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

  const std::vector<double> floorMs = measureFloor(shared, link);
  // What the plain reader left in the terminal must not reach the program.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));

  auto *trace = new TraceStamps;
  g_trace = trace;
  handover_trace::install(&traceSink);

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
  // Per hop: written -> packet read -> published -> fetched -> converted -> emitted -> slot
  // start; then the slot's own time to its end.
  constexpr int kHops = 6;
  std::vector<double> hopMs[kHops];
  std::vector<double> slotMs;
  double cpuPerSecond = 0;
  int scans = 0;
  uint64_t dropped = 0;
  {
    OrvixMainWindow window;
    configureRv7Lidar(window.lidarRef(), link);
    window.resize(1280, 800);
    window.show();
    // The probe is called with every scan the task emits, in the order of the window's own
    // slot (both calls are queued to the GUI thread in emission order, the window's first), so
    // its k-th call is the window's k-th: emitted, started and ended with stamp k of those stages.
    // Matching by time instead would pair an emission with the wrong slot while two scans queue.
    QObject probe;
    bool measuring = false;
    struct Arrival {
      int module;
      bool measured;
    };
    std::vector<Arrival> arrivals;
    arrivals.reserve(TraceStamps::kMax);
    QObject::connect(&window, &OrvixMainWindow::lidarScanDataSender, &probe,
                     [&](LaserScan scan) { arrivals.push_back({scan.moduleIndex, measuring}); });

    for (auto _ : state) {
      window.connectTask();
      runEventLoopFor(kWarmUpMs);
      measuring = true;
      const double cpuBefore = cpuSeconds();
      QElapsedTimer wall;
      wall.start();
      runEventLoopFor(kMeasureMs);
      cpuPerSecond = (cpuSeconds() - cpuBefore) / (wall.nsecsElapsed() / 1e9);
      measuring = false;
      window.disconnectTask();
    }
    dropped = window.liveScans().dropped();

    handover_trace::install(nullptr);
    for (size_t k = 0; k < arrivals.size(); ++k) {
      if (!arrivals[k].measured) continue;
      ++scans;
      const int module = arrivals[k].module;
      const uint8_t address = module == 0 ? 1 : uint8_t(2 * module);
      int64_t stages[kHops + 1];
      stages[kHops] = stampAt(handover_trace::Delivered, k);
      stages[kHops - 1] = stampAt(handover_trace::Emitted, k);
      const int64_t doneNs = stampAt(handover_trace::Handled, k);
      // Within the task's thread and the driver's, each stage's latest stamp at or before the
      // next one's is the scan's own: they follow each other on one thread (and a publication
      // that overwrote one before its fetch is the one fetched).
      const handover_trace::Stage order[kHops - 2] = {handover_trace::PacketRead, handover_trace::Published,
                                                      handover_trace::Fetched, handover_trace::Converted};
      bool complete = stages[kHops] > 0 && stages[kHops - 1] > 0 && doneNs > 0;
      for (int h = kHops - 2; h >= 1 && complete; --h) {
        stages[h] = latestBefore(order[h - 1], stages[h + 1]);
        complete = stages[h] > 0;
      }
      // The module's latest packet written before the driver had it: a module sends one packet
      // every 120 ms, far longer than a read takes.
      stages[0] = complete ? writtenBefore(shared, address, stages[1]) : 0;
      if (stages[0] == 0) continue;
      arrivalMs.push_back((stages[kHops] - stages[0]) / 1e6);
      handledMs.push_back((doneNs - stages[0]) / 1e6);
      for (int h = 0; h < kHops; ++h) hopMs[h].push_back((stages[h + 1] - stages[h]) / 1e6);
      slotMs.push_back((doneNs - stages[kHops]) / 1e6);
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

  g_trace = nullptr;
  delete trace;

  state.counters["floor_median_ms"] = percentile(floorMs, 0.5);
  state.counters["floor_p95_ms"] = percentile(floorMs, 0.95);
  state.counters["floor_packets"] = double(floorMs.size());
  const char *hopNames[kHops] = {"hop1_read_ms", "hop2_publish_ms", "hop3_fetch_ms",
                                 "hop4_convert_ms", "hop5_emit_ms", "hop6_slot_ms"};
  const auto mean = [](const std::vector<double> &v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0.0 : sum / double(v.size());
  };
  for (int h = 0; h < kHops; ++h) {
    state.counters[std::string(hopNames[h]) + "_median"] = percentile(hopMs[h], 0.5);
    state.counters[std::string(hopNames[h]) + "_p95"] = percentile(hopMs[h], 0.95);
    state.counters[std::string(hopNames[h]) + "_mean"] = mean(hopMs[h]);
  }
  state.counters["handling_ms_median"] = percentile(slotMs, 0.5);
  state.counters["handling_ms_p95"] = percentile(slotMs, 0.95);
  state.counters["handling_ms_mean"] = mean(slotMs);
  state.counters["traced_scans"] = double(arrivalMs.size());
  state.counters["scans_per_s"] = scans / (kMeasureMs / 1000.0);
  state.counters["dropped_at_gate"] = double(dropped);
  state.counters["cpu_per_s_of_scanning"] = cpuPerSecond;
  state.counters["arrival_median_ms"] = percentile(arrivalMs, 0.5);
  state.counters["arrival_p95_ms"] = percentile(arrivalMs, 0.95);
  state.counters["arrival_mean_ms"] = mean(arrivalMs);
  state.counters["handled_median_ms"] = percentile(handledMs, 0.5);
  state.counters["handled_p95_ms"] = percentile(handledMs, 0.95);
  state.counters["handled_mean_ms"] = mean(handledMs);
}
BENCHMARK(BM_MainWindowScan)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
