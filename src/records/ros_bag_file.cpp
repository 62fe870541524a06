#include "ros_bag_file.h"

#include "byte_order.h"

#include <lz4frame.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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

// Compressed bytes read from the file at a time.
constexpr size_t kInputBytes = size_t(256) << 10;
// The file's own records are small next to the chunks between them: read a little at a time,
// so that passing over a chunk reads none of it.
constexpr size_t kWalkReadAhead = size_t(4) << 10;
constexpr size_t kIndexReadAhead = size_t(64) << 10;

// A field is taken from the window whole up to this length; a longer one is looked at only for
// its name, and its value passed over. No field this reader uses comes near it: a text value
// that long (a topic, a type, a compression) is refused.
constexpr size_t kFieldInWindow = size_t(64) << 10;
constexpr size_t kNameProbe = 256;

// pread: no shared file position, so chunks can be read from several threads.
ssize_t readFile(int handle, void *out, size_t n, int64_t offset) {
  for (;;) {
    const ssize_t got = ::pread(handle, out, n, off_t(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

enum class Fields {
  Read,
  Malformed,  // a length past the bytes, a field without '=', or one the caller refused
  Short,      // the chunk or file gave out first
};

// Calls 'field(name, nameLength, value, valueLength)' with each name=value of a header or of a
// connection's data, pulled from 'in' to its end. A value longer than a field in the window
// comes as null with its length, for 'field' to refuse or pass over.
template <class Field>
Fields readFields(RosBagData &in, Field field) {
  while (in.left() > 0) {
    if (in.left() < 4) return Fields::Malformed;
    if (!in.need(4)) return Fields::Short;
    const uint32_t length = byte_order::little32(in.data());
    in.consume(4);
    if (length > in.left()) return Fields::Malformed;
    if (length <= kFieldInWindow) {
      if (!in.need(length)) return Fields::Short;
      const auto *begin = in.data();
      const auto *equals = static_cast<const uint8_t *>(std::memchr(begin, '=', length));
      if (!equals) return Fields::Malformed;
      const size_t nameLength = size_t(equals - begin);
      if (!field(reinterpret_cast<const char *>(begin), nameLength, equals + 1, length - nameLength - 1))
        return Fields::Malformed;
      in.consume(length);
      continue;
    }
    // The name is at the start: the names this reader knows are short.
    if (!in.need(kNameProbe)) return Fields::Short;
    const auto *begin = in.data();
    if (const auto *equals = static_cast<const uint8_t *>(std::memchr(begin, '=', kNameProbe))) {
      const size_t nameLength = size_t(equals - begin);
      if (!field(reinterpret_cast<const char *>(begin), nameLength, nullptr, length - nameLength - 1))
        return Fields::Malformed;
      if (!in.skip(length)) return Fields::Short;
      continue;
    }
    // A longer name than any known: its '=' must still be there.
    uint64_t fieldLeft = length;
    bool found = false;
    while (fieldLeft > 0 && !found) {
      if (!in.need(1)) return Fields::Short;
      const size_t n = size_t(std::min<uint64_t>(in.available(), fieldLeft));
      const auto *equals = static_cast<const uint8_t *>(std::memchr(in.data(), '=', n));
      const size_t passed = equals ? size_t(equals - in.data()) + 1 : n;
      found = equals != nullptr;
      in.consume(passed);
      fieldLeft -= passed;
    }
    if (!found) return Fields::Malformed;
    if (!in.skip(fieldLeft)) return Fields::Short;
  }
  return Fields::Read;
}

bool named(const char *name, size_t length, const char *expected) {
  return std::strlen(expected) == length && std::memcmp(name, expected, length) == 0;
}

// A text value as a field gives it; false for one too long to hold.
bool textValue(const uint8_t *value, size_t width, QByteArray &text) {
  if (!value) return false;
  text = QByteArray(reinterpret_cast<const char *>(value), int(width));
  return true;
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

// An lz4 frame decoder fed a block at a time: LZ4F_decompress reports nothing of a call that
// fails, so a call that finished one block and then met a damaged block header would lose the
// first block too, and what a damaged frame gives would depend on how much input and room each
// call had. Each call is given the input up to the end of the block it decodes (its hint less
// the next block's 4-byte header), and after a call that filled its room, none, until the
// decoder has handed out all it holds.
struct RosBagStream::Lz4 {
  static constexpr size_t kBlockHeader = 4;
  LZ4F_dctx *context = nullptr;
  size_t hint = 0;
  bool draining = false;

  Lz4() {
    if (LZ4F_isError(LZ4F_createDecompressionContext(&context, LZ4F_VERSION))) throw std::bad_alloc();
  }
  ~Lz4() { LZ4F_freeDecompressionContext(context); }
  void reset() {
    LZ4F_resetDecompressionContext(context);
    hint = LZ4F_HEADER_SIZE_MIN;
    draining = false;
  }
  size_t inputWanted() const { return hint > kBlockHeader ? hint - kBlockHeader : std::max<size_t>(hint, 1); }
};

RosBagStream::RosBagStream() = default;

RosBagStream::~RosBagStream() { endDecoder(); }

void RosBagStream::endDecoder() {
  if (m_bz2Open) BZ2_bzDecompressEnd(&m_bz2);
  m_bz2Open = false;
}

void RosBagStream::startFile(int handle, int64_t at, int64_t fileSize, size_t readAhead) {
  const uint64_t length = uint64_t(std::max<int64_t>(fileSize - at, 0));
  startChunk(handle, at, length, false, Coding::None, length);
  m_readAhead = readAhead;
}

void RosBagStream::startChunk(int handle, int64_t at, uint64_t stored, bool cut, Coding coding, uint64_t size) {
  endDecoder();
  if (!m_window) m_window.reset(new uint8_t[kWindowBytes]);
  m_pos = m_end = m_window.get();
  m_coding = coding;
  m_fromFile = true;
  m_handle = handle;
  m_fileAt = at;
  m_sourceLeft = stored;
  m_readAhead = kInputBytes;
  m_cut = cut;
  m_limit = size;
  m_produced = m_consumed = 0;
  m_overrun = m_failed = false;
  m_sourceEnded = stored == 0;
  m_inputAt = m_inputEnd = 0;
  if (coding == Coding::None) return;
  m_sourceEnded = false;
  if (!m_input) m_input.reset(new uint8_t[kInputBytes]);
  if (coding == Coding::Bz2) {
    m_bz2 = bz_stream{};
    const int status = BZ2_bzDecompressInit(&m_bz2, 0, 0);
    if (status == BZ_MEM_ERROR) throw std::bad_alloc();
    m_bz2Open = status == BZ_OK;
    m_failed = !m_bz2Open;
  } else {
    if (!m_lz4) m_lz4 = std::make_unique<Lz4>();
    m_lz4->reset();
  }
}

void RosBagStream::startMemory(const uint8_t *data, size_t size) {
  endDecoder();
  m_fromFile = false;
  m_coding = Coding::None;
  m_pos = data;
  m_end = data + size;
  m_limit = m_produced = size;
  m_consumed = 0;
  m_sourceLeft = 0;
  m_cut = m_overrun = m_failed = false;
  m_sourceEnded = true;
}

bool RosBagStream::refillInput() {
  if (m_inputAt < m_inputEnd) return true;
  if (m_sourceLeft == 0) return false;
  const size_t n = size_t(std::min<uint64_t>(m_sourceLeft, kInputBytes));
  const ssize_t got = readFile(m_handle, m_input.get(), n, m_fileAt);
  if (got <= 0) {
    // A file that cannot be read on counts as one that ends here.
    m_cut = true;
    m_sourceLeft = 0;
    return false;
  }
  m_fileAt += got;
  m_sourceLeft -= uint64_t(got);
  m_inputAt = 0;
  m_inputEnd = size_t(got);
  return true;
}

size_t RosBagStream::produceFile(uint8_t *out, size_t room) {
  const size_t n = size_t(std::min<uint64_t>(room, m_sourceLeft));
  if (n == 0) return 0;
  const ssize_t got = readFile(m_handle, out, n, m_fileAt);
  if (got <= 0) {
    m_cut = true;
    m_sourceLeft = 0;
    m_sourceEnded = true;
    return 0;
  }
  m_fileAt += got;
  m_sourceLeft -= uint64_t(got);
  if (m_sourceLeft == 0) m_sourceEnded = true;
  return size_t(got);
}

size_t RosBagStream::produceBz2(uint8_t *out, size_t room) {
  size_t produced = 0;
  while (produced == 0 && !m_sourceEnded && !m_failed) {
    if (m_bz2.avail_in == 0) {
      if (!refillInput()) {
        m_failed = true;  // the stream goes on past the bytes there are
        break;
      }
      m_bz2.next_in = reinterpret_cast<char *>(m_input.get() + m_inputAt);
      m_bz2.avail_in = unsigned(m_inputEnd - m_inputAt);
      m_inputAt = m_inputEnd;
    }
    m_bz2.next_out = reinterpret_cast<char *>(out);
    m_bz2.avail_out = unsigned(room);
    const unsigned inBefore = m_bz2.avail_in;
    const int status = BZ2_bzDecompress(&m_bz2);
    produced = room - m_bz2.avail_out;
    if (status == BZ_STREAM_END)
      m_sourceEnded = true;
    else if (status != BZ_OK || (produced == 0 && m_bz2.avail_in == inBefore))
      m_failed = true;
  }
  return produced;
}

size_t RosBagStream::produceLz4(uint8_t *out, size_t room) {
  Lz4 &lz4 = *m_lz4;
  size_t produced = 0;
  while (produced == 0 && !m_sourceEnded && !m_failed) {
    const uint8_t *in = nullptr;
    size_t inSize = 0;
    if (!lz4.draining) {
      if (!refillInput()) {
        m_failed = true;
        break;
      }
      in = m_input.get() + m_inputAt;
      inSize = std::min(lz4.inputWanted(), m_inputEnd - m_inputAt);
    }
    size_t outSize = room;
    const size_t hint = LZ4F_decompress(lz4.context, out, &outSize, in, &inSize, nullptr);
    if (LZ4F_isError(hint)) {
      m_failed = true;
      break;
    }
    m_inputAt += inSize;
    produced = outSize;
    const bool wasDraining = lz4.draining;
    lz4.draining = outSize == room;
    lz4.hint = hint;
    if (hint == 0 && !lz4.draining) m_sourceEnded = true;
    if (!wasDraining && inSize == 0 && outSize == 0) m_failed = true;  // no progress
  }
  return produced;
}

size_t RosBagStream::produce(uint8_t *out, size_t room) {
  if (m_overrun) return 0;
  // One byte past the limit is asked for, to see that the source goes on past it.
  room = size_t(std::min<uint64_t>(room, m_limit + 1 - m_produced));
  size_t n = 0;
  switch (m_coding) {
    case Coding::None:
      n = produceFile(out, room);
      break;
    case Coding::Bz2:
      n = produceBz2(out, room);
      break;
    case Coding::Lz4:
      n = produceLz4(out, room);
      break;
  }
  m_produced += n;
  if (m_produced > m_limit) {
    m_overrun = true;
    n -= size_t(m_produced - m_limit);
    m_produced = m_limit;
  }
  return n;
}

bool RosBagStream::fill(size_t wanted) {
  if (!m_fromFile || wanted > kWindowBytes) return false;
  // What is left of the window goes to its start (less than a record, as a rule), so the
  // stream works in the same few pages of it, warm in the cache.
  uint8_t *base = m_window.get();
  size_t have = size_t(m_end - m_pos);
  std::memmove(base, m_pos, have);
  m_pos = base;
  m_end = base + have;
  while (have < wanted) {
    auto *to = const_cast<uint8_t *>(m_end);
    size_t room = kWindowBytes - have;
    // The file as it is is read as far as asked, the rest of the file being perhaps a chunk to
    // pass over; a decoder fills the window.
    if (m_coding == Coding::None) room = std::min(room, std::max(wanted - have, m_readAhead));
    const size_t n = produce(to, room);
    if (n == 0) return false;
    m_end += n;
    have += n;
  }
  return true;
}

bool RosBagStream::skip(uint64_t n) {
  for (;;) {
    const size_t take = size_t(std::min<uint64_t>(available(), n));
    consume(take);
    n -= take;
    if (n == 0) return true;
    if (!m_fromFile) return false;
    m_pos = m_end = m_window.get();
    if (m_coding == Coding::None) {
      // Passed over in the file, unread.
      const uint64_t jump = std::min({n, m_sourceLeft, m_limit - m_produced});
      m_fileAt += int64_t(jump);
      m_sourceLeft -= jump;
      if (m_sourceLeft == 0) m_sourceEnded = true;
      m_produced += jump;
      m_consumed += jump;
      n -= jump;
      if (n == 0) return true;
    }
    if (!fill(1)) return false;
  }
}

RosBagStream::End RosBagStream::finish() {
  if (m_fromFile) {
    m_pos = m_end = m_window.get();
    if (m_coding == Coding::None) {
      const uint64_t jump = std::min(m_sourceLeft, m_limit - m_produced);
      m_sourceLeft -= jump;
      m_produced += jump;
      if (m_sourceLeft > 0) m_overrun = true;
      m_sourceEnded = true;
    } else {
      while (produce(m_window.get(), kWindowBytes) > 0) {
      }
    }
  }
  if (m_cut) return End::Cut;
  if (m_failed || m_overrun || !m_sourceEnded || m_produced != m_limit) return End::Damaged;
  return End::Ended;
}

bool RosBagData::skip(uint64_t n) {
  if (n > m_left || !m_stream.skip(n)) return false;
  m_left -= n;
  return true;
}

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

  // Malformed for a malformed field, a known field of the wrong width or no op at all.
  Fields parse(RosBagData &in) {
    const Fields read = readFields(in, [this](const char *name, size_t length, const uint8_t *value, size_t width) {
      auto fixed = [&](size_t expected, bool &has) {
        has = true;
        return value && width == expected;
      };
      if (named(name, length, "op")) {
        if (!value || width != 1) return false;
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
        return textValue(value, width, compression);
      } else if (named(name, length, "topic")) {
        hasTopic = true;
        return textValue(value, width, topic);
      }
      return true;
    });
    return read == Fields::Read && op < 0 ? Fields::Malformed : read;
  }
};

namespace {

Fields parseConnection(bool hasConn, bool hasTopic, const QByteArray &topic, RosBagData &data,
                       RosBagConnection &connection) {
  QByteArray type, md5sum;
  bool hasType = false, hasMd5 = false;
  const Fields read = readFields(data, [&](const char *name, size_t length, const uint8_t *value, size_t width) {
    if (named(name, length, "type")) {
      hasType = true;
      return textValue(value, width, type);
    }
    if (named(name, length, "md5sum")) {
      hasMd5 = true;
      return textValue(value, width, md5sum);
    }
    return true;
  });
  if (read != Fields::Read) return read;
  if (!hasConn || !hasTopic || !hasType || !hasMd5) return Fields::Malformed;
  connection.topic = QString::fromUtf8(topic);
  connection.type = type;
  connection.md5sum = md5sum;
  return Fields::Read;
}

}  // namespace

RosBagFile::OpenResult RosBagFile::open(const QString &path) {
  close();
  m_file.setFileName(path);
  if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return OpenResult::CannotOpen;
  m_fileSize = m_file.size();
  char magic[kMagicSize];
  if (m_fileSize < kMagicSize || readFile(m_file.handle(), magic, kMagicSize, 0) != kMagicSize ||
      std::memcmp(magic, kMagic, kMagicSize) != 0)
    return OpenResult::NotABag;

  m_walk.startFile(m_file.handle(), kMagicSize, m_fileSize, kWalkReadAhead);
  Header header;
  uint32_t dataLength = 0;
  m_damage = readRecordHeader(m_walk, kMagicSize, header, dataLength);
  const int64_t dataAt = kMagicSize + int64_t(m_walk.position());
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

// The stream stands at the record at 'at' (a top-level record, whose lengths are checked against
// the file); afterwards it stands at the record's data.
RosBagDamage RosBagFile::readRecordHeader(RosBagStream &stream, int64_t at, Header &header, uint32_t &dataLength) {
  // The two lengths at least, and a header that leaves room for the data length after it.
  if (m_fileSize - at < 8 || !stream.need(4)) return damageAt(RosBagDamage::PastEndOfFile, at);
  const uint32_t headerLength = byte_order::little32(stream.data());
  if (headerLength > uint64_t(m_fileSize - at) - 8) return damageAt(RosBagDamage::PastEndOfFile, at);
  stream.consume(4);
  RosBagData bytes(stream, headerLength);
  const Fields fields = header.parse(bytes);
  if (fields == Fields::Short) return damageAt(RosBagDamage::PastEndOfFile, at);
  if (fields == Fields::Malformed) return damageAt(RosBagDamage::BadHeader, at);
  if (!stream.need(4)) return damageAt(RosBagDamage::PastEndOfFile, at);
  dataLength = byte_order::little32(stream.data());
  stream.consume(4);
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
  m_walk.startFile(m_file.handle(), int64_t(m_indexPos), m_fileSize, kIndexReadAhead);
  int64_t at = int64_t(m_indexPos);
  while (at < m_fileSize) {
    Header header;
    uint32_t dataLength = 0;
    if (!readRecordHeader(m_walk, at, header, dataLength).isNone()) return false;
    const int64_t dataAt = int64_t(m_indexPos + m_walk.position());
    if (dataLength > uint64_t(m_fileSize - dataAt)) return false;
    RosBagData data(m_walk, dataLength);
    if (header.op == kConnection) {
      // Met again (inside the chunks and at the index): the latest record describes it.
      if (parseConnection(header.hasConn, header.hasTopic, header.topic, data, m_connections[header.conn]) !=
          Fields::Read)
        return false;
    } else if (header.op == kChunkInfo) {
      // Pairs of connection id and message count.
      if (!header.hasCount || uint64_t(header.count) * 8 > dataLength) return false;
      for (uint32_t i = 0; i < header.count; ++i) {
        if (!data.need(8)) return false;
        m_messageCounts[byte_order::little32(data.data())] += byte_order::little32(data.data() + 4);
        data.consume(8);
      }
    } else {
      return false;
    }
    if (!data.finish()) return false;
    at = dataAt + int64_t(dataLength);
  }
  return m_connections.size() == m_connectionCount;
}

uint64_t RosBagFile::indexedMessages(uint32_t connection) const {
  const auto count = m_messageCounts.find(connection);
  return count == m_messageCounts.end() ? 0 : count->second;
}

namespace {

// A message record to its handler, which pulls from its data what it keeps.
template <class Header>
RosBagDamage handMessage(const Header &header, RosBagData &data, int64_t offset, int64_t chunkOffset,
                         const RosBagFile::ConnectionLookup &lookup, const RosBagFile::MessageHandler &onMessage,
                         bool &stopped) {
  if (!header.hasConn || !header.hasTime) return damageAt(RosBagDamage::BadHeader, offset, chunkOffset);
  const RosBagConnection *connection = lookup(header.conn);
  if (!connection) return damageAt(RosBagDamage::UnknownConnection, offset, chunkOffset);
  RosBagMessage message;
  message.connection = connection;
  message.timeNs = header.timeNs;
  message.size = data.left();
  message.offset = offset;
  message.chunkOffset = chunkOffset;
  stopped = !onMessage(message, data);
  return {};
}

}  // namespace

RosBagDamage RosBagFile::walkRecords(const ChunkHandler &onChunk, const ConnectionHandler &onConnection,
                                     const ConnectionLookup &lookup, const MessageHandler &onMessage) {
  if (!m_file.isOpen()) return damageAt(RosBagDamage::PastEndOfFile, 0);
  const bool gather = !indexed() && onConnection;  // settles where the records end
  m_walk.startFile(m_file.handle(), m_firstRecord, m_fileSize, kWalkReadAhead);
  int64_t at = m_firstRecord;
  bool stopped = false;
  while (at < m_recordsEnd && !stopped) {
    Header header;
    uint32_t dataLength = 0;
    const RosBagDamage headerDamage = readRecordHeader(m_walk, at, header, dataLength);
    if (!headerDamage.isNone()) return headerDamage;
    const int64_t dataAt = m_firstRecord + int64_t(m_walk.position());
    if (header.op == kChunk) {
      if (!header.hasCompression || !header.hasSize) return damageAt(RosBagDamage::BadHeader, at);
      // Data running past the end of the file are the chunk's to report: it was cut short.
      const RosBagChunk chunk{at, dataAt, dataLength, header.size, header.compression};
      stopped = !onChunk(chunk);
    } else if (dataLength > uint64_t(m_fileSize - dataAt)) {
      return damageAt(RosBagDamage::PastEndOfFile, at);
    } else if (gather && header.op == kConnection) {
      RosBagData data(m_walk, dataLength);
      RosBagConnection connection;
      const Fields read = parseConnection(header.hasConn, header.hasTopic, header.topic, data, connection);
      if (read == Fields::Short) return damageAt(RosBagDamage::PastEndOfFile, at);
      if (read == Fields::Malformed) return damageAt(RosBagDamage::BadHeader, at);
      onConnection(header.conn, connection);
    } else if (header.op == kMessageData && onMessage) {
      RosBagData data(m_walk, dataLength);
      const RosBagDamage damage = handMessage(header, data, at, -1, lookup, onMessage, stopped);
      if (!damage.isNone()) return damage;
      if (!stopped && !data.finish()) return damageAt(RosBagDamage::PastEndOfFile, at);
    }
    // Index data, chunk infos and kinds unknown here are passed over by their lengths.
    at = dataAt + int64_t(dataLength);
    const int64_t here = m_firstRecord + int64_t(m_walk.position());
    if (!stopped && at < m_recordsEnd && !m_walk.skip(uint64_t(at - here))) return damageAt(RosBagDamage::PastEndOfFile, at);
  }
  return {};
}

RosBagDamage RosBagFile::readChunk(const RosBagChunk &chunk, RosBagStream &stream, RosBagUnpackBudget &budget,
                                   const ConnectionHandler &onConnection, const ConnectionLookup &lookup,
                                   const MessageHandler &onMessage, bool &stopped) const {
  const int64_t at = chunk.offset;
  RosBagStream::Coding coding = RosBagStream::Coding::None;
  if (chunk.compression == "bz2")
    coding = RosBagStream::Coding::Bz2;
  else if (chunk.compression == "lz4")
    coding = RosBagStream::Coding::Lz4;
  else if (chunk.compression != "none")
    return damageAt(RosBagDamage::UnknownCompression, at, -1, chunk.compression);
  // An empty chunk is sound in any compression. A writer that stops before it closes a chunk
  // leaves the chunk's header with both sizes 0, and what it wrote after that header stands
  // outside the chunk: records as they are, or a compressed stream that reads as damage.
  if (chunk.dataLength == 0 && chunk.size == 0) return {};

  // A chunk cut by the end of the file still gives the whole records at its start.
  const uint64_t stored = std::min<uint64_t>(chunk.dataLength, uint64_t(std::max<int64_t>(m_fileSize - chunk.dataAt, 0)));
  stream.startChunk(m_file.handle(), chunk.dataAt, stored, stored < chunk.dataLength, coding, chunk.size);
  const uint64_t size = chunk.size;
  const bool gather = !m_indexed && onConnection;
  const auto beyondBudget = [&](uint64_t end) { return int64_t(std::min(end, size)) > budget.left; };
  // The chunk's bytes gave out inside a record: a chunk cut short or badly compressed, whose
  // own damage it is.
  const auto gaveOut = [&](int64_t where) {
    switch (stream.finish()) {
      case RosBagStream::End::Ended:
        return damageAt(RosBagDamage::PastEndOfChunk, at, where);
      case RosBagStream::End::Cut:
        return damageAt(RosBagDamage::PastEndOfFile, at);
      case RosBagStream::End::Damaged:
        break;
    }
    return damageAt(RosBagDamage::BadChunk, at);
  };
  // A record whose lengths run past the chunk's size: past the end of a sound chunk, or ending
  // quietly in a damaged one, whose own damage follows. Telling them apart unpacks the rest.
  const auto runsPast = [&](int64_t where) {
    if (beyondBudget(size)) return damageAt(RosBagDamage::UnpackLimit, at, where);
    return gaveOut(where);
  };

  uint64_t next = 0;
  while (next < size && !stopped) {
    const int64_t where = int64_t(next);
    if (size - next < 8) return runsPast(where);
    if (!stream.need(4)) return gaveOut(where);
    const uint32_t headerLength = byte_order::little32(stream.data());
    const uint64_t dataAt = next + 8 + headerLength;
    // Both checks come before the bytes they concern are unpacked.
    if (beyondBudget(dataAt)) return damageAt(RosBagDamage::UnpackLimit, at, where);
    if (dataAt > size) return runsPast(where);
    stream.consume(4);
    Header header;
    RosBagData headerBytes(stream, headerLength);
    const Fields fields = header.parse(headerBytes);
    if (fields == Fields::Short || !headerBytes.finish() || !stream.need(4)) return gaveOut(where);
    const uint32_t dataLength = byte_order::little32(stream.data());
    stream.consume(4);
    if (beyondBudget(dataAt + dataLength)) return damageAt(RosBagDamage::UnpackLimit, at, where);
    if (dataLength > size - dataAt) return runsPast(where);
    if (fields == Fields::Malformed) return damageAt(RosBagDamage::BadHeader, at, where);

    RosBagData data(stream, dataLength);
    if (header.op == kConnection && gather) {
      RosBagConnection connection;
      const Fields read = parseConnection(header.hasConn, header.hasTopic, header.topic, data, connection);
      if (read == Fields::Malformed) return damageAt(RosBagDamage::BadHeader, at, where);
      if (read == Fields::Short || !data.finish()) return gaveOut(where);
      onConnection(header.conn, connection);
    } else if (header.op == kMessageData) {
      const RosBagDamage damage = handMessage(header, data, at, where, lookup, onMessage, stopped);
      if (!damage.isNone()) return damage;
      if (!stopped && !data.finish()) return gaveOut(where);
    } else if (!data.finish()) {
      return gaveOut(where);
    }
    next = dataAt + dataLength;
  }
  if (stopped) return {};
  // Every record read: the chunk's bytes must end where its size says.
  switch (stream.finish()) {
    case RosBagStream::End::Ended:
      return {};
    case RosBagStream::End::Cut:
      return damageAt(RosBagDamage::PastEndOfFile, at);
    case RosBagStream::End::Damaged:
      break;
  }
  return damageAt(RosBagDamage::BadChunk, at);
}
