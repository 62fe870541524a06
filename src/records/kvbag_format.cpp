#include "kvbag_format.h"

#include "byte_compression.h"
#include "byte_order.h"
#include "level_loggers.h"
#include "ordered_workers.h"
#include "play_list.h"

#include <QFile>

#include <sched.h>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

// Header and frame sizes are little-endian on disk whatever the host; the record is big-endian.
void putLittle16(uint8_t *p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void putLittle32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void putLittle64(uint8_t *p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = uint8_t(v >> (8 * i));
}

int writeBigEndian64(uint8_t *buffer, int position, int remaining, uint64_t value) {
  if (remaining < 8) return -1;
  writeBigEndian32(buffer, position, remaining, uint32_t(value >> 32));
  writeBigEndian32(buffer, position + 4, remaining - 4, uint32_t(value));
  return 8;
}
int readBigEndian64(const uint8_t *buffer, int position, int remaining, uint64_t &value) {
  uint32_t high = 0, low = 0;
  if (remaining < 8) return -1;
  readBigEndian32(buffer, position, remaining, high);
  readBigEndian32(buffer, position + 4, remaining - 4, low);
  value = uint64_t(high) << 32 | low;
  return 8;
}
uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}
float bitsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Writes fields one after another while the buffer has room; a field that does not fit stops
// every later one, so a short buffer is never overrun.
class RecordWriter {
 public:
  RecordWriter(uint8_t *buffer, int size) : m_buffer(buffer), m_size(size) {}
  void u8(uint8_t v) {
    if (m_pos < m_size) m_buffer[m_pos++] = v;
  }
  void u32(uint32_t v) { advance(writeBigEndian32(m_buffer, m_pos, m_size - m_pos, v)); }
  void u64(uint64_t v) { advance(writeBigEndian64(m_buffer, m_pos, m_size - m_pos, v)); }
  void f32(float v) { u32(floatBits(v)); }

 private:
  void advance(int used) {
    if (used > 0) m_pos += used;
  }
  uint8_t *m_buffer;
  int m_size;
  int m_pos = 0;
};

class RecordReader {
 public:
  RecordReader(const uint8_t *buffer, int position, int remaining)
      : m_buffer(buffer), m_pos(position), m_end(position + remaining) {}
  bool u8(uint8_t &v) {
    if (m_end - m_pos < 1) return false;
    v = m_buffer[m_pos++];
    return true;
  }
  bool u32(uint32_t &v) { return advance(readBigEndian32(m_buffer, m_pos, m_end - m_pos, v)); }
  bool u64(uint64_t &v) { return advance(readBigEndian64(m_buffer, m_pos, m_end - m_pos, v)); }
  bool f32(float &v) {
    uint32_t bits = 0;
    if (!u32(bits)) return false;
    v = bitsFloat(bits);
    return true;
  }
  int left() const { return m_end - m_pos; }
  int position() const { return m_pos; }
  // The next n bytes, which the caller has checked are there.
  const uint8_t *take(size_t n) {
    const uint8_t *at = m_buffer + m_pos;
    m_pos += int(n);
    return at;
  }

 private:
  bool advance(int used) {
    if (used < 0) return false;
    m_pos += used;
    return true;
  }
  const uint8_t *m_buffer;
  int m_pos;
  int m_end;
};

// zlib's compress() sets up and tears down a stream for every call, which costs more than
// compressing a whole RV7 packet (the stream's buffers are mapped and zeroed anew each time). One
// stream per thread, reset between frames, gives the same bytes without that cost. run() keeps
// the contract of compress(): Z_OK with *destLen set, or a negative code.
class ReusedDeflater {
 public:
  ~ReusedDeflater() {
    if (m_ready) deflateEnd(&m_stream);
  }
  int run(uint8_t *dest, uLongf *destLen, const uint8_t *source, uLong sourceLen) {
    int result = m_ready ? deflateReset(&m_stream) : deflateInit(&m_stream, Z_DEFAULT_COMPRESSION);
    if (result != Z_OK) return result;
    m_ready = true;
    m_stream.next_in = const_cast<uint8_t *>(source);
    m_stream.avail_in = uInt(sourceLen);
    m_stream.next_out = dest;
    m_stream.avail_out = uInt(*destLen);
    result = deflate(&m_stream, Z_FINISH);
    *destLen = m_stream.total_out;
    if (result == Z_STREAM_END) return Z_OK;
    return result == Z_OK ? Z_BUF_ERROR : result;
  }

