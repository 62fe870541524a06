// The ROS bag reader of play_list_readers.h: the LaserScan messages of one topic, decoded
// straight into the play list, the chunks shared out among a few threads.
#include "play_list_readers.h"

#include "ordered_workers.h"
#include "ros_bag_file.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <numeric>
#include <set>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint8_t rosIntensityBits(float maxIntensity) { return maxIntensity > 255.f ? 10 : 8; }

// A sensor_msgs/LaserScan message as serialised in the bag (little-endian, arrays and strings
// with a 32-bit length first). Every length is checked against the bytes the message holds: a
// damaged length must not make the reader allocate gigabytes.
class RosMessageReader {
 public:
  RosMessageReader(const uint8_t *data, size_t size) : m_data(data), m_left(size) {}
  bool u32(uint32_t &v) { return take(&v, 4); }
  bool f32(float &v) { return take(&v, 4); }
  bool skip(size_t n) {
    if (n > m_left) return false;
    m_data += n;
    m_left -= n;
    return true;
  }
  // The element count of an array of 4-byte values, refused when the message cannot hold it.
  bool arrayLength(uint32_t &n) { return u32(n) && size_t(n) <= m_left / 4; }
  const uint8_t *data() const { return m_data; }

 private:
  bool take(void *out, size_t n) {
    if (n > m_left) return false;
    std::memcpy(out, m_data, n);
    return skip(n);
  }
  const uint8_t *m_data;
  size_t m_left;
};

// The points of one LaserScan message, written once, in place: a bag's points are most of what
// loading it costs. Point j: angle min + j × increment in single precision, the range (0 when
// not finite), the intensity (0 past the intensities there are). Returns the largest intensity.
float writeRosPoints(ScanPoint *out, const uint8_t *ranges, uint32_t n, const uint8_t *intensities, uint32_t m,
                     float minAngle, float increment) {
  const uint32_t withIntensity = std::min(n, m);
  float maxIntensity = 0.f;
  uint32_t j = 0;
  auto onePointAtATime = [&](uint32_t end, bool withIntensities) {
    for (; j < end; ++j) {
      float range, intensity = 0.f;
      std::memcpy(&range, ranges + 4 * size_t(j), 4);
      if (withIntensities) std::memcpy(&intensity, intensities + 4 * size_t(j), 4);
      out[j].angle = minAngle + float(j) * increment;
      out[j].range = playableRange(range);
      out[j].intensity = intensity;
      maxIntensity = std::max(maxIntensity, intensity);
    }
  };
#if defined(__SSE2__)
  // Four points at a time, the same single-precision operations, stored as three vectors of
  // interleaved fields. MAXPS keeps its second operand when the first is NaN, as std::max does.
  const __m128 zero = _mm_setzero_ps(), first = _mm_set1_ps(minAngle), step = _mm_set1_ps(increment);
  __m128 largest = zero;
  auto fourPointsAtATime = [&](uint32_t end, bool withIntensities) {
    __m128i index = _mm_add_epi32(_mm_set1_epi32(int(j)), _mm_setr_epi32(0, 1, 2, 3));
    for (; j + 4 <= end; j += 4) {
      const __m128 a = _mm_add_ps(first, _mm_mul_ps(_mm_cvtepi32_ps(index), step));
      __m128 r = _mm_loadu_ps(reinterpret_cast<const float *>(ranges + 4 * size_t(j)));
      r = _mm_and_ps(r, _mm_cmpeq_ps(_mm_sub_ps(r, r), zero));  // inf - inf and NaN are NaN
      const __m128 i = withIntensities ? _mm_loadu_ps(reinterpret_cast<const float *>(intensities + 4 * size_t(j))) : zero;
      largest = _mm_max_ps(i, largest);
      const __m128 ar = _mm_unpacklo_ps(a, r), arHigh = _mm_unpackhi_ps(a, r);
      const __m128 ia = _mm_unpacklo_ps(i, a), iaHigh = _mm_unpackhi_ps(i, a);
      const __m128 ri = _mm_unpacklo_ps(r, i), riHigh = _mm_unpackhi_ps(r, i);
      float *to = &out[j].angle;
      _mm_storeu_ps(to, _mm_shuffle_ps(ar, ia, _MM_SHUFFLE(3, 0, 1, 0)));          // a0 r0 i0 a1
      _mm_storeu_ps(to + 4, _mm_shuffle_ps(ri, arHigh, _MM_SHUFFLE(1, 0, 3, 2)));  // r1 i1 a2 r2
      _mm_storeu_ps(to + 8, _mm_shuffle_ps(iaHigh, riHigh, _MM_SHUFFLE(3, 2, 3, 0)));  // i2 a3 r3 i3
      index = _mm_add_epi32(index, _mm_set1_epi32(4));
    }
  };
  fourPointsAtATime(withIntensity, true);
  onePointAtATime(withIntensity, true);
  fourPointsAtATime(n, false);
  onePointAtATime(n, false);
  float lanes[4];
  _mm_storeu_ps(lanes, largest);
  for (float lane : lanes) maxIntensity = std::max(maxIntensity, lane);
#else
  onePointAtATime(withIntensity, true);
  onePointAtATime(n, false);
#endif
  return maxIntensity;
}

