// The ROS bag reader of play_list_readers.h: the LaserScan messages of one topic, decoded
// straight into the play list as the chunks stream through, the chunks shared out among a few
// threads.
#include "play_list_readers.h"

#include "byte_order.h"
#include "ordered_workers.h"
#include "ros_bag_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint8_t rosIntensityBits(float maxIntensity) { return maxIntensity > 255.f ? 10 : 8; }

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
    case RosBagDamage::UnknownConnection:
      return RosBagReader::tr("消息所属的连接未知");
    case RosBagDamage::UnpackLimit:
      return RosBagReader::tr("数据块解压后的总量远超文件及其载入的扫描所能解释的大小");
    case RosBagDamage::None:
      break;
  }
  return QString();
}

QString placeOf(int64_t offset, int64_t chunkOffset) {
  return chunkOffset < 0 ? PlayDamage::atByte(offset) : PlayDamage::inChunk(offset, chunkOffset);
}

PlayDamage damageOf(const RosBagDamage &damage, int scansKept) {
  return {placeOf(damage.offset, damage.chunkOffset), damageReason(damage), scansKept};
}

PlayLoad bagError(const QString &message) {
  PlayLoad load;
  load.error = PlayLoad::BagError;
  load.message = message;
  return load;
}

// The most points a scan can hold: the scan handler drops any larger one, and the recordings
// refuse such frames up front.
constexpr uint32_t kMaxScanPoints = uint32_t(kvbag::kMaxPoints);

// The largest of 'count' intensities, as std::max takes them (a NaN never wins).
float largestIntensity(const uint8_t *bytes, size_t count, float largest) {
  for (size_t j = 0; j < count; ++j) {
    float intensity;
    std::memcpy(&intensity, bytes + 4 * j, 4);
    largest = std::max(largest, intensity);
  }
  return largest;
}

enum class ScanRead {
  Taken,
  Refused,      // more ranges than a scan can hold: no points taken
  Undecodable,  // a length runs past the message's bytes
  NotWhole,     // the chunk or file gave out inside the message: its damage follows
  Full,         // the play list has no room for the scan: nothing taken, the rest not read
};

