// The ROS bag reader of play_list_readers.h: the LaserScan messages of one topic, decoded
// straight into the play list, the chunks shared out among a few threads.
#include "play_list_readers.h"

#include "ordered_workers.h"
#include "ros_bag_file.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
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
    case RosBagDamage::UnpackLimit:
      return RosBagReader::tr("数据块解压后的总量远超文件及其扫描所能解释的大小");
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

// The most points a scan can hold: the scan handler drops any larger one, and the recordings
// refuse such frames up front.
constexpr uint32_t kMaxScanPoints = uint32_t(kvbag::kMaxPoints);

// The intensities past the ranges give no point, but count for the message's largest one.
float largestExtraIntensity(const RosScanMessage &message) {
  float largest = 0.f;
  for (uint32_t j = message.n; j < message.m; ++j) {
    float intensity;
    std::memcpy(&intensity, message.intensities + 4 * size_t(j), 4);
    largest = std::max(largest, intensity);
  }
  return largest;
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
  // A message without ranges has 8 bits whatever intensities it carries.
  scan.intensityBits = message.n == 0 ? 8 : rosIntensityBits(std::max(maxIntensity, largestExtraIntensity(message)));
}

// The scans of one topic as a pass over the bag gathers them. Everything but the points is
// touched by the walking thread only.
struct TopicScans {
  PlayList own;
  PlayList *list = &own;
  std::vector<uint64_t> times;  // the receipt time of every scan taken, for the time order
  RosBagMessage undecodable;    // a message that did not decode: the topic's reading ends there
  uint64_t refused = 0;         // messages with more ranges than a scan can hold
  uint32_t refusedPoints = 0;   // the first of them: its range count and place
  int64_t refusedOffset = -1, refusedChunkOffset = -1;
  bool stopped() const { return undecodable.connection != nullptr; }
};

// Where a pass puts the scans of each connection: one topic into the caller's play list, or
// (a bag without a sound index, read once for all its topics) every LaserScan topic into a list
// of its own. Workers ask from several threads at once.
class ScanSinks {
 public:
  ScanSinks() = default;
  ScanSinks(const QString &topic, PlayList &into) : m_only(topic), m_single(true) {
    m_topics[topic] = std::make_unique<TopicScans>();
    m_topics[topic]->list = &into;
  }
  bool single() const { return m_single; }
  // Null for a connection whose messages are not read: another topic, another definition.
  TopicScans *forConnection(const RosBagConnection &connection) {
    if (connection.md5sum != kLaserScanMd5) return nullptr;
    if (m_single) return connection.topic == m_only ? m_topics.begin()->second.get() : nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    std::unique_ptr<TopicScans> &topic = m_topics[connection.topic];
    if (!topic) topic = std::make_unique<TopicScans>();
    return topic.get();
  }
  TopicScans *topic(const QString &name) {
    const auto found = m_topics.find(name);
    return found == m_topics.end() ? nullptr : found->second.get();
  }
  void forEach(const std::function<void(TopicScans &)> &visit) {
    for (auto &entry : m_topics) visit(*entry.second);
  }

 private:
  QString m_only;
  bool m_single = false;
  std::mutex m_lock;
  std::map<QString, std::unique_ptr<TopicScans>> m_topics;
};

// The chunks of a bag are read, unpacked and decoded on a few threads, each chunk whole by one of
// them, while the walk over the file goes on; their scans join the play lists in file order. The
// points go straight to the play list's blocks, so the first touch of that memory is shared out
// too.
//
// Without a sound index the connections are learnt from the records as the pass meets them:
// a worker knows those of the chunks taken before its chunk was queued and those its own chunk
// defines. A chunk queued before an earlier one defined or changed a connection is read again on
// the walking thread once that is known; a writer defines a connection in the first chunk that
// uses it, so that is rare past the first few chunks.
struct ChunkJob : OrderedJob {
  RosBagChunk chunk;
  std::shared_ptr<const RosBagFile::Connections> known;
  uint64_t knownVersion = 0;
  RosBagFile::Connections defined;  // by the chunk's own connection records
  struct Scan {
    TopicScans *topic = nullptr;
    LaserScan fields;
    ScanPoint *points = nullptr;
    size_t count = 0;
    uint64_t timeNs = 0;
    uint32_t refusedPoints = 0;  // a message with more ranges than a scan can hold: no points
    int64_t offset = -1, chunkOffset = -1;
    RosBagMessage undecodable;   // a LaserScan message that did not decode
  };
  std::vector<Scan> scans;
  uint64_t laserBytes = 0;  // of the LaserScan messages in the chunk, taken or not
  RosBagDamage damage;
};