constexpr char kLaserScanType[] = "sensor_msgs/LaserScan";
constexpr char kLaserScanMd5[] = "90c7ef2dc6895d81024acba2ac42f369";

QString damageReason(const RosBagDamage &damage) {
  switch (damage.kind) {
    case RosBagDamage::PastEndOfFile:
      return RosBagReader::tr("记录超出了文件末尾（文件不完整）");
    case RosBagDamage::PastEndOfChunk:
      return RosBagReader::tr("记录超出了所在数据块的末尾");
    case RosBagDamage::BadHeader:
      return RosBagReader::tr("记录头无法解析");
    case RosBagDamage::BadChunk:
      return RosBagReader::tr("数据块无法解压到其标明的大小");
    case RosBagDamage::UnknownCompression:
      return RosBagReader::tr("未知的压缩方式“%1”").arg(QString::fromLatin1(damage.detail.left(32)));
    case RosBagDamage::ChunkTooLarge:
      return RosBagReader::tr("数据块过大");
    case RosBagDamage::UnknownConnection:
      return RosBagReader::tr("消息所属的连接未知");
    case RosBagDamage::None:
      break;
  }
  return QString();
}

QString damageText(int64_t offset, int64_t chunkOffset, const QString &reason) {
  if (chunkOffset < 0) return RosBagReader::tr("数据包在第 %1 字节处损坏：%2").arg(offset).arg(reason);
  return RosBagReader::tr("数据包在第 %1 字节处的数据块内第 %2 字节处损坏：%3").arg(offset).arg(chunkOffset).arg(reason);
}

PlayLoad bagError(const QString &message) { return {PlayLoad::BagError, message}; }

PlayLoad damagedPartWay(const QString &where, int scansKept) {
  return bagError(where + QLatin1Char('\n') + RosBagReader::tr("此前的 %1 帧扫描已载入。").arg(scansKept));
}

// A LaserScan message whose lengths all fit its bytes, before its points are written.
struct RosScanMessage {
  uint32_t sec = 0, nsec = 0;
  float geometry[7] = {};
  uint32_t n = 0, m = 0;  // ranges, intensities
  const uint8_t *ranges = nullptr;
  const uint8_t *intensities = nullptr;
};

bool parseRosLaserScan(const uint8_t *data, size_t size, RosScanMessage &message) {
  RosMessageReader in(data, size);
  uint32_t seq = 0, frameIdLength = 0;
  if (!in.u32(seq) || !in.u32(message.sec) || !in.u32(message.nsec) || !in.u32(frameIdLength) ||
      !in.skip(frameIdLength))
    return false;
  for (float &value : message.geometry)
    if (!in.f32(value)) return false;
  if (!in.arrayLength(message.n)) return false;
  message.ranges = in.data();
  in.skip(size_t(message.n) * 4);
  if (!in.arrayLength(message.m)) return false;
  message.intensities = in.data();
  return true;
}

