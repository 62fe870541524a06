#include "kvbag_format.h"

#include "level_loggers.h"

#include <QFile>

#include <zlib.h>

#include <cstring>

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
uint32_t getLittle32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t getLittle64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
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

// zlib's compress() and uncompress() set up and tear down a stream for every call, which costs
// more than compressing a whole RV7 packet (the stream's buffers are mapped and zeroed anew each
// time). One stream of each kind per thread, reset between frames, gives the same bytes without
// that cost. run() keeps the contract of compress() / uncompress(): Z_OK with *destLen set, or
// a negative code (Z_BUF_ERROR for a destination too small or input cut short).
class ReusedStream {
 public:
  explicit ReusedStream(bool deflating) : m_deflating(deflating) {}
  ~ReusedStream() {
    if (m_ready) m_deflating ? deflateEnd(&m_stream) : inflateEnd(&m_stream);
  }
  int run(uint8_t *dest, uLongf *destLen, const uint8_t *source, uLong sourceLen) {
    int result = m_ready ? (m_deflating ? deflateReset(&m_stream) : inflateReset(&m_stream))
                         : (m_deflating ? deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) : inflateInit(&m_stream));
    if (result != Z_OK) return result;
    m_ready = true;
    m_stream.next_in = const_cast<uint8_t *>(source);
    m_stream.avail_in = uInt(sourceLen);
    m_stream.next_out = dest;
    m_stream.avail_out = uInt(*destLen);
    result = m_deflating ? deflate(&m_stream, Z_FINISH) : inflate(&m_stream, Z_FINISH);
    *destLen = m_stream.total_out;
    if (result == Z_STREAM_END) return Z_OK;
    if (result == Z_NEED_DICT) return Z_DATA_ERROR;
    return result == Z_OK ? Z_BUF_ERROR : result;
  }

 private:
  bool m_deflating;
  z_stream m_stream{};
  bool m_ready = false;
};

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
  const uint8_t *p = buffer + position;
  value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  return 4;
}

