// Loading play lists, which the user waits for on the GUI thread: a ROS bag of 10,000 scans of
// 1440 points written by python3-rosbag (compared in the same run with python3-rosbag reading
// the same file; goal at least 10 times faster), a 100 MB recording (MB/s), and the memory a
// loaded scan takes (goal: at most 1.5 times the scan's own size: the LaserScan record and its
// points).
//
// Recordings are also loaded once each in a fresh process, as the program loads one, by the
// reader and by the frame-after-frame zlib loader it replaced, side by side in the same run: a
// recording of 2000 scans of 7200 points (goal: at least 6 times the zlib loader's rate on 4
// cores, at least 3 times with those cores half busy; run the bench under taskset -c 2-5) and the
// 100 MB recording of 160-point scans (goal: no slower). For the reader it also prints the
// loading thread's share of the load's CPU time: the workers should do most of it.
//
// The user loads a bag once, into a process that has loaded nothing yet, so each bag load runs
// as the first load of a fresh process: the benchmark starts itself again for it
// (--load-once), and so it does for the floor, the play list's memory allocated and written once
// with nothing read, which the reader must stay within 1.5 times of; the two run in turns.
//
// The play list's memory limit must let the largest legal bags load whole: a bag of 9150 scans
// of 7200 ranges and intensities (527 MB, a play list of some 790 MB) is loaded in a fresh
// process too, and said whole or not, beside the limit on this machine. And the hostile bags of
// the bag fuzz target's seeds (chunks that unpack to gigabytes, scans that would buy unpacking
// with bytes they skip) must stay cheap: each is read once in a fresh process, its milliseconds
// and the peak memory it added printed.
//
// Those loads run back to back. A load right after a python3-rosbag run, which takes a second
// and a half, is timed as well, the reader's and the floor's, and the benchmark prints both. On a
// virtual machine whose kernel hands free memory back to its host (a virtio balloon's free page
// reporting), such a pause is long enough for the memory the last load freed to go back, and the
// next load's first touch of each 2 MB block waits for the host to back it again: the load takes
// several times as long, the extra all system time, the floor's as much as the reader's. Where the
// kernel tells, the benchmark prints how much memory it handed back just before the loads.
#include "play_list_readers.h"
#include "bench_support.h"
#include "records_scenes.h"
#include "ros_bag_writer.h"
#include "scan_recorder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kBagScans = 10000;
constexpr int kBagPoints = 1440;
constexpr qint64 kRecordingBytes = 100ll << 20;
constexpr int kWideScans = 2000;
constexpr int kWidePoints = 7200;
constexpr int kLargeBagScans = 9150;

// Per kind of load: the milliseconds, the peak over own size, the system time (ms) and the free
// memory handed to the host just before (MiB, see freeMemoryReportedKib) of each fresh-process run.
std::map<std::string, std::vector<double>> loadMs, loadPeak, loadSystemMs, loadReportedMib;
int loadScans = 0;  // of the last load of the largest legal bag

QTemporaryDir &folder() {
  static QTemporaryDir dir;
  return dir;
}

const QString &bagPath() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("scans.bag"));
    std::vector<rosbagfix::BagMessage> messages;
    messages.reserve(kBagScans);
    for (int i = 0; i < kBagScans; ++i) {
      const LaserScan scan = bench_scenes::hallScan(kBagPoints, uint32_t(i % 32));
      rosbagfix::LaserScanMessage msg;
      msg.sec = uint32_t(1700000000 + i / 10);
      msg.nsec = uint32_t(i % 10) * 100000000u;
      msg.angleMin = scan.config.minAngle;
      msg.angleMax = scan.config.maxAngle;
      msg.angleIncrement = scan.config.angleIncrement;
      msg.timeIncrement = 0.f;
      msg.rangeMin = 0.05f;
      for (const ScanPoint &p : scan.points) {
        msg.ranges.push_back(p.range);
        msg.intensities.push_back(p.intensity);
      }
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), msg));
    }
    const QString error = rosbagfix::writeBag(file, messages);
    if (!error.isEmpty()) std::fprintf(stderr, "python3-rosbag could not write the bag: %s\n", qPrintable(error));
    return file;
  }();
  return path;
}