void fillRosScan(const RosScanMessage &message, LaserScan &scan, ScanPoint *points) {
  // ROS time counts from 1970-01-01, not from 1601 as live scans do.
  scan.stamp = uint64_t(message.sec) * 1000000000ull + message.nsec;
  ScanGeometry &g = scan.config;
  g.minAngle = message.geometry[0];
  g.maxAngle = message.geometry[1];
  g.angleIncrement = message.geometry[2];
  g.timeIncrement = message.geometry[3];
  g.scanTime = message.geometry[4];
  g.minRange = message.geometry[5];
  g.maxRange = message.geometry[6];
  const float maxIntensity =
      writeRosPoints(points, message.ranges, message.n, message.intensities, message.m, g.minAngle, g.angleIncrement);
  scan.pointCount = int32_t(message.n);
  scan.intensityBits = rosIntensityBits(maxIntensity);
}

// The chunks of a bag are read, unpacked and decoded on a few threads, each chunk whole by one of
// them, while the walk over the file goes on; their scans join the play list in file order. The
// points go straight to the play list's blocks, so the first touch of that memory is shared out
// too.
struct ChunkJob : OrderedJob {
  RosBagChunk chunk;
  struct Scan {
    LaserScan fields;
    ScanPoint *points = nullptr;
    size_t count = 0;
    uint64_t timeNs = 0;
  };
  std::vector<Scan> scans;
  RosBagDamage damage;
  RosBagMessage undecodable;  // a LaserScan message that did not decode, which ends the reading
};

using ChunkWorkers = OrderedWorkers<ChunkJob, RosBagChunkBuffers>;

// Threads pay off from a few chunks on: the first megabyte of chunks (all of a small bag) is
// read on the calling thread. Then up to four workers beside the walking thread, one for two
// cores: past that the memory bus, not the cores, sets the pace (on an idle eight-core machine
// four took 47 ms where two took 58 and one 91; on one loaded by other work more threads only
// contended).
constexpr uint64_t kChunkBytesBeforeThreads = uint64_t(1) << 20;
int chunkThreads() { return int(std::min(4u, std::max(1u, std::thread::hardware_concurrency() / 2))); }

}  // namespace

bool appendRosLaserScan(const uint8_t *data, size_t size, PlayList &playList) {
  RosScanMessage message;
  if (!parseRosLaserScan(data, size, message)) return false;
  const PlayList::Slot slot = playList.appendSlot(message.n);
  fillRosScan(message, slot.fields, slot.points);
  return true;
}

RosBagReader::RosBagReader() = default;
RosBagReader::~RosBagReader() { close(); }

PlayLoad RosBagReader::open(const QString &path) {
  close();
  m_bag = std::make_unique<RosBagFile>();
  RosBagFile &file = *m_bag;
  PlayLoad result;
  switch (file.open(path)) {
    case RosBagFile::OpenResult::Opened:
      break;
    case RosBagFile::OpenResult::CannotOpen:
      result = bagError(tr("无法打开文件：%1").arg(file.errorString()));
      break;
    case RosBagFile::OpenResult::NotABag:
      result = bagError(tr("不是 ROS 数据包（需要 2.0 版格式）"));
      break;
    case RosBagFile::OpenResult::Damaged:
      result = bagError(damageText(file.damage().offset, file.damage().chunkOffset, damageReason(file.damage())));
      break;
  }
  if (!result.ok()) {
    close();
    return result;
  }
  for (const auto &entry : file.connections()) {
    const RosBagConnection &connection = entry.second;
    if (connection.type == kLaserScanType && !m_topics.contains(connection.topic)) m_topics.append(connection.topic);
  }
  if (m_topics.isEmpty()) {
    close();
    return {PlayLoad::NoLaserTopic, QString()};
  }
  return {};
}