int LaserScan::deserialize(const uint8_t *buffer, int position, int remaining) {
  RecordReader in(buffer, position, remaining);
  uint32_t word = 0;
  if (!in.u64(stamp) || !in.u32(word)) return -1;
  const int32_t n = int32_t(word);
  // Checked before the list is resized: a count the bytes cannot hold allocates nothing.
  if (n < 0 || n > in.left() / kvbag::kPointSize) return -1;
  points.resize(size_t(n));
  pointCount = n;
  for (ScanPoint &p : points) {
    in.f32(p.angle);
    in.f32(p.range);
    in.f32(p.intensity);
  }
  float *geometry[] = {&config.minAngle,      &config.maxAngle, &config.angleIncrement, &config.timeIncrement,
                       &config.scanTime,      &config.minRange, &config.maxRange};
  for (float *value : geometry)
    if (!in.f32(*value)) return -1;
  for (int i = 0; i < 12; ++i)
    if (!in.u8(debug[i])) return -1;
  if (!in.u8(debug[13])) return -1;
  uint64_t frequencyBits = 0;
  if (!in.u64(frequencyBits)) return -1;
  std::memcpy(&scanFrequency, &frequencyBits, 8);
  if (!in.u32(word)) return -1;
  sampleRate = int32_t(word);
  if (!in.u8(intensityBits)) return -1;
  return in.position() - position;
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

bool writeHeader(const DataHeader &header, QFile *writer) {
  if (!writer || !writer->isOpen()) return true;
  uint8_t frequency[2];
  uint8_t word[8];
  putLittle16(frequency, uint16_t(header.frequency));
  putLittle64(word, headerWord(header.kind, header.startTimeNs));
  bool ok = writer->write(reinterpret_cast<const char *>(&header.info), sizeof(device_info)) == sizeof(device_info);
  ok = ok && writer->write(reinterpret_cast<const char *>(frequency), 2) == 2;
  ok = ok && writer->write(reinterpret_cast<const char *>(word), 8) == 8;
  return ok && writer->flush();
}

bool readHeader(DataHeader &header, QFile *reader) {
  if (!reader || !reader->isOpen()) return false;
  uint8_t bytes[kHeaderSize] = {};
  reader->read(reinterpret_cast<char *>(bytes), 20);
  reader->read(reinterpret_cast<char *>(bytes + 20), 2);
  reader->read(reinterpret_cast<char *>(bytes + 22), 8);
  std::memcpy(&header.info, bytes, sizeof(device_info));
  header.frequency = int16_t(uint16_t(bytes[20] | bytes[21] << 8));
  const uint64_t word = getLittle64(bytes + 22);
  header.kind = uint8_t(word >> 62);
  header.startTimeNs = word & ((uint64_t(1) << 62) - 1);
  levelLogger(LogDebug).debug("header[ {} ],mode( {} ), start_time_ns( {} ) .", header.kind, int(header.info.model),
                              header.startTimeNs);
  return !reader->atEnd();
}

FrameWrite writeMessage(const LaserScan &scan, QFile *writer) {
  if (!writer || !writer->isOpen()) return FrameWrite::NotOpen;
  // Reused between frames of the same thread.
  thread_local std::vector<uint8_t> record;
  thread_local std::vector<uint8_t> frame;
  encodeRecord(scan, record);
  const uLong recordBytes = uLong(record.size());
  uLongf compressedBytes = compressBound(recordBytes);
  frame.resize(8 + compressedBytes);
  thread_local ReusedStream deflater(true);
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
  const bool written = writer->write(reinterpret_cast<const char *>(frame.data()), frameBytes) == frameBytes &&
                       writer->flush();
  if (written) return FrameWrite::Written;
  levelLogger(LogError).error("record write error:{}", writer->errorString().toStdString());
  writer->resize(frameStart);
  return FrameWrite::WriteFailed;
}

bool readMessage(LaserScan &scan, QFile *reader) {
  if (!reader || !reader->isOpen()) return false;
  uint8_t sizes[8] = {};
  reader->read(reinterpret_cast<char *>(sizes), 8);
  const uint32_t recordBytes = getLittle32(sizes);
  const uint32_t compressedBytes = getLittle32(sizes + 4);
  // Both lengths come from the file: bounded before anything is allocated for them.
  if (recordBytes > kMaxRecordSize || compressedBytes > compressBound(recordBytes)) {
    reader->close();
    levelLogger(LogError).error("player frame size error: record {} bytes, data {} bytes", recordBytes,
                                compressedBytes);
    return false;
  }
  thread_local std::vector<uint8_t> compressed;
  thread_local std::vector<uint8_t> record;
  compressed.resize(compressedBytes);
  const qint64 got = compressedBytes ? reader->read(reinterpret_cast<char *>(compressed.data()), compressedBytes) : 0;
  if (got <= 0) {
    const std::string reason = reader->errorString().toStdString();
    reader->close();
    levelLogger(LogError).error("player reads data info error:{}", reason);
    return false;
  }
  // One spare byte keeps the destination valid when R is 0; zlib is still told R.
  record.resize(size_t(recordBytes) + 1);
  uLongf decoded = recordBytes;
  thread_local ReusedStream inflater(false);
  const int result = inflater.run(record.data(), &decoded, compressed.data(), uLong(got));
  if (result < 0) {
    reader->close();
    levelLogger(LogError).error("uncompress error code:{}", result);
    return false;
  }
  uint64_t marker = 0;
  const bool marked = readBigEndian64(record.data(), 0, int(decoded), marker) == 8 && marker == kRecordMarker;
  if (!marked || scan.deserialize(record.data(), 8, int(decoded) - 8) < 0) {
    reader->close();
    levelLogger(LogError).error("player decode data error.");
    return false;
  }
  return true;
}

}  // namespace kvbag