// The largest legal bag: scans of 7200 ranges, each with its intensities, 527 MB.
const QString &largeBagPath() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("large.bag"));
    std::vector<rosbagfix::BagMessage> messages;
    messages.reserve(kLargeBagScans);
    for (int i = 0; i < kLargeBagScans; ++i) {
      const LaserScan scan = bench_scenes::hallScan(kWidePoints, uint32_t(i % 32));
      rosbagfix::LaserScanMessage msg = rosbagfix::laserScan(0, uint32_t(1700000000 + i / 15), uint32_t(i % 15) * 66666666u);
      for (const ScanPoint &p : scan.points) {
        msg.ranges.push_back(p.range);
        msg.intensities.push_back(p.intensity);
      }
      msg.angleIncrement = 0.0008727f;
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), msg));
    }
    const QString error = rosbagfix::writeBag(file, messages);
    if (!error.isEmpty()) std::fprintf(stderr, "python3-rosbag could not write the bag: %s\n", qPrintable(error));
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

// The widest scans the program records, written frame by frame with the recording's own writer.
const QString &wideRecordingPath() {
  static const QString path = [] {
    const QString file = folder().filePath(QStringLiteral("wide.kvbag"));
    QFile handle(file);
    handle.open(QIODevice::WriteOnly | QIODevice::Truncate);
    kvbag::writeHeader(DataHeader(), &handle);
    LaserScan scans[32];
    for (int i = 0; i < 32; ++i) {
      scans[i] = bench_scenes::hallScan(kWidePoints, uint32_t(i));
      // Intensities that scatter by up to 127 counts, as a near reflector's do: frames of about
      // 61 KB, a file of about 123 MB.
      std::mt19937 rng{uint32_t(1000 + i)};
      std::uniform_int_distribution<int> scatter(0, 127);
      for (ScanPoint &p : scans[i].points) p.intensity += float(scatter(rng));
    }
    for (int i = 0; i < kWideScans; ++i) kvbag::writeMessage(scans[i % 32], &handle);
    return file;
  }();
  return path;
}

// The LaserScan records and their points: what a play list needs at the least.
double ownBytes(const PlayList &list) {
  double bytes = 0;
  for (int i = 0; i < list.size(); ++i) bytes += sizeof(LaserScan) + list.pointsSize(i) * sizeof(ScanPoint);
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

// The same scans' records and points written once into a play list, nothing read: what any
// reader that builds this play list pays at the least. Almost all of it is the first touch of
// fresh memory.
void writeFloor(PlayList &list) {
  list.reserve(kBagScans);
  for (int i = 0; i < kBagScans; ++i) {
    const PlayList::Slot slot = list.appendSlot(kBagPoints);
    slot.fields.pointCount = kBagPoints;
    for (int j = 0; j < kBagPoints; ++j) slot.points[j] = {float(j), float(i), 1.f};
  }
}

// The floor of a list that gives every scan its own point vector, as a QVector<LaserScan> does:
// one small allocation per scan, each paying its first touch 4 KiB at a time.
void writeVectorFloor() {
  std::vector<LaserScan> list;
  list.reserve(kBagScans);
  for (int i = 0; i < kBagScans; ++i) {
    list.emplace_back();
    std::vector<ScanPoint> &points = list.back().points;
    points.reserve(kBagPoints);
    for (int j = 0; j < kBagPoints; ++j) points.push_back({float(j), float(i), 1.f});
  }
  benchmark::DoNotOptimize(list.data());
}

// The share of a file's pages in the page cache.
double cachedShare(const QString &path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return 0;
  const off_t bytes = lseek(fd, 0, SEEK_END);
  void *map = bytes > 0 ? mmap(nullptr, size_t(bytes), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  ::close(fd);
  if (map == MAP_FAILED) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> resident(size_t((bytes + page - 1) / page));
  double share = 0;
  if (mincore(map, size_t(bytes), resident.data()) == 0)
    share = double(std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; })) /
            double(resident.size());
  munmap(map, size_t(bytes));
  return share;
}

// What the kernel did for one load: its page faults, its system and user time, and how much of
// the process's memory it backed with 2 MB pages (which the play list asks for).
struct KernelShare {
  long minorFaults = 0;
  double systemMs = 0, userMs = 0;
  long hugeMb = 0;
};

