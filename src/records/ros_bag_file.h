#pragma once
// ROS 1 bag files, format 2.0: the magic line "#ROSBAG V2.0\n", then records back to back. A
// record is a header (a run of "name=value" fields, each with its length first) and data, each
// with a little-endian 32-bit length first; the header's "op" field tells the record's kind.
// Chunk records hold connection and message records, as they are or compressed (bz2, lz4);
// after the chunks, at the bag header's index_pos, come the connection records again and the
// chunk infos.
//
// Nothing is held whole. The records of the file and of each chunk are pulled through a window
// of a fixed size (RosBagStream), a chunk's data decompressed into it as a stream, and a record's
// data are handed on as a RosBagData, from which a handler pulls what it keeps: reading a bag
// costs the window and what the caller keeps, whatever sizes the file claims and however much
// its chunks unpack to. Every length is checked against what is left of the record, chunk or
// file that holds it before it is used, so a damaged or hostile file ends the reading with a
// damage report. Chunks are read in file order, whatever the index says, so a bag that was
// never closed (a recording cut short: no index, its last chunk open or cut) reads up to its
// last whole message. Such a bag's connections are known only from the records themselves: the
// walks hand them to the caller as they meet them, so that one pass over the chunks gathers
// them and reads the messages.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <bzlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

struct RosBagConnection {
  QString topic;
  QByteArray type;  // the message type, as "sensor_msgs/LaserScan"
  QByteArray md5sum;
};

// Where and why a reading stopped before the end.
struct RosBagDamage {
  enum Kind {
    None,
    PastEndOfFile,       // a record runs past the end of the file: cut short, or a lying length
    PastEndOfChunk,      // a record inside a chunk runs past the chunk's decompressed bytes
    BadHeader,           // a header field without '=', of the wrong width, or a required one missing
    BadChunk,            // the chunk's data do not decompress to the size its header gives
    UnknownCompression,  // 'detail' holds the name
    UnknownConnection,   // a message names no connection seen before it
    UnpackLimit,         // the record would unpack the chunks past what the file and its scans account for
  };
  Kind kind = None;
  int64_t offset = -1;       // the record in the file (for a record inside a chunk: the chunk)
  int64_t chunkOffset = -1;  // inside a chunk: the record in the chunk's decompressed bytes
  QByteArray detail;
  bool isNone() const { return kind == None; }
};

// Bytes pulled through a window of a fixed size: the file from a place to its end, a chunk's
// data as they are or decompressed as a stream (bz2, lz4 frames), or bytes in memory. The
// window is the same on every thread, and a chunk that fails to decompress gives exactly the
// bytes its decoder finished before the failure (an lz4 frame is fed a block at a time, so a
// failing call loses no block that came before), so what a damaged chunk yields depends on the
// file alone. One per thread, reused from chunk to chunk.
class RosBagStream {
 public:
  // The most a need() may ask for at once: room for an lz4 block of 1 MiB, which the decoder
  // then writes straight into the window, beside what is left of a record.
  static constexpr size_t kWindowBytes = size_t(1) << 20 | size_t(128) << 10;

  enum class Coding { None, Bz2, Lz4 };
  // How the bytes ended, once finish() has read on to their end.
  enum class End {
    Ended,    // where they should: the end of the file, or of a chunk's size with its stream ended there
    Cut,      // the file ends inside the chunk's data, or could not be read
    Damaged,  // the stream failed, ended before the chunk's size or goes on past it
  };

  RosBagStream();
  ~RosBagStream();
  RosBagStream(const RosBagStream &) = delete;
  RosBagStream &operator=(const RosBagStream &) = delete;

  // The file from 'at' to 'fileSize', read 'readAhead' bytes at a time at the least.
  void startFile(int handle, int64_t at, int64_t fileSize, size_t readAhead);
  // A chunk's data: 'stored' bytes at 'at' in the file ('cut' when the file holds fewer than the
  // chunk's record claims), which give at most 'size' bytes as they are or decompressed.
  void startChunk(int handle, int64_t at, uint64_t stored, bool cut, Coding coding, uint64_t size);
  void startMemory(const uint8_t *data, size_t size);

