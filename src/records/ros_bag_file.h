#pragma once
// ROS 1 bag files, format 2.0: the magic line "#ROSBAG V2.0\n", then records back to back. A
// record is a header (a run of "name=value" fields, each with its length first) and data, each
// with a little-endian 32-bit length first; the header's "op" field tells the record's kind.
// Chunk records hold connection and message records, as they are or compressed (bz2, lz4);
// after the chunks, at the bag header's index_pos, come the connection records again and the
// chunk infos.
//
// Every length is checked against what is left of the record or file that holds it before
// anything is read or allocated, so a damaged or hostile file ends the reading with a damage
// report and never makes the reader run past a buffer or ask for gigabytes. Chunks are read in
// file order, whatever the index says, so a bag that was never closed (a recording cut short:
// no index, its last chunk open or cut) reads up to its last whole message.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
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
    ChunkTooLarge,       // a decompressed size beyond any chunk a writer makes
    UnknownConnection,   // a message names no connection seen before it
  };
  Kind kind = None;
  int64_t offset = -1;       // the record in the file (for a record inside a chunk: the chunk)
  int64_t chunkOffset = -1;  // inside a chunk: the record in the chunk's decompressed bytes
  QByteArray detail;
  bool isNone() const { return kind == None; }
};

struct RosBagMessage {
  const RosBagConnection *connection = nullptr;
  uint64_t timeNs = 0;  // the record's receipt time
  const uint8_t *data = nullptr;
  size_t size = 0;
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

// What readChunk reads and unpacks into, reused from chunk to chunk; one per thread.
struct RosBagChunkBuffers {
  std::vector<uint8_t> stored;
  std::vector<uint8_t> unpacked;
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

  // The connections by id: from the index section when it is sound, otherwise gathered from the
  // records in file order up to the end or the first damage (which a walk reports again).
  // Settled by the first call; the walks below take no connection records of their own.
  const std::map<uint32_t, RosBagConnection> &connections();
  // The messages of a connection as the index counts them (0 without a sound index): a hint
  // for the room to reserve, never a bound.
  uint64_t indexedMessages(uint32_t connection) const;

  using MessageHandler = std::function<bool(const RosBagMessage &)>;
  using ChunkHandler = std::function<bool(const RosBagChunk &)>;
  // The records in file order, from the first after the bag header up to the index section (or
  // the end of the file, without a sound index): each chunk goes to 'onChunk' unread, each
  // message outside any chunk (a recording whose last chunk was never closed leaves its
  // messages after that chunk's header) to 'onMessage'. A handler returns false to stop. The
  // result is the damage that stopped the walk, or None.
  RosBagDamage walkRecords(const ChunkHandler &onChunk, const MessageHandler &onMessage);
  // Reads and unpacks one chunk and hands its messages to 'onMessage' in order ('stopped' when
  // it returned false). Several threads may read chunks at once, each with its own buffers,
  // once connections() has been called.
  RosBagDamage readChunk(const RosBagChunk &chunk, RosBagChunkBuffers &buffers, const MessageHandler &onMessage,
                         bool &stopped) const;

  // The largest decompressed chunk accepted (writers close a chunk at about 768 KiB, and a
  // chunk holds at least one message).
  static constexpr uint32_t kMaxChunkSize = 256u << 20;

 private:
  struct Header;
  using RecordHandler = std::function<RosBagDamage(const Header &, const uint8_t *, size_t, int64_t chunkOffset)>;
  bool readIndex();
  void gatherConnections();
  bool readAt(int64_t offset, void *out, size_t n) const;
  RosBagDamage readRecordHeader(int64_t at, Header &header, uint32_t &dataLength, int64_t &dataAt,
                                std::vector<uint8_t> &bytes) const;
  RosBagDamage walk(bool gather, const ChunkHandler &onChunk, const MessageHandler &onMessage);
  RosBagDamage unpackChunk(const RosBagChunk &chunk, RosBagChunkBuffers &buffers, const RecordHandler &onRecord,
                           bool &stopped) const;
  RosBagDamage message(const Header &header, const uint8_t *data, size_t size, int64_t offset, int64_t chunkOffset,
                       const MessageHandler &onMessage, bool &stopped) const;
  bool addConnection(const Header &header, const uint8_t *data, size_t size);

  QFile m_file;
  int64_t m_fileSize = 0;
  int64_t m_firstRecord = 0;  // after the bag header record
  int64_t m_recordsEnd = 0;   // index_pos with a sound index, else the end of the file
  uint64_t m_indexPos = 0;
  uint32_t m_connectionCount = 0;
  bool m_connectionsKnown = false;
  RosBagDamage m_damage;
  std::map<uint32_t, RosBagConnection> m_connections;
  std::map<uint32_t, uint64_t> m_messageCounts;
  std::vector<uint8_t> m_header;  // a top-level record header, on the walking thread
  std::vector<uint8_t> m_data;    // a top-level record's data, on the walking thread
  RosBagChunkBuffers m_buffers;   // the chunks read while gathering connections
};