struct KernelClock {
  rusage start{};
  KernelClock() { getrusage(RUSAGE_SELF, &start); }
  KernelShare stop() const {
    rusage end{};
    getrusage(RUSAGE_SELF, &end);
    auto ms = [](const timeval &a, const timeval &b) { return (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_usec - a.tv_usec) / 1e3; };
    return {end.ru_minflt - start.ru_minflt, ms(start.ru_stime, end.ru_stime), ms(start.ru_utime, end.ru_utime),
            [] {
              std::ifstream rollup("/proc/self/smaps_rollup");
              std::string line;
              while (std::getline(rollup, line))
                if (line.rfind("AnonHugePages:", 0) == 0) return std::stol(line.substr(14)) / 1024;
              return 0L;
            }()};
  }
};

// --load-once KIND [PATH]: one load in this fresh process; prints its milliseconds, the peak
// over own size, the scans, the kernel's share (faults, system and user ms, MB in 2 MB pages) and
// the share of the file in the page cache before the load.
int loadOnce(const std::string &kind, const QString &path) {
  QElapsedTimer clock;
  double ms = 0, ratio = 0;
  int scans = 0;
  KernelShare kernel;
  const double cached = path.isEmpty() ? 0.0 : cachedShare(path);
  PlayList list;
  if (kind == "hostile") {
    // Its own size is next to nothing: the peak it added, in MiB, in place of the ratio.
    malloc_trim(0);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const long before = statusKb("VmRSS:");
    clock.start();
    RosBagReader reader;
    if (reader.open(path).ok()) reader.read(reader.topics().value(0), list);
    ms = double(clock.nsecsElapsed()) / 1e6;
    ratio = double(statusKb("VmHWM:") - before) / 1024.0;
  } else if (kind == "bag" || kind == "large-bag") {
    ratio = peakRatio(
        [&](PlayList &l) {
          const KernelClock kernelClock;
          clock.start();
          RosBagReader reader;
          reader.open(path);
          reader.read(QStringLiteral("/scan"), l);
          ms = double(clock.nsecsElapsed()) / 1e6;
          kernel = kernelClock.stop();
        },
        list);
  } else if (kind == "floor") {
    ratio = peakRatio(
        [&](PlayList &l) {
          const KernelClock kernelClock;
          clock.start();
          writeFloor(l);
          ms = double(clock.nsecsElapsed()) / 1e6;
          kernel = kernelClock.stop();
        },
        list);
  } else if (kind == "vector-floor") {
    clock.start();
    writeVectorFloor();
    ms = double(clock.nsecsElapsed()) / 1e6;
    scans = kBagScans;
  } else {
    return 2;
  }
  scans = std::max(scans, list.size());
  std::printf("%.3f %.4f %d %ld %.3f %.3f %ld %.4f\n", ms, ratio, scans, kernel.minorFaults, kernel.systemMs,
              kernel.userMs, kernel.hugeMb, cached);
  return 0;
}

// The free memory (KiB) the kernel of this machine, a virtual one, has handed back to its host so
// far (a virtio balloon's free page reporting, in 2 MB blocks, some time after they fell free);
// -1 where the kernel does not tell. A block handed back is backed again only when it is next
// touched, and that first touch waits for the host: in the loading process it is system time.
double freeMemoryReportedKib() {
  std::ifstream in("/sys/module/page_reporting/parameters/reported_kib");
  double kib = -1;
  return in >> kib ? kib : -1;
}

// One load of 'kind' in a fresh process: its milliseconds, kept under 'key' (the kind unless
// given) with its peak over own size, its system time and the free memory the machine handed to
// its host between the previous fresh load's end and this one's start.
double loadFresh(const std::string &kind, const QString &path, benchmark::State &state, std::string key = {}) {
  static double reportedAfterLast = freeMemoryReportedKib();
  if (key.empty()) key = kind;
  const double reportedBefore = freeMemoryReportedKib();
  QProcess child;
  child.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
              {QStringLiteral("--load-once"), QString::fromStdString(kind), path});
  const bool ran = child.waitForFinished(600000) && child.exitCode() == 0;
  const double reportedAfter = freeMemoryReportedKib();
  if (!ran) {
    state.SkipWithError("the fresh process failed");
    return -1;
  }
  const QStringList out = QString::fromLatin1(child.readAllStandardOutput()).split(QLatin1Char(' '));
  loadMs[key].push_back(out.value(0).toDouble());
  loadPeak[key].push_back(out.value(1).toDouble());
  loadSystemMs[key].push_back(out.value(4).toDouble());
  if (reportedBefore >= 0 && reportedAfterLast >= 0) loadReportedMib[key].push_back((reportedBefore - reportedAfterLast) / 1024);
  reportedAfterLast = reportedAfter;
  state.counters["scans"] = out.value(2).toDouble();
  if (kind == "large-bag") loadScans = out.value(2).toInt();
  return out.value(0).toDouble();
}