  // The next n bytes contiguous at data(); false when the bytes end first.
  bool need(size_t n) { return size_t(m_end - m_pos) >= n || fill(n); }
  const uint8_t *data() const { return m_pos; }
  size_t available() const { return size_t(m_end - m_pos); }
  void consume(size_t n) {
    m_pos += n;
    m_consumed += n;
  }
  // Passes over n bytes; false when the bytes end first.
  bool skip(uint64_t n);
  // The bytes consumed or passed over since the start.
  uint64_t position() const { return m_consumed; }
  // Reads on to the end of the bytes (a chunk's size, and one byte past it to see that its
  // stream ends there) and tells how they ended.
  End finish();

 private:
  bool fill(size_t wanted);
  size_t produce(uint8_t *out, size_t room);
  size_t produceFile(uint8_t *out, size_t room);
  size_t produceBz2(uint8_t *out, size_t room);
  size_t produceLz4(uint8_t *out, size_t room);
  bool refillInput();
  void endDecoder();

  Coding m_coding = Coding::None;
  bool m_fromFile = false;
  int m_handle = -1;
  int64_t m_fileAt = 0;        // the next byte of the file to read
  uint64_t m_sourceLeft = 0;   // bytes of the file region not read yet
  size_t m_readAhead = 0;
  bool m_cut = false;
  uint64_t m_limit = 0;        // the bytes the stream may give
  uint64_t m_produced = 0;     // given into the window (or passed over), at most m_limit
  bool m_overrun = false;      // the source gave a byte past m_limit
  bool m_sourceEnded = false;  // the region read whole, or the decoder's stream ended
  bool m_failed = false;       // the decoder failed, or its input ran out before its stream ended
  uint64_t m_consumed = 0;

  // Not cleared when made: only the bytes the stream gives are touched.
  std::unique_ptr<uint8_t[]> m_window;
  const uint8_t *m_pos = nullptr;
  const uint8_t *m_end = nullptr;

  std::unique_ptr<uint8_t[]> m_input;  // compressed bytes read from the file
  size_t m_inputAt = 0, m_inputEnd = 0;
  bz_stream m_bz2{};
  bool m_bz2Open = false;
  struct Lz4;
  std::unique_ptr<Lz4> m_lz4;
};

// A record's data as a walk meets them, pulled through the walk's stream: a handler reads what
// it needs and the walk passes over the rest. A handler keeps nothing of a record before
// finish() has said that its data were there whole.
class RosBagData {
 public:
  RosBagData(RosBagStream &stream, uint64_t length) : m_stream(stream), m_left(length) {}
  uint64_t left() const { return m_left; }
  // The next n bytes of the data contiguous at data() (n at most RosBagStream::kWindowBytes):
  // false when fewer are left, or the chunk or file gives out first.
  bool need(size_t n) { return n <= m_left && m_stream.need(n); }
  const uint8_t *data() const { return m_stream.data(); }
  // Of the bytes left, those at data() now.
  size_t available() const { return size_t(std::min<uint64_t>(m_stream.available(), m_left)); }
  void consume(size_t n) {
    m_stream.consume(n);
    m_left -= n;
  }
  // Passes over n bytes (at most left()); false when the chunk or file gives out first.
  bool skip(uint64_t n);
  // Passes over what is left; false when the record was not whole.
  bool finish() { return skip(m_left); }

 private:
  RosBagStream &m_stream;
  uint64_t m_left;
};

struct RosBagMessage {
  const RosBagConnection *connection = nullptr;  // as the walk's lookup found it
  uint64_t timeNs = 0;  // the record's receipt time
  uint64_t size = 0;    // of its data
  int64_t offset = -1;  // as in RosBagDamage
  int64_t chunkOffset = -1;
};

