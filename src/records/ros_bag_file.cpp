#include "ros_bag_file.h"

#include "byte_order.h"

#include <bzlib.h>
#include <lz4frame.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kMagic[] = "#ROSBAG V2.0\n";
constexpr int64_t kMagicSize = 13;

enum Op : uint8_t {
  kMessageData = 0x02,
  kBagHeader = 0x03,
  kIndexData = 0x04,
  kChunk = 0x05,
  kChunkInfo = 0x06,
  kConnection = 0x07,
};

// Calls 'field' with each name=value of a header; false when a field's length runs past the
// header (or past 1 GiB, so that every length fits an int), a field has no '=', or 'field'
// refuses one.
template <class Field>
bool forEachField(const uint8_t *p, size_t n, Field field) {
  size_t at = 0;
  while (at < n) {
    if (n - at < 4) return false;
    const uint32_t length = byte_order::little32(p + at);
    at += 4;
    if (length > n - at || length > (1u << 30)) return false;
    const uint8_t *begin = p + at;
    const uint8_t *equals = static_cast<const uint8_t *>(std::memchr(begin, '=', length));
    if (!equals) return false;
    const size_t nameLength = size_t(equals - begin);
    if (!field(reinterpret_cast<const char *>(begin), nameLength, equals + 1, length - nameLength - 1)) return false;
    at += length;
  }
  return true;
}

bool named(const char *name, size_t length, const char *expected) {
  return std::strlen(expected) == length && std::memcmp(name, expected, length) == 0;
}

// Makes room for more output, doubling toward 'limit'; false when the buffer is there already.
bool growOutput(std::vector<uint8_t> &out, size_t limit, size_t wanted) {
  if (out.size() >= limit) return false;
  out.resize(std::min(limit, std::max({wanted, out.size() * 2, size_t(64) << 10})));
  return true;
}

// True when the stream ended, within 'limit' bytes of output; false when it is damaged, goes on
// past the input there is, or would run past the limit. The output is bounded by 'limit' (the
// chunk's size plus one, so that a stream that goes on past the size fails); it grows only as
// the stream actually produces bytes, so a lying size costs nothing.
bool inflateBz2(const uint8_t *in, size_t n, size_t limit, std::vector<uint8_t> &out, size_t &produced) {
  produced = 0;
  bz_stream stream{};
  if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK) return false;
  stream.next_in = const_cast<char *>(reinterpret_cast<const char *>(in));
  stream.avail_in = unsigned(n);
  bool ended = false;
  if (out.size() < std::min(limit, n * 4)) out.resize(std::min(limit, n * 4));
  for (;;) {
    if (produced == out.size() && !growOutput(out, limit, n * 4)) break;  // past the limit
    const unsigned room = unsigned(std::min<size_t>(out.size(), limit) - produced);
    stream.next_out = reinterpret_cast<char *>(out.data() + produced);
    stream.avail_out = room;
    const unsigned inBefore = stream.avail_in;
    const int status = BZ2_bzDecompress(&stream);
    produced += room - stream.avail_out;
    if (status == BZ_STREAM_END) {
      ended = true;
      break;
    }
    if (status != BZ_OK) break;
    if (stream.avail_in == 0 && stream.avail_out > 0) break;  // the input ended first
    if (stream.avail_in == inBefore && stream.avail_out == room) break;  // no progress
  }
  BZ2_bzDecompressEnd(&stream);
  return ended;
}

// As inflateBz2, for an LZ4 frame.
bool inflateLz4(const uint8_t *in, size_t n, size_t limit, std::vector<uint8_t> &out, size_t &produced) {
  produced = 0;
  LZ4F_dctx *context = nullptr;
  if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) return false;
  bool ended = false;
  if (out.size() < std::min(limit, n * 4)) out.resize(std::min(limit, n * 4));
  size_t consumed = 0;
  for (;;) {
    if (produced == std::min(out.size(), limit) && !growOutput(out, limit, n * 4)) break;  // past the limit
    size_t room = std::min(out.size(), limit) - produced;
    size_t source = n - consumed;
    const size_t hint = LZ4F_decompress(context, out.data() + produced, &room, in + consumed, &source, nullptr);
    if (LZ4F_isError(hint)) break;
    consumed += source;
    produced += room;
    if (hint == 0) {
      ended = true;
      break;
    }
    // All input taken and room left over: the frame goes on past what the file holds.
    if (consumed == n && produced < std::min(out.size(), limit)) break;
    if (source == 0 && room == 0 && produced < std::min(out.size(), limit)) break;  // no progress
  }
  LZ4F_freeDecompressionContext(context);
  return ended;
}