// The bag and the floor in turns, so that both meet the machine in the same state: the ratio
// is taken pair by pair.
std::vector<double> floorRatios;
void BM_LoadRosBag(benchmark::State &state) {
  for (auto _ : state) {
    const double floor = loadFresh("floor", QString(), state);
    const double ours = loadFresh("bag", bagPath(), state);
    if (floor <= 0 || ours <= 0) break;
    state.SetIterationTime(ours / 1000.0);
    floorRatios.push_back(ours / floor);
  }
  state.counters["peak/own"] = loadPeak["bag"].empty() ? 0 : loadPeak["bag"].back();
}
BENCHMARK(BM_LoadRosBag)->Unit(benchmark::kMillisecond)->Iterations(9)->UseManualTime();

void BM_LoadLargestLegalBag(benchmark::State &state) {
  for (auto _ : state) {
    const double ms = loadFresh("large-bag", largeBagPath(), state);
    if (ms < 0) break;
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_LoadLargestLegalBag)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The seeds of the bag fuzz target that unpack to gigabytes or would buy unpacking with what
// their scans skip: ms and the peak memory added, by name.
const char *const kHostileSeeds[] = {"bomb-four-chunks", "escalating-chunks", "padded-chunks", "frame-id-of-4-MiB",
                                     "intensities-past-the-ranges"};
std::map<std::string, std::pair<double, double>> hostileReads;
void BM_ReadHostileBags(benchmark::State &state) {
  for (auto _ : state) {
    for (const char *name : kHostileSeeds) {
      const double ms = loadFresh("hostile", QStringLiteral(SCANVALE_BAG_SEEDS "/%1").arg(QLatin1String(name)), state);
      if (ms < 0) return;
      hostileReads[name] = {ms, loadPeak["hostile"].back()};
    }
  }
}
BENCHMARK(BM_ReadHostileBags)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FreshMemoryFloorPerScanVectors(benchmark::State &state) {
  for (auto _ : state) {
    const double ms = loadFresh("vector-floor", QString(), state);
    if (ms < 0) break;
    state.SetIterationTime(ms / 1000.0);
  }
}
BENCHMARK(BM_FreshMemoryFloorPerScanVectors)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// python3-rosbag (Debian) reading every message of the same bag into a list, as a play list
// holds them, in a fresh interpreter, timed inside Python. Right after each run the reader loads
// the bag in a fresh process, and after every other run the floor does instead: the loads above
// run back to back, these after the second and a half python takes, in which this machine hands
// the memory the last load freed back to its host.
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
    loadMs["python"].push_back(out.value(1).toDouble() * 1000.0);
    const int scans = out.value(0).toInt();
    const bool floorsTurn = loadMs["python"].size() % 2 == 0;
    if (floorsTurn ? loadFresh("floor", QString(), state, "floor after python") < 0
                   : loadFresh("bag", bagPath(), state, "bag after python") < 0)
      break;
    state.counters["scans"] = scans;
  }
}
BENCHMARK(BM_LoadRosBagPython)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();

// A bag of 3000 scans of 720 points as a recorder leaves it, closed or killed before it closed
// the bag (no index: its connections are known only from the chunks), in each compression,
// opened and read as the play action does. Without an index the reader must not unpack the
// chunks twice.
constexpr int kSmallBagScans = 3000;
const QString &smallBagPath(const std::string &compression, bool closed) {
  static std::map<std::string, QString> paths;
  const std::string key = compression + (closed ? "-closed" : "-unclosed");
  QString &file = paths[key];
  if (file.isEmpty()) {
    file = folder().filePath(QString::fromStdString(key) + QStringLiteral(".bag"));
    std::vector<rosbagfix::BagMessage> messages;
    for (int i = 0; i < kSmallBagScans; ++i) {
      const LaserScan scan = bench_scenes::hallScan(720, uint32_t(i % 32));
      rosbagfix::LaserScanMessage msg = rosbagfix::laserScan(0, uint32_t(1000 + i));
      for (const ScanPoint &p : scan.points) {
        msg.ranges.push_back(p.range);
        msg.intensities.push_back(p.intensity);
      }
      msg.angleIncrement = 0.0087f;
      messages.push_back(rosbagfix::laserMessage(QStringLiteral("/scan"), msg));
    }
    rosbagfix::BagOptions options;
    options.compression = QString::fromStdString(compression);
    options.unclosed = !closed;
    const QString error = rosbagfix::writeBag(file, messages, options);
    if (!error.isEmpty()) std::fprintf(stderr, "python3-rosbag could not write the bag: %s\n", qPrintable(error));
  }
  return file;
}