// A sensor_msgs/LaserScan message as serialised in the bag (little-endian, arrays and strings
// with a 32-bit length first), pulled from its data: its fields into 'scan' and its points into
// the room 'place(n, points)' gives (false: no room). Every length is checked against the bytes
// the message holds before it is used, and room is taken only for a scan that fits a scan's
// points: a damaged length must not make the reader allocate gigabytes. The frame id and the
// intensities past the ranges are passed over as they stream by.
template <class Place>
ScanRead readRosLaserScan(RosBagData &in, LaserScan &scan, uint32_t &rangeCount, Place place) {
  const auto pull = [&in](uint64_t n) {
    if (n > in.left()) return ScanRead::Undecodable;
    return in.need(size_t(n)) ? ScanRead::Taken : ScanRead::NotWhole;
  };
  ScanRead read = pull(16);  // seq, stamp, the frame id's length
  if (read != ScanRead::Taken) return read;
  const uint32_t sec = byte_order::little32(in.data() + 4), nsec = byte_order::little32(in.data() + 8);
  const uint32_t frameIdLength = byte_order::little32(in.data() + 12);
  in.consume(16);
  if (frameIdLength > in.left()) return ScanRead::Undecodable;
  if (!in.skip(frameIdLength)) return ScanRead::NotWhole;
  if ((read = pull(32)) != ScanRead::Taken) return read;  // the geometry, the ranges' count
  float geometry[7];
  std::memcpy(geometry, in.data(), sizeof geometry);
  const uint32_t n = byte_order::little32(in.data() + 28);
  in.consume(32);
  rangeCount = n;
  if (n > in.left() / 4) return ScanRead::Undecodable;
  if (n > kMaxScanPoints) {
    // Its intensities' count is checked as any message's, then the rest passed over.
    if (!in.skip(uint64_t(n) * 4)) return ScanRead::NotWhole;
    if ((read = pull(4)) != ScanRead::Taken) return read;
    const uint32_t m = byte_order::little32(in.data());
    in.consume(4);
    if (m > in.left() / 4) return ScanRead::Undecodable;
    return in.finish() ? ScanRead::Refused : ScanRead::NotWhole;
  }
  // The ranges, the intensities' count and the intensities that go with a range, side by side.
  const size_t rangeBytes = size_t(n) * 4;
  if ((read = pull(rangeBytes + 4)) != ScanRead::Taken) return read;
  const uint32_t m = byte_order::little32(in.data() + rangeBytes);
  if (m > (in.left() - rangeBytes - 4) / 4) return ScanRead::Undecodable;
  const uint32_t paired = std::min(n, m);
  const size_t span = rangeBytes + 4 + size_t(paired) * 4;
  if (!in.need(span)) return ScanRead::NotWhole;
  ScanPoint *points = nullptr;
  if (!place(n, points)) return ScanRead::Full;
  float maxIntensity =
      writeRosPoints(points, in.data(), n, in.data() + rangeBytes + 4, paired, geometry[0], geometry[2]);
  in.consume(span);
  // The intensities past the ranges give no point, but count for the message's largest one.
  for (uint64_t extra = m - paired; extra > 0;) {
    if (!in.need(4)) return ScanRead::NotWhole;
    const size_t count = size_t(std::min<uint64_t>(extra, in.available() / 4));
    maxIntensity = largestIntensity(in.data(), count, maxIntensity);
    in.consume(count * 4);
    extra -= count;
  }
  if (!in.finish()) return ScanRead::NotWhole;

  // ROS time counts from 1970-01-01, not from 1601 as live scans do.
  scan.stamp = uint64_t(sec) * 1000000000ull + nsec;
  ScanGeometry &g = scan.config;
  g.minAngle = geometry[0];
  g.maxAngle = geometry[1];
  g.angleIncrement = geometry[2];
  g.timeIncrement = geometry[3];
  g.scanTime = geometry[4];
  g.minRange = geometry[5];
  g.maxRange = geometry[6];
  scan.pointCount = int32_t(n);
  // A message without ranges has 8 bits whatever intensities it carries.
  scan.intensityBits = n == 0 ? 8 : rosIntensityBits(maxIntensity);
  return ScanRead::Taken;
}

// The scans of one topic as a pass over the bag gathers them. Everything but the points is
// touched by the walking thread only.
struct TopicScans {
  PlayList own;
  PlayList *list = &own;
  // Scans a chunk read on the walking thread has decoded and not yet handed to the list.
  size_t pendingScans = 0, pendingPoints = 0;
  std::vector<uint64_t> times;  // the receipt time of every scan taken, for the time order
  bool stopped = false;         // a message that did not decode: the topic's reading ends there
  int64_t stopOffset = -1, stopChunkOffset = -1;
  uint64_t refused = 0;        // messages with more ranges than a scan can hold
  uint32_t refusedPoints = 0;  // the first of them: its range count and place
  int64_t refusedOffset = -1, refusedChunkOffset = -1;
};