// A chunk record as the walk over the file finds it; its data are read by readChunk.
struct RosBagChunk {
  int64_t offset = 0;
  int64_t dataAt = 0;
  uint32_t dataLength = 0;
  uint32_t size = 0;  // decompressed
  QByteArray compression;
};

// How far reading a chunk may unpack it: a record whose bytes would take the reading past
// 'left' bytes of the chunk's decompressed data ends it there (UnpackLimit), before it is
// unpacked. The message handler raises it by what the scans it keeps earn.
struct RosBagUnpackBudget {
  int64_t left = std::numeric_limits<int64_t>::max();
};

class RosBagFile {
 public:
  enum class OpenResult { Opened, CannotOpen, NotABag, Damaged };
  // Opens the file and reads its bag header. Damaged: see damage(); CannotOpen: errorString().
  OpenResult open(const QString &path);
  void close();
  QString errorString() const { return m_file.errorString(); }
  const RosBagDamage &damage() const { return m_damage; }
  int64_t size() const { return m_fileSize; }

  using Connections = std::map<uint32_t, RosBagConnection>;
  // True when the index section is sound: connections() then holds every connection of the bag,
  // and the walks pass over the connection records in the chunks. Settled by the first call.
  bool indexed();
  // The connections by id from the index section; empty without a sound index.
  const Connections &connections();
  // The messages of a connection as the index counts them (0 without a sound index): a hint
  // for the room to reserve, never a bound.
  uint64_t indexedMessages(uint32_t connection) const;

  // A message and its data; the walk passes over what the handler leaves. False stops the walk.
  using MessageHandler = std::function<bool(const RosBagMessage &, RosBagData &)>;
  using ChunkHandler = std::function<bool(const RosBagChunk &)>;
  // A connection record met by a walk of a bag without a sound index (id, connection).
  using ConnectionHandler = std::function<void(uint32_t, const RosBagConnection &)>;
  // The connection a message names, as far as the caller knows it, or null.
  using ConnectionLookup = std::function<const RosBagConnection *(uint32_t)>;
  // The records in file order, from the first after the bag header up to the index section (or
  // the end of the file, without a sound index): each chunk goes to 'onChunk' unread, each
  // connection record outside any chunk to 'onConnection' (without a sound index only), each
  // message outside any chunk (a recording whose last chunk was never closed leaves its
  // messages after that chunk's header) to 'onMessage' with its connection from 'lookup'. A
  // handler returns false to stop. The result is the damage that stopped the walk, or None.
  RosBagDamage walkRecords(const ChunkHandler &onChunk, const ConnectionHandler &onConnection,
                           const ConnectionLookup &lookup, const MessageHandler &onMessage);
  // Reads one chunk through 'stream', unpacking no further than 'budget' allows, and hands its
  // connection records (without a sound index) and its messages in order to the handlers
  // ('stopped' when one returned false). Several threads may read chunks at once, each with its
  // own stream and handlers, once indexed() has been called.
  RosBagDamage readChunk(const RosBagChunk &chunk, RosBagStream &stream, RosBagUnpackBudget &budget,
                         const ConnectionHandler &onConnection, const ConnectionLookup &lookup,
                         const MessageHandler &onMessage, bool &stopped) const;

 private:
  struct Header;
  bool readIndex();
  RosBagDamage readRecordHeader(RosBagStream &stream, int64_t at, Header &header, uint32_t &dataLength);

  QFile m_file;
  int64_t m_fileSize = 0;
  int64_t m_firstRecord = 0;  // after the bag header record
  int64_t m_recordsEnd = 0;   // index_pos with a sound index, else the end of the file
  uint64_t m_indexPos = 0;
  uint32_t m_connectionCount = 0;
  bool m_connectionsKnown = false;
  bool m_indexed = false;
  RosBagDamage m_damage;
  Connections m_connections;
  std::map<uint32_t, uint64_t> m_messageCounts;
  RosBagStream m_walk;  // the file's own records, on the walking thread
};