void BM_OpenAndReadBag(benchmark::State &state, const std::string &compression, bool closed) {
  const QString &file = smallBagPath(compression, closed);
  int scans = 0;
  for (auto _ : state) {
    PlayList list;
    RosBagReader reader;
    reader.open(file);
    reader.read(QStringLiteral("/scan"), list);
    scans = list.size();
  }
  state.counters["scans"] = scans;
}
BENCHMARK_CAPTURE(BM_OpenAndReadBag, none_closed, std::string("none"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndReadBag, none_unclosed, std::string("none"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndReadBag, bz2_closed, std::string("bz2"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndReadBag, bz2_unclosed, std::string("bz2"), false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndReadBag, lz4_closed, std::string("lz4"), true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OpenAndReadBag, lz4_unclosed, std::string("lz4"), false)->Unit(benchmark::kMillisecond);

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

// The recording loader as it was before the reader inflated frames on worker threads with
// libdeflate: frame after frame on the calling thread, each inflated by one reused zlib stream,
// with the same bounds and the same stop at the first damaged frame. Each scan goes to 'take'.
// Opens a recording and reads its header; false when no frame follows.
bool openRecording(const QString &path, QFile &file) {
  file.setFileName(path);
  DataHeader header;
  return file.open(QIODevice::ReadOnly) && kvbag::readHeader(header, &file);
}

template <class Take>
void loadRecordingWithZlib(const QString &path, Take take) {
  QFile file;
  if (!openRecording(path, file)) return;
  z_stream stream{};
  inflateInit(&stream);
  std::vector<uint8_t> compressed, record;
  while (!file.atEnd()) {
    uint8_t sizes[8] = {};
    file.read(reinterpret_cast<char *>(sizes), 8);
    uint32_t recordBytes, compressedBytes;
    std::memcpy(&recordBytes, sizes, 4);
    std::memcpy(&compressedBytes, sizes + 4, 4);
    if (recordBytes > kvbag::kMaxRecordSize || compressedBytes > compressBound(recordBytes)) break;
    compressed.resize(compressedBytes);
    const qint64 got = compressedBytes ? file.read(reinterpret_cast<char *>(compressed.data()), compressedBytes) : 0;
    if (got <= 0) break;
    record.resize(size_t(recordBytes) + 1);
    inflateReset(&stream);
    stream.next_in = compressed.data();
    stream.avail_in = uInt(got);
    stream.next_out = record.data();
    stream.avail_out = recordBytes;
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.total_out < 8) break;
    LaserScan scan;
    if (scan.deserialize(record.data(), 8, int(stream.total_out) - 8) < 0) break;
    take(std::move(scan));
  }
  inflateEnd(&stream);
}

// The reader's frames without the play list: each scan goes to 'take'.
template <class Take>
void readFramesOnly(const QString &path, Take take) {
  QFile file;
  if (!openRecording(path, file)) return;
  kvbag::FrameReader frames(&file, nullptr);
  kvbag::FrameReader::Placed scan;
  while (frames.next(scan)) take(std::move(*scan.fields));
}

double cpuSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The child's side of a first load: loads the file once by the named loader and prints the
// seconds it took and the scans it loaded. "zlib" and "reader" fill a play list; "zlib-scans" and
// "reader-scans" drop each scan once decoded, so that what remains is the reading, inflating and
// decoding without the play list's fresh memory, whose first touch costs as much again.
int firstLoadChild(const char *loader, const char *path) {
  PlayList list;
  DataHeader header;
  int dropped = 0;
  const auto drop = [&dropped](LaserScan &&scan) {
    benchmark::DoNotOptimize(scan.points.data());
    ++dropped;
  };
  const QString file = QString::fromLocal8Bit(path);
  const double threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID), processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
  QElapsedTimer clock;
  clock.start();
  if (std::strcmp(loader, "zlib") == 0)
    loadRecordingWithZlib(file, [&list](LaserScan &&scan) { list.append(std::move(scan)); });
  else if (std::strcmp(loader, "zlib-scans") == 0)
    loadRecordingWithZlib(file, drop);
  else if (std::strcmp(loader, "reader-scans") == 0)
    readFramesOnly(file, drop);
  else
    readRecording(file, list, header);
  const double seconds = double(clock.nsecsElapsed()) / 1e9;
  const double threadCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
  const double processCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
  std::printf("%.6f %d %.6f %.6f\n", seconds, list.size() + dropped, threadCpu, processCpu);
  return 0;
}

// Seconds of one first load in a fresh process (this program run again), -1 when it failed.
// 'readingShare': the loading thread's part of the CPU time all the process's threads spent on
// the load, which a loaded machine changes far less than the wall time.
double firstLoadSeconds(const char *loader, const QString &path, int &scans, double *readingShare = nullptr) {
  QProcess child;
  child.start(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
              {QStringLiteral("--first-load"), QLatin1String(loader), path});
  if (!child.waitForFinished(600000) || child.exitCode() != 0) return -1;
  const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).simplified().split(QLatin1Char(' '));
  scans = out.value(1).toInt();
  if (readingShare && out.value(3).toDouble() > 0) *readingShare = out.value(2).toDouble() / out.value(3).toDouble();
  return out.value(0).toDouble();
}