// Where a pass puts the scans of each connection: one topic into the caller's play list, or
// (a bag without a sound index, read once for all its topics) every LaserScan topic into a list
// of its own. Workers ask from several threads at once.
class ScanSinks {
 public:
  // Every LaserScan topic, into lists of the memory limit given, which they share.
  explicit ScanSinks(size_t memoryLimit) : m_memoryLimit(memoryLimit) {}
  ScanSinks(const QString &topic, PlayList &into) : m_only(topic), m_single(true), m_memoryLimit(into.memoryLimit()) {
    m_topics[topic] = std::make_unique<TopicScans>();
    m_topics[topic]->list = &into;
  }
  bool single() const { return m_single; }
  size_t memoryLimit() const { return m_memoryLimit; }
  // Null for a connection whose messages are not read: another topic, another definition.
  TopicScans *forConnection(const RosBagConnection &connection) {
    if (connection.md5sum != kLaserScanMd5) return nullptr;
    if (m_single) return connection.topic == m_only ? m_topics.begin()->second.get() : nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    std::unique_ptr<TopicScans> &topic = m_topics[connection.topic];
    if (!topic) {
      topic = std::make_unique<TopicScans>();
      topic->own.setMemoryLimit(m_memoryLimit);
    }
    return topic.get();
  }
  // The memory the lists keep, with the scans pending or without. On the walking thread.
  size_t memoryBytes(bool withPending) {
    std::lock_guard<std::mutex> lock(m_lock);
    size_t bytes = 0;
    for (const auto &entry : m_topics) bytes += bytesOf(*entry.second, withPending);
    return bytes;
  }
  // Whether a scan of 'points' points on 'topic' fits, with 'besides' bytes kept beside the
  // lists and the scans pending or without. On the walking thread.
  bool fits(const TopicScans &topic, size_t points, size_t besides, bool withPending) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto &entry : m_topics)
      if (entry.second.get() != &topic) besides += bytesOf(*entry.second, withPending);
    const size_t scans = withPending ? topic.pendingScans : 0, pointsBefore = withPending ? topic.pendingPoints : 0;
    return topic.list->fits(scans + 1, pointsBefore + points, besides);
  }
  TopicScans *topic(const QString &name) {
    const auto found = m_topics.find(name);
    return found == m_topics.end() ? nullptr : found->second.get();
  }
  void forEach(const std::function<void(TopicScans &)> &visit) {
    for (auto &entry : m_topics) visit(*entry.second);
  }

 private:
  static size_t bytesOf(const TopicScans &topic, bool withPending) {
    return withPending ? topic.list->memoryBytesWith(topic.pendingScans, topic.pendingPoints) : topic.list->memoryBytes();
  }

  QString m_only;
  bool m_single = false;
  size_t m_memoryLimit;
  std::mutex m_lock;  // guards m_topics, which workers add to while the walking thread reads it
  std::map<QString, std::unique_ptr<TopicScans>> m_topics;
};

// How much a pass may unpack in all. A chunk can unpack to a millionfold of its bytes (a bz2
// stream of zeros), so a file of a few hundred bytes could otherwise keep the reader unpacking
// for minutes; the reading stops before a record that would take the chunks unpacked so far past
// the allowance. The allowance is 64 MiB for what may come before the first scan (a latched map
// recorded first), and is earned by the file's bytes (sensor data seldom compress below a
// sixteenth) and by the points the scans kept hold in the play list, by nothing else: not by the
// bytes of a message that the reader passes over (a frame id, intensities past the ranges), nor
// by scans it refuses or topics not read, so that no file buys unpacking with bytes that cost the
// play list nothing. A legal bag may hold little beside its scans but images of nothing: 600
// scans of 720 ranges at 10 Hz beside 1800 empty 640x480 images unpack to 560 MB from 370 KB,
// some 110 times the scans' points; 4096 times leaves room for thirty such cameras.
constexpr int64_t kUnpackBase = int64_t(64) << 20;
constexpr int64_t kUnpackPerFileByte = 32;
constexpr int64_t kUnpackPerKeptByte = 4096;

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
//
// A worker's chunk is given the least allowance it can have, as if the chunks still being read
// before it unpacked whole and kept nothing; where that is less than the chunk may unpack, the
// chunks before it are taken first, so that the allowance is exact. A chunk stopped by an
// allowance that was not exact is read again with the exact one: where the reading ends depends
// on the file alone.
//
// So for the play list's memory limit: a worker's chunk takes room for points before the scans
// before it are in the list, so a chunk goes to a worker only while the list could hold the
// points of every chunk in flight, as if they were all scans; near the limit the chunks are read
// on the walking thread one after another, each scan asking for room as it is decoded. Which
// scan is the first that does not fit then depends on the file alone, too.
struct ChunkJob : OrderedJob {
  RosBagChunk chunk;
  std::shared_ptr<const RosBagFile::Connections> known;
  uint64_t knownVersion = 0;
  int64_t budget = 0;  // the allowance it was read with
  int64_t earned = 0;  // by the scans it kept
  bool onWalker = false;  // read on the walking thread, each scan asking the lists for room
  RosBagFile::Connections defined;  // by the chunk's own connection records
  struct Scan {
    TopicScans *topic = nullptr;
    LaserScan fields;
    ScanPoint *points = nullptr;
    size_t count = 0;
    uint64_t timeNs = 0;
    uint32_t refusedPoints = 0;  // a message with more ranges than a scan can hold: no points
    bool undecodable = false;    // a LaserScan message that did not decode
    bool full = false;           // no room for it in the play list: the reading ends there
    bool pending = false;        // counted in its topic's pending scans
    int64_t offset = -1, chunkOffset = -1;
  };
  std::vector<Scan> scans;
  RosBagDamage damage;
};