 private:
  z_stream m_stream{};
  bool m_ready = false;
};

using FrameFault = kvbag::FrameDamage;

// All n bytes, in as many writes as the file takes. A disk that fills up takes what fits and
// sets no error for the short write; the next write, refused, names the system's reason.
bool writeWhole(QFile *writer, const char *data, qint64 n) {
  while (n > 0) {
    const qint64 written = writer->write(data, n);
    if (written <= 0) return false;
    data += written;
    n -= written;
  }
  return true;
}

// The same for what the file object still holds: a flush cut short is tried again until the
// system refuses it with its reason.
bool flushWhole(QFile *writer) {
  for (;;) {
    const qint64 pending = writer->bytesToWrite();
    if (writer->flush()) return true;
    if (writer->bytesToWrite() >= pending) return false;
  }
}

void logFault(const FrameFault &fault) {
  spdlog::logger &log = levelLogger(LogError);
  switch (fault.kind) {
    case FrameFault::None:
      break;
    case FrameFault::Size:
      log.error("player frame size error: record {} bytes, data {} bytes", fault.recordBytes, fault.compressedBytes);
      break;
    case FrameFault::Read:
      log.error("player reads data info error:{}", fault.reason);
      break;
    case FrameFault::Inflate:
      log.error("uncompress error code:{}", fault.code);
      break;
    case FrameFault::Decode:
      log.error("player decode data error.");
      break;
  }
}

void readFailed(QFile *reader, FrameFault &fault) {
  fault.kind = FrameFault::Read;
  fault.atEnd = reader->atEnd();
  fault.reason = reader->errorString().toStdString();
}

// R and C of the next frame. Both come from the file: false when they are cut short (a few
// bytes after the last frame), and when they are beyond any frame this program writes, before
// anything is allocated for them.
bool readFrameSizes(QFile *reader, uint32_t &recordBytes, uint32_t &compressedBytes, FrameFault &fault) {
  uint8_t sizes[8] = {};
  fault.offset = reader->pos();
  if (reader->read(reinterpret_cast<char *>(sizes), 8) != 8) {
    readFailed(reader, fault);
    return false;
  }
  recordBytes = byte_order::little32(sizes);
  compressedBytes = byte_order::little32(sizes + 4);
  if (recordBytes <= kvbag::kMaxRecordSize && compressedBytes <= compressBound(recordBytes)) return true;
  fault.kind = FrameFault::Size;
  fault.recordBytes = recordBytes;
  fault.compressedBytes = compressedBytes;
  return false;
}

// Up to C bytes of data into 'data'; the count read, or 0 when not one byte could be read.
qint64 readFrameData(QFile *reader, uint8_t *data, uint32_t compressedBytes, FrameFault &fault) {
  const qint64 got = compressedBytes ? reader->read(reinterpret_cast<char *>(data), compressedBytes) : 0;
  if (got > 0) return got;
  fault.compressedBytes = compressedBytes;
  fault.noData = compressedBytes == 0;
  readFailed(reader, fault);
  return 0;
}

int decodeRecordOf(LaserScan &scan, const uint8_t *record, int bytes, PlayList *list, ScanPoint *&placed);

// Inflates the data read of a frame into R bytes at the most and decodes the record into 'scan',
// its points into the scan's list or, given a play list, into room taken in its blocks
// ('placed'). Any thread; the record buffer is the thread's own.
bool decodeFrame(const uint8_t *data, size_t bytes, uint32_t recordBytes, LaserScan &scan, FrameFault &fault,
                 PlayList *list, ScanPoint *&placed) {
  thread_local std::vector<uint8_t> record;
  // One spare byte keeps the destination valid when R is 0; the inflater is still told R.
  if (record.size() <= recordBytes) record.resize(size_t(recordBytes) + 1);
  size_t decoded = 0;
  const int result = inflateZlibStream(data, bytes, record.data(), recordBytes, decoded);
  if (result != Z_OK) {
    fault.kind = FrameFault::Inflate;
    fault.code = result;
    return false;
  }
  uint64_t marker = 0;
  const bool marked = readBigEndian64(record.data(), 0, int(decoded), marker) == 8 && marker == kvbag::kRecordMarker;
  if (marked && decodeRecordOf(scan, record.data(), int(decoded), list, placed) >= 0) return true;
  fault.kind = FrameFault::Decode;
  return false;
}

}  // namespace