using ChunkWorkers = OrderedWorkers<ChunkJob, RosBagChunkBuffers>;

// Threads pay off from a few chunks on: the first megabyte of chunks (all of a small bag) is
// read on the calling thread. Then up to four workers beside the walking thread, one for two
// cores: past that the memory bus, not the cores, sets the pace (on an idle eight-core machine
// four took 47 ms where two took 58 and one 91; on one loaded by other work more threads only
// contended).
constexpr uint64_t kChunkBytesBeforeThreads = uint64_t(1) << 20;
int chunkThreads() { return int(std::min(4u, std::max(1u, std::thread::hardware_concurrency() / 2))); }

// What one pass may unpack in all. Sensor data compress to a fraction of their size, seldom
// below a sixteenth; a bz2 stream of zeros compresses a millionfold, so a file of a few hundred
// bytes could otherwise make the reader unpack gigabytes. A chunk past the allowance ends the
// reading. Scans that compress better still (a lidar that saw nothing) earn their allowance by
// being read.
constexpr uint64_t kUnpackBase = uint64_t(32) << 20;
constexpr uint64_t kUnpackPerFileByte = 32;
constexpr uint64_t kUnpackPerScanByte = 4;

// A scan, or why there is none, from a message of a connection whose scans are read.
ChunkJob::Scan decodeScan(const RosBagMessage &message, TopicScans *topic, PlayList &list) {
  ChunkJob::Scan taken;
  taken.topic = topic;
  taken.timeNs = message.timeNs;
  taken.offset = message.offset;
  taken.chunkOffset = message.chunkOffset;
  RosScanMessage scan;
  if (!parseRosLaserScan(message.data, message.size, scan)) {
    taken.undecodable = message;
    taken.undecodable.data = nullptr;  // the bytes are gone once the chunk is done
  } else if (scan.n > kMaxScanPoints) {
    taken.refusedPoints = scan.n;
  } else {
    taken.points = list.allocatePoints(scan.n);
    taken.count = scan.n;
    fillRosScan(scan, taken.fields, taken.points);
  }
  return taken;
}

const RosBagConnection *find(const RosBagFile::Connections &connections, uint32_t id) {
  const auto found = connections.find(id);
  return found == connections.end() ? nullptr : &found->second;
}

bool sameConnection(const RosBagConnection &a, const RosBagConnection &b) {
  return a.topic == b.topic && a.type == b.type && a.md5sum == b.md5sum;
}

QString placeText(int64_t offset, int64_t chunkOffset) {
  if (chunkOffset < 0) return RosBagReader::tr("第 %1 字节处").arg(offset);
  return RosBagReader::tr("第 %1 字节处的数据块内第 %2 字节处").arg(offset).arg(chunkOffset);
}

}  // namespace

// One pass over the records of a bag.
struct RosBagPass {
  ScanSinks sinks;
  RosBagFile::Connections connections;  // without a sound index: as the records define them
  RosBagDamage damage;                  // the damage that ended the pass
  QString failure;                      // what ended it otherwise (the system refused memory, ...)

  RosBagPass() = default;
  RosBagPass(const QString &topic, PlayList &into) : sinks(topic, into) {}
  void run(RosBagFile &file);
  void putInTimeOrder();
  PlayLoad result(const QString &topic);

 private:
  void read(RosBagFile &file);
};

void RosBagPass::run(RosBagFile &file) {
  try {
    read(file);
  } catch (const std::exception &error) {
    // The scans taken before stay, in the order they came.
    failure = QString::fromLocal8Bit(error.what());
  }
  putInTimeOrder();
}

void RosBagPass::putInTimeOrder() {
  sinks.forEach([](TopicScans &topic) {
    PlayList &list = *topic.list;
    std::vector<uint64_t> &times = topic.times;
    times.resize(size_t(list.size()));  // one more when an append failed after its time
    if (std::is_sorted(times.begin(), times.end())) return;
    std::vector<int> order(times.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return times[size_t(a)] < times[size_t(b)]; });
    list.reorder(order);
  });
}