using ChunkWorkers = OrderedWorkers<ChunkJob, RosBagStream>;

// Threads pay off from a few chunks on: the first megabyte of chunks (all of a small bag) is
// read on the calling thread. Then up to four workers beside the walking thread, one for two
// cores: past that the memory bus, not the cores, sets the pace (on an idle eight-core machine
// four took 47 ms where two took 58 and one 91; on one loaded by other work more threads only
// contended).
constexpr uint64_t kChunkBytesBeforeThreads = uint64_t(1) << 20;
int chunkThreads() { return int(std::min(4u, std::max(1u, std::thread::hardware_concurrency() / 2))); }

// Whether the lists have room for a scan of so many points (asked on the walking thread only).
using RoomCheck = std::function<bool(TopicScans &, size_t)>;

// A scan, or why there is none, from a message of a connection whose scans are read. NotWhole
// leaves 'scan' without a topic: the message was cut, and nothing of it is taken. With 'room',
// a scan it refuses is taken as full, its points not read.
ChunkJob::Scan decodeScan(const RosBagMessage &message, RosBagData &data, TopicScans *topic, const RoomCheck *room) {
  ChunkJob::Scan taken;
  uint32_t ranges = 0;
  const ScanRead read = readRosLaserScan(data, taken.fields, ranges, [&](size_t n, ScanPoint *&points) {
    if (room && !(*room)(*topic, n)) return false;
    taken.count = n;
    points = taken.points = topic->list->allocatePoints(n);
    return true;
  });
  if (read == ScanRead::NotWhole) return {};
  taken.topic = topic;
  taken.timeNs = message.timeNs;
  taken.offset = message.offset;
  taken.chunkOffset = message.chunkOffset;
  taken.undecodable = read == ScanRead::Undecodable;
  taken.full = read == ScanRead::Full;
  if (read == ScanRead::Refused) taken.refusedPoints = ranges;
  return taken;
}

// What a scan taken earns toward the allowance: the room its points take in the play list.
int64_t earnedBy(const ChunkJob::Scan &scan) {
  const bool kept = scan.topic && !scan.undecodable && !scan.full && scan.refusedPoints == 0;
  return kept ? kUnpackPerKeptByte * int64_t(scan.count * sizeof(ScanPoint)) : 0;
}

// A LaserScan message of n ranges takes at least 60 + 4n bytes of a chunk (its record's lengths,
// the message's fixed fields and the ranges), and its points 12n bytes of the play list: the
// points of a chunk's scans take less than three times the chunk's bytes.
constexpr uint64_t kPointBytesPerChunkByte = 3;

const RosBagConnection *find(const RosBagFile::Connections &connections, uint32_t id) {
  const auto found = connections.find(id);
  return found == connections.end() ? nullptr : &found->second;
}

bool sameConnection(const RosBagConnection &a, const RosBagConnection &b) {
  return a.topic == b.topic && a.type == b.type && a.md5sum == b.md5sum;
}

}  // namespace

// One pass over the records of a bag.
struct RosBagPass {
  ScanSinks sinks;
  RosBagFile::Connections connections;  // without a sound index: as the records define them
  RosBagDamage damage;                  // the damage that ended the pass
  QString failure;                      // what ended it otherwise (the system refused memory, ...)
  // The first scan the play list had no room for, which ended the pass.
  bool full = false;
  int64_t fullOffset = -1, fullChunkOffset = -1;