int writeBigEndian32(uint8_t *buffer, int position, int remaining, uint32_t value) {
  if (remaining < 4) return -1;
  uint8_t *p = buffer + position;
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
  return 4;
}

int readBigEndian32(const uint8_t *buffer, int position, int remaining, uint32_t &value) {
  if (remaining < 4) return -1;
  value = byte_order::big32(buffer + position);
  return 4;
}

namespace {

static_assert(sizeof(ScanPoint) == kvbag::kPointSize && offsetof(ScanPoint, range) == 4 &&
                  offsetof(ScanPoint, intensity) == 8,
              "a point in memory is laid out as in the record, but in the host's byte order");

// 'n' points of a record (big-endian angle, range and intensity bit patterns) into 'points', a
// range that is not a finite number as 0. Four points at a time where SSE2 is there: twelve
// words, three vectors, byte-swapped and masked without a branch; the rest one at a time.
void decodePoints(const uint8_t *bytes, ScanPoint *points, size_t n) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i exponent = _mm_set1_epi32(0x7f800000);
  // Which words of the three vectors are ranges: words 1, 4, 7 and 10 of the twelve.
  const __m128i ranges[3] = {_mm_setr_epi32(0, -1, 0, 0), _mm_setr_epi32(-1, 0, 0, -1), _mm_setr_epi32(0, 0, -1, 0)};
  auto *out = reinterpret_cast<uint8_t *>(points);
  for (; i + 4 <= n; i += 4) {
    for (int v = 0; v < 3; ++v) {
      __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 16 * v));
      words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
      words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
      // A float whose exponent bits are all set is an infinity or NaN.
      const __m128i notFinite = _mm_cmpeq_epi32(_mm_and_si128(words, exponent), exponent);
      words = _mm_andnot_si128(_mm_and_si128(notFinite, ranges[v]), words);
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16 * v), words);
    }
    bytes += 4 * kvbag::kPointSize;
    out += 4 * kvbag::kPointSize;
  }
#endif
  for (ScanPoint *p = points + i, *end = points + n; p != end; ++p) {
    p->angle = bitsFloat(byte_order::big32(bytes));
    p->range = playableRange(bitsFloat(byte_order::big32(bytes + 4)));
    p->intensity = bitsFloat(byte_order::big32(bytes + 8));
    bytes += kvbag::kPointSize;
  }
}

// Decodes a record (from the bytes after its marker) into 'scan', its points to where
// 'place(n)' says, which may refuse a count with nullptr. The number of bytes used, or -1.
template <class Place>
int decodeRecord(LaserScan &scan, const uint8_t *buffer, int position, int remaining, Place place) {
  RecordReader in(buffer, position, remaining);
  uint32_t word = 0;
  if (!in.u64(scan.stamp) || !in.u32(word)) return -1;
  const int32_t n = int32_t(word);
  // Checked before room is made: a count the bytes cannot hold allocates nothing.
  if (n < 0 || n > in.left() / kvbag::kPointSize) return -1;
  ScanPoint *points = place(size_t(n));
  if (!points && n > 0) return -1;
  scan.pointCount = n;
  // The count was checked against the bytes left, so the points are read without a check each.
  decodePoints(in.take(size_t(n) * kvbag::kPointSize), points, size_t(n));
  ScanGeometry &config = scan.config;
  float *geometry[] = {&config.minAngle, &config.maxAngle, &config.angleIncrement, &config.timeIncrement,
                       &config.scanTime, &config.minRange, &config.maxRange};
  for (float *value : geometry)
    if (!in.f32(*value)) return -1;
  for (int i = 0; i < 12; ++i)
    if (!in.u8(scan.debug[i])) return -1;
  if (!in.u8(scan.debug[13])) return -1;
  uint64_t frequencyBits = 0;
  if (!in.u64(frequencyBits)) return -1;
  std::memcpy(&scan.scanFrequency, &frequencyBits, 8);
  if (!in.u32(word)) return -1;
  scan.sampleRate = int32_t(word);
  if (!in.u8(scan.intensityBits)) return -1;
  return in.position() - position;
}