void RosBagPass::read(RosBagFile &file) {
  const bool gather = !file.indexed();
  const RosBagFile::Connections &ordered = gather ? connections : file.connections();
  uint64_t version = 0;  // of 'ordered', counting its changes
  std::shared_ptr<const RosBagFile::Connections> snapshot;
  auto currentSnapshot = [&] {
    if (!snapshot) snapshot = std::make_shared<const RosBagFile::Connections>(ordered);
    return snapshot;
  };
  auto define = [&](uint32_t id, const RosBagConnection &connection) {
    const auto found = connections.find(id);
    if (found != connections.end() && sameConnection(found->second, connection)) return;
    connections[id] = connection;
    ++version;
    snapshot.reset();
  };

  bool stopped = false;
  uint64_t unpacked = 0, laserBytes = 0;
  // Takes one scan (or its refusal) into its topic, in file order.
  auto take = [&](ChunkJob::Scan &scan) {
    TopicScans &topic = *scan.topic;
    if (topic.stopped()) return;
    if (scan.undecodable.connection) {
      topic.undecodable = scan.undecodable;
      stopped = stopped || sinks.single();
    } else if (scan.refusedPoints) {
      if (topic.refused++ == 0) {
        topic.refusedPoints = scan.refusedPoints;
        topic.refusedOffset = scan.offset;
        topic.refusedChunkOffset = scan.chunkOffset;
      }
    } else {
      topic.times.push_back(scan.timeNs);
      topic.list->appendAllocated(scan.fields, scan.points, scan.count);
    }
  };

  // In file order: the jobs' results are taken oldest first, and the first damage ends it all.
  std::deque<std::unique_ptr<ChunkJob>> inFlight;
  ChunkWorkers workers(
      chunkThreads(), ChunkWorkers::Start::Lazily, ChunkWorkers::Wait::Idle,
      [&](ChunkJob &job, RosBagChunkBuffers &buffers) {
        bool stop = false;
        const RosBagFile::ConnectionHandler onConnection = [&](uint32_t id, const RosBagConnection &connection) {
          job.defined[id] = connection;
        };
        job.damage = file.readChunk(
            job.chunk, buffers, gather ? onConnection : RosBagFile::ConnectionHandler(),
            [&](uint32_t id) {
              const RosBagConnection *connection = find(job.defined, id);
              return connection ? connection : find(*job.known, id);
            },
            [&](const RosBagMessage &message) {
              if (message.connection->md5sum == kLaserScanMd5) job.laserBytes += message.size;
              TopicScans *topic = sinks.forConnection(*message.connection);
              if (!topic) return true;
              if (job.scans.empty()) job.scans.reserve(64);
              job.scans.push_back(decodeScan(message, topic, *topic->list));
              // What is taken after a message that did not decode is dropped unseen.
              return !(job.scans.back().undecodable.connection && sinks.single());
            },
            stop);
      });
  auto takeOldest = [&] {
    std::unique_ptr<ChunkJob> job = std::move(inFlight.front());
    inFlight.pop_front();
    workers.waitFor(*job);
    if (job->knownVersion != version) {
      // Read with connections that changed since: again, with those known now.
      job->scans.clear();
      job->defined.clear();
      job->laserBytes = 0;
      job->known = currentSnapshot();
      job->knownVersion = version;
      workers.runHere(job.get());
      if (job->error) std::rethrow_exception(job->error);
    }
    for (const auto &entry : job->defined) define(entry.first, entry.second);
    laserBytes += job->laserBytes;
    for (ChunkJob::Scan &scan : job->scans) take(scan);
    if (!job->damage.isNone()) damage = job->damage;
    stopped = stopped || !damage.isNone();
  };
  auto takeAll = [&] {
    while (!stopped && !inFlight.empty()) takeOldest();
  };

  const size_t window = size_t(2 * chunkThreads());
  uint64_t chunkBytes = 0;  // decompressed, of the chunks met so far
  const RosBagDamage walked = file.walkRecords(
      [&](const RosBagChunk &chunk) {
        while (!stopped && inFlight.size() >= window) takeOldest();
        if (stopped) return false;
        // Beyond the allowance as far as the scans taken so far earn it: take all there are
        // and look again, so that where the reading ends depends on the file alone.
        auto allowance = [&] { return kUnpackBase + kUnpackPerFileByte * uint64_t(file.size()) + kUnpackPerScanByte * laserBytes; };
        if (chunk.size <= RosBagFile::kMaxChunkSize && unpacked + chunk.size > allowance()) {
          takeAll();
          if (stopped) return false;
          if (unpacked + chunk.size > allowance()) {
            damage.kind = RosBagDamage::UnpackLimit;
            damage.offset = chunk.offset;
            stopped = true;
            return false;
          }
        }
        unpacked += chunk.size;
        inFlight.push_back(std::make_unique<ChunkJob>());
        ChunkJob &job = *inFlight.back();
        job.chunk = chunk;
        job.known = currentSnapshot();
        job.knownVersion = version;
        chunkBytes += chunk.size;
        if (chunkBytes <= kChunkBytesBeforeThreads) {
          workers.runHere(&job);
          takeAll();  // its connections are known to the next chunk
        } else {
          workers.submit(&job);
        }
        return true;
      },
      [&](uint32_t id, const RosBagConnection &connection) {
        takeAll();
        if (!stopped) define(id, connection);
      },
      [&](uint32_t id) -> const RosBagConnection * {
        // Outside any chunk: after the scans of every chunk before it.
        takeAll();
        return find(ordered, id);
      },
      [&](const RosBagMessage &message) {
        if (stopped) return false;
        if (message.connection->md5sum == kLaserScanMd5) laserBytes += message.size;
        TopicScans *topic = sinks.forConnection(*message.connection);
        if (!topic) return true;
        ChunkJob::Scan scan = decodeScan(message, topic, *topic->list);
        take(scan);
        return !stopped;
      });
  takeAll();
  workers.stop();
  if (!stopped) damage = walked;
}