  explicit RosBagPass(size_t memoryLimit) : sinks(memoryLimit) {}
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
    failure = PlayDamage::ofFailure(error, 0).why;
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
  // What the chunks taken so far leave of the allowance.
  int64_t allowance = kUnpackBase + kUnpackPerFileByte * file.size();
  // The room for points of scans decoded by a reading of a chunk that was then read again: it
  // stays taken until the lists are cleared, and counts against their limit.
  size_t dropped = 0;
  const auto dropScans = [&](ChunkJob &job) {
    for (const ChunkJob::Scan &scan : job.scans) {
      dropped += scan.count * sizeof(ScanPoint);
      if (scan.pending) {
        --scan.topic->pendingScans;
        scan.topic->pendingPoints -= scan.count;
      }
    }
    job.scans.clear();
  };
  // Room asked for as a chunk on the walking thread decodes: its scans before are pending.
  const RoomCheck roomWhileDecoding = [&](TopicScans &topic, size_t points) {
    return sinks.fits(topic, points, dropped, true);
  };
  auto noRoomAt = [&](const ChunkJob::Scan &scan) {
    full = true;
    fullOffset = scan.offset;
    fullChunkOffset = scan.chunkOffset;
    stopped = true;
  };
  // Takes one scan (or its refusal) into its topic, in file order.
  auto take = [&](ChunkJob::Scan &scan) {
    TopicScans &topic = *scan.topic;
    if (scan.pending) {
      --topic.pendingScans;
      topic.pendingPoints -= scan.count;
    }
    if (topic.stopped || full) return;
    if (scan.full) {
      noRoomAt(scan);
    } else if (scan.undecodable) {
      topic.stopped = true;
      topic.stopOffset = scan.offset;
      topic.stopChunkOffset = scan.chunkOffset;
      stopped = stopped || sinks.single();
    } else if (scan.refusedPoints) {
      if (topic.refused++ == 0) {
        topic.refusedPoints = scan.refusedPoints;
        topic.refusedOffset = scan.offset;
        topic.refusedChunkOffset = scan.chunkOffset;
      }
    } else if (!sinks.fits(topic, scan.count, dropped, false)) {
      // Decoded by a worker, whose room for points the limit allowed: the record's page may
      // still not fit.
      dropped += scan.count * sizeof(ScanPoint);
      noRoomAt(scan);
    } else {
      topic.times.push_back(scan.timeNs);
      topic.list->appendAllocated(scan.fields, scan.points, scan.count);
    }
  };