// Room is taken once the record's count is known to fit its bytes, exactly for its points: a
// play list holds no more than its scans, whatever sizes a damaged file claims.
int decodeRecordOf(LaserScan &scan, const uint8_t *record, int bytes, PlayList *list, ScanPoint *&placed) {
  if (!list) return scan.deserialize(record, 8, bytes - 8);
  return decodeRecord(scan, record, 8, bytes - 8, [&](size_t n) { return placed = list->allocatePoints(n); });
}

}  // namespace

int LaserScan::deserialize(const uint8_t *buffer, int position, int remaining) {
  return decodeRecord(*this, buffer, position, remaining, [this](size_t n) {
    points.resize(n);
    return points.data();
  });
}

namespace kvbag {

int recordSize(int pointCount) {
  return pointCount < 1 ? kRecordBaseSize : kRecordBaseSize + kPointSize * pointCount;
}

uint64_t headerWord(uint8_t kind, uint64_t startTimeNs) {
  constexpr uint64_t kTimeMask = (uint64_t(1) << 62) - 1;
  return (uint64_t(kind) << 62) + (startTimeNs & kTimeMask);
}

void encodeRecord(const LaserScan &scan, std::vector<uint8_t> &record) {
  const int n = int(scan.points.size());
  const int size = recordSize(n);
  record.resize(size_t(size));
  RecordWriter out(record.data(), size);
  out.u64(kRecordMarker);
  out.u64(scan.stamp);
  out.u32(uint32_t(n));
  for (const ScanPoint &p : scan.points) {
    out.f32(p.angle);
    out.f32(p.range);
    out.f32(p.intensity);
  }
  const ScanGeometry &g = scan.config;
  for (float value : {g.minAngle, g.maxAngle, g.angleIncrement, g.timeIncrement, g.scanTime, g.minRange, g.maxRange})
    out.f32(value);
  for (int i = 0; i < 12; ++i) out.u8(scan.debug[i]);
  out.u8(scan.debug[13]);
  uint64_t frequencyBits = 0;
  std::memcpy(&frequencyBits, &scan.scanFrequency, 8);
  out.u64(frequencyBits);
  out.u32(uint32_t(scan.sampleRate));
  out.u8(scan.intensityBits);
}

bool writeHeader(const DataHeader &header, QFile *writer, QString *writeError) {
  if (!writer || !writer->isOpen()) return true;
  uint8_t frequency[2];
  uint8_t word[8];
  putLittle16(frequency, uint16_t(header.frequency));
  putLittle64(word, headerWord(header.kind, header.startTimeNs));
  const bool ok = writeWhole(writer, reinterpret_cast<const char *>(&header.info), sizeof(device_info)) &&
                  writeWhole(writer, reinterpret_cast<const char *>(frequency), 2) &&
                  writeWhole(writer, reinterpret_cast<const char *>(word), 8) && flushWhole(writer);
  if (!ok && writeError) *writeError = writer->errorString();
  return ok;
}

bool readHeader(DataHeader &header, QFile *reader) {
  if (!reader || !reader->isOpen()) return false;
  uint8_t bytes[kHeaderSize] = {};
  reader->read(reinterpret_cast<char *>(bytes), 20);
  reader->read(reinterpret_cast<char *>(bytes + 20), 2);
  reader->read(reinterpret_cast<char *>(bytes + 22), 8);
  std::memcpy(&header.info, bytes, sizeof(device_info));
  header.frequency = int16_t(uint16_t(bytes[20] | bytes[21] << 8));
  const uint64_t word = byte_order::little64(bytes + 22);
  header.kind = uint8_t(word >> 62);
  header.startTimeNs = word & ((uint64_t(1) << 62) - 1);
  levelLogger(LogDebug).debug("header[ {} ],mode( {} ), start_time_ns( {} ) .", header.kind, int(header.info.model),
                              header.startTimeNs);
  return !reader->atEnd();
}

FrameWrite writeMessage(const LaserScan &scan, QFile *writer, QString *writeError) {
  if (!writer || !writer->isOpen()) return FrameWrite::NotOpen;
  // Reused between frames of the same thread.
  thread_local std::vector<uint8_t> record;
  thread_local std::vector<uint8_t> frame;
  encodeRecord(scan, record);
  const uLong recordBytes = uLong(record.size());
  uLongf compressedBytes = compressBound(recordBytes);
  frame.resize(8 + compressedBytes);
  thread_local ReusedDeflater deflater;
  const int result = deflater.run(frame.data() + 8, &compressedBytes, record.data(), recordBytes);
  if (result != Z_OK) {
    levelLogger(LogError).error("compress error code:{}", result);
    return FrameWrite::CompressFailed;
  }
  putLittle32(frame.data(), uint32_t(recordBytes));
  putLittle32(frame.data() + 4, uint32_t(compressedBytes));

  // One write for the whole frame, then the check that it reached the file: a disk that fills up
  // or a medium that goes away must not leave half a frame that hides nothing but garbage.
  const qint64 frameStart = writer->pos();
  const qint64 frameBytes = qint64(8 + compressedBytes);
  if (writeWhole(writer, reinterpret_cast<const char *>(frame.data()), frameBytes) && flushWhole(writer))
    return FrameWrite::Written;
  // Taken before the cut, which clears the file's error when it succeeds.
  const QString reason = writer->errorString();
  levelLogger(LogError).error("record write error:{}", reason.toStdString());
  writer->resize(frameStart);
  if (writeError) *writeError = reason;
  return FrameWrite::WriteFailed;
}

bool readMessage(LaserScan &scan, QFile *reader) {
  if (!reader || !reader->isOpen()) return false;
  thread_local std::vector<uint8_t> compressed;
  FrameFault fault;
  uint32_t recordBytes = 0, compressedBytes = 0;
  if (readFrameSizes(reader, recordBytes, compressedBytes, fault)) {
    compressed.resize(compressedBytes);
    const qint64 got = readFrameData(reader, compressed.data(), compressedBytes, fault);
    ScanPoint *unused = nullptr;
    if (got > 0 && decodeFrame(compressed.data(), size_t(got), recordBytes, scan, fault, nullptr, unused)) return true;
  }
  reader->close();
  logFault(fault);
  return false;
}

// Consecutive frames as read from the file: their compressed bytes one after another and, one
// per frame, the scan to decode it into. After decoding, 'scans' ends before the first frame
// that failed, whose fault is 'fault' (None when every frame decoded); 'walkFault' is that of
// the frame after the last one read, which could not be read at all and ended the walk.
struct FrameReader::Batch : OrderedJob {
  struct Frame {
    size_t offset;
    size_t bytes;
    uint32_t recordBytes;
    int64_t fileOffset;
  };
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;    // compressed bytes
  size_t weight = 0;  // compressed bytes and the record bytes they inflate to
  std::vector<Frame> frames;
  std::vector<LaserScan> scans;
  PlayList *list = nullptr;    // given: the points go into its blocks, scans keep empty lists
  std::vector<ScanPoint *> placed;  // with 'list': where each scan's points are
  FrameFault walkFault;
  FrameFault fault;
  // The reader's own: it has seen 'done' set, so the scans are its to hand out.
  bool waitedFor = false;
  size_t handedOut = 0;