PlayLoad RosBagPass::result(const QString &topicName) {
  TopicScans *topic = sinks.topic(topicName);
  const int kept = topic ? topic->list->size() : 0;
  QStringList lines;
  if (topic && topic->refused > 0)
    lines << RosBagReader::tr("话题 %1 的 %2 条激光扫描消息超过了一帧扫描最多的 %3 个点，未载入（第一条在%4，有 %5 个点）。")
                 .arg(topicName)
                 .arg(topic->refused)
                 .arg(kMaxScanPoints)
                 .arg(placeText(topic->refusedOffset, topic->refusedChunkOffset))
                 .arg(topic->refusedPoints);
  if (topic && topic->stopped())
    lines << damageText(topic->undecodable.offset, topic->undecodable.chunkOffset, RosBagReader::tr("激光扫描消息无法解码"));
  else if (!damage.isNone())
    lines << damageText(damage.offset, damage.chunkOffset, damageReason(damage));
  else if (!failure.isEmpty())
    lines << RosBagReader::tr("读取数据包时出错：%1").arg(failure);
  if (lines.isEmpty()) return {};
  if ((topic && topic->stopped()) || !damage.isNone() || !failure.isEmpty())
    lines << RosBagReader::tr("此前的 %1 帧扫描已载入。").arg(kept);
  return bagError(lines.join(QLatin1Char('\n')));
}

bool appendRosLaserScan(const uint8_t *data, size_t size, PlayList &playList) {
  RosScanMessage message;
  if (!parseRosLaserScan(data, size, message) || message.n > kMaxScanPoints) return false;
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
  const RosBagFile::Connections *connections = &file.connections();
  if (!file.indexed()) {
    // A bag never closed: its connections are known only once every chunk has been read, so
    // that reading takes the scans of every LaserScan topic at once, for read() to hand out.
    m_preread = std::make_unique<RosBagPass>();
    m_preread->run(file);
    connections = &m_preread->connections;
  }
  for (const auto &entry : *connections) {
    const RosBagConnection &connection = entry.second;
    if (connection.type == kLaserScanType && !m_topics.contains(connection.topic)) m_topics.append(connection.topic);
  }
  if (m_topics.isEmpty()) {
    // Damaged before any connection of a LaserScan: the damage is what the user must hear of.
    PlayLoad none{PlayLoad::NoLaserTopic, QString()};
    if (m_preread && !m_preread->damage.isNone())
      none = bagError(damageText(m_preread->damage.offset, m_preread->damage.chunkOffset, damageReason(m_preread->damage)));
    else if (m_preread && !m_preread->failure.isEmpty())
      none = bagError(tr("读取数据包时出错：%1").arg(m_preread->failure));
    close();
    return none;
  }
  return {};
}

PlayLoad RosBagReader::read(const QString &topic, PlayList &playList) {
  if (!m_bag) return bagError(tr("数据包未打开"));
  playList.clear();
  if (m_preread) {
    // Read once: the pass at open took every LaserScan topic; a second read reads the file again.
    const std::unique_ptr<RosBagPass> pass = std::move(m_preread);
    const PlayLoad result = pass->result(topic);
    if (TopicScans *scans = pass->sinks.topic(topic)) playList = std::move(scans->own);
    return result;
  }
  RosBagFile &file = *m_bag;
  RosBagPass pass(topic, playList);
  if (file.indexed()) {
    // Room for the records at once, as many as the index counts: a hint, kept to what a file
    // of this size can hold, so that a lying count reserves nothing much.
    uint64_t indexed = 0;
    for (const auto &entry : file.connections())
      if (entry.second.topic == topic && entry.second.md5sum == kLaserScanMd5) indexed += file.indexedMessages(entry.first);
    playList.reserve(int(std::min<uint64_t>({indexed, uint64_t(file.size()) / 32 + 1024, uint64_t(1) << 24})));
  }
  pass.run(file);
  return pass.result(topic);
}

void RosBagReader::close() {
  m_preread.reset();
  m_bag.reset();
  m_topics.clear();
}