RosBagDamage damageAt(RosBagDamage::Kind kind, int64_t offset, int64_t chunkOffset = -1, QByteArray detail = {}) {
  RosBagDamage damage;
  damage.kind = kind;
  damage.offset = offset;
  damage.chunkOffset = chunkOffset;
  damage.detail = std::move(detail);
  return damage;
}

}  // namespace

// The header fields this reader uses; the others are passed over.
struct RosBagFile::Header {
  int op = -1;
  bool hasConn = false, hasTime = false, hasIndexPos = false, hasConnCount = false, hasChunkCount = false,
       hasCount = false, hasSize = false, hasCompression = false, hasTopic = false;
  uint32_t conn = 0;
  uint32_t count = 0;
  uint64_t timeNs = 0;
  uint64_t indexPos = 0;
  uint32_t connCount = 0;
  uint32_t size = 0;
  QByteArray compression;
  QByteArray topic;

  // False for a malformed field, a known field of the wrong width or no op at all.
  bool parse(const uint8_t *p, size_t n) {
    const bool fieldsRead = forEachField(p, n, [this](const char *name, size_t length, const uint8_t *value, size_t width) {
      auto fixed = [&](size_t expected, bool &has) {
        has = true;
        return width == expected;
      };
      if (named(name, length, "op")) {
        if (width != 1) return false;
        op = value[0];
      } else if (named(name, length, "conn")) {
        if (!fixed(4, hasConn)) return false;
        conn = byte_order::little32(value);
      } else if (named(name, length, "time")) {
        if (!fixed(8, hasTime)) return false;
        timeNs = uint64_t(byte_order::little32(value)) * 1000000000ull + byte_order::little32(value + 4);
      } else if (named(name, length, "index_pos")) {
        if (!fixed(8, hasIndexPos)) return false;
        indexPos = byte_order::little64(value);
      } else if (named(name, length, "conn_count")) {
        if (!fixed(4, hasConnCount)) return false;
        connCount = byte_order::little32(value);
      } else if (named(name, length, "chunk_count")) {
        if (!fixed(4, hasChunkCount)) return false;
      } else if (named(name, length, "count")) {
        if (!fixed(4, hasCount)) return false;
        count = byte_order::little32(value);
      } else if (named(name, length, "size")) {
        if (!fixed(4, hasSize)) return false;
        size = byte_order::little32(value);
      } else if (named(name, length, "compression")) {
        hasCompression = true;
        compression = QByteArray(reinterpret_cast<const char *>(value), int(width));
      } else if (named(name, length, "topic")) {
        hasTopic = true;
        topic = QByteArray(reinterpret_cast<const char *>(value), int(width));
      }
      return true;
    });
    return fieldsRead && op >= 0;
  }
};

RosBagFile::OpenResult RosBagFile::open(const QString &path) {
  close();
  m_file.setFileName(path);
  if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return OpenResult::CannotOpen;
  m_fileSize = m_file.size();
  char magic[kMagicSize];
  if (!readAt(0, magic, kMagicSize) || std::memcmp(magic, kMagic, kMagicSize) != 0) return OpenResult::NotABag;

  Header header;
  uint32_t dataLength = 0;
  int64_t dataAt = 0;
  m_damage = readRecordHeader(kMagicSize, header, dataLength, dataAt, m_header);
  if (m_damage.isNone() && (header.op != kBagHeader || !header.hasIndexPos || !header.hasConnCount || !header.hasChunkCount))
    m_damage = damageAt(RosBagDamage::BadHeader, kMagicSize);
  if (m_damage.isNone() && dataLength > uint64_t(m_fileSize - dataAt))
    m_damage = damageAt(RosBagDamage::PastEndOfFile, kMagicSize);
  if (!m_damage.isNone()) return OpenResult::Damaged;
  m_firstRecord = dataAt + dataLength;
  m_recordsEnd = m_fileSize;
  m_indexPos = header.indexPos;
  m_connectionCount = header.connCount;
  return OpenResult::Opened;
}