// The rates of one file's first loads by the zlib loader and by the reader, run after run.
struct FirstLoads {
  const char *what;
  const char *zlib;
  const char *reader;
  std::vector<double> zlibMBps, readerMBps;
  std::vector<double> readingShares;  // the reader's
};
FirstLoads wideLoads{"2000 scans of 7200 points into a play list", "zlib", "reader", {}, {}, {}};
FirstLoads wideScans{"2000 scans of 7200 points, scans dropped", "zlib-scans", "reader-scans", {}, {}, {}};
FirstLoads narrowLoads{"100 MB of 160-point scans into a play list", "zlib", "reader", {}, {}, {}};

// Each iteration loads the file once by each loader, in alternating order, each in a fresh
// process; the manual time is the reader's.
void BM_FirstLoadRecording(benchmark::State &state, const QString &(*file)(), FirstLoads *loads) {
  const QString path = file();
  const double megabytes = double(QFileInfo(path).size()) / 1e6;
  int zlibScans = 0, readerScans = 0;
  for (auto _ : state) {
    double zlibSeconds = 0, readerSeconds = 0;
    const bool zlibFirst = loads->readerMBps.size() % 2 == 0;
    if (zlibFirst) zlibSeconds = firstLoadSeconds(loads->zlib, path, zlibScans);
    double share = 0;
    readerSeconds = firstLoadSeconds(loads->reader, path, readerScans, &share);
    loads->readingShares.push_back(share);
    if (!zlibFirst) zlibSeconds = firstLoadSeconds(loads->zlib, path, zlibScans);
    if (zlibSeconds <= 0 || readerSeconds <= 0 || zlibScans != readerScans) {
      state.SkipWithError("a first load failed or the two loaders disagree");
      break;
    }
    state.SetIterationTime(readerSeconds);
    loads->zlibMBps.push_back(megabytes / zlibSeconds);
    loads->readerMBps.push_back(megabytes / readerSeconds);
  }
  state.counters["MB"] = megabytes;
  state.counters["scans"] = readerScans;
  state.counters["zlib_MB/s"] = bench_support::percentile(loads->zlibMBps, 0.5);
  state.counters["reader_MB/s"] = bench_support::percentile(loads->readerMBps, 0.5);
}
BENCHMARK_CAPTURE(BM_FirstLoadRecording, wide, &wideRecordingPath, &wideLoads)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_FirstLoadRecording, wide_scans_dropped, &wideRecordingPath, &wideScans)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();
BENCHMARK_CAPTURE(BM_FirstLoadRecording, narrow, &recordingPath, &narrowLoads)
    ->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

