// Whole ROS bag files through the bag reader: the container (bag header, chunks in each
// compression, connections, index) and the LaserScan messages in it. The seeds are small bags
// written by python3-rosbag; whatever the fuzzer makes of them must open or be refused with a
// message, and read or stop with a message that names a byte offset. Every scan read must be one
// the decoder can make (a point per range, angles from the geometry, finite ranges, the
// intensity bits its intensities call for), and reading a topic twice must give the same scans
// bit for bit, whichever threads read which chunks; read again into a play list of half the
// memory, it must stop within it, the same way every time. An input that runs past -timeout is a
// finding too, timed by the target itself (Watchdog).

#include "fuzz_input.h"
#include "play_list_readers.h"

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

bool sameBits(const void *a, const void *b, size_t n) { return std::memcmp(a, b, n) == 0; }

void checkScan(const LaserScan &scan) {
  FUZZ_CHECK(scan.pointCount >= 0 && size_t(scan.pointCount) == scan.points.size());
  float maxIntensity = 0.f;
  for (size_t j = 0; j < scan.points.size(); ++j) {
    const ScanPoint &p = scan.points[j];
    const float angle = scan.config.minAngle + float(j) * scan.config.angleIncrement;
    FUZZ_CHECK(sameBits(&p.angle, &angle, 4) || (std::isnan(p.angle) && std::isnan(angle)));
    FUZZ_CHECK(std::isfinite(p.range));
    maxIntensity = std::max(maxIntensity, p.intensity);
  }
  // Intensities past the ranges count too, and they give no point.
  FUZZ_CHECK(scan.points.empty() ? scan.intensityBits == 8
                                 : scan.intensityBits == 10 || (scan.intensityBits == 8 && !(maxIntensity > 255.f)));
  FUZZ_CHECK(scan.points.size() <= 7200);
  FUZZ_CHECK(scan.moduleIndex == 0);
}

bool sameScans(const PlayList &a, const PlayList &b) {
  if (a.size() != b.size()) return false;
  for (int i = 0; i < a.size(); ++i) {
    const LaserScan &x = a.fields(i), &y = b.fields(i);
    if (x.stamp != y.stamp || x.pointCount != y.pointCount || x.intensityBits != y.intensityBits ||
        !sameBits(&x.config, &y.config, sizeof x.config) || a.pointsSize(i) != b.pointsSize(i) ||
        (a.pointsSize(i) > 0 && !sameBits(a.points(i), b.points(i), a.pointsSize(i) * sizeof(ScanPoint))))
      return false;
  }
  return true;
}

// libFuzzer's -timeout alarm is a signal to the process, which libFuzzer acts on only on the
// thread that runs the input: when one of the reader's chunk workers takes it, nothing happens,
// and an input that took 15.6 s under -timeout=10 went unreported. So the target times every
// input itself, against the same -timeout (libFuzzer's 1200 s when none is given), on a thread of
// its own, and aborts when one runs past it: a crash, which libFuzzer reports with the input.
class Watchdog {
 public:
  void start(int seconds) {
    if (seconds <= 0) return;
    m_limit = std::chrono::seconds(seconds);
    std::thread([this] { watch(); }).detach();
  }
  void begin() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    m_running = true;
    m_changed.notify_one();
  }
  void end() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = false;
    m_changed.notify_one();
  }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
      if (!m_running) {
        m_changed.wait(lock);
      } else if (std::chrono::steady_clock::now() < m_deadline) {
        m_changed.wait_until(lock, m_deadline);
      } else {
        std::fprintf(stderr, "==%d== ERROR: fuzz_ros_bag: an input ran past -timeout=%lld s\n", int(getpid()),
                     static_cast<long long>(m_limit.count()));
        std::abort();
      }
    }
  }

  std::chrono::seconds m_limit{0};
  std::mutex m_lock;  // guards the deadline and whether an input runs
  std::condition_variable m_changed;
  std::chrono::steady_clock::time_point m_deadline;
  bool m_running = false;
};

// Never destroyed: its thread waits on it until the process ends.
Watchdog &watchdog = *new Watchdog;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  int seconds = 1200;
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-timeout=", 9) == 0) seconds = std::atoi((*argv)[i] + 9);
  watchdog.start(seconds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  struct Timed {
    Timed() { watchdog.begin(); }
    ~Timed() { watchdog.end(); }
  } timed;
  static QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("fuzz.bag"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char *>(data), qint64(size));
  }

  RosBagReader reader;
  const PlayLoad opened = reader.open(path);
  if (!opened.ok()) {
    FUZZ_CHECK(reader.topics().isEmpty());
    FUZZ_CHECK(opened.error == PlayLoad::NoLaserTopic || (opened.error == PlayLoad::BagError && !opened.message.isEmpty()));
    return 0;
  }
  const QStringList topics = reader.topics();
  QStringList distinct = topics;
  FUZZ_CHECK(!topics.isEmpty() && distinct.removeDuplicates() == 0);
  for (int t = 0; t < std::min(2, int(topics.size())); ++t) {
    PlayList first, again;
    const PlayLoad read = reader.read(topics[t], first);
    // Read whole, or stopped at a place in the file (or by the system), with the scans kept.
    FUZZ_CHECK(read.ok() || (read.error == PlayLoad::Damaged && read.damage.scansKept == first.size() &&
                             (read.damage.where.contains(QStringLiteral("字节")) || read.damage.where.isEmpty())));
    for (int i = 0; i < first.size(); ++i) checkScan(first.at(i));
    const PlayLoad readAgain = reader.read(topics[t], again);
    FUZZ_CHECK(readAgain.error == read.error && readAgain.text() == read.text());
    FUZZ_CHECK(sameScans(first, again));
    if (t > 0 || first.size() < 2) continue;
    // Under a limit of half what the first topic took: never more, a stop at the first scan that
    // does not fit (or a damage before it), and the same scans at every read.
    const size_t limit = first.memoryBytes() / 2;
    PlayList bounded[2];
    PlayLoad reads[2];
    for (int k = 0; k < 2; ++k) {
      bounded[k].setMemoryLimit(limit);
      reads[k] = reader.read(topics[t], bounded[k]);
      FUZZ_CHECK(bounded[k].memoryBytes() <= limit && bounded[k].size() < first.size());
      FUZZ_CHECK(reads[k].error == PlayLoad::Damaged && reads[k].damage.scansKept == bounded[k].size());
    }
    FUZZ_CHECK(reads[1].text() == reads[0].text() && sameScans(bounded[0], bounded[1]));
  }
  return 0;
}