  // A record of R bytes that decodes holds at most this many points.
  static size_t mostPoints(uint32_t recordBytes) {
    return recordBytes >= uint32_t(kRecordBaseSize) ? (recordBytes - kRecordBaseSize) / kPointSize : 0;
  }

  // With a play list, each scan's room is taken on the thread that decodes it, so the list's
  // fresh pages are first touched (and cleared by the kernel) on every worker at once.
  void decode() {
    placed.assign(frames.size(), nullptr);
    for (size_t i = 0; i < frames.size(); ++i) {
      const Frame &frame = frames[i];
      if (!decodeFrame(data.get() + frame.offset, frame.bytes, frame.recordBytes, scans[i], fault, list, placed[i])) {
        fault.offset = frame.fileOffset;
        scans.resize(i);
        break;
      }
    }
  }
};

struct NoScratch {};

// Batches are queued in file order and decoded each by one worker. The reader's wait for the
// batch it hands out next decodes the oldest one still queued, rather than idle.
struct FrameReader::Workers : OrderedWorkers<Batch, NoScratch> {
  explicit Workers(int threads)
      : OrderedWorkers(threads, Start::Eagerly, Wait::Help, [](Batch &batch, NoScratch &) { batch.decode(); }) {}
};

FrameReader::Pace FrameReader::defaultPace() {
  int processors = 1;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) processors = CPU_COUNT(&allowed);
  return {std::min(std::max(processors - 1, 0), 8), size_t(256) << 10, size_t(4) << 20};
}

FrameReader::FrameReader(QFile *reader, PlayList *placeIn, const Pace &pace)
    : m_reader(reader), m_list(placeIn), m_pace(pace) {
  m_pace.workers = std::max(m_pace.workers, 0);
  m_pace.batchBytes = std::max<size_t>(m_pace.batchBytes, 1);
}