PlayLoad RosBagReader::read(const QString &topic, PlayList &playList) {
  if (!m_bag) return bagError(tr("数据包未打开"));
  playList.clear();
  RosBagFile &file = *m_bag;
  // A message of another definition (another MD5 sum) under the same topic yields nothing.
  std::set<const RosBagConnection *> wanted;
  uint64_t indexed = 0;
  for (const auto &entry : file.connections()) {
    if (entry.second.topic != topic || entry.second.md5sum != kLaserScanMd5) continue;
    wanted.insert(&entry.second);
    indexed += file.indexedMessages(entry.first);
  }
  // Room for the records at once, as many as the index counts: a hint, kept to what a file of
  // this size can hold, so that a lying count reserves nothing much.
  playList.reserve(int(std::min<uint64_t>({indexed, uint64_t(file.size()) / 32 + 1024, uint64_t(1) << 24})));

  // The receipt time of every scan taken, to put them in time order at the end.
  std::vector<uint64_t> times;
  RosBagDamage damage;
  RosBagMessage undecodable;
  bool stopped = false;
  // In file order: the jobs' results are taken oldest first, and the first failure ends it all.
  std::deque<std::unique_ptr<ChunkJob>> inFlight;
  ChunkWorkers workers(
      chunkThreads(), ChunkWorkers::Start::Lazily, ChunkWorkers::Wait::Idle,
      [&](ChunkJob &job, RosBagChunkBuffers &buffers) {
        bool stop = false;
        job.damage = file.readChunk(
            job.chunk, buffers,
            [&](const RosBagMessage &message) {
              if (!wanted.count(message.connection)) return true;
              RosScanMessage scan;
              if (!parseRosLaserScan(message.data, message.size, scan)) {
                job.undecodable = message;
                return false;
              }
              if (job.scans.empty()) job.scans.reserve(64);
              ChunkJob::Scan taken;
              taken.points = playList.allocatePoints(scan.n);
              taken.count = scan.n;
              taken.timeNs = message.timeNs;
              fillRosScan(scan, taken.fields, taken.points);
              job.scans.push_back(std::move(taken));
              return true;
            },
            stop);
      });
  auto takeOldest = [&] {
    std::unique_ptr<ChunkJob> job = std::move(inFlight.front());
    inFlight.pop_front();
    workers.waitFor(*job);
    for (const ChunkJob::Scan &scan : job->scans) {
      playList.appendAllocated(scan.fields, scan.points, scan.count);
      times.push_back(scan.timeNs);
    }
    if (job->undecodable.connection) undecodable = job->undecodable;
    else damage = job->damage;
    stopped = undecodable.connection || !damage.isNone();
  };
  const size_t window = size_t(2 * chunkThreads());
  uint64_t chunkBytes = 0;  // decompressed, of the chunks met so far
  const RosBagDamage walked = file.walkRecords(
      [&](const RosBagChunk &chunk) {
        while (!stopped && inFlight.size() >= window) takeOldest();
        if (stopped) return false;
        inFlight.push_back(std::make_unique<ChunkJob>());
        inFlight.back()->chunk = chunk;
        chunkBytes += chunk.size;
        if (chunkBytes <= kChunkBytesBeforeThreads) workers.runHere(inFlight.back().get());
        else workers.submit(inFlight.back().get());
        return true;
      },
      [&](const RosBagMessage &message) {
        // Outside any chunk: after the scans of every chunk before it.
        while (!stopped && !inFlight.empty()) takeOldest();
        if (stopped) return false;
        if (!wanted.count(message.connection)) return true;
        if (!appendRosLaserScan(message.data, message.size, playList)) {
          undecodable = message;
          stopped = true;
          return false;
        }
        times.push_back(message.timeNs);
        return true;
      });
  while (!stopped && !inFlight.empty()) takeOldest();
  workers.stop();
  if (!stopped) damage = walked;

  if (!std::is_sorted(times.begin(), times.end())) {
    std::vector<int> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[size_t(a)] < times[size_t(b)]; });
    playList.reorder(order);
  }
  if (undecodable.connection)
    return damagedPartWay(damageText(undecodable.offset, undecodable.chunkOffset, tr("激光扫描消息无法解码")),
                          playList.size());
  if (!damage.isNone())
    return damagedPartWay(damageText(damage.offset, damage.chunkOffset, damageReason(damage)), playList.size());
  return {};
}

void RosBagReader::close() {
  m_bag.reset();
  m_topics.clear();
}