  // In file order: the jobs' results are taken oldest first, and the first damage ends it all.
  std::deque<std::unique_ptr<ChunkJob>> inFlight;
  int64_t inFlightBytes = 0;  // the sizes of the chunks in flight
  ChunkWorkers workers(
      chunkThreads(), ChunkWorkers::Start::Lazily, ChunkWorkers::Wait::Idle,
      [&](ChunkJob &job, RosBagStream &stream) {
        bool stop = false;
        RosBagUnpackBudget budget{job.budget};
        const RosBagFile::ConnectionHandler onConnection = [&](uint32_t id, const RosBagConnection &connection) {
          job.defined[id] = connection;
        };
        job.damage = file.readChunk(
            job.chunk, stream, budget, gather ? onConnection : RosBagFile::ConnectionHandler(),
            [&](uint32_t id) {
              const RosBagConnection *connection = find(job.defined, id);
              return connection ? connection : find(*job.known, id);
            },
            [&](const RosBagMessage &message, RosBagData &data) {
              TopicScans *topic = sinks.forConnection(*message.connection);
              if (!topic) return true;
              ChunkJob::Scan scan = decodeScan(message, data, topic, job.onWalker ? &roomWhileDecoding : nullptr);
              if (!scan.topic) return true;  // the chunk's damage follows
              const int64_t earned = earnedBy(scan);
              budget.left += earned;
              job.earned += earned;
              if (job.onWalker && !scan.full && !scan.undecodable && scan.refusedPoints == 0) {
                scan.pending = true;
                ++topic->pendingScans;
                topic->pendingPoints += scan.count;
              }
              if (job.scans.empty()) job.scans.reserve(64);
              job.scans.push_back(std::move(scan));
              // What is taken after a message that did not decode or did not fit is dropped unseen.
              return !(job.scans.back().full || (job.scans.back().undecodable && sinks.single()));
            },
            stop);
      });
  auto takeOldest = [&] {
    std::unique_ptr<ChunkJob> job = std::move(inFlight.front());
    inFlight.pop_front();
    inFlightBytes -= int64_t(job->chunk.size);
    workers.waitFor(*job);
    const bool stoppedShort = job->damage.kind == RosBagDamage::UnpackLimit && job->budget != allowance;
    if (job->knownVersion != version || stoppedShort) {
      // Read with connections that changed since, or with less allowance than it has: again,
      // with those known now.
      dropScans(*job);
      job->defined.clear();
      job->known = currentSnapshot();
      job->knownVersion = version;
      job->budget = allowance;
      job->earned = 0;
      job->onWalker = true;
      workers.runHere(job.get());
      if (job->error) std::rethrow_exception(job->error);
    }
    for (const auto &entry : job->defined) define(entry.first, entry.second);
    allowance += job->earned - int64_t(job->chunk.size);
    for (ChunkJob::Scan &scan : job->scans) take(scan);
    if (!job->damage.isNone()) damage = job->damage;
    stopped = stopped || !damage.isNone();
  };
  auto takeAll = [&] {
    while (!stopped && !inFlight.empty()) takeOldest();
  };