void RosBagFile::close() {
  m_file.close();
  m_fileSize = m_firstRecord = m_recordsEnd = 0;
  m_indexPos = 0;
  m_connectionCount = 0;
  m_connectionsKnown = m_indexed = false;
  m_damage = RosBagDamage();
  m_connections.clear();
  m_messageCounts.clear();
}

// pread: no shared file position, so chunks can be read from several threads.
bool RosBagFile::readAt(int64_t offset, void *out, size_t n) const {
  if (offset < 0 || offset > m_fileSize || n > uint64_t(m_fileSize - offset)) return false;
  const int handle = m_file.handle();
  auto *to = static_cast<char *>(out);
  while (n > 0) {
    const ssize_t got = ::pread(handle, to, n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    to += got;
    offset += got;
    n -= size_t(got);
  }
  return true;
}

RosBagDamage RosBagFile::readRecordHeader(int64_t at, Header &header, uint32_t &dataLength, int64_t &dataAt,
                                          std::vector<uint8_t> &bytes) const {
  uint8_t lengths[4];
  // The two lengths at least, and a header that leaves room for the data length after it.
  if (m_fileSize - at < 8 || !readAt(at, lengths, 4)) return damageAt(RosBagDamage::PastEndOfFile, at);
  const uint32_t headerLength = byte_order::little32(lengths);
  if (headerLength > uint64_t(m_fileSize - at) - 8) return damageAt(RosBagDamage::PastEndOfFile, at);
  bytes.resize(size_t(headerLength) + 4);
  if (!readAt(at + 4, bytes.data(), bytes.size())) return damageAt(RosBagDamage::PastEndOfFile, at);
  if (!header.parse(bytes.data(), headerLength)) return damageAt(RosBagDamage::BadHeader, at);
  dataLength = byte_order::little32(bytes.data() + headerLength);
  dataAt = at + 8 + int64_t(headerLength);
  return {};
}

bool RosBagFile::indexed() {
  if (m_connectionsKnown || !m_file.isOpen()) return m_indexed;
  m_connectionsKnown = true;
  m_indexed = readIndex();
  if (m_indexed) {
    m_recordsEnd = int64_t(m_indexPos);
  } else {
    m_connections.clear();
    m_messageCounts.clear();
    m_recordsEnd = m_fileSize;
  }
  return m_indexed;
}

const RosBagFile::Connections &RosBagFile::connections() {
  indexed();
  return m_connections;
}

// The index section holds connection records and chunk infos only, and must define as many
// connections as the bag header says; anything else and it is not used.
bool RosBagFile::readIndex() {
  if (m_indexPos < uint64_t(m_firstRecord) || m_indexPos >= uint64_t(m_fileSize)) return false;
  int64_t at = int64_t(m_indexPos);
  while (at < m_fileSize) {
    Header header;
    uint32_t dataLength = 0;
    int64_t dataAt = 0;
    if (!readRecordHeader(at, header, dataLength, dataAt, m_header).isNone() ||
        dataLength > uint64_t(m_fileSize - dataAt))
      return false;
    if (header.op != kConnection && header.op != kChunkInfo) return false;
    m_data.resize(dataLength);
    if (!readAt(dataAt, m_data.data(), dataLength)) return false;
    if (header.op == kConnection) {
      // Met again (inside the chunks and at the index): the latest record describes it.
      if (!parseConnection(header, m_data.data(), dataLength, m_connections[header.conn])) return false;
    } else {
      // Pairs of connection id and message count.
      if (!header.hasCount || uint64_t(header.count) * 8 > dataLength) return false;
      for (uint32_t i = 0; i < header.count; ++i)
        m_messageCounts[byte_order::little32(&m_data[8 * i])] += byte_order::little32(&m_data[8 * i + 4]);
    }
    at = dataAt + dataLength;
  }
  return m_connections.size() == m_connectionCount;
}

uint64_t RosBagFile::indexedMessages(uint32_t connection) const {
  const auto count = m_messageCounts.find(connection);
  return count == m_messageCounts.end() ? 0 : count->second;
}

bool RosBagFile::parseConnection(const Header &header, const uint8_t *data, size_t size, RosBagConnection &connection) {
  if (!header.hasConn || !header.hasTopic) return false;
  QByteArray type, md5sum;
  bool hasType = false, hasMd5 = false;
  const bool read = forEachField(data, size, [&](const char *name, size_t length, const uint8_t *value, size_t width) {
    if (named(name, length, "type")) {
      hasType = true;
      type = QByteArray(reinterpret_cast<const char *>(value), int(width));
    } else if (named(name, length, "md5sum")) {
      hasMd5 = true;
      md5sum = QByteArray(reinterpret_cast<const char *>(value), int(width));
    }
    return true;
  });
  if (!read || !hasType || !hasMd5) return false;
  connection.topic = QString::fromUtf8(header.topic);
  connection.type = type;
  connection.md5sum = md5sum;
  return true;
}

RosBagDamage RosBagFile::message(const Header &header, const uint8_t *data, size_t size, int64_t offset,
                                 int64_t chunkOffset, const ConnectionLookup &lookup, const MessageHandler &onMessage,
                                 bool &stopped) {
  if (!header.hasConn || !header.hasTime) return damageAt(RosBagDamage::BadHeader, offset, chunkOffset);
  const RosBagConnection *connection = lookup(header.conn);
  if (!connection) return damageAt(RosBagDamage::UnknownConnection, offset, chunkOffset);
  RosBagMessage message;
  message.connection = connection;
  message.timeNs = header.timeNs;
  message.data = data;
  message.size = size;
  message.offset = offset;
  message.chunkOffset = chunkOffset;
  stopped = !onMessage(message);
  return {};
}

RosBagDamage RosBagFile::walkRecords(const ChunkHandler &onChunk, const ConnectionHandler &onConnection,
                                     const ConnectionLookup &lookup, const MessageHandler &onMessage) {
  if (!m_file.isOpen()) return damageAt(RosBagDamage::PastEndOfFile, 0);
  const bool gather = !indexed() && onConnection;  // settles where the records end
  int64_t at = m_firstRecord;
  bool stopped = false;
  while (at < m_recordsEnd && !stopped) {
    Header header;
    uint32_t dataLength = 0;
    int64_t dataAt = 0;
    const RosBagDamage headerDamage = readRecordHeader(at, header, dataLength, dataAt, m_header);
    if (!headerDamage.isNone()) return headerDamage;
    if (header.op == kChunk) {
      if (!header.hasCompression || !header.hasSize) return damageAt(RosBagDamage::BadHeader, at);
      // Data running past the end of the file are the chunk's to report: it was cut short.
      const RosBagChunk chunk{at, dataAt, dataLength, header.size, header.compression};
      stopped = !onChunk(chunk);
    } else if (dataLength > uint64_t(m_fileSize - dataAt)) {
      return damageAt(RosBagDamage::PastEndOfFile, at);
    } else if ((gather && header.op == kConnection) || (header.op == kMessageData && onMessage)) {
      m_data.resize(dataLength);
      if (!readAt(dataAt, m_data.data(), dataLength)) return damageAt(RosBagDamage::PastEndOfFile, at);
      if (header.op == kConnection) {
        RosBagConnection connection;
        if (!parseConnection(header, m_data.data(), dataLength, connection)) return damageAt(RosBagDamage::BadHeader, at);
        onConnection(header.conn, connection);
      } else {
        const RosBagDamage damage = message(header, m_data.data(), dataLength, at, -1, lookup, onMessage, stopped);
        if (!damage.isNone()) return damage;
      }
    }
    // Index data, chunk infos and kinds unknown here are passed over by their lengths.
    at = dataAt + int64_t(dataLength);
  }
  return {};
}

RosBagDamage RosBagFile::readChunk(const RosBagChunk &chunk, RosBagChunkBuffers &buffers,
                                   const ConnectionHandler &onConnection, const ConnectionLookup &lookup,
                                   const MessageHandler &onMessage, bool &stopped) const {
  const bool gather = !m_indexed && onConnection;
  return unpackChunk(
      chunk, buffers,
      [&](const Header &header, const uint8_t *data, size_t size, int64_t where) {
        if (header.op == kConnection && gather) {
          RosBagConnection connection;
          if (!parseConnection(header, data, size, connection))
            return damageAt(RosBagDamage::BadHeader, chunk.offset, where);
          onConnection(header.conn, connection);
          return RosBagDamage();
        }
        if (header.op != kMessageData) return RosBagDamage();
        return message(header, data, size, chunk.offset, where, lookup, onMessage, stopped);
      },
      stopped);
}

RosBagDamage RosBagFile::unpackChunk(const RosBagChunk &chunk, RosBagChunkBuffers &buffers,
                                     const RecordHandler &onRecord, bool &stopped) const {
  const int64_t at = chunk.offset;
  if (chunk.size > kMaxChunkSize) return damageAt(RosBagDamage::ChunkTooLarge, at);
  const bool none = chunk.compression == "none";
  if (!none && chunk.compression != "bz2" && chunk.compression != "lz4")
    return damageAt(RosBagDamage::UnknownCompression, at, -1, chunk.compression);

  // A chunk cut by the end of the file still gives the whole records at its start.
  const size_t stored = size_t(std::min<uint64_t>(chunk.dataLength, uint64_t(std::max<int64_t>(m_fileSize - chunk.dataAt, 0))));
  const bool cut = stored < chunk.dataLength;
  buffers.stored.resize(stored);
  if (!readAt(chunk.dataAt, buffers.stored.data(), stored)) return damageAt(RosBagDamage::PastEndOfFile, at);

  const uint8_t *records = buffers.stored.data();
  size_t produced = stored;
  bool sound = !cut && stored == chunk.size;
  // An empty chunk is sound in any compression. A writer that stops before it closes a chunk
  // leaves the chunk's header with both sizes 0, and what it wrote after that header stands
  // outside the chunk: records as they are, or a compressed stream that reads as damage.
  if (!none && !(stored == 0 && chunk.size == 0 && !cut)) {
    const size_t limit = size_t(chunk.size) + 1;
    const bool ended = chunk.compression == "bz2"
                           ? inflateBz2(buffers.stored.data(), stored, limit, buffers.unpacked, produced)
                           : inflateLz4(buffers.stored.data(), stored, limit, buffers.unpacked, produced);
    records = buffers.unpacked.data();
    sound = ended && produced == chunk.size;
  }
  // Bytes past the size are no records of this chunk.
  produced = std::min<size_t>(produced, chunk.size);

  // The records. In a chunk cut short or badly compressed, a record that runs past the bytes
  // there are ends them quietly: the chunk's own damage follows.
  size_t next = 0;
  while (next < produced && !stopped) {
    const int64_t where = int64_t(next);
    const auto pastEnd = [&] { return damageAt(RosBagDamage::PastEndOfChunk, at, where); };
    if (produced - next < 8) {
      if (sound) return pastEnd();
      break;
    }
    const uint32_t headerLength = byte_order::little32(records + next);
    if (headerLength > produced - next - 8) {
      if (sound) return pastEnd();
      break;
    }
    const uint8_t *headerBytes = records + next + 4;
    const uint32_t dataLength = byte_order::little32(headerBytes + headerLength);
    const size_t dataAt = next + 8 + headerLength;
    if (dataLength > produced - dataAt) {
      if (sound) return pastEnd();
      break;
    }
    Header header;
    if (!header.parse(headerBytes, headerLength)) return damageAt(RosBagDamage::BadHeader, at, where);
    const RosBagDamage damage = onRecord(header, records + dataAt, dataLength, where);
    if (!damage.isNone()) return damage;
    next = dataAt + dataLength;
  }
  if (stopped) return {};
  if (cut) return damageAt(RosBagDamage::PastEndOfFile, at);
  if (!sound) return damageAt(RosBagDamage::BadChunk, at);
  return {};
}