// The workers end before the batches they decode are freed.
FrameReader::~FrameReader() { m_workers.reset(); }

std::unique_ptr<FrameReader::Batch> FrameReader::walkBatch() {
  auto batch = std::make_unique<Batch>();
  // Room for the batch's compressed bytes, which are fewer than its weight, and for the largest
  // frame that may cross its end. Buffers of
  // batches handed out are used again: fresh memory costs a page fault per page.
  if (m_spareBuffers.empty()) {
    batch->data.reset(new uint8_t[m_pace.batchBytes + compressBound(kMaxRecordSize)]);
  } else {
    batch->data = std::move(m_spareBuffers.back());
    m_spareBuffers.pop_back();
  }
  while (batch->weight < m_pace.batchBytes) {
    if (!m_reader || !m_reader->isOpen() || m_reader->atEnd()) {
      m_walked = true;
      break;
    }
    uint32_t recordBytes = 0, compressedBytes = 0;
    if (!readFrameSizes(m_reader, recordBytes, compressedBytes, batch->walkFault)) {
      m_walked = true;
      break;
    }
    const qint64 got = readFrameData(m_reader, batch->data.get() + batch->size, compressedBytes, batch->walkFault);
    if (got <= 0) {
      m_walked = true;
      break;
    }
    batch->frames.push_back({batch->size, size_t(got), recordBytes, batch->walkFault.offset});
    batch->size += size_t(got);
    batch->weight += size_t(got) + recordBytes;
    batch->scans.emplace_back();
    // Without a play list, the scan's points are allocated here and first written by the worker
    // that decodes them; a caller that copies them elsewhere frees them on this thread, where the
    // next frame's allocation finds them.
    if (!m_list) batch->scans.back().points.reserve(Batch::mostPoints(recordBytes));
  }
  batch->list = m_list;
  return batch;
}

void FrameReader::hand(Batch *batch) {
  // A file that fits in one batch is decoded here: starting threads would cost more.
  if (!m_workers && m_pace.workers > 0 && !(m_walked && m_batches.size() == 1)) {
    // As many threads as the system gives; none means decoding here.
    m_workers = std::make_unique<Workers>(m_pace.workers);
    if (m_workers->started() == 0) m_workers.reset();
  }
  if (!m_workers) {
    batch->decode();
    batch->done = true;
    return;
  }
  m_workers->submit(batch);
}

void FrameReader::readAhead() {
  while (!m_walked && m_bytesAhead < m_pace.bytesAhead) {
    std::unique_ptr<Batch> batch = walkBatch();
    if (batch->frames.empty() && batch->walkFault.kind == FrameFault::None) break;
    m_bytesAhead += batch->weight;
    m_batches.push_back(std::move(batch));
    hand(m_batches.back().get());
  }
}

bool FrameReader::next(Placed &placed) {
  Batch *batch = nextFrame();
  if (!batch) return false;
  const size_t i = batch->handedOut++;
  LaserScan &fields = batch->scans[i];
  const int64_t offset = batch->frames[i].fileOffset;
  if (m_list)
    placed = {&fields, batch->placed[i], size_t(fields.pointCount), offset};
  else
    placed = {&fields, fields.points.data(), fields.points.size(), offset};
  return true;
}

FrameReader::Batch *FrameReader::nextFrame() {
  if (m_failed) return nullptr;
  for (;;) {
    if (m_batches.empty()) readAhead();
    if (m_batches.empty()) return nullptr;
    Batch &front = *m_batches.front();
    if (!front.waitedFor) {
      if (m_workers) m_workers->waitFor(front);
      front.waitedFor = true;
    }
    if (front.handedOut < front.scans.size()) return &front;
    const FrameFault &fault = front.fault.kind != FrameFault::None ? front.fault : front.walkFault;
    if (fault.kind != FrameFault::None) {
      // Whatever was read or decoded behind the damaged frame is dropped unseen.
      m_failed = true;
      m_damage = fault;
      m_workers.reset();
      m_reader->close();
      logFault(fault);
      m_batches.clear();
      return nullptr;
    }
    m_bytesAhead -= front.weight;
    m_spareBuffers.push_back(std::move(front.data));
    m_batches.pop_front();
    readAhead();
  }
}

}  // namespace kvbag