  // Whether the lists could hold the points of the chunks in flight and of this one, were they
  // all scans.
  const auto roomForWorkers = [&](const RosBagChunk &chunk) {
    const uint64_t worst = kPointBytesPerChunkByte * (uint64_t(inFlightBytes) + chunk.size);
    const uint64_t kept = sinks.memoryBytes(false) + dropped;
    return kept <= sinks.memoryLimit() && worst <= sinks.memoryLimit() - kept;
  };
  const size_t window = size_t(2 * chunkThreads());
  uint64_t chunkBytes = 0;  // decompressed, of the chunks met so far
  const RosBagDamage walked = file.walkRecords(
      [&](const RosBagChunk &chunk) {
        while (!stopped && inFlight.size() >= window) takeOldest();
        if (stopped) return false;
        bool workersMayRead = roomForWorkers(chunk);
        if (allowance - inFlightBytes < int64_t(chunk.size) || !workersMayRead) {
          takeAll();
          if (stopped) return false;
          workersMayRead = roomForWorkers(chunk);
        }
        inFlight.push_back(std::make_unique<ChunkJob>());
        ChunkJob &job = *inFlight.back();
        job.chunk = chunk;
        job.known = currentSnapshot();
        job.knownVersion = version;
        job.budget = allowance - inFlightBytes;
        inFlightBytes += int64_t(chunk.size);
        chunkBytes += chunk.size;
        if (chunkBytes <= kChunkBytesBeforeThreads || !workersMayRead) {
          job.onWalker = true;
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
      [&](const RosBagMessage &message, RosBagData &data) {
        if (stopped) return false;
        TopicScans *topic = sinks.forConnection(*message.connection);
        if (!topic) return true;
        ChunkJob::Scan scan = decodeScan(message, data, topic, &roomWhileDecoding);
        if (!scan.topic) return true;  // the walk's damage follows
        allowance += earnedBy(scan);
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
  PlayLoad load;
  if (topic && topic->stopped)
    load = PlayLoad::stopped(
        {placeOf(topic->stopOffset, topic->stopChunkOffset), RosBagReader::tr("激光扫描消息无法解码"), kept});
  else if (full)
    load = PlayLoad::stopped(
        {placeOf(fullOffset, fullChunkOffset), PlayDamage::playListFull(sinks.memoryLimit()), kept});
  else if (!damage.isNone())
    load = PlayLoad::stopped(damageOf(damage, kept));
  else if (!failure.isEmpty())
    load = PlayLoad::stopped({QString(), failure, kept});
  if (topic && topic->refused > 0)
    load.leftOut << RosBagReader::tr("话题 %1 的 %n 条激光扫描消息超过了一帧扫描最多的 %2 个点，未载入（第一条在%3，有 %4 个点）。",
                                     nullptr, int(std::min<uint64_t>(topic->refused, INT_MAX)))
                        .arg(topicName)
                        .arg(kMaxScanPoints)
                        .arg(placeOf(topic->refusedOffset, topic->refusedChunkOffset))
                        .arg(topic->refusedPoints);
  return load;
}

bool appendRosLaserScan(const uint8_t *data, size_t size, PlayList &playList) {
  RosBagStream stream;
  stream.startMemory(data, size);
  RosBagData message(stream, size);
  LaserScan fields;
  uint32_t ranges = 0;
  std::optional<PlayList::Slot> slot;
  const ScanRead read = readRosLaserScan(message, fields, ranges, [&](size_t n, ScanPoint *&points) {
    if (!playList.fits(1, n)) return false;
    slot.emplace(playList.appendSlot(n));
    points = slot->points;
    return true;
  });
  if (read != ScanRead::Taken) {
    if (slot) playList.removeLast();
    return false;
  }
  slot->fields = fields;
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
      result = bagError(damageOf(file.damage(), 0).stopLine());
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
    m_preread = std::make_unique<RosBagPass>(PlayList::machineMemoryLimit());
    m_preread->run(file);
    connections = &m_preread->connections;
  }
  for (const auto &entry : *connections) {
    const RosBagConnection &connection = entry.second;
    if (connection.type == kLaserScanType && !m_topics.contains(connection.topic)) m_topics.append(connection.topic);
  }
  if (m_topics.isEmpty()) {
    // Damaged before any connection of a LaserScan: the damage is what the user must hear of.
    PlayLoad none;
    none.error = PlayLoad::NoLaserTopic;
    if (m_preread && !m_preread->damage.isNone())
      none = bagError(damageOf(m_preread->damage, 0).stopLine());
    else if (m_preread && !m_preread->failure.isEmpty())
      none = bagError(PlayDamage{QString(), m_preread->failure, 0}.stopLine());
    close();
    return none;
  }
  return {};
}

PlayLoad RosBagReader::read(const QString &topic, PlayList &playList) {
  if (!m_bag) return bagError(tr("数据包未打开"));
  playList.clear();
  RosBagFile &file = *m_bag;
  std::unique_ptr<RosBagPass> pass = std::move(m_preread);
  // What open() read went under the machine's limit: a list of another limit is read again.
  if (pass && pass->sinks.memoryLimit() != playList.memoryLimit()) pass.reset();
  if (!pass && !file.indexed()) {
    // Read as at open, every LaserScan topic at once, so that a topic read again is the same.
    pass = std::make_unique<RosBagPass>(playList.memoryLimit());
    pass->run(file);
  }
  if (pass) {
    const PlayLoad result = pass->result(topic);
    if (TopicScans *scans = pass->sinks.topic(topic)) playList = std::move(scans->own);
    return result;
  }
  RosBagPass single(topic, playList);
  // Room for the records at once, as many as the index counts: a hint, kept to what a file of
  // this size can hold, so that a lying count reserves nothing much.
  uint64_t indexed = 0;
  for (const auto &entry : file.connections())
    if (entry.second.topic == topic && entry.second.md5sum == kLaserScanMd5) indexed += file.indexedMessages(entry.first);
  playList.reserve(int(std::min<uint64_t>({indexed, uint64_t(file.size()) / 32 + 1024, uint64_t(1) << 24})));
  single.run(file);
  return single.result(topic);
}

void RosBagReader::close() {
  m_preread.reset();
  m_bag.reset();
  m_topics.clear();
}