void printFirstLoads(const FirstLoads &loads) {
  if (loads.readerMBps.empty()) return;
  std::printf("\nfirst load of %s, MB/s per run (zlib loader / reader):", loads.what);
  for (size_t i = 0; i < loads.readerMBps.size(); ++i)
    std::printf(" %.0f/%.0f", loads.zlibMBps[i], loads.readerMBps[i]);
  const double zlib = bench_support::percentile(loads.zlibMBps, 0.5);
  const double reader = bench_support::percentile(loads.readerMBps, 0.5);
  std::printf("\n  medians: zlib loader %.0f MB/s, reader %.0f MB/s, %.2f times\n", zlib, reader, reader / zlib);
  std::printf("  the reader's loading thread did %.0f %% of the load's CPU time (median of the runs)\n",
              100.0 * bench_support::percentile(loads.readingShares, 0.5));
}

double median(const std::vector<double> &values) { return bench_support::percentile(values, 0.5); }

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--load-once") == 0)
    return loadOnce(argv[2], argc >= 4 ? QString::fromLocal8Bit(argv[3]) : QString());
  if (argc == 4 && std::strcmp(argv[1], "--first-load") == 0) return firstLoadChild(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // The comparison the loading goals are stated in, by the medians of the runs.
  const double ours = median(loadMs["bag"]), python = median(loadMs["python"]), floor = median(loadMs["floor"]);
  const double oursAfter = median(loadMs["bag after python"]), floorAfter = median(loadMs["floor after python"]);
  if (ours > 0 && python > 0) {
    std::printf("\nROS bag of %d scans x %d points, first load in a fresh process: python3-rosbag %.0f ms; this reader "
                "%.0f ms back to back with the floor's loads, %.1f times faster (goal at least 10)\n",
                kBagScans, kBagPoints, python, ours, python / ours);
    if (oursAfter > 0)
      std::printf("  right after a python3-rosbag run: this reader %.0f ms, %.1f times faster; the floor %.0f ms (back "
                  "to back %.0f ms)\n",
                  oursAfter, python / oursAfter, floorAfter, floor);
    std::printf("  system time of the loads: this reader %.0f ms back to back, %.0f ms after python; the floor %.0f / "
                "%.0f ms\n",
                median(loadSystemMs["bag"]), median(loadSystemMs["bag after python"]), median(loadSystemMs["floor"]),
                median(loadSystemMs["floor after python"]));
    std::vector<double> reportedAfterPython = loadReportedMib["bag after python"];
    for (double mib : loadReportedMib["floor after python"]) reportedAfterPython.push_back(mib);
    if (!loadReportedMib["bag"].empty())
      std::printf("  free memory the machine handed back to its host just before the load: back to back %.0f MiB, "
                  "after python %.0f MiB (the reader's and the floor's loads together)\n",
                  median(loadReportedMib["bag"]), median(reportedAfterPython));
  }
  if (ours > 0 && floor > 0)
    std::printf("floor (the play list's memory allocated and written once) %.0f ms: this reader takes %.2f times "
                "the floor, by the median of the runs taken in turns (goal at most 1.5); with a point vector "
                "per scan the floor would be %.0f ms\n",
                floor, median(floorRatios), median(loadMs["vector-floor"]));
  if (ours > 0)
    std::printf("peak memory of the loaded bag: %.3f times the scans' own size (goal at most 1.5)\n",
                median(loadPeak["bag"]));
  if (!loadMs["large-bag"].empty()) {
    const double own = double(kLargeBagScans) * double(sizeof(LaserScan) + kWidePoints * sizeof(ScanPoint));
    std::printf("largest legal bag, %d scans x %d ranges and intensities (%.0f MB): first load in a fresh process %.0f ms, "
                "peak %.0f MB (%.2f times the scans' own size), %d of %d scans loaded; the play list's limit on "
                "this machine %zu MB\n",
                kLargeBagScans, kWidePoints, double(QFileInfo(largeBagPath()).size()) / 1e6, median(loadMs["large-bag"]),
                median(loadPeak["large-bag"]) * own / 1e6, median(loadPeak["large-bag"]), loadScans, kLargeBagScans,
                PlayList::machineMemoryLimit() >> 20);
  }
  for (const auto &read : hostileReads)
    std::printf("hostile bag %s: read in %.0f ms, %.0f MiB more at the peak\n", read.first.c_str(), read.second.first,
                read.second.second);
  for (const FirstLoads *loads : {&wideLoads, &wideScans, &narrowLoads}) printFirstLoads(*loads);
  return 0;
}
