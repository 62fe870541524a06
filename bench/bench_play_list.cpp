// Loading play lists, which the user waits for on the GUI thread: a ROS bag of 10,000 scans of
// 1440 points (compared in the same run with python3-rosbag reading the same file; goal at
// least 10 times faster), a 100 MB recording (MB/s), and the memory a loaded scan takes (goal:
// at most 1.5 times the scan's own size: the LaserScan record and its points).
#include "play_list_readers.h"
#include "records_scenes.h"
#include "scan_recorder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <rosbag/bag.h>
#include <sensor_msgs/LaserScan.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// Milliseconds per load, for the comparison printed at the end.
double cppBagMs = 0;
double pythonBagMs = 0;
double floorBagMs = 0;

constexpr int kBagScans = 10000;
constexpr int kBagPoints = 1440;
constexpr qint64 kRecordingBytes = 100ll << 20;

QTemporaryDir &folder() {
  static QTemporaryDir dir;
  return dir;
}

const QString &bagPath() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("scans.bag"));
    rosbag::Bag bag(file.toStdString(), rosbag::bagmode::Write);
    for (int i = 0; i < kBagScans; ++i) {
      const LaserScan scan = bench_scenes::hallScan(kBagPoints, uint32_t(i % 32));
      sensor_msgs::LaserScan msg;
      msg.header.stamp = ros::Time(1700000000 + i / 10, uint32_t(i % 10) * 100000000u);
      msg.header.frame_id = "laser";
      msg.angle_min = scan.config.minAngle;
      msg.angle_max = scan.config.maxAngle;
      msg.angle_increment = scan.config.angleIncrement;
      msg.scan_time = 0.1f;
      msg.range_min = 0.05f;
      msg.range_max = 30.f;
      for (const ScanPoint &p : scan.points) {
        msg.ranges.push_back(p.range);
        msg.intensities.push_back(p.intensity);
      }
      bag.write("/scan", msg.header.stamp, msg);
    }
    return file;
  }();
  return path;
}

const QString &recordingPath() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("hundred.kvbag"));
    QFile handle;
    ScanRecorder recorder(handle);
    DataHeader header;
    recorder.start(file, header, 0, QDateTime::currentDateTime());
    LaserScan scans[32];
    for (int i = 0; i < 32; ++i) scans[i] = bench_scenes::hallScan(160, uint32_t(i));
    // The writer thread trails the appends by at most its queue, a few frames.
    for (int i = 0; QFileInfo(file).size() < kRecordingBytes; ++i) recorder.append(scans[i % 32]);
    recorder.stop();
    return file;
  }();
  return path;
}

// The LaserScan records and their points: what a play list needs at the least.
double ownBytes(const PlayList &list) {
  double bytes = 0;
  for (const LaserScan &scan : list) bytes += sizeof(LaserScan) + scan.points.size() * sizeof(ScanPoint);
  return bytes;
}

long statusKb(const char *field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return -1;
}

// Peak resident memory the load added, over the scans' own size. The peak mark is reset first
// (the kernel's clear_refs "5") and freed heap handed back, so earlier runs do not hide it.
template <class Load>
double peakRatio(Load load, PlayList &list) {
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  const long before = statusKb("VmRSS:");
  load(list);
  const long peak = statusKb("VmHWM:");
  return double(peak - before) * 1024.0 / ownBytes(list);
}

void loadBag(PlayList &list) {
  RosBagReader reader;
  reader.open(bagPath());
  reader.read(QStringLiteral("/scan"), list);
}

void BM_LoadRosBag(benchmark::State &state) {
  bagPath();
  double ratio = 0;
  QElapsedTimer firstClock;
  firstClock.start();
  {
    PlayList first;
    ratio = peakRatio(loadBag, first);
  }
  state.counters["first_ms"] = double(firstClock.elapsed());
  int scans = 0;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    PlayList list;
    loadBag(list);
    scans = list.size();
  }
  cppBagMs = double(clock.elapsed()) / double(state.iterations());
  state.counters["scans"] = scans;
  state.counters["peak/own"] = ratio;
}
BENCHMARK(BM_LoadRosBag)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of any reader that builds the play list: the same scans' records and points
// allocated and written once, with nothing read. Almost all of it is the first touch of fresh
// pages (the freed heap goes back to the system between loads, so every load pays it again).
void BM_FreshMemoryFloor(benchmark::State &state) {
  double ms = 0;
  for (auto _ : state) {
    malloc_trim(0);
    QElapsedTimer clock;
    clock.start();
    PlayList list;
    list.reserve(kBagScans);
    for (int i = 0; i < kBagScans; ++i) {
      list.append(LaserScan());
      std::vector<ScanPoint> &points = list.last().points;
      points.reserve(kBagPoints);
      for (int j = 0; j < kBagPoints; ++j) points.push_back({float(j), float(i), 1.f});
    }
    benchmark::DoNotOptimize(list.data());
    ms += double(clock.nsecsElapsed()) / 1e6;
  }
  floorBagMs = ms / double(state.iterations());
}
BENCHMARK(BM_FreshMemoryFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

// python3-rosbag (Debian) reading every message of the same bag into a list, as a play list
// holds them, timed inside Python.
void BM_LoadRosBagPython(benchmark::State &state) {
  const QString script = QStringLiteral(
      "import rosbag, time\n"
      "t = time.time()\n"
      "scans = [m for _, m, _ in rosbag.Bag('%1').read_messages(topics=['/scan'])]\n"
      "print(len(scans), time.time() - t)\n").arg(bagPath());
  for (auto _ : state) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script});
    if (!python.waitForFinished(600000) || python.exitCode() != 0) {
      state.SkipWithError("python3-rosbag did not run (is python3-rosbag installed?)");
      break;
    }
    const QStringList out = QString::fromLocal8Bit(python.readAllStandardOutput()).split(QLatin1Char(' '));
    state.SetIterationTime(out.value(1).toDouble());
    pythonBagMs = out.value(1).toDouble() * 1000.0;
    state.counters["scans"] = out.value(0).toDouble();
  }
}
BENCHMARK(BM_LoadRosBagPython)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void loadRecording(PlayList &list) {
  DataHeader header;
  readRecording(recordingPath(), list, header);
}

void BM_LoadRecording100MB(benchmark::State &state) {
  const qint64 bytes = QFile(recordingPath()).size();
  double ratio = 0;
  {
    PlayList first;
    ratio = peakRatio(loadRecording, first);
  }
  int scans = 0;
  for (auto _ : state) {
    PlayList list;
    loadRecording(list);
    scans = list.size();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["scans"] = scans;
  state.counters["peak/own"] = ratio;
}
BENCHMARK(BM_LoadRecording100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  ros::Time::init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The comparison the loading goal is stated in.
  if (cppBagMs > 0 && pythonBagMs > 0) {
    std::printf("\nROS bag of %d scans x %d points: this reader %.0f ms, python3-rosbag %.0f ms, %.1f times faster\n",
                kBagScans, kBagPoints, cppBagMs, pythonBagMs, pythonBagMs / cppBagMs);
    std::printf("floor (the play list's memory written once) %.0f ms; beyond it: this reader %.0f ms, python3-rosbag %.0f ms\n",
                floorBagMs, cppBagMs - floorBagMs, pythonBagMs - floorBagMs);
  }
  return 0;
}
